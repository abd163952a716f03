// SPDX-License-Identifier: MIT
// The import's walk over the data files: rebuilt while the exchange file is
// read, one data file's items at a time, or from the whole file where it is
// not in the export's order.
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

namespace {

// The warning a rebuild's disagreement is.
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

// Reads the data file at path and hands its new content, built from items, to
// sink; tranNames and the log as in the walk. What of it the new content
// does not keep is noted in result.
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

// The items of items no entry took (used, by item): repeated ones, and those
// of other data (left out when there is no data file at all: said once for
// all). first is the position of items' first one in the exchange file;
// places, when given, receives each.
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

// Ends the import before any data file is read when a translation of items
// is longer than a data file's entry can hold.
void RefuseTooLongTranslations(const TMyItems& items, const std::string& xmlFile)
{
    TTooLongTranslation tooLong;
    for (std::size_t i = 0; i < items.Count(); ++i) {
        const TMyItem& item = *items.Items(i);
        if (tooLong.Note(i, item.ItemFileName(), item.ItemIDNum(), item.ItemTranslation()))
            tooLong.Refuse(xmlFile);
    }
}

// The walk's new versions must come from the file read, as it still is.
void CheckExchangeUnchanged(const std::string& xmlFile, bool stamped, const TFileStamp& stamp, TImportSink& sink)
{
    if (!stamped || !StillTheSame(xmlFile, stamp)) {
        sink.Abandon();
        throw TFileError(xmlFile, 0, "changed by another program while the import ran; nothing was changed");
    }
}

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
    TTooLongTranslation tooLong;
    // A stop was asked for: the walk's new versions are dropped.
    bool stopped = false;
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

// What the import reads and walks, and where it puts what it finds.
struct TImportInputs {
    TMyItems& items;
    TReporter& reporter;
    const std::string& root;
    const std::string& xmlFile;
    TImportSink& sink;
    TImportWarnings& warnings;
    TImportPlaces& places;
    bool useFuzzy;
    bool partial;
};

// The exchange file read once, on a second thread, while each data file's
// run of items is rebuilt here as soon as it is complete. The walk's log
// lines are held until the file has been read.
class TStreamingWalk {
public:
    TStreamingWalk(const TImportInputs& in, TFolderResult& result)
        : FIn(in), FResult(result), FHeld(in.reporter), FWalk(FHeld, in.root)
    {
        FPosition.reserve(FWalk.Count());
        for (std::size_t i = 0; i < FWalk.Count(); ++i)
            FPosition.emplace(FWalk.RelativeNameOf(i), i);
        FNoDataFiles = FWalk.Count() == 0;
        FNotes.disagreement = [this](TDisagreement kind, const TMyItem& item) {
            FIn.warnings.items[static_cast<std::size_t>(WarningOf(kind))].push_back(FFirst + item.Index());
            FIn.places.Note(FFirst + item.Index(), item.ItemFileName(), item.ItemIDNum());
        };
    }

    // See ReadAndWalk.
    TReading Run(bool stamped, const TFileStamp& stamp);

private:
    void ReadItems(TReading& reading, TRunOrder& order);
    void TakeItem(const TItemView& view, std::size_t index, TReading& reading);
    void VisitUpTo(std::size_t end, bool named);
    void EndRun();
    void StopWalking();
    // Runs step of the walk while nothing stopped it; its error stops the
    // walk and is given once the reading ended well.
    template <typename TStep>
    void WalkStep(const TStep& step)
    {
        if (!FWalking)
            return;
        try {
            step();
        } catch (const TError&) {
            FFailed = std::current_exception();
            StopWalking();
        }
    }

