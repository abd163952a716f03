// SPDX-License-Identifier: MIT
#include "batch/convert_base.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "batch/convert_report.h"
#include "batch/review.h"
#include "batch/units.h"
#include "data/exchange.h"
#include "data/identity.h"
#include "formats/language.h"
#include "formats/po.h"
#include "support/fileio.h"
#include "support/layout.h"

namespace glossmith {

namespace {

// " (--take-changed)": the words of the option that made a choice, where
// the user sees them; nothing where the choice was asked.
std::string Chosen(const std::string& words)
{
    return words.empty() ? std::string() : " (" + words + ")";
}

class TIntoBase {
public:
    TIntoBase(const std::string& in, const std::vector<std::string>& inputs, const std::string& out,
              const TConvertOptions& options, TReporter& reporter, TConvertResult& result,
              const std::function<void()>& beforeRename)
        : FIn(in), FInputs(inputs), FOut(out), FOptions(options), FReporter(reporter), FResult(result), FBeforeRename(beforeRename),
          FTakeChanged(options.takeChanged), FSkipMissing(options.skipMissing)
    {
    }

    void Run()
    {
        TPassEnd end = ReadAndWrite(false);
        while (end != TPassEnd::Done && end != TPassEnd::Stopped) {
            if (end == TPassEnd::MovesNeeded) {
                IndexMoves();
                end = ReadAndWrite(true);
            } else {  // TakeChanged: from the start, nothing having been written
                FTakeChanged = true;
                FMovable.clear();
                FByText.clear();
                end = ReadAndWrite(false);
            }
        }
        if (end == TPassEnd::Stopped) {
            FResult.stopped = true;
            return;
        }
        FResult.tookChanged = FTakeChanged;
        Report();
        if (!FOptions.conflicts.empty() && !FConflicts.empty())
            WriteConflicts();
    }

private:
    // A translated, final entry that did not stay at its own item: its
    // text differs from its item's, or the base has no item of its
    // identity. It may move to an item of its text.
    struct TMovable {
        std::size_t ordinal = 0, line = 0, row = 0, file = 0;
        std::string fileName;
        std::int32_t id = 0;
        std::string value, translation;
        std::string baseValue;  // its own item's text; none when missing
        bool missing = false;
        std::size_t next = SIZE_MAX;  // the next entry of its text, in file order
        std::string state;            // its review state
        std::string movedTo;          // the item that took it; empty: none
        // The item of its text had another translation, which it kept: the
        // entry's translation went nowhere.
        bool conflict = false;
        std::string other;            // that item's translation
    };
    // Entries read before their item, with their place in the file.
    struct TWaiting {
        TUnit unit;
        std::size_t ordinal;
    };
    // Entries no item takes: a second entry for an item, or one of no item.
    struct TLeftover {
        std::size_t ordinal;
        std::size_t line, row, file;
        std::string fileName;
        std::int32_t id;
        std::size_t firstLine, firstRow, firstFile;  // of the entry taken first, when known; line 0: not known
        bool second;            // a second entry of an item (else: of no item)
        bool movable;           // translated (for an entry of no item)
        std::string value, translation, state;
    };

    // How one reading of both files ended.
    enum class TPassEnd {
        Done,             // the output is complete (put in place once ReadAndWrite returns this)
        MovesNeeded,      // entries to move were found: both files are read again, with them known
        AskChangedTexts,  // complete, but translations of changed texts went nowhere: the user is asked
        TakeChanged,      // asked, the user chose to take them as they are: the conversion starts again
        Stopped,          // a stop was asked for: nothing is put in place
    };

