// SPDX-License-Identifier: MIT
// The merge command: the fresh export streamed from its reader to the output,
// each item given the translation of the first older item with its text.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "batch/merge.h"
#include "batch/convert_report.h"
#include "batch/similarity.h"
#include "batch/tool_reports.h"
#include "batch/translation_table.h"
#include "batch/writer_stage.h"
#include "data/exchange.h"
#include "formats/language.h"
#include "formats/po.h"
#include "support/errors.h"
#include "support/fileio.h"
#include "support/guard.h"
#include "support/layout.h"
#include "support/lock.h"
#include "support/platform.h"
#include "support/scratch_file.h"

namespace glossmith {

namespace {

using TEntry = TTranslationsByText::TEntry;

// The review state and notes of an older translated item that has any.
struct TOwnReview {
    std::string state;
    std::vector<std::string> notes;
};

// The translated items of the older file, kept small: each its text's entry
// and its place (the file names of one data file's items held once), and,
// for the few that have them, its own translation (where it differs from
// the first one of its text: a deliberate second translation, which its
// item keeps) and its review. The bytes of the texts and translations are
// in the scratch file, as the table's. Found by their identity without
// building a key: a fresh item looks its identity up once.
class TOldTranslations {
public:
    using TPiece = TScratchFile::TPiece;
    explicit TOldTranslations(TScratchFile& scratch) : FScratch(scratch) {}

    struct TItem {
        TEntry entry;
        std::size_t line;
        std::uint32_t name;
        std::int32_t id;
        std::uint32_t extra;  // 1 + its place in FExtras, 0 without one
    };
    // At one identity: the first translated item, the first with its own
    // translation and the first with a review; each nullptr where none is.
    struct TAt {
        const TItem* first = nullptr;
        const TItem* own = nullptr;
        const TItem* review = nullptr;
    };

