#include "batch/commands.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "batch/carry.h"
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
    // An empty path would be taken for the top of the file system.
    if (root.empty())
        throw TError("the folder to search is an empty path; name a folder (. for the current one)");
    std::vector<std::string> paths;
    TGuard reset([&] {
        reporter.SetPosition(TProgress::File, 0);
        reporter.ClearStatus();
    });
    const std::string folder = WithTrailingDelimiter(root);
    TDiscoveryNotes notes;
    FindFilesByMask(folder + kDataFileMask, paths, flBuildFullPath | flRecursive, &notes);
    // The exchange file separates folders with a backslash: a name holding
    // one would be mistaken for a folder and a file (a\b.std and a/b.std).
    if (!notes.backslashNames.empty())
        throw TFileError(notes.backslashNames.front() +
                         ": the name holds a backslash, which the exchange file uses between folders; rename it "
                         "(nothing was changed)");
    for (const auto& [path, first] : notes.repeatedFolders)
        reporter.Warn(path + ": the same folder as " + first + " (through a link); its data files are taken once");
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

std::size_t TImportWarnings::Count(TImportWarning kind) const
{
    if (kind == TImportWarning::NoDataFiles)
        return noDataFiles ? exchangeItems : 0;
    return items[static_cast<std::size_t>(kind)].size();
}

bool TImportWarnings::Any() const
{
    for (std::size_t k = 0; k < kImportWarningKinds; ++k)
        if (Count(static_cast<TImportWarning>(k)) > 0)
            return true;
    return false;
}

namespace {

const char* WarningText(TImportWarning kind)
{
    switch (kind) {
    case TImportWarning::UntranslatedValueDiffers:
        return "untranslated entries whose Value differs from the text in the data file (the import writes the Value)";
    case TImportWarning::TranslatedValueDiffers:
        return "translated entries whose Value differs from the text in the data file (translated from another "
               "text: is the exchange file older than the data, or from other data?)";
    case TImportWarning::BlankTranslation:
        return "translations made only of blanks where the Value is not";
    case TImportWarning::Duplicate:
        return "items that appear more than once (the first is used)";
    case TImportWarning::NotInData:
        return "items naming a data file that is not under ROOT or an ID that its data file does not have (not used)";
    case TImportWarning::NoDataFiles:
        break;
    }
    return "";
}

std::string Place(const std::string& xmlFile, std::size_t line, const TMyItem& item)
{
    return (line > 0 ? xmlFile + ":" + std::to_string(line) : xmlFile) + " " + item.ItemFileName() + ":" +
           std::to_string(item.ItemIDNum());
}

}  // namespace

std::vector<std::string> WarningLines(const TImportWarnings& warnings, const TMyItems& items,
                                      const std::string& xmlFile, std::size_t maxPlaces)
{
    // The lines of all places shown, found in one pass over the file.
    std::vector<std::size_t> shown;
    for (const std::vector<std::size_t>& kind : warnings.items)
        shown.insert(shown.end(), kind.begin(), kind.begin() + static_cast<std::ptrdiff_t>(std::min(maxPlaces, kind.size())));
    std::sort(shown.begin(), shown.end());
    shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    std::vector<std::size_t> lines;
    try {
        lines = ItemLines(xmlFile, shown);
    } catch (const TError&) {
        lines.assign(shown.size(), 0);  // the places still name the items
    }
    const auto lineOf = [&](std::size_t index) {
        return lines[static_cast<std::size_t>(std::lower_bound(shown.begin(), shown.end(), index) - shown.begin())];
    };

    std::vector<std::string> result;
    if (warnings.noDataFiles && warnings.exchangeItems > 0)
        result.push_back("no data file (" + std::string(kDataFileMask) + ") under ROOT, but the exchange file has " +
                         std::to_string(warnings.exchangeItems) + (warnings.exchangeItems == 1 ? " item" : " items") +
                         ": nothing was rebuilt");
    for (std::size_t k = 0; k < kImportWarningKinds; ++k) {
        const std::vector<std::size_t>& kind = warnings.items[k];
        if (kind.empty())
            continue;
        std::string line = std::string(WarningText(static_cast<TImportWarning>(k))) + ": " + std::to_string(kind.size());
        const std::size_t n = std::min(maxPlaces, kind.size());
        for (std::size_t i = 0; i < n; ++i)
            line += (i == 0 ? ", at " : ", ") + Place(xmlFile, lineOf(kind[i]), *items.Items(kind[i]));
        if (kind.size() > n)
            line += ", and " + std::to_string(kind.size() - n) + " more";
        result.push_back(std::move(line));
    }
    return result;
}