    // What one reading of both files keeps while it goes on.
    struct TPass {
        TPass(bool moving, const std::vector<std::string>& inputs, TFormat from)
            : moving(moving), entries(inputs, from, reading, kEntriesAhead)
        {
        }
        // Entries read ahead of the base: enough to keep both threads busy,
        // few enough that their texts are still in the cache when taken.
        static constexpr std::size_t kEntriesAhead = 8 * 1024;
        const bool moving;      // the second reading, with the entries to move known
        TNullReporter reading;  // the entries' readers report nothing
        TUnitsAhead entries;
        TNameTable names;
        TIdentitySet baseKeys;  // of the base items seen
        TIdentitySet matched;   // of the entries taken by an item
        std::unordered_map<std::uint64_t, TWaiting> waiting;
        std::vector<TLeftover> leftovers;
        std::size_t ordinal = 0;  // of the entry read last
        std::string translation;  // the item's: its own, or the one an entry gives it
        std::string state;        // and its review state and notes
        std::vector<std::string> notes;
    };

    // Reads both files once into a temporary output, which is put in place
    // when the reading ends with it complete and nothing is left to ask.
    TPassEnd ReadAndWrite(bool moving)
    {
        TPassEnd end = TPassEnd::Done;
        TPreparedFile output(FOut, [&](TOutputFile& file) { end = MatchAndWrite(moving, file); });
        if (end == TPassEnd::AskChangedTexts)
            end = UserTakesChanged() ? TPassEnd::TakeChanged : TPassEnd::Done;
        if (end != TPassEnd::Done)
            return end;  // the temporary output is removed
        if (FBeforeRename)
            FBeforeRename();
        output.PutInPlace();
        output.SyncFolder();
        FResult.notInInput = FResult.items - FResult.matched;
        return end;
    }

    // The base items meet their entries as both files are read; each item is
    // written with the translation it ends with. The entries no item took
    // are judged once both are read: a second entry of an item is an error,
    // entries that may move end the first reading, entries of no item are
    // an error or left out.
    TPassEnd MatchAndWrite(bool moving, TOutputFile& file)
    {
        ResetFindings();
        TPass pass(moving, FInputs, FOptions.from);
        TExchangeWriter writer(file);
        // The items' lines are not needed: no message names one.
        const TReadEnd read = TExchangeReader(FReporter, FResult.base, {.lines = false}).Read([&](const TItemView& view) {
            MeetItem(pass, view, writer);
        });
        if (read == TReadEnd::Stopped || FReporter.StopAsked())
            return TPassEnd::Stopped;
        SetAsideTheRest(pass);
        for (const TLeftover& entry : pass.leftovers)
            if (entry.second)
                throw SecondEntry(entry);
        if (!moving && KeepMovable(pass.leftovers))
            return TPassEnd::MovesNeeded;
        LeaveOutMissing(pass.leftovers);
        writer.Finish();
        return ChangedTextsNotTaken().count > 0 ? TPassEnd::AskChangedTexts : TPassEnd::Done;
    }

    void ResetFindings()
    {
        FResult.items = FResult.matched = FResult.fuzzy = FResult.moved = FResult.missing = FResult.rewritten = 0;
        FResult.notFinalKept = 0;
        FResult.blank = FResult.replaced = FResult.conflicts = 0;
        FFuzzy = TPlaces();
        FRewritten = TPlaces();
        FBlank = TPlaces();
        FNotFinalKept = TPlaces();
        FReplaced = TPlaces();
        FConflicts.clear();
        FTaken.clear();
    }

    // A base item: the first of its identity takes the entry of that
    // identity (as the import uses only the first); on the second reading,
    // one no entry claimed may take an entry of its text. Then it is written.
    void MeetItem(TPass& pass, const TItemView& view, TExchangeWriter& writer)
    {
        ++FResult.items;
        const std::uint32_t name = pass.names.Intern(view.fileName);
        pass.translation.assign(view.translation);
        pass.state.assign(view.state);
        pass.notes.assign(view.notes.begin(), view.notes.end());
        if (pass.baseKeys.Insert(name, view.id)) {
            const bool claimed = TakeEntryOf(pass, name, view);
            if (pass.moving && !claimed)
                Move(pass, view);
        }
        writer.Add(view.fileName, view.id, view.value, pass.translation, pass.state, pass.notes);
    }