    // first: whether the item is its text's first, which gave the entry
    // its translation.
    void Add(const TItemView& item, TEntry entry, bool first)
    {
        if (FNames.empty() || FNames.back() != item.fileName)
            FNames.emplace_back(item.fileName);
        std::uint32_t extra = 0;
        const bool itsOwn = !first && !FScratch.Holds(TTranslationsByText::TranslationPiece(entry), item.translation);
        if (itsOwn || !item.state.empty() || !item.notes.empty()) {
            TExtra kept;
            if (itsOwn)
                kept.own = FScratch.Append(item.translation);
            // The first item of its text had no translation: the table
            // keeps nothing of it.
            if (!TTranslationsByText::Translated(entry))
                kept.text = FScratch.Append(item.value);
            if (!item.state.empty() || !item.notes.empty()) {
                kept.review = static_cast<std::uint32_t>(FReviews.size() + 1);
                FReviews.push_back({std::string(item.state), {item.notes.begin(), item.notes.end()}});
            }
            FExtras.push_back(kept);
            extra = static_cast<std::uint32_t>(FExtras.size());
        }
        FItems.push_back({entry, item.line, static_cast<std::uint32_t>(FNames.size() - 1), item.id, extra});
    }
    std::size_t Count() const { return FItems.size(); }
    bool HasExtras() const { return !FExtras.empty(); }
    // Ready for At: the items by a hash of their identity.
    void Index();
    TAt At(std::string_view fileName, std::int32_t id) const;
    // Fetches the slot At will start from, for a lookup a few items later.
    void Prefetch(std::string_view fileName, std::int32_t id) const
    {
        if (!FByIdentity.empty())
            __builtin_prefetch(&FByIdentity[IdentityHash(std::hash<std::string_view>()(fileName), id) & FMask]);
    }
    // The own translation of an item that At gave as own, read into into.
    std::string_view Own(const TItem& item, std::string& into) const
    {
        return FScratch.Read(FExtras[item.extra - 1].own, into);
    }
    const TOwnReview& Review(const TItem& item) const { return FReviews[FExtras[item.extra - 1].review - 1]; }
    std::string_view Text(const TItem& item, std::string& into) const
    {
        return FScratch.Read(TTranslationsByText::Translated(item.entry) ? TTranslationsByText::TextPiece(item.entry)
                                                                         : FExtras[item.extra - 1].text,
                             into);
    }
    // Those whose text no fresh item took, in the file's order.
    TPlaces Unplaced(const std::string& file) const
    {
        TPlaces places;
        for (std::size_t i = 0; i < FItems.size(); ++i)
            if (const TItem& item = FItems[i]; !TTranslationsByText::Taken(item.entry))
                places.Add(i, Place(file, item.line, FNames[item.name], item.id));
        return places;
    }

private:
    struct TExtra {
        TPiece own;  // of size 0 where the item has none (a translation is never empty)
        TPiece text;  // where its entry has none
        std::uint32_t review = 0;  // 1 + its place in FReviews, 0 without one
    };
    static constexpr std::uint64_t kTag = ~std::uint64_t{0} << 32;
    static std::size_t IdentityHash(std::size_t nameHash, std::int32_t id)
    {
        return (nameHash ^ static_cast<std::uint32_t>(id)) * 0x9E3779B97F4A7C15ull;
    }
    // In pieces: at ten million items a vector's copies as it grows would
    // touch twice the memory, all of it fresh.
    std::deque<TItem> FItems;
    std::vector<std::string> FNames;
    std::deque<TExtra> FExtras;
    std::deque<TOwnReview> FReviews;
    TScratchFile& FScratch;
    // Open addressing: the top half of the identity's hash above 1 + the
    // item's place (32 bits: four billion translated items would take far
    // more memory than a machine has), 0 where empty; the items of one identity share a start
    // and are met in the order added, and only those whose half matches
    // are read.
    std::vector<std::uint64_t> FByIdentity;
    std::size_t FMask = 0;
    std::vector<std::size_t> FNameHashes;
};

void TOldTranslations::Index()
{
    std::size_t slots = 16;
    while (slots / 4 * 3 < FItems.size())
        slots *= 2;
    FByIdentity.assign(slots, 0);
    FMask = slots - 1;
    FNameHashes.clear();
    for (const std::string& name : FNames)
        FNameHashes.push_back(std::hash<std::string_view>()(name));
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        const std::size_t hash = IdentityHash(FNameHashes[FItems[i].name], FItems[i].id);
        std::size_t at = hash & FMask;
        while (FByIdentity[at] != 0)
            at = (at + 1) & FMask;
        FByIdentity[at] = (hash & kTag) | (i + 1);
    }
}

TOldTranslations::TAt TOldTranslations::At(std::string_view fileName, std::int32_t id) const
{
    TAt found;
    if (FItems.empty())
        return found;
    const std::size_t hash = IdentityHash(std::hash<std::string_view>()(fileName), id);
    for (std::size_t at = hash & FMask; FByIdentity[at] != 0; at = (at + 1) & FMask) {
        if ((FByIdentity[at] & kTag) != (hash & kTag))
            continue;
        const TItem& item = FItems[(FByIdentity[at] & ~kTag) - 1];
        if (item.id != id || FNames[item.name] != fileName)
            continue;
        if (found.first == nullptr)
            found.first = &item;
        if (item.extra == 0)
            continue;
        const TExtra& extra = FExtras[item.extra - 1];
        if (found.own == nullptr && extra.own.size != 0)
            found.own = &item;
        if (found.review == nullptr && extra.review != 0)
            found.review = &item;
    }
    return found;
}

// The fresh items left without a translation, for the suggestions.
struct TUntranslated {
    std::string value;
    std::uint32_t name;
    std::int32_t id;
};

void CheckSuggestionsFile(const std::string& path, const std::string& firstFile, const std::string& secondFile,
                          const std::string& outputFile)
{
    const std::string extension = path.size() >= 3 ? path.substr(path.size() - 3) : std::string();
    if (extension != ".po" && extension != ".PO")
        throw TError(path + ": the suggestions are written as a gettext PO file; name one ending in .po");
    const std::pair<const std::string*, const char*> others[] = {
        {&firstFile, "reads this file as the fresh export"},
        {&secondFile, "reads this file as the older translated file"},
        {&outputFile, "writes this file as its output"}};
    for (const auto& [other, what] : others)
        if (SameFile(path, *other))
            throw TError(path + ": the merge " + what + "; name another file for the suggestions "
                                "(nothing was changed)");
}

// The items of a reading handed on a few behind the reader, so that the
// table slot each one's text will probe is fetched meanwhile: at ten million
// texts almost every probe misses the caches. With a course along the
// table, an item whose text is the next on it needs no probe, and comes
// with its entry. The order stays the reader's; Finish hands on the last few.
// see is shown each item as it comes, for what else its use will look up.
template <class TUse, class TSee>
class TLookAhead {
public:
    TLookAhead(const TTranslationsByText& table, TTextCourse* course, TUse use, TSee see)
        : FTable(table), FCourse(course), FUse(std::move(use)), FSee(std::move(see))
    {
    }

