#include "batch/commands.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "batch/carry.h"
#include "batch/convert_report.h"
#include "batch/discovery.h"
#include "batch/import.h"
#include "batch/tool_reports.h"
#include "batch/translation_table.h"
#include "data/datafile.h"
#include "support/errors.h"
#include "data/exchange.h"
#include "support/fileio.h"
#include "support/lock.h"
#include "support/platform.h"

namespace glossmith {

struct TDataFileWalk::TNotes {
    TDiscoveryNotes notes;
};

TDataFileWalk::TDataFileWalk(TReporter& reporter, const std::string& root, const TFileScope* scope)
    : FReporter(reporter), FRoot(root), FNotes(std::make_unique<TNotes>())
{
    if (root.empty())
        return;  // Begin() refuses it
    FFolder = WithTrailingDelimiter(root);
    FindFilesByMask(FFolder + kDataFileMask, FPaths, flBuildFullPath | flRecursive, &FNotes->notes);
    if (scope == nullptr || scope->All())
        return;
    TFileScope seen = *scope;
    std::erase_if(FPaths, [&](const std::string& path) {
        const std::string name = RelativeName(FFolder, path);
        seen.Note(name);
        return !scope->Contains(name);
    });
    FUnmatched = seen.Unmatched();
}

TDataFileWalk::~TDataFileWalk()
{
    if (!FBegun)
        return;
    FReporter.SetPosition(TProgress::File, 0);
    FReporter.ClearStatus();
}

std::string TDataFileWalk::RelativeNameOf(std::size_t i) const
{
    return RelativeName(FFolder, FPaths[i]);
}

std::size_t TDataFileWalk::Begin()
{
    // An empty path would be taken for the top of the file system.
    if (FRoot.empty())
        throw TError("the folder to search is an empty path; name a folder (. for the current one)");
    FBegun = true;
    const TDiscoveryNotes& notes = FNotes->notes;
    // The exchange file separates folders with a backslash: a name holding
    // one would be mistaken for a folder and a file (a\b.std and a/b.std).
    if (!notes.backslashNames.empty())
        throw TFileError(notes.backslashNames.front() +
                         ": the name holds a backslash, which the exchange file uses between folders; rename it "
                         "(nothing was changed)");
    // The exchange file is UTF-8 XML 1.0: a name it cannot carry would be
    // exported to a file that the import, or any XML tool, then refuses.
    if (!notes.unfitNames.empty())
        throw TFileError(ShownName(notes.unfitNames.front().first) + ": " + notes.unfitNames.front().second +
                         "; rename it (nothing was changed)");
    if (!notes.unlistedFolders.empty() && notes.unlistedFolders.front().first == FFolder)
        throw TFileError(FRoot + ": cannot list the folder: " + notes.unlistedFolders.front().second);
    for (const auto& [path, why] : notes.unlistedFolders)
        FReporter.Warn(path + ": cannot list the folder (" + why + "); its data files were left out");
    for (const std::string& path : notes.specialFiles)
        FReporter.Warn(path + ": not a regular file (a FIFO, device or socket); it was not read");
    for (const auto& [path, first] : notes.repeatedFolders)
        FReporter.Warn(path + ": the same folder as " + first + " (through a link); its data files are taken once");
    for (const std::string& pattern : FUnmatched)
        FReporter.Warn("--files '" + pattern + "' matches no data file under " + FRoot);
    // Each kind of link in one line: the one link, or a count of them with
    // the first five.
    struct TLinks {
        std::vector<std::string> lines, places;
        void Add(std::string line, std::string place)
        {
            if (lines.empty())
                lines.push_back(std::move(line));
            places.push_back(std::move(place));
        }
        void Warn(TReporter& reporter, const std::string& several) const
        {
            if (places.size() == 1) {
                reporter.Warn(lines.front());
            } else if (!places.empty()) {
                std::string line = several + ": " + std::to_string(places.size()) + ", at ";
                const std::size_t n = std::min<std::size_t>(5, places.size());
                for (std::size_t i = 0; i < n; ++i)
                    line += (i == 0 ? "" : ", ") + places[i];
                if (places.size() > n)
                    line += ", and " + std::to_string(places.size() - n) + " more";
                reporter.Warn(line);
            }
        }
    } outFolders, outFiles, dangling, looping;
    for (const TDiscoveryNotes::TOutsideLink& link : notes.outsideLinks)
        (link.folder ? outFolders : outFiles)
            .Add(link.path + (link.folder ? ": a link to a folder outside ROOT (" + link.target +
                                                "); its data files are read and rebuilt there"
                                          : ": a link to a file outside ROOT (" + link.target +
                                                "); it is read and rebuilt there"),
                 link.path + " (" + link.target + ")");
    for (const auto& [path, error] : notes.brokenLinks) {
        const std::string shown = ShownName(path);
        if (error == ELOOP) {
            looping.Add(shown + ": a link that leads round in a loop of links; it was not read", shown);
        } else {
            const std::string target = ShownName(platform::ResolveLinks(path));
            dangling.Add(shown + ": a link to " + target + ", which does not exist; it was not read",
                         shown + " (" + target + ")");
        }
    }
    outFolders.Warn(FReporter, "links to folders outside ROOT, whose data files are read and rebuilt there");
    outFiles.Warn(FReporter, "links to files outside ROOT, which are read and rebuilt there");
    dangling.Warn(FReporter, "links named like data files whose target does not exist, which were not read");
    looping.Warn(FReporter, "links named like data files that lead round in a loop of links, which were not read");
    FReporter.SetMax(TProgress::File, static_cast<long long>(FPaths.size()));
    FReporter.SetPosition(TProgress::File, 0);
    return notes.unlistedFolders.size();
}

void TDataFileWalk::Visit(std::size_t i, const TPerDataFile& perFile)
{
    const std::string& path = FPaths[i];
    FReporter.SetStatus(path);
    perFile(path, RelativeName(FFolder, path));
    FReporter.Step(TProgress::File);
    FReporter.ProcessEvents();
}

void TDataFileWalk::Pass(std::size_t)
{
    FReporter.Step(TProgress::File);
}

std::size_t WalkDataFiles(TReporter& reporter, const std::string& root, const TPerDataFile& perFile,
                          const TFileScope* scope)
{
    TDataFileWalk walk(reporter, root, scope);
    const std::size_t unlisted = walk.Begin();
    for (std::size_t i = 0; i < walk.Count(); ++i)
        walk.Visit(i, perFile);
    return unlisted;
}

void ClaimTranFile(std::map<std::string, std::string>& claimed, const std::string& path)
{
    // Two data files that are one file (through a link, or where names ignore
    // case, menu.std and MENU.STD) would each replace it with their own new
    // version: refuse rather than let one overwrite the other's.
    std::vector<std::string> keys;
    if (TFileStamp stamp; platform::StampOf(path, stamp))
        keys.push_back(std::to_string(stamp.device) + ":" + std::to_string(stamp.file));
    std::string name = platform::ResolveLinks(path);
    if (platform::NamesIgnoreCase())
        for (char& c : name)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
    keys.push_back(std::move(name));
    for (const std::string& key : keys)
        if (const auto [at, added] = claimed.try_emplace(key, path); !added)
            throw TFileError(path + ": another data file is rebuilt into the same file, " + at->second +
                             " (the two are one file); nothing was changed");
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
    reporter.BeginPhase(TPhase::ReadDataFiles);
    result.unlisted = WalkDataFiles(reporter, root, [&](const std::string& path, const std::string& relativeName) {
        ++result.files;
        TUnkeptBytes unkept;
        if (!ReadDataFile(items, reporter, path, relativeName, &unkept)) {
            ++result.failed;
            result.failedFiles.push_back(path);
        }
        result.NoteUnkept(relativeName, unkept);
    });
    return result;
}

TFolderResult ExportFolderToXML(TMyItems& items, TReporter& reporter, const std::string& root,
                                const std::string& xmlFile, const TExportItemHook& hook,
                                const TBeforeReplace& beforeReplace, const std::function<void()>& beforeRename,
                                const TFileScope* scope)
{
    TFolderResult result;
    const auto readFile = [&](const std::string& path, const std::string& relativeName) {
        ++result.files;
        items.Truncate(0);
        TUnkeptBytes unkept;
        if (!ReadDataFile(items, reporter, path, relativeName, &unkept)) {
            ++result.failed;
            result.failedFiles.push_back(path);
        }
        result.NoteUnkept(relativeName, unkept);
        if (hook)
            for (std::size_t i = 0; i < items.Count(); ++i)
                hook(*items.Items(i));
    };
    // Whether the exchange file could be created: when it cannot, the data
    // files are still read and logged as they always were, and the error
    // comes where the whole file would have been written.
    bool opened = false;
    reporter.BeginPhase(TPhase::ReadDataFiles);
    try {
        WriteFileAtomically(xmlFile, [&](TOutputFile& out) {
            opened = true;
            TExchangeWriter writer(out);
            result.unlisted = WalkDataFiles(reporter, root, [&](const std::string& path, const std::string& relativeName) {
                if (!hook) {
                    // Straight from the file's bytes to the exchange file.
                    ++result.files;
                    TUnkeptBytes unkept;
                    if (!ReadDataFileTexts(reporter, path, relativeName, [&](std::int32_t n, std::string_view text) {
                            writer.Add(relativeName, n, text, std::string_view());
                        }, &unkept)) {
                        ++result.failed;
                        result.failedFiles.push_back(path);
                    }
                    result.NoteUnkept(relativeName, unkept);
                    return;
                }
                readFile(path, relativeName);
                for (std::size_t i = 0; i < items.Count(); ++i) {
                    const TMyItem& item = *items.Items(i);
                    writer.Add(item.ItemFileName(), item.ItemIDNum(), item.ItemValue(), item.ItemTranslation(),
                               item.ItemState(), item.ItemNotes());
                }
                items.Truncate(0);
            }, scope);
            if (beforeReplace)
                beforeReplace(result);
            reporter.BeginPhase(TPhase::WriteExchange, xmlFile);
            reporter.ProcessEvents();  // the window shows the phase before the file is made durable
            // What is left: the end of the document, made durable, and the rename.
            TGuard reset([&] { reporter.ClearStatus(); });
            reporter.SetStatus(exchange_detail::kStatusSave);
            writer.Finish();
        }, &reporter, beforeRename);
    } catch (...) {
        items.Truncate(0);
        if (opened)
            throw;
        const std::exception_ptr error = std::current_exception();
        WalkDataFiles(reporter, root, readFile, scope);
        items.Truncate(0);
        if (beforeReplace)
            beforeReplace(result);
        std::rethrow_exception(error);
    }
    return result;
}

std::size_t TImportWarnings::Count(TImportWarning kind) const
{
    if (kind == TImportWarning::NoDataFiles)
        return noDataFiles ? exchangeItems : 0;
    return items[static_cast<std::size_t>(kind)].size();
}

bool TImportWarnings::AnyDisagreement() const
{
    for (std::size_t k = 0; k < kImportWarningKinds; ++k)
        if (static_cast<TImportWarning>(k) != TImportWarning::NeedsReview && Count(static_cast<TImportWarning>(k)) > 0)
            return true;
    return false;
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
    case TImportWarning::RewrittenByXmlTool:
        return "Values an XML tool rewrote, changing only their line ends (CR LF or CR read as LF) or indenting "
               "them (taken as the text in the data file, which keeps its bytes)";
    case TImportWarning::BlankTranslation:
        return "translations made only of blanks where the Value is not";
    case TImportWarning::Duplicate:
        return "items that appear more than once (the first is used)";
    case TImportWarning::NotInData:
        return "items naming a data file that is not under ROOT or an ID that its data file does not have (not used)";
    case TImportWarning::NeedsReview:
        return "translations marked needs-review, left out of the game (their entries keep the text of the Value; "
               "--use-fuzzy writes them)";
    case TImportWarning::NoDataFiles:
        break;
    }
    return "";
}

