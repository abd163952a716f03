#include "batch/dryrun.h"

#include <cerrno>
#include <cstring>
#include <set>
#include <string_view>


#include "batch/discovery.h"
#include "data/datafile.h"
#include "support/errors.h"
#include "data/exchange.h"
#include "support/fileio.h"
#include "support/platform.h"

namespace glossmith {

namespace {

std::uint32_t LoadBE32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (std::uint32_t{u[0]} << 24) | (std::uint32_t{u[1]} << 16) | (std::uint32_t{u[2]} << 8) | u[3];
}

// The raw text bytes of entry n of a well-formed data file's table, as the
// game reads them: from the entry's offset up to the zero byte.
std::string_view OldText(std::string_view data, std::size_t n)
{
    const std::size_t at = kHeaderSize + n * kEntrySize + 20;
    const auto offset = static_cast<std::int32_t>(LoadBE32(data.data() + at));
    if (offset < 0 || static_cast<std::size_t>(offset) >= data.size())
        return {};
    const std::string_view rest = data.substr(static_cast<std::size_t>(offset));
    return rest.substr(0, rest.find('\0'));
}

// Where the import could not create the ".tran" file, it fails with this.
void CheckCanCreate(const std::string& tran)
{
    if (!platform::CanCreateIn(FromPath(ToPath(tran).parent_path())))
        throw TFileError::Io(tran, "cannot create file", errno);
}

std::string Count(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

TDryRunResult ImportFolderDryRun(TMyItems& items, TReporter& reporter, const std::string& root)
{
    TDryRunResult result;
    std::set<std::string> tranNames;
    WalkDataFiles(reporter, root, [&](const std::string& path, const std::string& relativeName) {
        ++result.files;
        ClaimTranFile(tranNames, path);  // the same refusal as the import's
        reporter.Log(relativeName);
        if (FileExists(path)) {
            const std::string source = ReadWholeFile(path);
            const std::string content = BuildDataFile(source, path, relativeName, items, reporter);
            CheckCanCreate(TranPath(path));

            TDryRunFile file;
            file.relativeName = relativeName;
            file.entries = static_cast<std::size_t>(static_cast<std::int32_t>(LoadBE32(source.data() + 6)));
            for (std::size_t n = 0; n < file.entries; ++n) {
                const TMyItem* item = items.GetByID(relativeName, static_cast<std::int32_t>(n));
                const std::string& text = item->ItemTranslation().empty() ? item->ItemValue() : item->ItemTranslation();
                file.changedEntries += OldText(source, n) != text;
            }
            file.bytesBefore = source.size();
            file.bytesAfter = content.size();
            result.entries += file.entries;
            result.changedEntries += file.changedEntries;
            result.bytesBefore += file.bytesBefore;
            result.bytesAfter += file.bytesAfter;
            if (content != source) {
                reporter.Log("  would change: " + std::to_string(file.changedEntries) + " of " +
                             Count(file.entries, "entry", "entries") + " with a new text, " +
                             std::to_string(file.bytesBefore) + " -> " + std::to_string(file.bytesAfter) + " bytes");
                result.changed.push_back(std::move(file));
            }
        }
    });
    return result;
}

TDryRunResult ImportDryRunCommand(TCommandState& state, TReporter& reporter, const std::string& root,
                                  const std::string& xmlFile)
{
    TDryRunResult result;
    RunCommandFrame(state, reporter, false, [&] {
        LoadItemsFromXML(*state.myCollection, reporter, xmlFile);
        result = ImportFolderDryRun(*state.myCollection, reporter, root);
        reporter.Log("");
        reporter.Log(kRule);
        reporter.Log("Dry run: " + std::to_string(result.changed.size()) + " of " + Count(result.files, "data file", "data files") +
                     " would change, " + Count(result.changedEntries, "entry", "entries") + " with a new text, " +
                     std::to_string(result.bytesBefore) + " -> " + std::to_string(result.bytesAfter) +
                     " bytes. Nothing was written.");
    });
    return result;
}

}  // namespace glossmith
