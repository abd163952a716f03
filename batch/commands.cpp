// SPDX-License-Identifier: MIT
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
    return FilePlace(xmlFile, line) + " " + std::string(item.fileName) + ":" + std::to_string(item.id);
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
        TNullReporter none;
        lines = TExchangeReader(none, xmlFile).LinesOf(shown);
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
        TNullReporter none;
        line = TExchangeReader(none, xmlFile).LinesOf({index}).at(0);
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