std::string Place(const std::string& xmlFile, std::size_t line, const TItemPlace& item)
{
    return (line > 0 ? xmlFile + ":" + std::to_string(line) : xmlFile) + " " + std::string(item.fileName) + ":" +
           std::to_string(item.id);
}

}  // namespace

std::vector<std::string> WarningLines(const TImportWarnings& warnings, const TMyItems& items,
                                      const std::string& xmlFile, std::size_t maxPlaces)
{
    return WarningLines(warnings, [&items](std::size_t index) {
        const TMyItem& item = *items.Items(index);
        return TItemPlace{item.ItemFileName(), item.ItemIDNum()};
    }, xmlFile, maxPlaces);
}

std::vector<std::string> WarningLines(const TImportWarnings& warnings, const TPlaceOf& placeOf,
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
            line += (i == 0 ? ", at " : ", ") + Place(xmlFile, lineOf(kind[i]), placeOf(kind[i]));
        if (kind.size() > n)
            line += ", and " + std::to_string(kind.size() - n) + " more";
        result.push_back(std::move(line));
    }
    return result;
}

std::vector<std::string> UnkeptLines(const TFolderResult& result, std::size_t maxPlaces)
{
    const auto bytes = [](std::size_t n) { return Counted(n, "byte", "bytes"); };
    struct TKind {
        std::function<std::size_t(const TUnkeptBytes&)> amount;
        std::function<std::string(const TUnkeptBytes&)> one;     // the line for one data file, after its name
        std::string several;                                       // the line's head for several
        std::function<std::string(const TUnkeptBytes&)> detail;  // each one's amount, for several
    };
    const TKind kinds[] = {
        {[](const TUnkeptBytes& u) { return u.after; },
         [&](const TUnkeptBytes& u) { return bytes(u.after) + " after the string block, which the import does not keep"; },
         "bytes after the string block, which the import does not keep",
         [&](const TUnkeptBytes& u) { return bytes(u.after); }},
        {[](const TUnkeptBytes& u) { return u.between; },
         [&](const TUnkeptBytes& u) {
             return bytes(u.between) +
                    " between the texts of the string block, where no entry points, which the import does not keep";
         },
         "bytes between the texts of the string block, where no entry points, which the import does not keep",
         [&](const TUnkeptBytes& u) { return bytes(u.between); }},
        {[](const TUnkeptBytes& u) { return u.extraEntries; },
         [&](const TUnkeptBytes& u) {
             return Counted(u.extraEntries, "entry", "entries") + " beyond the " + std::to_string(u.count) +
                    " its header counts (" + bytes(u.extraBytes) + " with their texts), which the import does not keep";
         },
         "entries beyond those the header counts, which the import does not keep with their texts",
         [&](const TUnkeptBytes& u) {
             return Counted(u.extraEntries, "entry", "entries") + " beyond " + std::to_string(u.count) + ", " +
                    bytes(u.extraBytes);
         }},
        {[](const TUnkeptBytes& u) { return u.sharedEntries; },
         [](const TUnkeptBytes& u) {
             return Counted(u.sharedEntries, "entry", "entries") +
                    " whose text shares bytes with another entry's text, a sharing which the import does not keep "
                    "(it writes each text apart)";
         },
         "entries whose text shares bytes with another entry's text, a sharing which the import does not keep (it "
         "writes each text apart)",
         [](const TUnkeptBytes& u) { return Counted(u.sharedEntries, "entry", "entries"); }},
    };
    std::vector<std::string> lines;
    for (const TKind& kind : kinds) {
        std::vector<const std::pair<std::string, TUnkeptBytes>*> files;
        for (const auto& file : result.unkept)
            if (kind.amount(file.second) > 0)
                files.push_back(&file);
        if (files.empty())
            continue;
        if (files.size() == 1) {
            lines.push_back(files.front()->first + ": " + kind.one(files.front()->second));
            continue;
        }
        std::string line = kind.several + ", in " + std::to_string(files.size()) + " data files: ";
        const std::size_t n = std::min(maxPlaces, files.size());
        for (std::size_t i = 0; i < n; ++i)
            line += (i == 0 ? "" : ", ") + files[i]->first + " (" + kind.detail(files[i]->second) + ")";
        if (files.size() > n)
            line += ", and " + std::to_string(files.size() - n) + " more";
        lines.push_back(std::move(line));
    }
    return lines;
}