    // The entry of the item's identity, waiting or read on to (the entries
    // read on the way wait for their items); true when it claimed the item.
    bool TakeEntryOf(TPass& pass, std::uint32_t name, const TItemView& view)
    {
        if (!pass.waiting.empty()) {
            if (auto at = pass.waiting.find(IdentityKey(name, view.id)); at != pass.waiting.end()) {
                const bool claimed = Take(pass, at->second.unit, at->second.ordinal, view.value);
                pass.matched.Insert(name, view.id);
                pass.waiting.erase(at);
                return claimed;
            }
        }
        while (TUnit* candidate = NextEntry(pass)) {
            const std::uint32_t candidateName = pass.names.Intern(candidate->fileName);
            if (candidateName == name && candidate->id == view.id) {
                const bool claimed = Take(pass, *candidate, pass.ordinal, view.value);
                pass.matched.Insert(name, view.id);
                return claimed;
            }
            SetAside(pass, *candidate, candidateName, true, pass.ordinal);
        }
        return false;
    }

    // The next entry of the file, or nullptr after the last.
    TUnit* NextEntry(TPass& pass)
    {
        TUnit* unit = pass.entries.Next();
        if (unit == nullptr)
            return nullptr;
        ++pass.ordinal;
        // The data files the file names: its translations move among their
        // items only.
        if (!pass.moving && (FLastNamed.empty() || FLastNamed != unit->fileName)) {
            FLastNamed = unit->fileName;
            FNamedFiles.insert(FLastNamed);
        }
        return unit;
    }

    // An entry read where its item did not stand: a second entry of an item
    // that took one or of one that waits, else one that waits for its item
    // (while the base is read on) or one of no item (once it is read).
    void SetAside(TPass& pass, TUnit& unit, std::uint32_t name, bool mayWait, std::size_t at)
    {
        const std::uint64_t key = IdentityKey(name, unit.id);
        if (pass.matched.Contains(name, unit.id))
            Leftover(pass, unit, at, true, nullptr);
        else if (auto first = pass.waiting.find(key); first != pass.waiting.end())
            Leftover(pass, unit, at, true, &first->second.unit);
        else if (mayWait)
            pass.waiting.emplace(key, TWaiting{std::move(unit), at});
        else
            Leftover(pass, unit, at, false, nullptr);
    }

    static void Leftover(TPass& pass, const TUnit& unit, std::size_t at, bool second, const TUnit* first)
    {
        const bool movable = !second && !unit.translation.empty();
        const std::size_t firstLine = first == nullptr ? 0 : first->line == 0 ? 1 : first->line;
        pass.leftovers.push_back({at, unit.line, unit.row, unit.file, unit.fileName, unit.id, firstLine,
                                  first == nullptr ? 0 : first->row, first == nullptr ? 0 : first->file, second,
                                  movable, movable ? unit.value : std::string(),
                                  movable ? unit.translation : std::string(), movable ? unit.state : std::string()});
    }

    // What no item took: the entries after the last item's and those still
    // waiting, in file order.
    void SetAsideTheRest(TPass& pass)
    {
        while (TUnit* unit = NextEntry(pass))
            SetAside(pass, *unit, pass.names.Intern(unit->fileName), false, pass.ordinal);
        for (const auto& [key, entry] : pass.waiting)
            Leftover(pass, entry.unit, entry.ordinal, false, nullptr);
        std::sort(pass.leftovers.begin(), pass.leftovers.end(),
                  [](const TLeftover& a, const TLeftover& b) { return a.ordinal < b.ordinal; });
    }

    // The entry's translation, with its review, for the item.
    static void TakeEntry(TPass& pass, const TUnit& unit)
    {
        TakeEntryReview(unit, pass.translation, pass.state, pass.notes);
        pass.translation.assign(unit.translation);
    }

