#include "batch/commands.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "batch/discovery.h"
#include "data/datafile.h"
#include "support/errors.h"
#include "data/exchange.h"
#include "support/fileio.h"
#include "support/memory.h"
#include "support/platform.h"

namespace glossmith {

namespace {

// The first item of each text, in an open-addressing table of (hash, item)
// slots held in one block: a whole game's texts without a node each.
class TFirstByText {
public:
    explicit TFirstByText(std::size_t count)
    {
        std::size_t capacity = 16;
        while (capacity < 2 * count)
            capacity *= 2;
        FMask = capacity - 1;
        FBytes = (capacity * sizeof(TSlot) + kBlockSize - 1) / kBlockSize * kBlockSize;
        FSlots = static_cast<TSlot*>(AllocateBlock(FBytes));  // zeroed: every slot empty
    }
    ~TFirstByText() { FreeBlock(FSlots, FBytes); }
    TFirstByText(const TFirstByText&) = delete;
    TFirstByText& operator=(const TFirstByText&) = delete;

    static std::size_t Hash(std::string_view text) { return std::hash<std::string_view>()(text); }

    void Prefetch(std::size_t hash) const
    {
        __builtin_prefetch(&FSlots[hash & FMask]);
    }

    // Keeps the item unless an earlier one has the same text.
    void Insert(const TMyItem& item)
    {
        const std::string& text = item.ItemValue();
        const std::size_t hash = Hash(text);
        for (std::size_t i = hash & FMask;; i = (i + 1) & FMask) {
            TSlot& slot = FSlots[i];
            if (slot.item == nullptr) {
                slot = {hash, &item};
                return;
            }
            if (slot.hash == hash && slot.item->ItemValue() == text)
                return;
        }
    }

    const TMyItem* Find(std::string_view text, std::size_t hash) const
    {
        for (std::size_t i = hash & FMask;; i = (i + 1) & FMask) {
            const TSlot& slot = FSlots[i];
            if (slot.item == nullptr)
                return nullptr;
            if (slot.hash == hash && slot.item->ItemValue() == text)
                return slot.item;
        }
    }

private:
    struct TSlot {
        std::size_t hash;
        const TMyItem* item;
    };
    TSlot* FSlots = nullptr;
    std::size_t FMask = 0;
    std::size_t FBytes = 0;
};

}  // namespace

void WalkDataFiles(TReporter& reporter, const std::string& root, const TPerDataFile& perFile)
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

void ClaimTranFile(std::set<std::string>& claimed, const std::string& path)
{
    // Where names ignore case, menu.std and MENU.STD would share one ".tran"
    // file: refuse rather than let one overwrite the other's new version.
    std::string tran = TranPath(path);
    if (platform::NamesIgnoreCase())
        for (char& c : tran)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
    if (!claimed.insert(tran).second)
        throw TFileError(path + ": another data file is rebuilt into the same file " + tran);
}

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
            ClaimTranFile(tranNames, path);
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
    TFirstByText first(source.Count());
    source.ForEach([&](const TMyItem& item) { first.Insert(item); });

    // Hashes are taken a batch ahead so that the table's memory is on its
    // way by the time it is probed.
    constexpr std::size_t kBatch = 16;
    std::size_t hashes[kBatch];
    for (std::size_t start = 0; start < target.Count(); start += kBatch) {
        const std::size_t n = std::min(kBatch, target.Count() - start);
        for (std::size_t k = 0; k < n; ++k) {
            hashes[k] = TFirstByText::Hash(target.Items(start + k)->ItemValue());
            first.Prefetch(hashes[k]);
        }
        for (std::size_t k = 0; k < n; ++k) {
            TMyItem* item = target.Items(start + k);
            if (const TMyItem* found = first.Find(item->ItemValue(), hashes[k]))
                item->SetItemTranslation(found->ItemTranslation());
            reporter.Step(TProgress::Item);
            reporter.ProcessEvents();
        }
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