void RefuseTooLongTranslations(const TMyItems& items, const std::string& xmlFile)
{
    for (std::size_t i = 0; i < items.Count(); ++i) {
        const TMyItem& item = *items.Items(i);
        const std::string tooLong = TooLongForEntry(item.ItemTranslation());
        if (!tooLong.empty())
            ThrowTooLongTranslation(xmlFile, i, item.ItemFileName(), item.ItemIDNum(), tooLong);
    }
}

void ThrowTooLongTranslation(const std::string& xmlFile, std::size_t index, std::string_view fileName,
                             std::int32_t id, const std::string& tooLong)
{
    std::size_t line = 0;
    try {
        line = ItemLines(xmlFile, {index}).at(0);
    } catch (const TError&) {
    }
    throw TExchangeError::At(xmlFile, line,
                             "item " + std::string(fileName) + ":" + std::to_string(id) + ": the translation is " +
                                 tooLong + "; shorten it (nothing was changed)");
}

std::string LeftAsTheyAreLine(std::size_t left, const std::string& root)
{
    if (left == 0)
        return std::string();
    return left == 1 ? "1 data file below " + root +
                           " that the exchange file does not name was left as it is (--partial)"
                     : std::to_string(left) + " data files below " + root +
                           " that the exchange file does not name were left as they are (--partial)";
}