    // The entry of the item's identity; true when it has the item's text
    // (or is taken as it is), so that no other entry moves there.
    bool Take(TPass& pass, const TUnit& unit, std::size_t at, std::string_view value)
    {
        ++FResult.matched;
        // Marked as not final, of its item's text: taken for review. Of
        // another text, it moves as any other.
        if (unit.fuzzy && (unit.value == value || DiffersOnlyInLayout(unit.value, value))) {
            ++FResult.fuzzy;
            FFuzzy.Add(at, Place(In(unit.file), unit.line, unit.fileName, unit.id, unit.row));
            Give(pass, unit, at);
            return true;
        }
        if (unit.value == value) {
            Give(pass, unit, at);
            return true;
        }
        // A spreadsheet saves every line break of a cell as LF (Calc does,
        // CR LF and CR alike), an XML tool may too or indent the text: the
        // item's own text all the same.
        if (DiffersOnlyInLayout(unit.value, value)) {
            Give(pass, unit, at);
            ++FResult.rewritten;
            FRewritten.Add(at, Place(In(unit.file), unit.line, unit.fileName, unit.id, unit.row));
            return true;
        }
        if (FTakeChanged) {
            FTaken.push_back({at, EntryWhere(In(unit.file), unit.line, unit.fileName, unit.id, unit.row),
                              QuoteText(value), QuoteText(unit.value)});
            Give(pass, unit, at);
            return true;
        }
        if (!pass.moving && !unit.translation.empty())
            FMovable.push_back(MovableOf(unit, at, value));
        return false;
    }

    // A translated entry whose text is no longer its item's, value.
    static TMovable MovableOf(const TUnit& unit, std::size_t at, std::string_view value)
    {
        TMovable entry;
        entry.ordinal = at;
        entry.line = unit.line;
        entry.row = unit.row;
        entry.file = unit.file;
        entry.fileName = unit.fileName;
        entry.id = unit.id;
        entry.value = unit.value;
        entry.translation = unit.translation;
        entry.state = unit.state;
        entry.baseValue = value;
        return entry;
    }

    // The entry's translation given to its item, whose own is in
    // pass.translation. With the record of what the item had when the file
    // was written, three ways (GiveByRecord). Without: a blank leaves the
    // item's as it is (unless asked to clear it), a different one replaces
    // it and is named.
    void Give(TPass& pass, const TUnit& unit, std::size_t at)
    {
        if (!unit.base.empty() && !unit.translation.empty() && !pass.translation.empty()) {
            GiveByRecord(pass, unit, at);
            return;
        }
        if (unit.translation.empty()) {
            GiveBlank(pass, unit, at);
            return;
        }
        if (!pass.translation.empty() && pass.translation != unit.translation) {
            ++FResult.replaced;
            FReplaced.Add(at, Place(In(unit.file), unit.line, unit.fileName, unit.id, unit.row) + " " +
                                  QuoteText(unit.translation, 30) + " for " + QuoteText(pass.translation, 30));
        }
        TakeEntry(pass, unit);
    }

    // Both have a translation and the entry the record: unchanged in the
    // file, the item's stays; changed in the file only, the file's is taken;
    // changed on both sides, a conflict (the item's stays unless
    // preferFile).
    void GiveByRecord(TPass& pass, const TUnit& unit, std::size_t at)
    {
        // The same on both sides (most entries, so their record is not
        // worked out): its state and notes may have changed.
        if (unit.translation == pass.translation) {
            TakeEntry(pass, unit);
            return;
        }
        if (TranslationRecord(unit.translation) == unit.base)
            return;
        // A translation marked as not final does not replace a final one the
        // exchange file has: the game would lose it.
        if (unit.fuzzy && pass.state != kStateNeedsReview) {
            ++FResult.notFinalKept;
            FNotFinalKept.Add(at, Place(In(unit.file), unit.line, unit.fileName, unit.id, unit.row) + " " +
                                      QuoteText(unit.translation, 30));
            return;
        }
        if (TranslationRecord(pass.translation) == unit.base) {
            TakeEntry(pass, unit);
            return;
        }
        ++FResult.conflicts;
        FConflicts.push_back({at, unit.line, unit.row, unit.file, unit.fileName, unit.id, unit.value,
                              unit.translation, pass.translation, false});
        if (FOptions.preferFile)
            TakeEntry(pass, unit);
    }