    void Add(const TItemView& item)
    {
        TKept& kept = FKept[FAdded % kDepth];
        if (FAdded >= kDepth)
            Use(kept);
        kept.fileName.assign(item.fileName);
        kept.value.assign(item.value);
        kept.translation.assign(item.translation);
        kept.state.assign(item.state);
        kept.notes.assign(item.notes.begin(), item.notes.end());
        kept.id = item.id;
        kept.line = item.line;
        FSee(item);
        kept.entry = FCourse != nullptr ? FCourse->Next(item.value) : nullptr;
        if (kept.entry == nullptr) {
            kept.hash = TTranslationsByText::Hash(item.value);
            FTable.Prefetch(kept.hash);
        }
        // Halfway: the slot of the item added then is here by now, and with
        // it where that item's text is compared.
        if (FAdded >= kDepth / 2)
            if (const TKept& half = FKept[(FAdded - kDepth / 2) % kDepth]; half.entry == nullptr)
                FTable.PrefetchEntry(half.hash);
        ++FAdded;
    }
    void Finish()
    {
        for (std::size_t i = FAdded > kDepth ? FAdded - kDepth : 0; i < FAdded; ++i)
            Use(FKept[i % kDepth]);
        FAdded = 0;
    }

private:
    static constexpr std::size_t kDepth = 16;
    struct TKept {
        std::string fileName, value, translation, state;
        std::vector<std::string> notes;
        std::int32_t id = 0;
        std::size_t line = 0;
        TEntry entry = nullptr;
        std::size_t hash = 0;  // of value, where no entry came with it
    };
    void Use(const TKept& kept)
    {
        TItemView view;
        view.fileName = kept.fileName;
        view.id = kept.id;
        view.value = kept.value;
        view.translation = kept.translation;
        view.state = kept.state;
        view.notes = kept.notes;
        view.line = kept.line;
        FUse(view, kept.entry, kept.hash);
    }

    const TTranslationsByText& FTable;
    TTextCourse* FCourse;
    TUse FUse;
    TSee FSee;
    TKept FKept[kDepth];
    std::size_t FAdded = 0;
};

// The most alike older translated text, at least this alike, gives an
// untranslated item its suggestion.
constexpr double kSuggestionLikeness = 0.8;

// One merge, by its jobs: the older file read into the tables, the fresh
// file streamed through them to the output, the reports, the suggestions.
class TMerge {
public:
    // The older file's translations are set aside in a scratch file beside
    // outputFile.
    TMerge(TReporter& reporter, const std::string& firstFile, const std::string& secondFile,
           const std::string& outputFile, const TMergeOptions& options)
        : FReporter(reporter), FFirstFile(firstFile), FSecondFile(secondFile), FOptions(options),
          FScratch(outputFile), FOld(FScratch)
    {
    }

    void ReadOlder();
    // Writes the merged file into out.
    TWriteEnd MergeFresh(TOutputFile& out);
    void Report() const;
    bool WantsSuggestions() const { return !FOptions.suggestions.empty(); }
    // The older texts made ready for the likeness, and the PO file's header.
    void PrepareSuggestions();
    // Writes the suggestions into out; returns how many it wrote.
    TWriteEnd WriteSuggestions(TOutputFile& out, std::size_t& suggested);
    std::size_t Untranslated() const { return FUntranslated.size(); }

private:
    void KeepOlder(const TItemView& item, std::size_t hash);
    void MergeItem(const TItemView& item, TEntry entry, std::size_t hash);
    bool Give(const TItemView& item, std::string_view found, std::string_view& translation);
    // The translation of entry, read into FFound.
    std::string_view TranslationOf(TEntry entry) { return FScratch.Read(TTranslationsByText::TranslationPiece(entry), FFound); }
    void Review(const TOldTranslations::TAt& at, TEntry entry);
    bool TakeByLayout(std::string_view text, std::string_view& translation);
    void NoteChanged(const TItemView& item, const TOldTranslations::TAt& at, TEntry entry);
    std::string At(const TItemView& item) const { return Place(FFirstFile, item.line, item.fileName, item.id); }