TFolderResult ImportWalk(TMyItems& items, TReporter& reporter, const std::string& root, TImportSink& sink,
                         TImportWarnings* warnings, bool partial)
{
    // The data files the items name, for a partial import.
    std::unordered_set<std::string_view> named;
    if (partial)
        for (std::size_t i = 0; i < items.Count(); ++i)
            named.insert(items.Items(i)->ItemFileName());
    TFolderResult result;
    TBuildNotes notes;
    if (warnings != nullptr) {
        notes.used.assign(items.Count(), 0);
        notes.disagreement = [warnings](TDisagreement kind, const TMyItem& item) {
            warnings->items[static_cast<std::size_t>(WarningOf(kind))].push_back(item.Index());
        };
    }
    std::map<std::string, std::string> tranNames;
    reporter.BeginPhase(TPhase::RebuildDataFiles);
    try {
        TDataFileWalk walk(reporter, root);
        result.unlisted = walk.Begin();
        for (std::size_t i = 0; i < walk.Count(); ++i) {
            if (partial && named.count(walk.RelativeNameOf(i)) == 0) {
                ++result.files;
                ++result.leftAsTheyAre;
                walk.Pass(i);
                continue;
            }
            walk.Visit(i, [&](const std::string& path, const std::string& relativeName) {
                ++result.files;
                RebuildForImport(items, reporter, path, relativeName, warnings != nullptr ? &notes : nullptr, sink,
                                 tranNames, result);
            });
        }
    } catch (...) {
        sink.Abandon();
        throw;
    }

    if (warnings == nullptr)
        return result;
    NoteUnusedItems(items, notes.used, 0, result.files == 0, *warnings, nullptr);
    // Texts disagree in the order of the data files; show them in the exchange file's.
    for (std::vector<std::size_t>& kind : warnings->items)
        std::sort(kind.begin(), kind.end());
    warnings->exchangeItems = items.Count();
    warnings->noDataFiles = result.files == 0 && items.Count() > 0;
    return result;
}

