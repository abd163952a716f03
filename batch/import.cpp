#include "batch/import.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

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
                      std::map<std::string, std::string>& tranNames)
{
    ClaimTranFile(tranNames, path);
    TRebuiltDataFile rebuilt;
    if (RebuildDataFileContent(items, reporter, path, relativeName, rebuilt, notes))
        sink.Take(path, relativeName, rebuilt.stamp, rebuilt.source, std::move(rebuilt.content));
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

// What the first pass over the exchange file finds: where each data file's
// run of items starts, and the first place that breaks the export's order.
struct TSurvey {
    struct TRun {
        std::string fileName;
        std::size_t first;
    };
    std::vector<TRun> runs;
    std::size_t items = 0;
    std::size_t disorder = kNone;  // the first item out of order
    // The first translation too long for an entry.
    std::size_t tooLong = kNone;
    std::string tooLongFileName, tooLongWhy;
    std::int32_t tooLongId = 0;
};

// The survey's notes of a stretch of items: its runs (first positions
// counted from the stretch's start) and its first translation too long.
struct TSurveyPart {
    std::vector<TSurvey::TRun> runs;
    std::size_t items = 0;
    std::size_t tooLong = kNone;
    std::string tooLongFileName, tooLongWhy;
    std::int32_t tooLongId = 0;

    void Note(const TItemView& item)
    {
        if (runs.empty() || item.fileName != runs.back().fileName)
            runs.push_back({std::string(item.fileName), items});
        if (tooLong == kNone) {
            std::string why = TooLongForEntry(item.translation);
            if (!why.empty()) {
                tooLong = items;
                tooLongFileName = item.fileName;
                tooLongId = item.id;
                tooLongWhy = std::move(why);
            }
        }
        ++items;
    }
};

// The survey of the parts read one after the other.
TSurvey Combine(std::initializer_list<const TSurveyPart*> parts)
{
    TSurvey survey;
    for (const TSurveyPart* part : parts) {
        for (const TSurvey::TRun& run : part->runs)
            if (survey.runs.empty() || run.fileName != survey.runs.back().fileName)
                survey.runs.push_back({run.fileName, survey.items + run.first});
        if (survey.tooLong == kNone && part->tooLong != kNone) {
            survey.tooLong = survey.items + part->tooLong;
            survey.tooLongFileName = part->tooLongFileName;
            survey.tooLongId = part->tooLongId;
            survey.tooLongWhy = part->tooLongWhy;
        }
        survey.items += part->items;
    }
    // The first run of a data file whose run was over already.
    std::unordered_set<std::string_view> ended;
    for (std::size_t i = 1; i < survey.runs.size() && survey.disorder == kNone; ++i) {
        ended.insert(survey.runs[i - 1].fileName);
        if (ended.count(survey.runs[i].fileName) > 0)
            survey.disorder = survey.runs[i].first;
    }
    return survey;
}

TSurvey Survey(TReporter& reporter, const std::string& xmlFile)
{
    // A whole game's file is read in two halves at once where it can be.
    {
        TSurveyPart first, second;
        if (ReadItemsInHalves(reporter, xmlFile, [&](const TItemView& item) { first.Note(item); },
                              [&](const TItemView& item) { second.Note(item); }) >= 0)
            return Combine({&first, &second});
    }
    TSurveyPart whole;
    ReadItemsFromXML(reporter, xmlFile, [&](const TItemView& item) { whole.Note(item); }, false);
    return Combine({&whole});
}

// The first item of a run that comes after a later data file's: the runs of
// the data files below root must follow the walk.
std::size_t OutOfWalkOrder(const TSurvey& survey, const TDataFileWalk& walk)
{
    std::unordered_map<std::string, std::size_t> position;
    position.reserve(walk.Count());
    for (std::size_t i = 0; i < walk.Count(); ++i)
        position.emplace(walk.RelativeNameOf(i), i);
    std::size_t last = 0;
    bool any = false;
    for (const TSurvey::TRun& run : survey.runs) {
        const auto at = position.find(run.fileName);
        if (at == position.end())
            continue;
        if (any && at->second < last)
            return run.first;
        last = at->second;
        any = true;
    }
    return kNone;
}

TFolderResult WalkInOrder(TMyItems& items, TReporter& reporter, TDataFileWalk& walk, const std::string& xmlFile,
                          const TSurvey& survey, bool stamped, const TFileStamp& stamp, TImportSink& sink,
                          TImportWarnings& warnings, TImportPlaces& places)
{
    TFolderResult result;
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
    const auto visitUpTo = [&](std::size_t end) {
        for (; next < end; ++next)
            walk.Visit(next, [&](const std::string& path, const std::string& relativeName) {
                ++result.files;
                RebuildForImport(items, reporter, path, relativeName, &notes, sink, tranNames);
            });
    };
    // The data file of the run held in items, up to it those without items,
    // then the warnings of the items no entry took.
    const auto endRun = [&] {
        if (items.Count() == 0)
            return;
        notes.used.assign(items.Count(), 0);
        if (const auto at = position.find(items.Items(0)->ItemFileName()); at != position.end())
            visitUpTo(at->second + 1);
        NoteUnusedItems(items, notes.used, first, noDataFiles, warnings, &places);
        first += items.Count();
        items.Truncate(0);
    };

    reporter.BeginPhase(TPhase::RebuildDataFiles);
    try {
        result.unlisted = walk.Begin();
        std::size_t read = 0;
        // The file was read once in the open; this is the walk's part, whose
        // progress is that of the data files. It is read and decoded on a
        // second thread while the data files are rebuilt here.
        TEventsOnly quiet(reporter);
        TItemsAhead ahead(xmlFile, false, static_cast<long long>(survey.items), &quiet);
        while (const TItemView* view = ahead.Next()) {
            if (items.Count() > 0 && view->fileName != items.Items(0)->ItemFileName())
                endRun();
            TMyItem* item = items.Add(view->fileName, view->id);
            item->SetItemValue(std::string(view->value));
            item->SetItemTranslation(std::string(view->translation));
            ++read;
        }
        endRun();
        notes.used.clear();
        visitUpTo(walk.Count());
        // Read twice, it must have been the same file both times.
        if (read != survey.items || !stamped || !StillTheSame(xmlFile, stamp))
            throw TFileError(xmlFile, 0, "changed by another program while the import ran; nothing was changed");
    } catch (...) {
        items.Truncate(0);
        sink.Abandon();
        throw;
    }
    return result;
}

}  // namespace

