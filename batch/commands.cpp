#include "batch/commands.h"

#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "batch/discovery.h"
#include "data/datafile.h"
#include "data/errors.h"
#include "data/exchange.h"
#include "data/fileio.h"

namespace glossmith {

namespace {

const std::string kRule(47, '-');

using TPerFile = std::function<void(const std::string& path, const std::string& relativeName)>;

// The folder walk the export and the import share.
void WalkDataFiles(TReporter& reporter, const std::string& root, const TPerFile& perFile)
{
    std::vector<std::string> paths;
    TGuard reset([&] {
        reporter.SetPosition(TProgress::File, 0);
        reporter.ClearStatus();
    });
    const std::string folder = WithTrailingDelimiter(root);
    FindFilesByMask(folder + kDataFileMask, paths, flBuildFullPath | flRecursive);
    reporter.SetMax(TProgress::File, static_cast<long long>(paths.size()));
    reporter.SetPosition(TProgress::File, 0);
    for (const std::string& path : paths) {
        reporter.SetStatus(path);
        perFile(path, RelativeName(folder, path));
        reporter.Step(TProgress::File);
        reporter.ProcessEvents();
    }
}

}  // namespace

void RunCommandFrame(TCommandState& state, TReporter& reporter, bool withTranCollection,
                     const std::function<void()>& work)
{
    reporter.SetBusy(true);
    TGuard restore([&] {
        state.myCollection.reset();
        state.myCollectionTran.reset();
        reporter.SetBusy(false);
    });
    state.myCollection.reset();
    state.myCollectionTran.reset();
    state.myCollection = std::make_unique<TMyItems>();
    if (withTranCollection)
        state.myCollectionTran = std::make_unique<TMyItems>();
    work();
}

std::string WithTrailingDelimiter(const std::string& root)
{
    if (root.empty())
        return std::string(1, static_cast<char>(std::filesystem::path::preferred_separator));
    const char last = root.back();
    if (last == '/' || last == static_cast<char>(std::filesystem::path::preferred_separator))
        return root;
    return root + static_cast<char>(std::filesystem::path::preferred_separator);
}

std::string RelativeName(const std::string& root, const std::string& fullPath)
{
    // Only the leading root is removed; the same text further down stays.
    std::string name = fullPath.compare(0, root.size(), root) == 0 ? fullPath.substr(root.size()) : fullPath;
    for (char& c : name)
        if (c == '/')
            c = '\\';
    return name;
}

TFolderResult ExportFolder(TMyItems& items, TReporter& reporter, const std::string& root)
{
    TFolderResult result;
    WalkDataFiles(reporter, root, [&](const std::string& path, const std::string& relativeName) {
        ++result.files;
        if (!ReadDataFile(items, reporter, path, relativeName))
            ++result.failed;
    });
    return result;
}

TFolderResult ImportFolder(TMyItems& items, TReporter& reporter, const std::string& root)
{
    TFolderResult result;
    struct TBuilt {
        std::string tran, path;
    };
    std::vector<TBuilt> built;
    std::set<std::string> tranNames;
    try {
        WalkDataFiles(reporter, root, [&](const std::string& path, const std::string& relativeName) {
            ++result.files;
            // Where names ignore case, menu.std and MENU.STD would share one
            // ".tran" file: refuse rather than let one overwrite the other's
            // new version.
            std::string tran = TranPath(path);
#if defined(_WIN32) || defined(__APPLE__)
            for (char& c : tran)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
#endif
            if (!tranNames.insert(tran).second)
                throw TFileError(path + ": another data file is rebuilt into the same file " + tran);
            const std::string written = RebuildDataFile(items, reporter, path, relativeName);
            if (!written.empty())
                built.push_back({written, path});
        });
    } catch (...) {
        for (const TBuilt& b : built)
            RemoveFile(b.tran);
        throw;
    }
    std::set<std::string> folders;
    for (const TBuilt& b : built) {
        if (!ReplaceDataFile(reporter, b.tran, b.path))
            ++result.failed;
        folders.insert(FromPath(ToPath(b.path).parent_path()));
    }
    for (const std::string& folder : folders)
        SyncFolder(folder);
    return result;
}

void MergeTranslations(TMyItems& target, const TMyItems& source, TReporter& reporter)
{
    TGuard reset([&] {
        reporter.ClearStatus();
        reporter.SetPosition(TProgress::Item, 0);
    });
    reporter.SetStatus("Translating...");
    reporter.SetMax(TProgress::Item, static_cast<long long>(target.Count()));
    reporter.SetPosition(TProgress::Item, 0);

    // The first source item of each text wins, as a scan from the start would.
    std::unordered_map<std::string_view, const TMyItem*> first;
    first.reserve(source.Count());
    source.ForEach([&](const TMyItem& item) { first.try_emplace(item.ItemValue(), &item); });

    for (std::size_t i = 0; i < target.Count(); ++i) {
        TMyItem* item = target.Items(i);
        const auto found = first.find(item->ItemValue());
        if (found != first.end())
            item->SetItemTranslation(found->second->ItemTranslation());
        reporter.Step(TProgress::Item);
        reporter.ProcessEvents();
    }
}

TFolderResult ExportCommand(TCommandState& state, TReporter& reporter, const std::string& root,
                            const std::string& xmlFile)
{
    TFolderResult result;
    RunCommandFrame(state, reporter, false, [&] {
        result = ExportFolder(*state.myCollection, reporter, root);
        SaveItemsToXML(*state.myCollection, reporter, xmlFile);
        reporter.Log("");
        reporter.Log(kRule);
        reporter.Log("Text items were exported to file '" + xmlFile + "'");
    });
    return result;
}

TFolderResult ImportCommand(TCommandState& state, TReporter& reporter, const std::string& root,
                            const std::string& xmlFile)
{
    TFolderResult result;
    RunCommandFrame(state, reporter, false, [&] {
        LoadItemsFromXML(*state.myCollection, reporter, xmlFile);
        result = ImportFolder(*state.myCollection, reporter, root);
        reporter.Log("");
        reporter.Log(kRule);
        reporter.Log("Data files were updated.");
    });
    return result;
}

void MergeCommand(TCommandState& state, TReporter& reporter, const std::string& firstFile,
                  const std::string& secondFile, const std::string& outputFile)
{
    RunCommandFrame(state, reporter, true, [&] {
        LoadItemsFromXML(*state.myCollection, reporter, firstFile);
        LoadItemsFromXML(*state.myCollectionTran, reporter, secondFile);
        MergeTranslations(*state.myCollection, *state.myCollectionTran, reporter);
        SaveItemsToXML(*state.myCollection, reporter, outputFile);
    });
}

}  // namespace glossmith