namespace {

// Writes each new version to its ".tran" file; Finish() puts them in place.
// The import holds ROOT's lock, so the leftovers of killed runs beside the
// data files are removed on the way.
class TWritingSink : public TImportSink {
public:
    ~TWritingSink() override { Abandon(); }
    void Take(TReporter& reporter, const std::string& path, const std::string&, const TFileStamp& stamp,
              std::string_view, std::string content) override
    {
        RemoveLeftovers(path);
        // The old version has been read for the last time: its pages in the
        // cache go now, so that the new version's take their memory instead
        // of fresh memory, which costs more on a large game.
        platform::ForgetCachedPages(path);
        // Made durable while the window paints: one flush can take a while
        // on a busy disk.
        std::string tran;
        RunBlocking(reporter, [&] { tran = WriteTranFile(path, content, &FFlusher); });
        FBuilt.push_back({std::move(tran), path, stamp});
    }
    void Abandon() noexcept override
    {
        try {
            FFlusher.Wait();
        } catch (const TError&) {
            // Nothing of it is kept.
        }
        for (const TBuilt& b : FBuilt)
            RemoveFile(b.tran);
        FBuilt.clear();
    }
    // Replaces each data file in one atomic step; notes in result the ones
    // that could not be. First, every data file must still be the one that
    // was read: if another program changed one meanwhile, nothing is
    // replaced. Reports each file, so that the window goes on painting
    // through the renames. A folder that cannot be flushed afterwards is a
    // TNotDurableError naming it.
    void Finish(TReporter& reporter, TFolderResult& result)
    {
        // Every new version durable before any is put in place.
        try {
            RunBlocking(reporter, [&] { FFlusher.Wait(); });
        } catch (...) {
            Abandon();
            throw;
        }
        // The last moment a stop asked for takes effect: once the renames
        // have begun, they all end.
        try {
            reporter.ProcessEvents();
        } catch (...) {
            Abandon();
            throw;
        }
        for (const TBuilt& b : FBuilt)
            if (!StillTheSame(b.path, b.stamp)) {
                const std::string changed = b.path;
                Abandon();
                throw TFileError(changed, 0, "changed by another program while the import ran; nothing was changed");
            }
        TGuard reset([&] {
            reporter.SetPosition(TProgress::File, 0);
            reporter.ClearStatus();
        });
        reporter.BeginPhase(TPhase::ReplaceDataFiles);
        reporter.SetMax(TProgress::File, static_cast<long long>(FBuilt.size()));
        reporter.SetPosition(TProgress::File, 0);
        std::vector<std::string> folders;  // in the order of the data files, each once
        std::set<std::string> seen;
        for (const TBuilt& b : FBuilt) {
            reporter.SetStatus(b.path);
            if (!ReplaceDataFile(reporter, b.tran, b.path)) {
                ++result.failed;
                result.failedFiles.push_back(b.path);
            }
            std::string folder = FromPath(ToPath(b.tran).parent_path());
            if (seen.insert(folder).second)
                folders.push_back(std::move(folder));
            reporter.Step(TProgress::File);
            reporter.ProcessEvents();
        }
        FBuilt.clear();
        std::vector<std::string> unflushed;
        std::string first;
        for (const std::string& folder : folders) {
            try {
                RunBlocking(reporter, [&] { SyncFolder(folder); });
            } catch (const TNotDurableError& e) {
                if (first.empty())
                    first = e.what();
                unflushed.push_back(folder.empty() ? std::string(".") : folder);
            }
            reporter.ProcessEvents();
        }
        if (unflushed.size() == 1)
            throw TNotDurableError(first);
        if (!unflushed.empty()) {
            std::string also;
            for (std::size_t i = 1; i < unflushed.size() && i <= 5; ++i)
                also += (i == 1 ? "" : ", ") + unflushed[i];
            if (unflushed.size() > 6)
                also += ", and " + std::to_string(unflushed.size() - 6) + " more";
            throw TNotDurableError(first + "; the same for " + also);
        }
    }

private:
    // The leftovers of killed runs beside the data file at path (beside the
    // file it points to, for a link): its ".tran" files, and the one of
    // earlier versions, menu.tran for menu.std. Each folder is listed once.
    void RemoveLeftovers(const std::string& path)
    {
        const std::filesystem::path real = ToPath(platform::ResolveLinks(path));
        const std::string folder = FromPath(real.parent_path());
        auto [at, added] = FLeftovers.try_emplace(folder);
        if (added) {
            std::vector<platform::TFolderEntry> entries;
            platform::ListFolder(folder, entries);
            for (const platform::TFolderEntry& entry : entries)
                if (!entry.folder && entry.name.size() > 5 &&
                    entry.name.compare(entry.name.size() - 5, 5, kTranExtension) == 0)
                    at->second.push_back(entry.name);
        }
        const std::string name = FromPath(real.filename());
        const std::string earlier = FromPath(std::filesystem::path(real.filename()).replace_extension(kTranExtension));
        for (const std::string& candidate : at->second)
            if (IsTemporaryName(candidate, name, kTranExtension) || candidate == earlier)
                platform::RemoveLeftover(FromPath(real.parent_path() / ToPath(candidate)));
    }

