// SPDX-License-Identifier: MIT
#include "batch/import.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "data/exchange.h"
#include "support/errors.h"
#include "support/platform.h"

namespace glossmith {

void TImportPlaces::Note(std::size_t index, std::string_view fileName, std::int32_t id)
{
    // The items of one data file come together: their name is kept once.
    if (FNames.empty() || FNames.back() != fileName)
        FNames.emplace_back(fileName);
    FEntries.push_back({index, static_cast<std::uint32_t>(FNames.size() - 1), id});
}

void TImportPlaces::Seal()
{
    std::sort(FEntries.begin(), FEntries.end(), [](const TEntry& a, const TEntry& b) { return a.index < b.index; });
}

TItemPlace TImportPlaces::Of(std::size_t index) const
{
    if (FItems != nullptr) {
        const TMyItem& item = *FItems->Items(index);
        return {item.ItemFileName(), item.ItemIDNum()};
    }
    const auto at = std::lower_bound(FEntries.begin(), FEntries.end(), index,
                                     [](const TEntry& e, std::size_t i) { return e.index < i; });
    if (at == FEntries.end() || at->index != index)
        return {};
    return {FNames[at->name], at->id};
}

TImportWarning WarningOf(TDisagreement kind)
{
    switch (kind) {
    case TDisagreement::UntranslatedValueDiffers: return TImportWarning::UntranslatedValueDiffers;
    case TDisagreement::TranslatedValueDiffers: return TImportWarning::TranslatedValueDiffers;
    case TDisagreement::RewrittenByXmlTool: return TImportWarning::RewrittenByXmlTool;
    case TDisagreement::BlankTranslation: break;
    }
    return TImportWarning::BlankTranslation;
}

void RebuildForImport(TMyItems& items, TReporter& reporter, const std::string& path,
                      const std::string& relativeName, TBuildNotes* notes, TImportSink& sink,
                      std::map<std::string, std::string>& tranNames, TFolderResult& result)
{
    ClaimTranFile(tranNames, path);
    TRebuiltDataFile rebuilt;
    if (!RebuildDataFileContent(items, reporter, path, relativeName, rebuilt, notes))
        return;
    result.NoteUnkept(relativeName, rebuilt.unkept);
    sink.Take(reporter, path, relativeName, rebuilt.stamp, rebuilt.source, std::move(rebuilt.content));
}

void NoteUnusedItems(TMyItems& items, const std::vector<std::uint8_t>& used, std::size_t first, bool noDataFiles,
                     TImportWarnings& warnings, TImportPlaces* places)
{
    for (std::size_t i = 0; i < items.Count(); ++i) {
        if (used[i])
            continue;
        TMyItem* item = items.Items(i);
        const bool repeated = items.GetByID(item->ItemFileName(), item->ItemIDNum()) != item;
        if (!repeated && noDataFiles)
            continue;  // said once for all: there is no data file
        warnings.items[static_cast<std::size_t>(repeated ? TImportWarning::Duplicate : TImportWarning::NotInData)]
            .push_back(first + i);
        if (places != nullptr)
            places->Note(first + i, item->ItemFileName(), item->ItemIDNum());
    }
}

namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// What the one reading of the exchange file found besides the items.
struct TReading {
    std::size_t items = 0;
    // The first item that breaks the export's order: the first run of a
    // data file whose run was over already, else the first run of a data
    // file below root that comes after a later one's.
    std::size_t disorder = kNone;
    std::string disorderFileName;
    // The first translation too long for an entry.
    std::size_t tooLong = kNone;
    std::string tooLongFileName, tooLongWhy;
    std::int32_t tooLongId = 0;
};

// The order the exchange file's runs of items keep, noted run by run.
class TRunOrder {
public:
    explicit TRunOrder(const std::unordered_map<std::string, std::size_t>& position) : FPosition(position) {}
    // A run of fileName's items starts at item first.
    void Begin(std::string_view fileName, std::size_t first)
    {
        if (!FLast.empty()) {
            FEnded.insert(FLast);
            if (FRepeated == kNone && FEnded.count(std::string(fileName)) > 0) {
                FRepeated = first;
                FRepeatedName = fileName;
            }
        }
        FLast = fileName;
        if (const auto at = FPosition.find(FLast); at != FPosition.end()) {
            if (FAny && at->second < FLastPosition && FLater == kNone) {
                FLater = first;
                FLaterName = fileName;
            }
            FLastPosition = at->second;
            FAny = true;
        }
    }
    bool Broken() const { return FRepeated != kNone || FLater != kNone; }
    // Once every run is noted.
    void Into(TReading& reading) const
    {
        reading.disorder = FRepeated != kNone ? FRepeated : FLater;
        reading.disorderFileName = FRepeated != kNone ? FRepeatedName : FLaterName;
    }

private:
    const std::unordered_map<std::string, std::size_t>& FPosition;
    std::unordered_set<std::string> FEnded;
    std::string FLast;
    std::size_t FLastPosition = 0;
    bool FAny = false;
    std::size_t FRepeated = kNone, FLater = kNone;
    std::string FRepeatedName, FLaterName;
};

// Reads the exchange file once, on a second thread, while each data file's
// run of items is rebuilt here as soon as it is complete. The file's errors,
// a translation too long and a broken order stop the walk where they are
// met (its new versions are dropped) and the reading goes on to the end, so
// that what ends the import is what a reading of the whole file first would
// have found: an error of the file first, then the translation too long,
// then the order (the caller then loads the whole file); an error of the
// walk only after them, with the walk's lines before it.
TReading ReadAndWalk(TMyItems& items, TReporter& reporter, const std::string& root, const std::string& xmlFile,
                     bool stamped, const TFileStamp& stamp, TImportSink& sink, TImportWarnings& warnings,
                     TImportPlaces& places, TFolderResult& result, bool useFuzzy, bool partial)
{
    std::vector<std::size_t>& forReview = warnings.items[static_cast<std::size_t>(TImportWarning::NeedsReview)];
    THeldLog held(reporter);
    TDataFileWalk walk(held, root);
    std::unordered_map<std::string, std::size_t> position;
    position.reserve(walk.Count());
    for (std::size_t i = 0; i < walk.Count(); ++i)
        position.emplace(walk.RelativeNameOf(i), i);
    const bool noDataFiles = walk.Count() == 0;

    std::map<std::string, std::string> tranNames;
    TBuildNotes notes;
    std::size_t first = 0;  // the position of items' first one in the exchange file
    notes.disagreement = [&](TDisagreement kind, const TMyItem& item) {
        warnings.items[static_cast<std::size_t>(WarningOf(kind))].push_back(first + item.Index());
        places.Note(first + item.Index(), item.ItemFileName(), item.ItemIDNum());
    };
    std::size_t next = 0;  // the next data file of the walk
    // named: the data file at end - 1 is the one of the run held in items.
    // The file keeps the export's order here, so a partial import reads only
    // that one: those before it have no items.
    const auto visitUpTo = [&](std::size_t end, bool named) {
        for (; next < end; ++next) {
            if (partial && !(named && next + 1 == end)) {
                ++result.files;
                ++result.leftAsTheyAre;
                walk.Pass(next);
                continue;
            }
            walk.Visit(next, [&](const std::string& path, const std::string& relativeName) {
                ++result.files;
                RebuildForImport(items, held, path, relativeName, &notes, sink, tranNames, result);
            });
        }
    };
    // The data file of the run held in items, up to it those without items,
    // then the warnings of the items no entry took.
    const auto endRun = [&] {
        if (items.Count() == 0)
            return;
        notes.used.assign(items.Count(), 0);
        if (const auto at = position.find(items.Items(0)->ItemFileName()); at != position.end())
            visitUpTo(at->second + 1, true);
        NoteUnusedItems(items, notes.used, first, noDataFiles, warnings, &places);
        first += items.Count();
        items.Truncate(0);
    };

    // The walk goes on while nothing stopped it; its own error is given once
    // the reading ended well.
    bool walking = true;
    std::exception_ptr failed;
    const auto stopWalking = [&] {
        if (!walking)
            return;
        walking = false;
        items.Truncate(0);
        sink.Abandon();
    };
    const auto walkStep = [&](const auto& step) {
        if (!walking)
            return;
        try {
            step();
        } catch (const TError&) {
            failed = std::current_exception();
            stopWalking();
        }
    };

    TReading reading;
    TRunOrder order(position);
    reporter.BeginPhase(TPhase::RebuildDataFiles);
    try {
        walkStep([&] { result.unlisted = walk.Begin(); });
        // Its progress is that of the data files.
        TEventsOnly quiet(reporter);
        TExchangeReader ahead(quiet, xmlFile, {.lines = false, .itemCount = kUncounted});
        std::string runName;
        while (const TItemView* view = ahead.Next()) {
            const std::size_t index = reading.items++;
            if (index == 0 || view->fileName != runName) {
                walkStep(endRun);
                runName = view->fileName;
                order.Begin(runName, index);
                if (order.Broken())
                    stopWalking();
            }
            // Not final: the game keeps the entry's text.
            const bool leftOut = !useFuzzy && view->state == kStateNeedsReview && !view->translation.empty();
            if (leftOut) {
                forReview.push_back(index);
                places.Note(index, view->fileName, view->id);
            }
            if (reading.tooLong == kNone && !leftOut) {
                std::string why = TooLongForEntry(view->translation);
                if (!why.empty()) {
                    reading.tooLong = index;
                    reading.tooLongFileName = view->fileName;
                    reading.tooLongId = view->id;
                    reading.tooLongWhy = std::move(why);
                    stopWalking();
                }
            }
            if (!walking)
                continue;
            TMyItem* item = items.Add(view->fileName, view->id);
            item->SetItemValue(std::string(view->value));
            if (!leftOut)
                item->SetItemTranslation(std::string(view->translation));
        }
        walkStep(endRun);
        walkStep([&] {
            notes.used.clear();
            visitUpTo(walk.Count(), false);
        });
    } catch (const TError&) {
        // The file's own error: nothing the walk said stands before it.
        items.Truncate(0);
        sink.Abandon();
        throw;
    } catch (...) {
        // Stopped: the log shows how far the walk came.
        items.Truncate(0);
        sink.Abandon();
        held.Release();
        throw;
    }
    order.Into(reading);
    if (reading.tooLong != kNone || reading.disorder != kNone) {
        stopWalking();
        return reading;
    }
    held.Release();
    if (failed)
        std::rethrow_exception(failed);
    // The walk's new versions must come from the file read, as it still is.
    if (!stamped || !StillTheSame(xmlFile, stamp)) {
        sink.Abandon();
        throw TFileError(xmlFile, 0, "changed by another program while the import ran; nothing was changed");
    }
    return reading;
}

// Leaves out the translations of items marked needs-review, noting each
// in warnings.
void LeaveOutForReview(TMyItems& items, TImportWarnings& warnings)
{
    std::vector<std::size_t>& forReview = warnings.items[static_cast<std::size_t>(TImportWarning::NeedsReview)];
    for (std::size_t i = 0; i < items.Count(); ++i) {
        TMyItem& item = *items.Items(i);
        if (item.NeedsReview() && !item.ItemTranslation().empty()) {
            forReview.push_back(i);
            item.SetItemTranslation(std::string());
        }
    }
}

}  // namespace

