// SPDX-License-Identifier: MIT
// The merge command: the fresh export streamed from its reader to the output,
// each item given the translation of the first older item with its text.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <unordered_map>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "batch/merge.h"
#include "batch/convert_report.h"
#include "batch/similarity.h"
#include "batch/tool_reports.h"
#include "batch/translation_table.h"
#include "data/exchange.h"
#include "formats/language.h"
#include "formats/po.h"
#include "support/errors.h"
#include "support/fileio.h"
#include "support/guard.h"
#include "support/layout.h"
#include "support/lock.h"
#include "support/platform.h"

namespace glossmith {

namespace {

// The translated items of the older file, kept small: each its text's entry
// and its place (the file names of one data file's items held once).
class TOldTranslations {
public:
    void Add(TTranslationsByText::TEntry entry, std::size_t ordinal, std::string_view fileName, std::int32_t id,
             std::size_t line)
    {
        if (FNames.empty() || FNames.back() != fileName)
            FNames.emplace_back(fileName);
        FItems.push_back({entry, ordinal, line, static_cast<std::uint32_t>(FNames.size() - 1), id});
    }
    std::size_t Count() const { return FItems.size(); }
    // Ready for Find: the items by a hash of their identity.
    void Index()
    {
        FByIdentity.clear();
        FByIdentity.reserve(FItems.size());
        for (std::size_t i = 0; i < FItems.size(); ++i)
            FByIdentity.push_back({IdentityHash(FNames[FItems[i].name], FItems[i].id), static_cast<std::uint32_t>(i)});
        std::sort(FByIdentity.begin(), FByIdentity.end());
    }
    // The older text translated at the identity (fileName, id), the first
    // such item's; false when no translated item has it.
    bool TextAt(std::string_view fileName, std::int32_t id, std::string_view& text) const
    {
        const std::uint64_t hash = IdentityHash(fileName, id);
        auto at = std::lower_bound(FByIdentity.begin(), FByIdentity.end(), std::pair<std::uint64_t, std::uint32_t>{hash, 0});
        for (; at != FByIdentity.end() && at->first == hash; ++at) {
            const TItem& item = FItems[at->second];
            if (item.id == id && FNames[item.name] == fileName) {
                text = TTranslationsByText::Text(item.entry);
                return true;
            }
        }
        return false;
    }
    // Those whose text no fresh item took.
    TPlaces Unplaced(const std::string& file) const
    {
        TPlaces places;
        for (const TItem& item : FItems)
            if (!TTranslationsByText::Taken(item.entry))
                places.Add(item.ordinal, Place(file, item.line, FNames[item.name], item.id));
        return places;
    }

private:
    static std::uint64_t IdentityHash(std::string_view fileName, std::int32_t id)
    {
        return std::hash<std::string_view>()(fileName) * 0x9E3779B97F4A7C15ull + static_cast<std::uint32_t>(id);
    }
    struct TItem {
        TTranslationsByText::TEntry entry;
        std::size_t ordinal, line;
        std::uint32_t name;
        std::int32_t id;
    };
    // In pieces: at ten million items a vector's copies as it grows would
    // touch twice the memory, all of it fresh.
    std::deque<TItem> FItems;
    std::vector<std::string> FNames;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> FByIdentity;  // sorted
};

// The identity of an item as a key: its file name, a zero byte (no file name
// holds one) and its number.
std::string IdentityKey(std::string_view fileName, std::int32_t id)
{
    std::string key(fileName);
    key.push_back('\0');
    key.append(std::to_string(id));
    return key;
}

// An older item's own translation where it differs from the first one of
// its text: a deliberate second translation, which its item keeps.
struct TOwnTranslation {
    std::string value, translation;
};

// The review state and notes of an older translated item that has any.
struct TOwnReview {
    std::string value, state;
    std::vector<std::string> notes;
};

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
template <class TUse>
class TLookAhead {
public:
    TLookAhead(const TTranslationsByText& table, TTextCourse* course, TUse use)
        : FTable(table), FCourse(course), FUse(std::move(use))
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
        TTranslationsByText::TEntry entry = nullptr;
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
    TKept FKept[kDepth];
    std::size_t FAdded = 0;
};

// The most alike older translated text, at least this alike, gives an
// untranslated item its suggestion.
constexpr double kSuggestionLikeness = 0.8;

}  // namespace

TMergeResult MergeCommand(TCommandState& state, TReporter& reporter, const std::string& firstFile,
                          const std::string& secondFile, const std::string& outputFile, const TMergeOptions& options)
{
    if (!options.suggestions.empty())
        CheckSuggestionsFile(options.suggestions, firstFile, secondFile, outputFile);
    TMergeResult result;
    RunCommandFrame(state, reporter, true, [&] {
        const TLock file = TLock::File(outputFile);
        // The suggestions are written only beside the output: both are held,
        // and a file that cannot be written ends the merge before it reads.
        std::optional<TLock> suggestionsFile;
        if (!options.suggestions.empty()) {
            suggestionsFile.emplace(TLock::File(options.suggestions));
            if (const std::string real = platform::ResolveLinks(options.suggestions);
                FileExists(real) && platform::IsReadOnly(real))
                throw TFileError(options.suggestions + ": the file is read-only; it was left as it was");
            CheckCanWriteIn(platform::ResolveLinks(options.suggestions));
        }
        // What is read and what is replaced, as they were: an editor's save
        // meanwhile is not replaced.
        TReadFiles read;
        for (const std::string& path : {firstFile, secondFile, outputFile, options.suggestions})
            if (!path.empty())
                read.Note(path);
        // Of the older file only the first translation of each text is kept,
        // and the place of each translated item for the report; the fresh
        // file goes item by item from its reader to the output.
        TTranslationsByText translations;
        // The older texts with a translation that are not in their layout
        // form, by that form (see DiffersOnlyInLayout): where an XML tool
        // rewrote the line ends or the indentation of one of the two files,
        // the text is found there or, in its layout form, in translations.
        // Few texts have such blanks, so this table stays small.
        TTranslationsByText byLayout;
        const auto takeByLayout = [&](std::string_view text, std::string_view& translation) {
            const bool inForm = InLayoutForm(text);
            const std::string key = inForm ? std::string() : LayoutKey(text);
            const std::string_view form = inForm ? text : std::string_view(key);
            std::string_view oldText, found;
            if (byLayout.Find(form, oldText) && DiffersOnlyInLayout(text, oldText))
                return translations.Take(oldText, translation);
            return !inForm && translations.Find(form, found) && !found.empty() && DiffersOnlyInLayout(text, form) &&
                   translations.Take(form, translation);
        };
        TOldTranslations old;
        std::unordered_map<std::string, TOwnTranslation> own;
        std::unordered_map<std::string, TOwnReview> reviews;     // of translated older items, by identity
        std::unordered_map<std::string, std::string> firstStates;  // of the first older item of a text
        std::vector<TTranslationsByText::TEntry> candidates;  // the older texts a suggestion may come from
        std::vector<TUntranslated> untranslated;
        std::vector<std::string> names;
        reporter.BeginPhase(TPhase::LoadExchange, secondFile);
        try {
            std::size_t ordinal = 0;
            TLookAhead keep(translations, nullptr, [&](const TItemView& item, TTranslationsByText::TEntry,
                                                         std::size_t hash) {
                const std::size_t texts = translations.Count();
                const TTranslationsByText::TEntry entry = translations.Insert(item.value, hash, item.translation);
                if (translations.Count() > texts && !item.translation.empty() && !options.suggestions.empty())
                    candidates.push_back(entry);  // in the file's order: the first of equally alike wins
                if (!item.translation.empty() && (!item.state.empty() || !item.notes.empty()))
                    reviews.try_emplace(IdentityKey(item.fileName, item.id),
                                        TOwnReview{std::string(item.value), std::string(item.state),
                                                   std::vector<std::string>(item.notes.begin(), item.notes.end())});
                if (translations.Count() > texts && !item.state.empty())
                    firstStates.emplace(std::string(item.value), std::string(item.state));
                if (!item.translation.empty() && TTranslationsByText::Translation(entry) != item.translation)
                    own.try_emplace(IdentityKey(item.fileName, item.id),
                                    TOwnTranslation{std::string(item.value), std::string(item.translation)});
                if (!item.translation.empty()) {
                    old.Add(entry, ordinal, item.fileName, item.id, item.line);
                    if (!TTranslationsByText::Translation(entry).empty() && !InLayoutForm(item.value))
                        byLayout.Insert(LayoutKey(item.value), item.value);
                }
                ++ordinal;
            });
            // Read and decoded on a second thread while the table is built here.
            // Counted first, so that the table is sized once for all its texts.
            TExchangeReader older(reporter, secondFile, {.itemCount = kCountAlways});
            const TItemView* item = older.Next();
            translations.Reserve(static_cast<std::size_t>(older.Counted()));
            for (; item != nullptr; item = older.Next())
                keep.Add(*item);
            keep.Finish();
            old.Index();
        } catch (...) {
            // The fresh file is read first as far as the user can tell: its
            // error, when it has one, is the one reported.
            const std::exception_ptr error = std::current_exception();
            TExchangeReader(reporter, firstFile, {.lines = false}).Read([](const TItemView&) {});
            std::rethrow_exception(error);
        }
        if (reporter.StopAsked()) {
            result.stopped = true;
            return;
        }
        reporter.BeginPhase(TPhase::WriteExchange, outputFile);
        std::size_t items = 0, translated = 0;
        TPlaces rewritten, replaced, blank, changed;
        std::vector<std::string> changedList;  // every one of changed, where they are listed
        // The fresh item's translation becomes found, the older one for its
        // text: a blank leaves the fresh one (unless asked to clear it), a
        // different one replaces it and is named.
        // True when found was taken.
        const auto give = [&](const TItemView& item, std::string_view found, std::string_view& translation) {
            if (found.empty() && !item.translation.empty()) {
                blank.Add(items, Place(firstFile, item.line, item.fileName, item.id));
                if (options.clearUntranslated)
                    translation = found;
                return options.clearUntranslated;
            }
            if (!item.translation.empty() && found != item.translation)
                replaced.Add(items, Place(firstFile, item.line, item.fileName, item.id) + " " +
                                        QuoteText(found, 30) + " for " + QuoteText(item.translation, 30));
            translation = found;
            return true;
        };
        // The state and notes of a fresh item that took an older translation:
        // those of the older item of its identity and text, else the state
        // of the first older item of its text, its own notes kept.
        std::string_view state;
        std::span<const std::string> notes;
        const auto review = [&](const TItemView& item) {
            if (!reviews.empty())
                if (const auto at = reviews.find(IdentityKey(item.fileName, item.id));
                    at != reviews.end() && at->second.value == item.value) {
                    state = at->second.state;
                    notes = at->second.notes;
                    return;
                }
            state = {};
            if (!firstStates.empty())
                if (const auto first = firstStates.find(std::string(item.value)); first != firstStates.end())
                    state = first->second;
        };
        // Put in place once the suggestions, when asked for, are complete too.
        TPreparedFile output(TPreparedFile::TStoppable{}, outputFile, [&](TOutputFile& out) {
            TExchangeWriter writer(out);
            // The fresh file mostly has the older one's texts in its order.
            TTextCourse course(translations);
            TLookAhead merge(translations, &course, [&](const TItemView& item, TTranslationsByText::TEntry entry,
                                                          std::size_t hash) {
                std::string_view translation = item.translation;
                if (entry == nullptr)
                    entry = translations.FindEntry(item.value, hash);
                std::string_view found;
                state = item.state;
                notes = item.notes;
                const TOwnTranslation* itsOwn = nullptr;
                if (!own.empty())
                    if (const auto at = own.find(IdentityKey(item.fileName, item.id));
                        at != own.end() && at->second.value == item.value)
                        itsOwn = &at->second;
                if (entry != nullptr) {
                    translations.Take(entry);
                    if (give(item, itsOwn != nullptr ? std::string_view(itsOwn->translation)
                                                     : TTranslationsByText::Translation(entry),
                             translation))
                        review(item);
                    translated += !translation.empty();
                } else if (takeByLayout(item.value, found)) {
                    if (give(item, found, translation))
                        review(item);
                    ++translated;
                    rewritten.Add(items, Place(firstFile, item.line, item.fileName, item.id));
                }
                std::string_view was;
                if (translation.empty() && old.TextAt(item.fileName, item.id, was) && was != item.value) {
                    std::string place = Place(firstFile, item.line, item.fileName, item.id) + " " +
                                        QuoteText(item.value, 30) + " was " + QuoteText(was, 30);
                    if (options.listChanged)
                        changedList.push_back(place);
                    changed.Add(items, std::move(place));
                }
                writer.Add(item.fileName, item.id, item.value, translation, state, notes);
                if (translation.empty() && !options.suggestions.empty()) {
                    if (names.empty() || names.back() != item.fileName)
                        names.emplace_back(item.fileName);
                    untranslated.push_back(
                        {std::string(item.value), static_cast<std::uint32_t>(names.size() - 1), item.id});
                }
                ++items;
            });
            TExchangeReader fresh(reporter, firstFile);
            while (const TItemView* item = fresh.Next())
                merge.Add(*item);
            if (fresh.Stopped())
                return TWriteEnd::Stopped;
            merge.Finish();
            TGuard reset([&] { reporter.ClearStatus(); });
            reporter.SetStatus(exchange_detail::kStatusSave);
            writer.Finish();
            return TWriteEnd::Done;
        }, &reporter);
        if (output.Stopped()) {
            result.stopped = true;
            return;
        }
        reporter.Log(std::to_string(translated) + " of " + Counted(items, "item", "items") + " got a translation");
        if (rewritten.Count() > 0)
            reporter.Warn(rewritten.Line("items of " + firstFile + " whose text differs from one of " + secondFile +
                                         " only in its line ends or indentation, as an XML tool rewrites them, and "
                                         "which took its translation all the same"));
        if (replaced.Count() > 0)
            reporter.Warn(replaced.Line("items of " + firstFile + " whose translation was replaced by a different one of " +
                                        secondFile));
        if (blank.Count() > 0)
            reporter.Warn(blank.Line(options.clearUntranslated
                                         ? "items of " + firstFile + " whose translation was cleared, as the item of " +
                                               secondFile + " with their text has none" +
                                               (options.clearWords.empty() ? "" : " (" + options.clearWords + ")")
                                         : "items of " + firstFile + " that kept their translation where the item of " +
                                               secondFile + " with their text has none" +
                                               (options.clearWords.empty() ? ""
                                                                           : " (" + options.clearWords + " clears them)")));
        if (changed.Count() > 0)
            reporter.Warn(changed.Line("items of " + firstFile + " left untranslated whose text changed since " +
                                       secondFile + " translated it"));
        if (!changedList.empty()) {
            reporter.Log("Items left untranslated whose text changed since " + secondFile + " translated it:");
            for (const std::string& place : changedList)
                reporter.Log("  " + place);
        }
        if (const TPlaces unplaced = old.Unplaced(secondFile); unplaced.Count() > 0)
            reporter.Warn(Counted(unplaced.Count(), "translation", "translations") + " of " + secondFile +
                          " found no item with the same text, first at " + unplaced.List());
        if (options.suggestions.empty()) {
            read.Check("merge");
            output.PutInPlace();
            output.SyncFolder();
            return;
        }

        // Suggestions for review: each untranslated item whose text is like
        // an older translated one, as a fuzzy PO entry.
        std::vector<std::string_view> texts;
        texts.reserve(candidates.size());
        for (const TTranslationsByText::TEntry entry : candidates)
            texts.push_back(TTranslationsByText::Text(entry));
        const TSimilarTexts similar(std::move(texts), kSuggestionLikeness);
        TWriteOptions write;
        write.targetLanguage = LanguageFromFileName(options.suggestions);
        write.date = PODateOf({firstFile, secondFile});
        std::size_t suggested = 0;
        reporter.SetStatus("Looking for similar texts...");
        reporter.SetMax(TProgress::Item, static_cast<long long>(untranslated.size()));
        reporter.SetPosition(TProgress::Item, 0);
        TGuard reset([&] {
            reporter.ClearStatus();
            reporter.SetPosition(TProgress::Item, 0);
        });
        TPreparedFile suggestions(TPreparedFile::TStoppable{}, options.suggestions, [&](TOutputFile& out) {
            std::string chunk;
            write.flush = [&out](const std::string& text) { out.Write(text); };
            TPOWriter po(chunk, write);
            for (const TUntranslated& item : untranslated) {
                const std::ptrdiff_t at = similar.MostLike(item.value);
                if (at >= 0) {
                    const TTranslationsByText::TEntry entry = candidates[static_cast<std::size_t>(at)];
                    po.Suggestion(names[item.name], item.id, item.value, TTranslationsByText::Translation(entry),
                                  TTranslationsByText::Text(entry));
                    ++suggested;
                }
                reporter.Step(TProgress::Item);
                reporter.ProcessEvents();
                if (reporter.StopAsked())
                    return TWriteEnd::Stopped;
            }
            po.End();
            out.Write(chunk);
            return TWriteEnd::Done;
        }, &reporter);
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
                     Counted(untranslated.size(), "item", "items") + " left untranslated written to '" +
                     options.suggestions + "', each marked fuzzy for review");
    });
    return result;
}

}  // namespace glossmith