    TReporter& FReporter;
    const std::string& FFirstFile;
    const std::string& FSecondFile;
    const TMergeOptions& FOptions;

    // Of the older file only the first translation of each text is kept,
    // and the place of each translated item for the report; the fresh file
    // goes item by item from its reader to the output. The bytes of the
    // older texts and translations are set aside in FScratch, read back
    // where an item is written or reported.
    TScratchFile FScratch;
    TTranslationsByText FTranslations;
    // The older texts with a translation that are not in their layout form,
    // by that form (see DiffersOnlyInLayout): where an XML tool rewrote the
    // line ends or the indentation of one of the two files, the text is
    // found there or, in its layout form, in FTranslations. Few texts have
    // such blanks, so this map stays small; the first item of a form wins.
    std::unordered_map<std::string, std::string> FByLayout;
    TOldTranslations FOld;
    std::unordered_map<TEntry, std::string> FFirstStates;  // of the first older item of a text, by its text
    // The older texts a suggestion may come from: the likeness compares
    // their bytes, which are kept in memory for it.
    struct TCandidate {
        std::string_view text;
        TEntry entry;
    };
    std::vector<TCandidate> FCandidates;
    TKeptTexts FCandidateTexts;
    std::string FFound, FOlderText;  // the bytes of an older translation and text read back