    struct TBuilt {
        std::string tran, path;
        TFileStamp stamp;
    };
    TFlusher FFlusher;
    std::vector<TBuilt> FBuilt;
    std::map<std::string, std::vector<std::string>> FLeftovers;  // by folder: names ending in ".tran"
};

}  // namespace

TFolderResult ImportFolder(TMyItems& items, TReporter& reporter, const std::string& root, TImportWarnings* warnings)
{
    TWritingSink sink;
    TFolderResult result = ImportWalk(items, reporter, root, sink, warnings);
    sink.Finish(reporter, result);
    return result;
}

void MergeTranslations(TMyItems& target, const TMyItems& source, TReporter& reporter, bool clearUntranslated)
{
    TGuard reset([&] {
        reporter.ClearStatus();
        reporter.SetPosition(TProgress::Item, 0);
    });
    reporter.SetStatus("Translating...");
    reporter.SetMax(TProgress::Item, static_cast<long long>(target.Count()));
    reporter.SetPosition(TProgress::Item, 0);

    // The first source item of each text wins, as a scan from the start would,
    // but where a source item of the target item's identity and text has a
    // translation of its own, other than that first one (a deliberate second
    // translation), that one.
    TTranslationsByText first;
    source.ForEach([&](const TMyItem& item) { first.Insert(item.ItemValue(), item.ItemTranslation()); });
    std::unordered_map<std::string, std::pair<std::string_view, std::string_view>> own;
    const auto key = [](const TMyItem& item) {
        std::string k(item.ItemFileName());
        k.push_back('\0');
        return k + std::to_string(item.ItemIDNum());
    };
    source.ForEach([&](const TMyItem& item) {
        std::string_view found;
        if (!item.ItemTranslation().empty() && first.Find(item.ItemValue(), found) && found != item.ItemTranslation())
            own.try_emplace(key(item), item.ItemValue(), item.ItemTranslation());
    });

    // Hashes are taken a batch ahead so that the table's memory is on its
    // way by the time it is probed.
    constexpr std::size_t kBatch = 16;
    std::size_t hashes[kBatch];
    for (std::size_t start = 0; start < target.Count(); start += kBatch) {
        const std::size_t n = std::min(kBatch, target.Count() - start);
        for (std::size_t k = 0; k < n; ++k) {
            hashes[k] = TTranslationsByText::Hash(target.Items(start + k)->ItemValue());
            first.Prefetch(hashes[k]);
        }
        for (std::size_t k = 0; k < n; ++k) {
            TMyItem* item = target.Items(start + k);
            if (std::string_view found; first.Find(item->ItemValue(), hashes[k], found)) {
                if (!own.empty())
                    if (const auto at = own.find(key(*item)); at != own.end() && at->second.first == item->ItemValue())
                        found = at->second.second;
                // A blank never erases a translation.
                if (!found.empty() || clearUntranslated)
                    item->SetItemTranslation(std::string(found));
            }
            reporter.Step(TProgress::Item);
            reporter.ProcessEvents();
        }
    }
}

std::size_t CountTranslations(const std::string& xmlFile, TReporter* events, bool inHalves)
{
    if (!FileExists(xmlFile))
        return 0;
    TNullReporter none;
    TEventsOnly quiet(events != nullptr ? *events : none);
    // A whole game's file is read in two halves at once where it can be.
    std::size_t first = 0, second = 0;
    if (inHalves && ReadItemsInHalves(quiet, xmlFile, [&](const TItemView& item) { first += !item.translation.empty(); },
                          [&](const TItemView& item) { second += !item.translation.empty(); }, false) >= 0)
        return first + second;
    std::size_t count = 0;
    ReadItemsFromXML(quiet, xmlFile, [&](const TItemView& item) { count += !item.translation.empty(); }, false);
    return count;
}

namespace {

// The count of an earlier exchange file's translations, made on a thread of
// its own while the export reads the data files. Ending it early (the
// destructor) stops the reading.
class TCountBeside {
public:
    explicit TCountBeside(const std::string& xmlFile) : FThread([this, xmlFile] { Run(xmlFile); }) {}
    ~TCountBeside()
    {
        FStop = true;
        if (FThread.joinable())
            FThread.join();
    }
    TCountBeside(const TCountBeside&) = delete;
    TCountBeside& operator=(const TCountBeside&) = delete;