TFolderResult ImportFromExchange(TMyItems& items, TReporter& reporter, const std::string& root,
                                 const std::string& xmlFile, TImportSink& sink, TImportWarnings& warnings,
                                 TImportPlaces& places, bool useFuzzy, bool partial)
{
    TFileStamp stamp;
    const bool stamped = platform::StampOf(xmlFile, stamp);
    TFolderResult result;
    const TReading reading =
        ReadAndWalk(items, reporter, root, xmlFile, stamped, stamp, sink, warnings, places, result, useFuzzy, partial);
    if (reading.tooLong != kNone)
        ThrowTooLongTranslation(xmlFile, reading.tooLong, reading.tooLongFileName, reading.tooLongId,
                                reading.tooLongWhy);
    if (reading.disorder != kNone) {
        // Sorted by another program, or from other data: the whole file is
        // held while the data files are rebuilt.
        result = TFolderResult{};
        warnings = TImportWarnings{};
        places = TImportPlaces{};
        std::size_t line = 0;
        try {
            TNullReporter none;
            line = TExchangeReader(none, xmlFile).LinesOf({reading.disorder}).at(0);
        } catch (const TError&) {
        }
        reporter.Log((line > 0 ? xmlFile + ":" + std::to_string(line) : xmlFile) + ": the items of " +
                     reading.disorderFileName +
                     " are not together in the order of the data files, as the export writes them; the whole "
                     "exchange file is loaded at once");
        reporter.BeginPhase(TPhase::LoadExchange, xmlFile);
        LoadItemsFromXML(items, reporter, xmlFile);
        if (!useFuzzy)
            LeaveOutForReview(items, warnings);
        RefuseTooLongTranslations(items, xmlFile);  // in case it changed since
        places.UseItems(items);
        result = ImportWalk(items, reporter, root, sink, &warnings, partial);
        // The second reading must have been of the file the first one read.
        if (!stamped || !StillTheSame(xmlFile, stamp)) {
            sink.Abandon();
            throw TFileError(xmlFile, 0, "changed by another program while the import ran; nothing was changed");
        }
    }
    for (std::vector<std::size_t>& kind : warnings.items)
        std::sort(kind.begin(), kind.end());
    warnings.exchangeItems = reading.items;
    warnings.noDataFiles = result.files == 0 && reading.items > 0;
    places.Seal();
    return result;
}

}  // namespace glossmith