    std::vector<TUntranslated> FUntranslated;
    std::vector<std::string> FNames;  // of FUntranslated
    std::size_t FItems = 0, FTranslated = 0;
    TPlaces FRewritten, FReplaced, FBlank, FChanged;
    std::vector<std::string> FChangedList;  // every one of FChanged, where they are listed
    // The state and notes the fresh item being merged is written with.
    std::string_view FState;
    std::span<const std::string> FNotes;
    TWriterStage* FWriter = nullptr;  // of the output, while it is written
    std::unique_ptr<TSimilarTexts> FSimilar;  // once PrepareSuggestions made it
    TWriteOptions FWrite;
};

void TMerge::KeepOlder(const TItemView& item, std::size_t hash)
{
    const std::size_t texts = FTranslations.Count();
    const bool translated = !item.translation.empty();
    const TEntry entry =
        FTranslations.Insert(item.value, hash, static_cast<std::uint32_t>(translated ? item.translation.size() : 0));
    const bool first = FTranslations.Count() > texts;
    if (first && translated) {
        TTranslationsByText::Locate(entry, FScratch.Append(item.value).offset);
        FScratch.Append(item.translation);
        if (WantsSuggestions())  // in the file's order: the first of equally alike wins
            FCandidates.push_back({FCandidateTexts.Keep(item.value), entry});
    }
    if (first && !item.state.empty())
        FFirstStates.emplace(entry, std::string(item.state));
    if (translated) {
        FOld.Add(item, entry, first);
        // The first item of a text puts it there where it goes: a later
        // one's text is there already.
        if (first && !InLayoutForm(item.value))
            FByLayout.try_emplace(LayoutKey(item.value), item.value);
    }
}

void TMerge::ReadOlder()
{
    FReporter.BeginPhase(TPhase::LoadExchange, FSecondFile);
    try {
        TLookAhead keep(
            FTranslations, nullptr, [this](const TItemView& item, TEntry, std::size_t hash) { KeepOlder(item, hash); },
            [](const TItemView&) {});
        // Read and decoded on a second thread while the table is built here.
        // Counted first, so that the table is sized once for all its texts.
        TExchangeReader older(FReporter, FSecondFile, {.itemCount = kCountAlways});
        const TItemView* item = older.Next();
        FTranslations.Reserve(static_cast<std::size_t>(older.Counted()));
        for (; item != nullptr; item = older.Next())
            keep.Add(*item);
        keep.Finish();
        FOld.Index();
    } catch (...) {
        // The fresh file is read first as far as the user can tell: its
        // error, when it has one, is the one reported.
        const std::exception_ptr error = std::current_exception();
        TExchangeReader(FReporter, FFirstFile, {.lines = false}).Read([](const TItemView&) {});
        std::rethrow_exception(error);
    }
}

bool TMerge::TakeByLayout(std::string_view text, std::string_view& translation)
{
    const bool inForm = InLayoutForm(text);
    const std::string key = inForm ? std::string() : LayoutKey(text);
    const std::string_view form = inForm ? text : std::string_view(key);
    const auto take = [&](std::string_view oldText) {
        const TEntry entry = FTranslations.FindEntry(oldText);
        FTranslations.Take(entry);
        translation = TranslationOf(entry);
        return true;
    };
    if (const auto old = FByLayout.find(std::string(form)); old != FByLayout.end() && DiffersOnlyInLayout(text, old->second))
        return take(old->second);
    if (inForm)
        return false;
    const TEntry entry = FTranslations.FindEntry(form);
    return entry != nullptr && TTranslationsByText::Translated(entry) && DiffersOnlyInLayout(text, form) && take(form);
}

// The fresh item's translation becomes found, the older one for its text: a
// blank leaves the fresh one (unless asked to clear it), a different one
// replaces it and is named. True when found was taken.
bool TMerge::Give(const TItemView& item, std::string_view found, std::string_view& translation)
{
    if (found.empty() && !item.translation.empty()) {
        FBlank.Add(FItems, At(item));
        if (FOptions.clearUntranslated)
            translation = found;
        return FOptions.clearUntranslated;
    }
    if (!item.translation.empty() && found != item.translation)
        FReplaced.Add(FItems, At(item) + " " + QuoteText(found, 30) + " for " + QuoteText(item.translation, 30));
    translation = found;
    return true;
}

// The state and notes of a fresh item that took an older translation: those
// of the older item of its identity and text, else the state of the first
// older item of its text, its own notes kept. entry is the fresh item's
// text's, nullptr where an older text only alike in layout gave it.
void TMerge::Review(const TOldTranslations::TAt& at, TEntry entry)
{
    if (entry != nullptr && at.review != nullptr && at.review->entry == entry) {
        const TOwnReview& review = FOld.Review(*at.review);
        FState = review.state;
        FNotes = review.notes;
        return;
    }
    FState = {};
    if (entry != nullptr && !FFirstStates.empty())
        if (const auto first = FFirstStates.find(entry); first != FFirstStates.end())
            FState = first->second;
}

// An item left untranslated where the older file translated its identity
// with another text is reported with both texts.
void TMerge::NoteChanged(const TItemView& item, const TOldTranslations::TAt& at, TEntry entry)
{
    if (at.first == nullptr || at.first->entry == entry)
        return;
    std::string place = At(item) + " " + QuoteText(item.value, 30) + " was " +
                        QuoteText(FOld.Text(*at.first, FOlderText), 30);
    if (FOptions.listChanged)
        FChangedList.push_back(place);
    FChanged.Add(FItems, std::move(place));
}

void TMerge::MergeItem(const TItemView& item, TEntry entry, std::size_t hash)
{
    std::string_view translation = item.translation;
    if (entry == nullptr)
        entry = FTranslations.FindEntry(item.value, hash);
    FState = item.state;
    FNotes = item.notes;
    // The older items of its identity, looked up only where they can matter.
    TOldTranslations::TAt at;
    bool looked = false;
    const auto lookUp = [&] {
        if (!looked)
            at = FOld.At(item.fileName, item.id);
        looked = true;
    };
    std::string_view found;
    if (entry != nullptr) {
        FTranslations.Take(entry);
        if (FOld.HasExtras())
            lookUp();
        const bool itsOwn = at.own != nullptr && at.own->entry == entry;
        if (Give(item, itsOwn ? FOld.Own(*at.own, FFound) : TranslationOf(entry), translation))
            Review(at, entry);
        FTranslated += !translation.empty();
    } else if (TakeByLayout(item.value, found)) {
        if (Give(item, found, translation))
            Review(at, nullptr);
        ++FTranslated;
        FRewritten.Add(FItems, At(item));
    }
    if (translation.empty()) {
        lookUp();
        NoteChanged(item, at, entry);
    }
    FWriter->Add(item.fileName, item.id, item.value, translation, FState, FNotes);
    if (translation.empty() && WantsSuggestions()) {
        if (FNames.empty() || FNames.back() != item.fileName)
            FNames.emplace_back(item.fileName);
        FUntranslated.push_back({std::string(item.value), static_cast<std::uint32_t>(FNames.size() - 1), item.id});
    }
    ++FItems;
}

TWriteEnd TMerge::MergeFresh(TOutputFile& out)
{
    // The output is escaped and written on a thread of its own.
    TWriterStage writer(out);
    FWriter = &writer;
    TGuard forget([&] { FWriter = nullptr; });
    // The fresh file mostly has the older one's texts in its order.
    TTextCourse course(FTranslations);
    TLookAhead merge(
        FTranslations, &course,
        [this](const TItemView& item, TEntry entry, std::size_t hash) { MergeItem(item, entry, hash); },
        [this](const TItemView& item) { FOld.Prefetch(item.fileName, item.id); });
    TExchangeReader fresh(FReporter, FFirstFile);
    while (const TItemView* item = fresh.Next())
        merge.Add(*item);
    if (fresh.Stopped())
        return TWriteEnd::Stopped;
    merge.Finish();
    TGuard reset([&] { FReporter.ClearStatus(); });
    FReporter.SetStatus(exchange_detail::kStatusSave);
    writer.Finish();
    return TWriteEnd::Done;
}

void TMerge::Report() const
{
    FReporter.Log(std::to_string(FTranslated) + " of " + Counted(FItems, "item", "items") + " got a translation");
    const std::string& first = FFirstFile;
    const std::string& second = FSecondFile;
    if (FRewritten.Count() > 0)
        FReporter.Warn(FRewritten.Line("items of " + first + " whose text differs from one of " + second +
                                       " only in its line ends or indentation, as an XML tool rewrites them, and "
                                       "which took its translation all the same"));
    if (FReplaced.Count() > 0)
        FReporter.Warn(
            FReplaced.Line("items of " + first + " whose translation was replaced by a different one of " + second));
    const std::string& words = FOptions.clearWords;
    if (FBlank.Count() > 0)
        FReporter.Warn(FBlank.Line(FOptions.clearUntranslated
                                       ? "items of " + first + " whose translation was cleared, as the item of " +
                                             second + " with their text has none" +
                                             (words.empty() ? "" : " (" + words + ")")
                                       : "items of " + first + " that kept their translation where the item of " +
                                             second + " with their text has none" +
                                             (words.empty() ? "" : " (" + words + " clears them)")));
    if (FChanged.Count() > 0)
        FReporter.Warn(FChanged.Line("items of " + first + " left untranslated whose text changed since " + second +
                                     " translated it"));
    if (!FChangedList.empty()) {
        FReporter.Log("Items left untranslated whose text changed since " + second + " translated it:");
        for (const std::string& place : FChangedList)
            FReporter.Log("  " + place);
    }
    if (const TPlaces unplaced = FOld.Unplaced(second); unplaced.Count() > 0)
        FReporter.Warn(Counted(unplaced.Count(), "translation", "translations") + " of " + second +
                       " found no item with the same text, first at " + unplaced.List());
}

void TMerge::PrepareSuggestions()
{
    std::vector<std::string_view> texts;
    texts.reserve(FCandidates.size());
    for (const TCandidate& candidate : FCandidates)
        texts.push_back(candidate.text);
    FSimilar = std::make_unique<TSimilarTexts>(std::move(texts), kSuggestionLikeness);
    FWrite.targetLanguage = LanguageFromFileName(FOptions.suggestions);
    FWrite.date = PODateOf({FFirstFile, FSecondFile});
}

// Suggestions for review: each untranslated item whose text is like an
// older translated one, as a fuzzy PO entry.
TWriteEnd TMerge::WriteSuggestions(TOutputFile& out, std::size_t& suggested)
{
    suggested = 0;
    std::string chunk;
    TWriteOptions write = FWrite;
    write.flush = [&out](const std::string& text) { out.Write(text); };
    TPOWriter po(chunk, write);
    for (const TUntranslated& item : FUntranslated) {
        const std::ptrdiff_t at = FSimilar->MostLike(item.value);
        if (at >= 0) {
            const TCandidate& candidate = FCandidates[static_cast<std::size_t>(at)];
            po.Suggestion(FNames[item.name], item.id, item.value, TranslationOf(candidate.entry), candidate.text);
            ++suggested;
        }
        FReporter.Step(TProgress::Item);
        FReporter.ProcessEvents();
        if (FReporter.StopAsked())
            return TWriteEnd::Stopped;
    }
    po.End();
    out.Write(chunk);
    return TWriteEnd::Done;
}

// The suggestions are written only beside the output: both are held, and a
// file that cannot be written ends the merge before it reads.
std::optional<TLock> HoldSuggestionsFile(const std::string& path)
{
    std::optional<TLock> held;
    if (path.empty())
        return held;
    held.emplace(TLock::File(path));
    if (const std::string real = platform::ResolveLinks(path); FileExists(real) && platform::IsReadOnly(real))
        throw TFileError(path + ": the file is read-only; it was left as it was");
    CheckCanWriteIn(platform::ResolveLinks(path));
    return held;
}

}  // namespace