    // The count is made (or the reading failed): Get() does not wait.
    bool Done() const { return FDone.load(std::memory_order_acquire); }
    // Waits for the count; throws what reading the file threw.
    std::size_t Get()
    {
        if (FThread.joinable())
            FThread.join();
        if (FError)
            std::rethrow_exception(FError);
        return FCount;
    }

private:
    struct TStopped {};
    // Ends the reading when the export ends first.
    class TWatch : public TNullReporter {
    public:
        explicit TWatch(const std::atomic<bool>& stop) : FStop(stop) {}

    protected:
        void DoProcessEvents() override
        {
            if (FStop.load(std::memory_order_relaxed))
                throw TStopped{};
        }

    private:
        const std::atomic<bool>& FStop;
    };

    void Run(const std::string& xmlFile)
    {
        try {
            // In one piece: the export keeps the other core busy.
            TWatch watch(FStop);
            FCount = CountTranslations(xmlFile, &watch, false);
            // A file with nothing to keep is replaced when the export ends:
            // its cached pages go now, beside the export, rather than in
            // the replacing, which the export waits for.
            if (FCount == 0)
                platform::ForgetCachedPages(xmlFile);
        } catch (const TStopped&) {
        } catch (...) {
            FError = std::current_exception();
        }
        FDone.store(true, std::memory_order_release);
    }