    // An entry without a translation: unchanged since written (it was
    // untranslated then), or cleared in the file. A blank never erases
    // (unless asked to); one that would have is named.
    void GiveBlank(TPass& pass, const TUnit& unit, std::size_t at)
    {
        if (pass.translation.empty() || (!unit.base.empty() && TranslationRecord(unit.translation) == unit.base))
            return;
        ++FResult.blank;
        FBlank.Add(at, Place(In(unit.file), unit.line, unit.fileName, unit.id, unit.row));
        if (FOptions.clearUntranslated) {
            pass.translation.clear();
            pass.state.clear();
        }
    }

    // An item no entry of its text names, of a data file the file names: the
    // first entry of its text that waits for an item takes it, unless the
    // item has another translation, which stays (a conflict, named).
    void Move(TPass& pass, const TItemView& view)
    {
        const auto at = FByText.find(view.value);
        if (at == FByText.end() || FNamedFiles.find(std::string(view.fileName)) == FNamedFiles.end())
            return;
        TMovable& entry = FMovable[at->second];
        entry.movedTo = ItemIdentity(view.fileName, view.id);
        if (entry.next == SIZE_MAX)
            FByText.erase(at);
        else
            at->second = entry.next;
        if (!pass.translation.empty() && pass.translation != entry.translation) {
            entry.conflict = true;
            entry.other = pass.translation;
            ++FResult.conflicts;
            FConflicts.push_back({entry.ordinal, entry.line, entry.row, entry.file, std::string(view.fileName),
                                  view.id, entry.value, entry.translation, pass.translation, true});
            return;
        }
        if (entry.translation != pass.translation && pass.state == kStateReviewed)
            pass.state.clear();  // what was reviewed is not what comes
        if (entry.state == kStateNeedsReview || entry.state == kStateReviewed)
            pass.state = entry.state;
        pass.translation.assign(entry.translation);
        ++FResult.moved;
        if (entry.state == kStateNeedsReview) {
            ++FResult.fuzzy;
            FFuzzy.Add(entry.ordinal, Place(In(entry.file), entry.line, entry.fileName, entry.id, entry.row));
        }
    }

    // The translated entries of no item join the entries of changed texts
    // as entries that may move; true when there are any.
    bool KeepMovable(std::vector<TLeftover>& leftovers)
    {
        for (TLeftover& entry : leftovers) {
            if (!entry.movable)
                continue;
            TMovable movable;
            movable.ordinal = entry.ordinal;
            movable.line = entry.line;
            movable.row = entry.row;
            movable.file = entry.file;
            movable.fileName = entry.fileName;
            movable.id = entry.id;
            movable.value = std::move(entry.value);
            movable.translation = std::move(entry.translation);
            movable.state = std::move(entry.state);
            movable.missing = true;
            FMovable.push_back(std::move(movable));
        }
        return !FMovable.empty();
    }

    // Entries of no item that did not move: an error, unless they are to be
    // left out (as the options say, or as the user answers).
    void LeaveOutMissing(const std::vector<TLeftover>& leftovers)
    {
        TPlaces missing;
        for (const TLeftover& entry : leftovers)
            if (!Moved(entry.ordinal))
                missing.Add(entry.ordinal, Place(In(entry.file), entry.line, entry.fileName, entry.id, entry.row));
        if (missing.Count() > 0 && !FSkipMissing) {
            if (!FOptions.askSkipMissing || !FOptions.askSkipMissing(missing.Count(), missing.First()))
                throw Missing(missing, leftovers);
            FSkipMissing = true;  // not asked again if the conversion starts over
        }
        FResult.missing = missing.Count();
        FMissing = missing;
    }