TMergeResult MergeCommand(TCommandState& state, TReporter& reporter, const std::string& firstFile,
                          const std::string& secondFile, const std::string& outputFile, const TMergeOptions& options)
{
    if (!options.suggestions.empty())
        CheckSuggestionsFile(options.suggestions, firstFile, secondFile, outputFile);
    TMergeResult result;
    RunCommandFrame(state, reporter, true, [&] {
        const TLock file = TLock::File(outputFile);
        const std::optional<TLock> suggestionsFile = HoldSuggestionsFile(options.suggestions);
        // What is read and what is replaced, as they were: an editor's save
        // meanwhile is not replaced.
        TReadFiles read;
        for (const std::string& path : {firstFile, secondFile, outputFile, options.suggestions})
            if (!path.empty())
                read.Note(path);
        TMerge merge(reporter, firstFile, secondFile, outputFile, options);
        merge.ReadOlder();
        if (reporter.StopAsked()) {
            result.stopped = true;
            return;
        }
        reporter.BeginPhase(TPhase::WriteExchange, outputFile);
        // Put in place once the suggestions, when asked for, are complete too.
        TPreparedFile output(TPreparedFile::TStoppable{}, outputFile,
                             [&](TOutputFile& out) { return merge.MergeFresh(out); }, &reporter);
        if (output.Stopped()) {
            result.stopped = true;
            return;
        }
        merge.Report();
        if (!merge.WantsSuggestions()) {
            read.Check("merge");
            output.PutInPlace();
            output.SyncFolder();
            return;
        }
        merge.PrepareSuggestions();
        std::size_t suggested = 0;
        reporter.SetStatus("Looking for similar texts...");
        reporter.SetMax(TProgress::Item, static_cast<long long>(merge.Untranslated()));
        reporter.SetPosition(TProgress::Item, 0);
        TGuard reset([&] {
            reporter.ClearStatus();
            reporter.SetPosition(TProgress::Item, 0);
        });
        TPreparedFile suggestions(TPreparedFile::TStoppable{}, options.suggestions,
                                  [&](TOutputFile& out) { return merge.WriteSuggestions(out, suggested); }, &reporter);
        if (suggestions.Stopped()) {
            result.stopped = true;
            return;
        }
        read.Check("merge");
        output.PutInPlace();
        try {
            suggestions.PutInPlace();
        } catch (const TError& e) {
            throw TPartlyWrittenError(std::string(e.what()) + "; '" + outputFile + "' was replaced, '" +
                                      options.suggestions + "' was left as it was");
        }
        output.SyncFolder();
        suggestions.SyncFolder();
        reporter.Log(Counted(suggested, "suggestion", "suggestions") + " for the " +
                     Counted(merge.Untranslated(), "item", "items") + " left untranslated written to '" +
                     options.suggestions + "', each marked fuzzy for review");
    });
    return result;
}

}  // namespace glossmith