    std::atomic<bool> FStop{false}, FDone{false};
    std::size_t FCount = 0;
    std::exception_ptr FError;
    std::thread FThread;  // last: it starts once the rest is made
};

// The export's reporter while that count is made: its lines are held, and
// poll runs whenever the export lets events through, to settle the count as
// soon as it is done.
class TExportBesideCount : public THeldLog {
public:
    TExportBesideCount(TReporter& to, std::function<void()> poll) : THeldLog(to), FPoll(std::move(poll)) {}

protected:
    void DoProcessEvents() override
    {
        THeldLog::DoProcessEvents();
        FPoll();
    }

private:
    std::function<void()> FPoll;
};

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
    CheckCanWriteIn(xmlFile);  // before a whole game is read for nothing
    TFolderResult result;
    RunCommandFrame(state, reporter, false, [&] {
        // Others may read ROOT meanwhile, no one may rebuild it; the file is ours.
        const TLock tree = TLock::Folder(root, false);
        const TLock file = TLock::File(xmlFile);
        // The earlier file (or that there was none) as it was before it was
        // read: an editor's save meanwhile is not replaced.
        TReadFiles read;
        read.Note(xmlFile);

        // What becomes of the translations already there is settled before
        // anything is written: the earlier file's translations are counted
        // while the data files are read, and what the count decides comes
        // before anything the export says (its log lines wait for it).
        std::unique_ptr<TCarryOver> carry;
        bool keepCopy = false;
        std::optional<TCountBeside> counting;
        if (FileExists(xmlFile)) {
            switch (options.existing) {
            case TExistingTranslations::Refuse:
            case TExistingTranslations::Replace:
                counting.emplace(xmlFile);
                break;
            case TExistingTranslations::Carry:
                try {
                    // Its tables of a whole game's translations take seconds
                    // to build (and to free, below): the window paints meanwhile.
                    RunBlocking(reporter, [&] { carry = std::make_unique<TCarryOver>(xmlFile); });
                } catch (const TError& e) {
                    throw TExistingTranslationsError(xmlFile, e);
                }
                if (carry->Translations() == 0)
                    carry.reset();
                break;
            }
        }
        std::function<void()> settle;
        TExportBesideCount held(reporter, [&] {
            if (counting && counting->Done())
                settle();  // a refusal ends the export here
        });
        if (!counting)
            held.Release();
        // A refusal, once found, is given again by every later call: where
        // it was thrown inside a step that lets no error through (a stop
        // asked for meanwhile is taken that way), the next call ends the
        // export all the same, before anything is replaced.
        std::exception_ptr refusal;
        settle = [&] {
            if (refusal)
                std::rethrow_exception(refusal);
            if (!counting)
                return;
            const bool refuse = options.existing == TExistingTranslations::Refuse;
            std::size_t count = 0;
            bool unreadable = false;
            try {
                count = counting->Get();
            } catch (const TError& e) {
                unreadable = true;  // it may hold translations all the same
                if (refuse)
                    refusal = std::make_exception_ptr(TExistingTranslationsError(xmlFile, e));
            }
            counting.reset();
            if (refuse && !refusal && count > 0)
                refusal = std::make_exception_ptr(TExistingTranslationsError(xmlFile, count));
            if (refusal)
                std::rethrow_exception(refusal);
            keepCopy = unreadable || count > 0;
            held.Release();
        };

        // Each item is written as its data file is read, with the translation
        // carried over; the rest is settled before the file is put in place.
        TExportItemHook hook;
        if (carry)
            hook = [&](TMyItem& item) {
                item.SetItemTranslation(carry->Take(item.ItemFileName(), item.ItemIDNum(), item.ItemValue()));
                // The review state and notes go with the translation.
                if (!carry->TakenState().empty())
                    item.SetItemState(carry->TakenState());
                if (!carry->TakenNotes().empty())
                    item.SetItemNotes(carry->TakenNotes());
            };
        std::vector<std::string> closing;
        std::string copy;
        try {
            result = ExportFolderToXML(*state.myCollection, held, root, xmlFile, hook,
                                       [&](const TFolderResult& walked) {
                settle();
                if (walked.files == 0)
                    throw TError("no data file (" + std::string(kDataFileMask) + ") under " + root +
                                 (options.files.All() ? "" : " matches --files") + "; " +
                                 (FileExists(xmlFile) ? "'" + xmlFile + "' was left as it was"
                                                      : "nothing was written"));
                for (const std::string& line : UnkeptLines(walked))
                    reporter.Warn(line);
                if (options.strict && !walked.unkept.empty())
                    throw TError("data files hold bytes the import would not keep (see the warnings); strict "
                                 "export: " +
                                 (FileExists(xmlFile) ? "'" + xmlFile + "' was left as it was" : "nothing was written"));
                if (carry) {
                    TCarryOver::TSummary summary;
                    RunBlocking(reporter, [&] { summary = carry->Summary(); });
                    closing.push_back("Translations carried over from the earlier '" + xmlFile + "', which held " +
                                      std::to_string(summary.translations) + ": " + std::to_string(summary.carried) +
                                      (summary.carried == 1 ? " item" : " items") + " of the new export took one");
                    closing.push_back("Of these, " + std::to_string(summary.own) + " kept their own (same item, same "
                                      "text), " + std::to_string(summary.followed) + " followed their text to another "
                                      "place in its data file, " + std::to_string(summary.sameText) + " took the "
                                      "translation of the same text at another item; " +
                                      Counted(summary.keptUntranslated, "untranslated item whose text did not change "
                                              "stayed", "untranslated items whose text did not change stayed") +
                                      " untranslated");
                    if (summary.rewritten.Count() > 0)
                        reporter.Warn(summary.rewritten.Line(
                            "items of the new export whose text differs from one of the earlier '" + xmlFile +
                            "' only in its line ends or indentation, as an XML tool rewrites them, and which took "
                            "its translation all the same"));
                    if (summary.unplaced > 0) {
                        reporter.Warn(std::to_string(summary.unplaced) + " of the " +
                                      Translations(summary.translations) + " in the earlier '" + xmlFile +
                                      "' found no item with their text in the new export, the first " +
                                      summary.firstUnplaced + " (line " + std::to_string(summary.firstUnplacedLine) +
                                      "); the earlier file is kept");
                        keepCopy = true;
                    }
                }
                if (keepCopy)
                    RunBlocking(reporter, [&] { copy = KeepDatedCopy(xmlFile); });
            }, [&] { read.Check("export"); }, &options.files);
        } catch (const TError&) {
            if (!copy.empty())
                RemoveFile(copy);  // the earlier file is still in its place
            // What the count decides comes first, as when it was made first.
            settle();
            throw;
        } catch (...) {
            if (!copy.empty())
                RemoveFile(copy);
            counting.reset();
            held.Release();  // stopped: the log shows how far the export came
            throw;
        }
        RunBlocking(reporter, [&] { carry.reset(); });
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
        const TLock tree = TLock::Folder(root, true);
        TWritingSink sink;
        TImportWarnings warnings;
        TImportPlaces places;
        result = ImportFromExchange(*state.myCollection, reporter, root, xmlFile, sink, warnings, places,
                                    options.useFuzzy, options.partial);
        result.leftForReview = warnings.Count(TImportWarning::NeedsReview);
        for (const std::string& line : UnkeptLines(result))
            reporter.Warn(line);
        if (warnings.Any() || !result.unkept.empty()) {
            for (const std::string& line : WarningLines(warnings, places.Lookup(), xmlFile))
                reporter.Warn(line);
            if (options.strict && !warnings.AnyDisagreement() && !result.unkept.empty()) {
                sink.Abandon();
                throw TError("data files hold bytes the import does not keep (see the warnings); strict import: no "
                             "data file was changed");
            }
            if (options.strict && warnings.AnyDisagreement()) {
                sink.Abandon();
                throw TError(xmlFile + ": the exchange file and the data files disagree (see the warnings); "
                                       "strict import: no data file was changed");
            }
        }
        sink.Finish(reporter, result);
        reporter.Log("");
        reporter.Log(kRule);
        reporter.Log("Data files were updated.");
        if (const std::string left = LeftAsTheyAreLine(result.leftAsTheyAre, root); !left.empty())
            reporter.Log(left);
    });
    return result;
}

}  // namespace glossmith