    const TImportInputs& FIn;
    TFolderResult& FResult;
    THeldLog FHeld;
    TDataFileWalk FWalk;
    std::unordered_map<std::string, std::size_t> FPosition;
    bool FNoDataFiles = false;
    std::map<std::string, std::string> FTranNames;
    TBuildNotes FNotes;
    std::size_t FFirst = 0;  // the position of items' first one in the exchange file
    std::size_t FNext = 0;   // the next data file of the walk
    bool FWalking = true;
    std::exception_ptr FFailed;
};

// named: the data file at end - 1 is the one of the run held in items. The
// file keeps the export's order here, so a partial import reads only that
// one: those before it have no items.
void TStreamingWalk::VisitUpTo(std::size_t end, bool named)
{
    for (; FNext < end && !FIn.reporter.StopAsked(); ++FNext) {
        if (FIn.partial && !(named && FNext + 1 == end)) {
            ++FResult.files;
            ++FResult.leftAsTheyAre;
            FWalk.Pass(FNext);
            continue;
        }
        FWalk.Visit(FNext, [&](const std::string& path, const std::string& relativeName) {
            ++FResult.files;
            RebuildForImport(FIn.items, FHeld, path, relativeName, &FNotes, FIn.sink, FTranNames, FResult);
        });
    }
}

// The data file of the run held in items, up to it those without items,
// then the warnings of the items no entry took.
void TStreamingWalk::EndRun()
{
    if (FIn.items.Count() == 0)
        return;
    FNotes.used.assign(FIn.items.Count(), 0);
    if (const auto at = FPosition.find(FIn.items.Items(0)->ItemFileName()); at != FPosition.end())
        VisitUpTo(at->second + 1, true);
    NoteUnusedItems(FIn.items, FNotes.used, FFirst, FNoDataFiles, FIn.warnings, &FIn.places);
    FFirst += FIn.items.Count();
    FIn.items.Truncate(0);
}

void TStreamingWalk::StopWalking()
{
    if (!FWalking)
        return;
    FWalking = false;
    FIn.items.Truncate(0);
    FIn.sink.Abandon();
}

// The item at index of the file, into the run held in items while the walk
// goes on; its translation left out for review, or refused as too long.
void TStreamingWalk::TakeItem(const TItemView& view, std::size_t index, TReading& reading)
{
    // Not final: the game keeps the entry's text.
    const bool leftOut = !FIn.useFuzzy && view.state == kStateNeedsReview && !view.translation.empty();
    if (leftOut) {
        FIn.warnings.items[static_cast<std::size_t>(TImportWarning::NeedsReview)].push_back(index);
        FIn.places.Note(index, view.fileName, view.id);
    }
    if (!leftOut && reading.tooLong.Note(index, view.fileName, view.id, view.translation))
        StopWalking();
    if (!FWalking)
        return;
    TMyItem* item = FIn.items.Add(view.fileName, view.id);
    item->SetItemValue(std::string(view.value));
    if (!leftOut)
        item->SetItemTranslation(std::string(view.translation));
}

void TStreamingWalk::ReadItems(TReading& reading, TRunOrder& order)
{
    WalkStep([&] { FResult.unlisted = FWalk.Begin(); });
    // Its progress is that of the data files.
    TEventsOnly quiet(FIn.reporter);
    TExchangeReader ahead(quiet, FIn.xmlFile, {.lines = false, .itemCount = kUncounted});
    std::string runName;
    while (const TItemView* view = ahead.Next()) {
        const std::size_t index = reading.items++;
        if (index == 0 || view->fileName != runName) {
            WalkStep([&] { EndRun(); });
            runName = view->fileName;
            order.Begin(runName, index);
            if (order.Broken())
                StopWalking();
        }
        TakeItem(*view, index, reading);
    }
    WalkStep([&] { EndRun(); });
    WalkStep([&] {
        FNotes.used.clear();
        VisitUpTo(FWalk.Count(), false);
    });
}

TReading TStreamingWalk::Run(bool stamped, const TFileStamp& stamp)
{
    TReading reading;
    TRunOrder order(FPosition);
    FIn.reporter.BeginPhase(TPhase::RebuildDataFiles);
    try {
        ReadItems(reading, order);
    } catch (const TError&) {
        // The file's own error: nothing the walk said stands before it.
        FIn.items.Truncate(0);
        FIn.sink.Abandon();
        throw;
    } catch (...) {
        // Not the file's error (a reporter's own throw): the log shows how
        // far the walk came.
        FIn.items.Truncate(0);
        FIn.sink.Abandon();
        FHeld.Release();
        throw;
    }
    if (FIn.reporter.StopAsked()) {
        // The log shows how far the walk came.
        StopWalking();
        FHeld.Release();
        reading.stopped = true;
        return reading;
    }
    order.Into(reading);
    if (reading.tooLong.Found() || reading.disorder != kNone) {
        StopWalking();
        return reading;
    }
    FHeld.Release();
    if (FFailed)
        std::rethrow_exception(FFailed);
    CheckExchangeUnchanged(FIn.xmlFile, stamped, stamp, FIn.sink);
    return reading;
}

// Reads the exchange file once, on a second thread, while each data file's
// run of items is rebuilt here as soon as it is complete. The file's errors,
// a translation too long and a broken order stop the walk where they are
// met (its new versions are dropped) and the reading goes on to the end, so
// that what ends the import is what a reading of the whole file first would
// have found: an error of the file first, then the translation too long,
// then the order (the caller then loads the whole file); an error of the
// walk only after them, with the walk's lines before it.
TReading ReadAndWalk(const TImportInputs& in, bool stamped, const TFileStamp& stamp, TFolderResult& result)
{
    TStreamingWalk walk(in, result);
    return walk.Run(stamped, stamp);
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

// The import of an exchange file not in the export's order (sorted by
// another program, or from other data): the log says where the order
// breaks, and the whole file is held while the data files are rebuilt.
TFolderResult ImportWhole(const TImportInputs& in, const TReading& reading, bool stamped, const TFileStamp& stamp)
{
    in.warnings = TImportWarnings{};
    in.places = TImportPlaces{};
    std::size_t line = 0;
    try {
        TNullReporter none;
        line = TExchangeReader(none, in.xmlFile).LinesOf({reading.disorder}).at(0);
    } catch (const TError&) {
    }
    in.reporter.Log(FilePlace(in.xmlFile, line) + ": the items of " + reading.disorderFileName +
                    " are not together in the order of the data files, as the export writes them; the whole "
                    "exchange file is loaded at once");
    in.reporter.BeginPhase(TPhase::LoadExchange, in.xmlFile);
    LoadItemsFromXML(in.items, in.reporter, in.xmlFile);
    if (in.reporter.StopAsked()) {
        in.sink.Abandon();
        TFolderResult stopped;
        stopped.stopped = true;
        return stopped;
    }
    if (!in.useFuzzy)
        LeaveOutForReview(in.items, in.warnings);
    RefuseTooLongTranslations(in.items, in.xmlFile);  // in case it changed since
    in.places.UseItems(in.items);
    TFolderResult result = ImportWalk(in.items, in.reporter, in.root, in.sink, &in.warnings, in.partial);
    if (result.stopped)
        return result;
    // The second reading must have been of the file the first one read.
    CheckExchangeUnchanged(in.xmlFile, stamped, stamp, in.sink);
    return result;
}

}  // namespace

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
            if (reporter.StopAsked()) {
                sink.Abandon();
                result.stopped = true;
                return result;
            }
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

TFolderResult ImportFromExchange(TMyItems& items, TReporter& reporter, const std::string& root,
                                 const std::string& xmlFile, TImportSink& sink, TImportWarnings& warnings,
                                 TImportPlaces& places, bool useFuzzy, bool partial)
{
    const TImportInputs in{items, reporter, root, xmlFile, sink, warnings, places, useFuzzy, partial};
    TFileStamp stamp;
    const bool stamped = platform::StampOf(xmlFile, stamp);
    TFolderResult result;
    const TReading reading = ReadAndWalk(in, stamped, stamp, result);
    if (reading.stopped) {
        result.stopped = true;
        return result;
    }
    if (reading.tooLong.Found())
        reading.tooLong.Refuse(xmlFile);
    if (reading.disorder != kNone) {
        result = ImportWhole(in, reading, stamped, stamp);
        if (result.stopped)
            return result;
    }
    for (std::vector<std::size_t>& kind : warnings.items)
        std::sort(kind.begin(), kind.end());
    warnings.exchangeItems = reading.items;
    warnings.noDataFiles = result.files == 0 && reading.items > 0;
    places.Seal();
    return result;
}

}  // namespace glossmith