    // Translations of changed texts that no item took, where the user may be
    // asked to take them as they are: how many, and the first few.
    struct TChangedTexts {
        std::size_t count = 0;
        std::vector<TConvertOptions::TChangedText> first;
    };
    TChangedTexts ChangedTextsNotTaken() const
    {
        TChangedTexts changed;
        if (FTakeChanged || (!FOptions.askTakeChanged && !FOptions.askTakeChangedTexts))
            return changed;
        constexpr std::size_t kShown = 5;
        for (const TMovable& entry : FMovable)
            if (entry.movedTo.empty() && !entry.missing && changed.count++ < kShown)
                changed.first.push_back({Place(In(entry.file), entry.line, entry.fileName, entry.id, entry.row),
                                         entry.baseValue, entry.value, entry.translation});
        return changed;
    }

    // Asks whether to take the translations of changed texts that no item
    // took; true when the user chose to.
    bool UserTakesChanged() const
    {
        const TChangedTexts changed = ChangedTextsNotTaken();
        return FOptions.askTakeChangedTexts ? FOptions.askTakeChangedTexts(changed.count, changed.first)
                                            : FOptions.askTakeChanged(changed.count, changed.first[0].place);
    }

    // Entries to move, in file order, chained by text.
    void IndexMoves()
    {
        std::sort(FMovable.begin(), FMovable.end(),
                  [](const TMovable& a, const TMovable& b) { return a.ordinal < b.ordinal; });
        std::unordered_map<std::string_view, std::size_t> last;
        for (std::size_t i = 0; i < FMovable.size(); ++i) {
            const std::string_view text = FMovable[i].value;
            if (auto [at, added] = last.try_emplace(text, i); !added) {
                FMovable[at->second].next = i;
                at->second = i;
            } else {
                FByText.emplace(text, i);
            }
        }
    }

    bool Moved(std::size_t ordinal) const
    {
        const auto at = std::lower_bound(FMovable.begin(), FMovable.end(), ordinal,
                                         [](const TMovable& m, std::size_t o) { return m.ordinal < o; });
        return at != FMovable.end() && at->ordinal == ordinal && !at->movedTo.empty();
    }

    TTranslationFileError SecondEntry(const TLeftover& entry) const
    {
        std::size_t firstLine = entry.firstLine, firstRow = entry.firstRow, firstFile = entry.firstFile;
        if (firstLine == 0) {
            // The entry taken first: found again only now, on the way to the
            // error.
            TNullReporter quiet;
            TUnitsAhead units(FInputs, FOptions.from, quiet, 4096);
            while (const TUnit* unit = units.Next()) {
                if (unit->id == entry.id && unit->fileName == entry.fileName) {
                    firstLine = unit->line == 0 ? 1 : unit->line;
                    firstRow = unit->row;
                    firstFile = unit->file;
                    break;  // the reading stops with units
                }
            }
        }
        // In another file of the folder: named with its own place.
        const std::string first = firstFile == entry.file ? LineOrRow(firstLine, firstRow)
                                                          : FilePlace(In(firstFile), firstLine, firstRow);
        return TTranslationFileError::At(In(entry.file), entry.line, entry.row,
                                         "a second entry for item " + ItemIdentity(entry.fileName, entry.id) +
                                             " (the first is on " + first + ")");
    }

    TTranslationFileError Missing(const TPlaces& missing, const std::vector<TLeftover>& leftovers) const
    {
        const auto first = std::find_if(leftovers.begin(), leftovers.end(),
                                        [&](const TLeftover& e) { return !Moved(e.ordinal); });
        std::string what =
            missing.Count() == 1
                ? "entry " + ItemIdentity(first->fileName, first->id) + " is not in the exchange file '" +
                      FResult.base + "'"
                : std::to_string(missing.Count()) + " entries name items the exchange file '" + FResult.base +
                      "' does not have, at " + missing.List();
        what += "; nothing was written";
        if (!FOptions.words.skipMissing.empty())
            what += " (" + FOptions.words.skipMissing + " leaves " + (missing.Count() == 1 ? "it" : "them") +
                    " out and converts the rest)";
        return TTranslationFileError::At(In(first->file), first->line, first->row, what);
    }