TFolderResult ImportWalk(TMyItems& items, TReporter& reporter, const std::string& root, TImportSink& sink,
                         TImportWarnings* warnings)
{
    TFolderResult result;
    TBuildNotes notes;
    if (warnings != nullptr) {
        notes.used.assign(items.Count(), 0);
        notes.disagreement = [warnings](TDisagreement kind, const TMyItem& item) {
            const TImportWarning w = kind == TDisagreement::UntranslatedValueDiffers
                                         ? TImportWarning::UntranslatedValueDiffers
                                     : kind == TDisagreement::TranslatedValueDiffers ? TImportWarning::TranslatedValueDiffers
                                                                                     : TImportWarning::BlankTranslation;
            warnings->items[static_cast<std::size_t>(w)].push_back(item.Index());
        };
    }
    std::set<std::string> tranNames;
    std::set<std::string> walked;  // relative names of the data files rebuilt
    try {
        WalkDataFiles(reporter, root, [&](const std::string& path, const std::string& relativeName) {
            ++result.files;
            ClaimTranFile(tranNames, path);
            reporter.Log(relativeName);
            if (!FileExists(path))
                return;
            const std::string source = ReadWholeFile(path);
            std::string content =
                BuildDataFile(source, path, relativeName, items, reporter, warnings != nullptr ? &notes : nullptr);
            walked.insert(relativeName);
            sink.Take(path, relativeName, source, std::move(content));
        });
    } catch (...) {
        sink.Abandon();
        throw;
    }

    if (warnings == nullptr)
        return result;
    // The items no entry took: repeated ones, and those of other data.
    for (std::size_t i = 0; i < items.Count(); ++i) {
        if (notes.used[i])
            continue;
        TMyItem* item = items.Items(i);
        const bool repeated = items.GetByID(item->ItemFileName(), item->ItemIDNum()) != item;
        if (!repeated && result.files == 0)
            continue;  // said once for all: there is no data file
        warnings->items[static_cast<std::size_t>(repeated ? TImportWarning::Duplicate : TImportWarning::NotInData)]
            .push_back(i);
    }
    // Texts disagree in the order of the data files; show them in the exchange file's.
    for (std::vector<std::size_t>& kind : warnings->items)
        std::sort(kind.begin(), kind.end());
    warnings->exchangeItems = items.Count();
    warnings->noDataFiles = result.files == 0 && items.Count() > 0;
    return result;
}

namespace {

// Writes each new version to its ".tran" file; Finish() puts them in place.
class TWritingSink : public TImportSink {
public:
    ~TWritingSink() override { Abandon(); }
    void Take(const std::string& path, const std::string&, std::string_view, std::string content) override
    {
        FBuilt.push_back({WriteTranFile(path, content), path});
    }
    void Abandon() noexcept override
    {
        for (const TBuilt& b : FBuilt)
            RemoveFile(b.tran);
        FBuilt.clear();
    }
    // Replaces each data file in one atomic step; returns how many could not be.
    std::size_t Finish(TReporter& reporter)
    {
        std::size_t failed = 0;
        std::set<std::string> folders;
        for (const TBuilt& b : FBuilt) {
            if (!ReplaceDataFile(reporter, b.tran, b.path))
                ++failed;
            folders.insert(FromPath(ToPath(b.path).parent_path()));
        }
        for (const std::string& folder : folders)
            SyncFolder(folder);
        FBuilt.clear();
        return failed;
    }

private:
    struct TBuilt {
        std::string tran, path;
    };
    std::vector<TBuilt> FBuilt;
};

}  // namespace

