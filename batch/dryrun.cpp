// SPDX-License-Identifier: MIT
#include "batch/dryrun.h"

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <set>
#include <string_view>


#include "batch/discovery.h"
#include "batch/import.h"
#include "data/datafile.h"
#include "support/errors.h"
#include "data/exchange.h"
#include "support/fileio.h"
#include "support/lock.h"
#include "support/platform.h"

namespace glossmith {

namespace {


// Where the import could not create the ".tran" file beside the data file
// (beside the file it points to), it fails with this.
void CheckCanCreate(const std::string& path)
{
    // The error below takes errno as CanCreateIn left it, so a call put between that check and the
    // throw could change the reported cause.
    const std::string real = platform::ResolveLinks(path);
    if (!platform::CanCreateIn(FromPath(ToPath(real).parent_path())))
        throw TFileError::Io(real, "cannot create a temporary file beside it", errno);
}

std::string Count(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Measures each new version instead of writing it.
class TMeasuringSink : public TImportSink {
public:
    explicit TMeasuringSink(TDryRunResult& result) : FResult(result) {}

    void Take(TReporter& reporter, const std::string& path, const std::string& relativeName, const TFileStamp& stamp,
              std::string_view source, std::string content) override
    {
        CheckCanCreate(path);  // where the import would fail to write

        TDryRunFile file;
        file.relativeName = relativeName;
        // The rebuild has checked the header and the table by now.
        const auto* count = reinterpret_cast<const unsigned char*>(source.data() + kCountOffset);
        file.entries = (std::size_t{count[0]} << 24) | (std::size_t{count[1]} << 16) | (std::size_t{count[2]} << 8) |
                       std::size_t{count[3]};
        const TDataFileReader before = TDataFileReader::FromBytes(source);
        const TDataFileReader after = TDataFileReader::FromBytes(content);
        for (std::size_t n = 0; n < file.entries; ++n)
            file.changedEntries += before.EntryText(n) != after.EntryText(n);
        // The bytes read end with the texts; the file may go on behind them.
        file.bytesBefore = static_cast<std::size_t>(stamp.size);
        file.bytesAfter = content.size();
        FResult.entries += file.entries;
        FResult.changedEntries += file.changedEntries;
        FResult.bytesBefore += file.bytesBefore;
        FResult.bytesAfter += file.bytesAfter;
        // What was read ends with the texts: bytes behind them change too.
        if (content != source || file.bytesBefore != content.size()) {
            reporter.Log("  would change: " + std::to_string(file.changedEntries) + " of " +
                          Count(file.entries, "entry", "entries") + " with a new text, " +
                          std::to_string(file.bytesBefore) + " -> " + std::to_string(file.bytesAfter) + " bytes");
            FResult.changed.push_back(std::move(file));
        }
    }

    // What was measured goes: the walk begins anew.
    void Abandon() noexcept override
    {
        // ImportFromExchange may walk again with this same sink after a broken order; without the
        // reset the data files already measured would count twice.
        FResult.changed.clear();
        FResult.entries = FResult.changedEntries = FResult.bytesBefore = FResult.bytesAfter = 0;
    }

private:
    // A reference, so the result must outlive the sink.
    TDryRunResult& FResult;
};

const char* ShortWarningText(TImportWarning kind)
{
    switch (kind) {
    case TImportWarning::UntranslatedValueDiffers: return "untranslated, Value differs from the data file";
    case TImportWarning::TranslatedValueDiffers: return "translated, Value differs from the data file";
    case TImportWarning::RewrittenByXmlTool: return "Value rewritten by an XML tool (line ends or indentation only)";
    case TImportWarning::BlankTranslation: return "translation of blanks only";
    case TImportWarning::Duplicate: return "item appears more than once";
    case TImportWarning::NotInData: return "no such data file or ID under ROOT";
    case TImportWarning::NeedsReview: return "marked needs-review, left out (--use-fuzzy writes it)";
    case TImportWarning::NoDataFiles: break;
    }
    return "";
}

}  // namespace

TDryRunResult ImportDryRunCommand(TCommandState& state, TReporter& reporter, const std::string& root,
                                  const std::string& xmlFile, const TImportOptions& options)
{
    TDryRunResult result;
    RunCommandFrame(state, reporter, false, [&] {
        const TLock tree = TLock::Folder(root, false);  // a reader, as the export
        TImportWarnings warnings;
        TImportPlaces places;
        TMeasuringSink sink(result);
        const TFolderResult walked =
            ImportFromExchange(*state.myCollection, reporter, root, xmlFile, sink, warnings, places,
                               options.useFuzzy, options.partial);
        if (walked.stopped) {
            result.stopped = true;
            return;
        }
        result.files = walked.files;
        result.unlisted = walked.unlisted;
        for (const std::string& line : UnkeptLines(walked))
            reporter.Warn(line);
        if (options.strict && !walked.unkept.empty() && !warnings.Any())
            throw TError("data files hold bytes the import does not keep (see the warnings); strict import: no data "
                         "file would be changed");
        if (warnings.Any()) {
            // Every entry concerned, in the exchange file's order, then the
            // same summary the import gives.
            std::vector<std::size_t> all;
            for (const std::vector<std::size_t>& kind : warnings.items)
                all.insert(all.end(), kind.begin(), kind.end());
            std::sort(all.begin(), all.end());
            all.erase(std::unique(all.begin(), all.end()), all.end());
            std::vector<std::size_t> lines;
            try {
                TNullReporter none;
                lines = TExchangeReader(none, xmlFile).LinesOf(all);
            } catch (const TError&) {
                lines.assign(all.size(), 0);
            }
            reporter.Log("");
            for (std::size_t k = 0; k < kImportWarningKinds; ++k)
                for (const std::size_t index : warnings.items[k]) {
                    const std::size_t line =
                        lines[static_cast<std::size_t>(std::lower_bound(all.begin(), all.end(), index) - all.begin())];
                    const TItemPlace item = places.Of(index);
                    reporter.Log(FilePlace(xmlFile, line) + ": " + item.Name() + ": " +
                                 ShortWarningText(static_cast<TImportWarning>(k)));
                }
            for (const std::string& line : WarningLines(warnings, places.Lookup(), xmlFile))
                reporter.Warn(line);
            if (options.strict && warnings.AnyDisagreement())
                throw TError(xmlFile + ": the exchange file and the data files disagree (see the warnings); "
                                       "strict import: no data file would be changed");
        }
        reporter.Log("");
        reporter.Log(kRule);
        reporter.Log("Dry run: " + std::to_string(result.changed.size()) + " of " + Count(result.files, "data file", "data files") +
                     " would change, " + Count(result.changedEntries, "entry", "entries") + " with a new text, " +
                     std::to_string(result.bytesBefore) + " -> " + std::to_string(result.bytesAfter) +
                     " bytes. Nothing was written.");
        if (const std::string left = LeftAsTheyAreLine(walked.leftAsTheyAre, root); !left.empty())
            reporter.Log(left);
    });
    return result;
}

}  // namespace glossmith