    // The warnings, once the output is in place: each entry that moved or
    // was not taken, in file order, then the lines of the counted kinds.
    void Report()
    {
        struct TLine {
            std::size_t ordinal;
            std::string text;
        };
        std::vector<TLine> lines;
        for (const TTakenChanged& taken : FTaken)
            lines.push_back({taken.ordinal, taken.place + ": the exchange file's text is now " + taken.now +
                                                ", not " + taken.was + "; the translation is taken" +
                                                Chosen(FOptions.words.takeChanged)});
        std::size_t leftOut = 0;
        for (const TMovable& entry : FMovable) {
            const std::string where = EntryWhere(In(entry.file), entry.line, entry.fileName, entry.id, entry.row);
            if (entry.conflict) {
                lines.push_back({entry.ordinal, where + ": its text is now at item " + entry.movedTo +
                                                    ", which has another translation, " + QuoteText(entry.other) +
                                                    "; it keeps it (conflict), and this file's " +
                                                    QuoteText(entry.translation) + " is not taken"});
            } else if (!entry.movedTo.empty()) {
                lines.push_back({entry.ordinal, where + ": its text is now at item " + entry.movedTo +
                                                    "; the translation went there"});
            } else if (!entry.missing) {
                ++leftOut;
                std::string text = where + ": the exchange file's text is now " + QuoteText(entry.baseValue) +
                                   ", not " + QuoteText(entry.value) +
                                   ", and no other item free for it has that text; the translation is not taken (" +
                                   FOptions.words.merge + " carries translations over by their text";
                if (!FOptions.words.takeChanged.empty())
                    text += "; " + FOptions.words.takeChanged + " takes it as it is";
                lines.push_back({entry.ordinal, text + ")"});
            }
        }
        FResult.sourceChanged = leftOut + FTaken.size();
        std::sort(lines.begin(), lines.end(), [](const TLine& a, const TLine& b) { return a.ordinal < b.ordinal; });
        for (const TLine& line : lines)
            FReporter.Warn(line.text);
        if (FRewritten.Count() > 0)
            FReporter.Warn(FRewritten.Line(kRewrittenEntries));
        if (FFuzzy.Count() > 0)
            FReporter.Warn(FFuzzy.Line(kNotFinalEntries));
        if (FBlank.Count() > 0)
            FReporter.Warn(FBlank.Line(
                FOptions.clearUntranslated
                    ? "entries without a translation, which cleared their item's translation" +
                          Chosen(FOptions.words.clearUntranslated)
                    : "entries without a translation, whose items kept the translation they had" +
                          (FOptions.words.clearUntranslated.empty()
                               ? std::string()
                               : " (" + FOptions.words.clearUntranslated + " clears them)")));
        if (FReplaced.Count() > 0)
            FReporter.Warn(FReplaced.Line("translations that replaced a different one of the exchange file"));
        if (FNotFinalKept.Count() > 0)
            FReporter.Warn(FNotFinalKept.Line(
                "entries marked as not final whose translation differs from the exchange file's final one, which "
                "stays (clear the mark to take them)"));
        TPlaces conflicts;
        for (const TConflict& c : FConflicts)
            if (!c.moved)
                conflicts.Add(c.ordinal, Place(In(c.file), c.line, c.fileName, c.id, c.row) + " " +
                                             QuoteText(c.fileTranslation, 30) + " here, " +
                                             QuoteText(c.itemTranslation, 30) + " in the exchange file");
        if (conflicts.Count() > 0) {
            std::string what = "conflicts, translations changed both in " + FIn + " and in the exchange file since " +
                               FIn + " was written: ";
            if (FOptions.preferFile) {
                what += "this file's were taken" + Chosen(FOptions.words.preferFile);
            } else {
                what += "the exchange file kept its own";
                std::vector<std::string> ways;
                if (!FOptions.words.preferFile.empty())
                    ways.push_back(FOptions.words.preferFile + " takes this file's");
                if (!FOptions.words.conflicts.empty() && FOptions.conflicts.empty())
                    ways.push_back(FOptions.words.conflicts + " writes them all for review");
                for (std::size_t i = 0; i < ways.size(); ++i)
                    what += (i == 0 ? " (" : "; ") + ways[i] + (i + 1 == ways.size() ? ")" : "");
            }
            FReporter.Warn(conflicts.Line(what));
        }
        if (FMissing.Count() > 0)
            FReporter.Warn(FMissing.Line("entries of items the exchange file '" + FResult.base +
                                         "' does not have, left out" + Chosen(FOptions.words.skipMissing)));
    }