TFolderResult ImportFromExchange(TMyItems& items, TReporter& reporter, const std::string& root,
                                 const std::string& xmlFile, TImportSink& sink, TImportWarnings& warnings,
                                 TImportPlaces& places)
{
    reporter.BeginPhase(TPhase::LoadExchange, xmlFile);
    TFileStamp stamp;
    const bool stamped = platform::StampOf(xmlFile, stamp);
    const TSurvey survey = Survey(reporter, xmlFile);
    if (survey.tooLong != kNone)
        ThrowTooLongTranslation(xmlFile, survey.tooLong, survey.tooLongFileName, survey.tooLongId,
                                survey.tooLongWhy);

    TFolderResult result;
    TDataFileWalk walk(reporter, root);
    std::size_t disorder = survey.disorder;
    if (disorder == kNone)
        disorder = OutOfWalkOrder(survey, walk);
    if (disorder == kNone) {
        result = WalkInOrder(items, reporter, walk, xmlFile, survey, stamped, stamp, sink, warnings, places);
    } else {
        // Sorted by another program, or from other data: the whole file is
        // held while the data files are rebuilt.
        std::size_t line = 0;
        try {
            line = ItemLines(xmlFile, {disorder}).at(0);
        } catch (const TError&) {
        }
        const TSurvey::TRun& run = *std::prev(std::upper_bound(
            survey.runs.begin(), survey.runs.end(), disorder,
            [](std::size_t i, const TSurvey::TRun& r) { return i < r.first; }));
        reporter.Log((line > 0 ? xmlFile + ":" + std::to_string(line) : xmlFile) + ": the items of " +
                     run.fileName +
                     " are not together in the order of the data files, as the export writes them; the whole "
                     "exchange file is loaded at once");
        LoadItemsFromXML(items, reporter, xmlFile);
        RefuseTooLongTranslations(items, xmlFile);  // in case it changed since
        places.UseItems(items);
        result = ImportWalk(items, reporter, root, sink, &warnings);
    }
    for (std::vector<std::size_t>& kind : warnings.items)
        std::sort(kind.begin(), kind.end());
    warnings.exchangeItems = survey.items;
    warnings.noDataFiles = result.files == 0 && survey.items > 0;
    places.Seal();
    return result;
}

}  // namespace glossmith