TFolderResult ImportFolder(TMyItems& items, TReporter& reporter, const std::string& root, TImportWarnings* warnings)
{
    TWritingSink sink;
    TFolderResult result = ImportWalk(items, reporter, root, sink, warnings);
    result.failed = sink.Finish(reporter);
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

std::size_t CountTranslations(const std::string& xmlFile)
{
    if (!FileExists(xmlFile))
        return 0;
    std::size_t count = 0;
    TNullReporter quiet;
    ReadItemsFromXML(quiet, xmlFile, [&](const TItemView& item) { count += !item.translation.empty(); });
    return count;
}

namespace {

std::string Translations(std::size_t n)
{
    return std::to_string(n) + (n == 1 ? " translation" : " translations");
}

}  // namespace

TExistingTranslationsError::TExistingTranslationsError(const std::string& xmlFile, std::size_t count)
    : TError(xmlFile, 0,
             "the file holds " + Translations(count) +
                 ", which a new export would drop; nothing was changed: carry them over into the new export, or "
                 "replace the file keeping the earlier one beside it as a dated copy"),
      FCount(count)
{
}

TExistingTranslationsError::TExistingTranslationsError(const std::string& xmlFile, const TError& unreadable)
    : TError(xmlFile, 0,
             std::string("the file cannot be read as an exchange file (") + unreadable.what() +
                 "), so it may hold translations that a new export would drop; nothing was changed: replace the file "
                 "keeping the earlier one beside it as a dated copy"),
      FReason(unreadable.what())
{
}

TFolderResult ExportCommand(TCommandState& state, TReporter& reporter, const std::string& root,
                            const std::string& xmlFile, const TExportOptions& options)
{
    TFolderResult result;
    RunCommandFrame(state, reporter, false, [&] {
        // What becomes of the translations already there is settled before
        // anything is read.
        std::unique_ptr<TCarryOver> carry;
        bool keepCopy = false;
        if (FileExists(xmlFile)) {
            switch (options.existing) {
            case TExistingTranslations::Refuse: {
                std::size_t count = 0;
                try {
                    count = CountTranslations(xmlFile);
                } catch (const TError& e) {
                    throw TExistingTranslationsError(xmlFile, e);
                }
                if (count > 0)
                    throw TExistingTranslationsError(xmlFile, count);
                break;
            }
            case TExistingTranslations::Carry:
                try {
                    carry = std::make_unique<TCarryOver>(xmlFile);
                } catch (const TError& e) {
                    throw TExistingTranslationsError(xmlFile, e);
                }
                if (carry->Translations() == 0)
                    carry.reset();
                break;
            case TExistingTranslations::Replace:
                try {
                    keepCopy = CountTranslations(xmlFile) > 0;
                } catch (const TError&) {
                    keepCopy = true;  // unreadable: it may hold translations all the same
                }
                break;
            }
        }

        result = ExportFolder(*state.myCollection, reporter, root);
        if (result.files == 0)
            throw TError("no data file (" + std::string(kDataFileMask) + ") under " + root + "; '" + xmlFile +
                         "' was left as it was");
        std::vector<std::string> closing;
        if (carry) {
            TMyItems& items = *state.myCollection;
            for (std::size_t i = 0; i < items.Count(); ++i) {
                TMyItem* item = items.Items(i);
                item->SetItemTranslation(carry->Take(item->ItemFileName(), item->ItemIDNum(), item->ItemValue()));
            }
            const TCarryOver::TSummary summary = carry->Summary();
            closing.push_back("Translations carried over from the earlier '" + xmlFile + "', which held " +
                              std::to_string(summary.translations) + ": " + std::to_string(summary.carried) +
                              (summary.carried == 1 ? " item" : " items") + " of the new export took one");
            if (summary.unplaced > 0) {
                reporter.Warn(std::to_string(summary.unplaced) + " of the " + Translations(summary.translations) +
                              " in the earlier '" + xmlFile + "' found no item with their text in the new export, the first " +
                              summary.firstUnplaced + " (line " + std::to_string(summary.firstUnplacedLine) +
                              "); the earlier file is kept");
                keepCopy = true;
            }
        }
        std::string copy;
        if (keepCopy)
            copy = KeepDatedCopy(xmlFile);
        try {
            SaveItemsToXML(*state.myCollection, reporter, xmlFile);
        } catch (...) {
            if (!copy.empty())
                RemoveFile(copy);  // the earlier file is still in its place
            throw;
        }
        if (!copy.empty())
            closing.push_back("The earlier file was kept as '" + copy + "'");
        reporter.Log("");
        reporter.Log(kRule);
        reporter.Log("Text items were exported to file '" + xmlFile + "'");
        for (const std::string& line : closing)
            reporter.Log(line);
    });
    return result;
}

TFolderResult ImportCommand(TCommandState& state, TReporter& reporter, const std::string& root,
                            const std::string& xmlFile, const TImportOptions& options)
{
    TFolderResult result;
    RunCommandFrame(state, reporter, false, [&] {
        LoadItemsFromXML(*state.myCollection, reporter, xmlFile);
        TWritingSink sink;
        TImportWarnings warnings;
        result = ImportWalk(*state.myCollection, reporter, root, sink, &warnings);
        if (warnings.Any()) {
            for (const std::string& line : WarningLines(warnings, *state.myCollection, xmlFile))
                reporter.Warn(line);
            if (options.strict) {
                sink.Abandon();
                throw TError(xmlFile + ": the exchange file and the data files disagree (see the warnings); "
                                       "strict import: no data file was changed");
            }
        }
        result.failed = sink.Finish(reporter);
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