    // Every conflict for review, as a PO file: the translation the exchange
    // file did not keep, marked fuzzy, with the one it kept in a comment;
    // its record that of the kept one, so that the entry converted back,
    // its mark cleared, replaces it.
    void WriteConflicts()
    {
        std::sort(FConflicts.begin(), FConflicts.end(),
                  [](const TConflict& a, const TConflict& b) { return a.ordinal < b.ordinal; });
        TWriteOptions write = FOptions.write;
        if (write.targetLanguage.empty())
            write.targetLanguage = LanguageFromFileName(FOptions.conflicts);
        write.date = PODateOf(FInputs);
        WriteFileAtomically(FOptions.conflicts, [&](TOutputFile& file) {
            std::string chunk;
            write.flush = [&file](const std::string& text) { file.Write(text); };
            TPOWriter po(chunk, write);
            for (const TConflict& c : FConflicts) {
                const bool tookFile = FOptions.preferFile && !c.moved;
                const std::string& kept = tookFile ? c.fileTranslation : c.itemTranslation;
                const std::string& other = tookFile ? c.itemTranslation : c.fileTranslation;
                const std::vector<std::string> notes = {
                    (tookFile ? "Taken from " + In(c.file) + ": " : std::string("The exchange file kept: ")) + kept +
                    "\n" + (tookFile ? "The exchange file had the translation below." :
                                        "The translation below, from " + FilePlace(In(c.file), c.line, c.row) +
                                            ", was not taken.")};
                po.Item(c.fileName, c.id, c.value, other, TReview{kStateNeedsReview, notes, kept});
            }
            po.End();
            file.Write(chunk);
        });
        FResult.conflictsWritten = FConflicts.size();
    }

    struct TConflict {
        std::size_t ordinal, line, row, file;
        std::string fileName;
        std::int32_t id;
        std::string value, fileTranslation, itemTranslation;
        bool moved;  // the entry's text is now at this item, which has another translation
    };
    std::vector<TConflict> FConflicts;

    struct TTakenChanged {
        std::size_t ordinal;
        std::string place, now, was;
    };

    // The entry's file, which its line and row are in.
    const std::string& In(std::size_t file) const { return FInputs[file]; }

    const std::string& FIn;  // what the user named: a file, or a folder of them
    const std::vector<std::string>& FInputs;
    const std::string& FOut;
    const TConvertOptions& FOptions;
    TReporter& FReporter;
    TConvertResult& FResult;
    const std::function<void()>& FBeforeRename;
    std::vector<TMovable> FMovable;
    std::unordered_map<std::string_view, std::size_t> FByText;  // the first entry of a text not moved yet
    std::vector<TTakenChanged> FTaken;
    TPlaces FFuzzy, FMissing, FRewritten, FBlank, FReplaced, FNotFinalKept;
    std::unordered_set<std::string> FNamedFiles;  // the data files the input names
    std::string FLastNamed;
    bool FTakeChanged, FSkipMissing;  // as the options say, or as answered
};

}  // namespace

void ConvertIntoBase(const std::string& in, const std::vector<std::string>& inputs, const std::string& out,
                     const TConvertOptions& options,
                     TReporter& reporter, TConvertResult& result, const std::function<void()>& beforeRename)
{
    TIntoBase(in, inputs, out, options, reporter, result, beforeRename).Run();
}

}  // namespace glossmith
