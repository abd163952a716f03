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

struct TStop {};

// The first reading found entries to move: the output is read again.
struct TMovesFound {};
// Asked, the user chose to take the changed texts' translations: the
// conversion starts again, nothing having been written.
struct TTakeChangedChosen {};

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
        for (;;) {
            try {
                try {
                    Pass(false);
                } catch (const TMovesFound&) {
                    IndexMoves();
                    Pass(true);
                }
                break;
            } catch (const TTakeChangedChosen&) {
                FTakeChanged = true;
                FMovable.clear();
                FByText.clear();
            }
        }
        if (FResult.stopped)
            return;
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

    void Pass(bool moving)
    {
        TNullReporter reading;  // the entries' readers report nothing
        TUnitsAhead entries(FInputs, FOptions.from, reading, 64 * 1024);
        TNameTable names;
        TIdentitySet baseKeys;  // of the base items seen
        TIdentitySet matched;   // of the entries taken by an item
        std::unordered_map<std::uint64_t, TWaiting> waiting;
        std::vector<TLeftover> leftovers;
        std::size_t ordinal = 0;  // of the entry read last
        FResult.items = FResult.matched = FResult.fuzzy = FResult.moved = FResult.missing = FResult.rewritten = 0;
        FFuzzy = TPlaces();
        FRewritten = TPlaces();
        FBlank = TPlaces();
        FNotFinalKept = TPlaces();
        FResult.notFinalKept = 0;
        FReplaced = TPlaces();
        FResult.blank = FResult.replaced = FResult.conflicts = 0;
        FConflicts.clear();
        FTaken.clear();

        const auto leftover = [&](const TUnit& unit, std::size_t at, bool second, const TUnit* first) {
            const bool movable = !second && !unit.translation.empty();
            const std::size_t firstLine = first == nullptr ? 0 : first->line == 0 ? 1 : first->line;
            leftovers.push_back({at, unit.line, unit.row, unit.file, unit.fileName, unit.id, firstLine,
                                 first == nullptr ? 0 : first->row, first == nullptr ? 0 : first->file, second,
                                 movable,
                                 movable ? unit.value : std::string(), movable ? unit.translation : std::string(),
                                 movable ? unit.state : std::string()});
        };
        // An entry read where its item did not stand: a second entry of an
        // item that took one or of one that waits, else one that waits for
        // its item (while the base is read on) or one of no item (once it is
        // read).
        const auto setAside = [&](TUnit& unit, std::uint32_t name, bool mayWait, std::size_t at) {
            const std::uint64_t key = IdentityKey(name, unit.id);
            if (matched.Contains(name, unit.id))
                leftover(unit, at, true, nullptr);
            else if (auto first = waiting.find(key); first != waiting.end())
                leftover(unit, at, true, &first->second.unit);
            else if (mayWait)
                waiting.emplace(key, TWaiting{std::move(unit), at});
            else
                leftover(unit, at, false, nullptr);
        };
        const auto next = [&]() -> TUnit* {
            TUnit* unit = entries.Next();
            if (unit != nullptr) {
                ++ordinal;
                // The data files the file names: its translations move
                // among their items only.
                if (!moving && (FLastNamed.empty() || FLastNamed != unit->fileName)) {
                    FLastNamed = unit->fileName;
                    FNamedFiles.insert(FLastNamed);
                }
            }
            return unit;
        };

        std::string translation;  // the item's: its own, or the one an entry gives it
        std::string state;        // and its review state and notes
        std::vector<std::string> notes;
        // The entry's translation, with its review, for the item.
        const auto takeEntry = [&](const TUnit& unit) {
            TakeEntryReview(unit, translation, state, notes);
            translation.assign(unit.translation);
        };
        // The entry's translation given to its item, whose own is in
        // translation. With the record of what the item had when the file
        // was written: unchanged in the file, the item's stays; changed in
        // the file only, the file's is taken; changed on both sides, a
        // conflict (the item's stays unless preferFile). An item without a
        // translation takes the entry's all the same: a blank never erases,
        // on either side. Without the record: a blank leaves the item's as
        // it is (unless asked to clear it), a different one replaces it and
        // is named.
        const auto give = [&](const TUnit& unit, std::size_t at) {
            if (!unit.base.empty() && !unit.translation.empty() && !translation.empty()) {
                if (TranslationRecord(unit.translation) == unit.base) {
                    if (unit.translation == translation)
                        takeEntry(unit);  // its state and notes may have changed
                    return;
                }
                // A translation marked as not final does not replace a final
                // one the exchange file has: the game would lose it.
                if (unit.translation != translation && unit.fuzzy && state != kStateNeedsReview) {
                    ++FResult.notFinalKept;
                    FNotFinalKept.Add(at, Place(In(unit.file), unit.line, unit.fileName, unit.id, unit.row) + " " +
                                              QuoteText(unit.translation, 30));
                    return;
                }
                if (unit.translation == translation || TranslationRecord(translation) == unit.base) {
                    takeEntry(unit);
                    return;
                }
                ++FResult.conflicts;
                FConflicts.push_back({at, unit.line, unit.row, unit.file, unit.fileName, unit.id, unit.value, unit.translation,
                                      translation, false});
                if (FOptions.preferFile)
                    takeEntry(unit);
                return;
            }
            if (unit.translation.empty()) {
                // Unchanged since written (it was untranslated then), or
                // cleared in the file: a blank never erases.
                if (translation.empty() || (!unit.base.empty() && TranslationRecord(unit.translation) == unit.base))
                    return;
                ++FResult.blank;
                FBlank.Add(at, Place(In(unit.file), unit.line, unit.fileName, unit.id, unit.row));
                if (FOptions.clearUntranslated) {
                    translation.clear();
                    state.clear();
                }
                return;
            }
            if (!translation.empty() && translation != unit.translation) {
                ++FResult.replaced;
                FReplaced.Add(at, Place(In(unit.file), unit.line, unit.fileName, unit.id, unit.row) + " " +
                                      QuoteText(unit.translation, 30) + " for " + QuoteText(translation, 30));
            }
            takeEntry(unit);
        };
        // The entry of the item's identity; true when it has the item's text
        // (or is taken as it is), so that no other entry moves there.
        const auto take = [&](const TUnit& unit, std::size_t at, std::string_view value) {
            ++FResult.matched;
            // Marked as not final, of its item's text: taken for review. Of
            // another text, it moves as any other.
            if (unit.fuzzy && (unit.value == value || DiffersOnlyInLayout(unit.value, value))) {
                ++FResult.fuzzy;
                FFuzzy.Add(at, Place(In(unit.file), unit.line, unit.fileName, unit.id, unit.row));
                give(unit, at);
                return true;
            }
            if (unit.value == value) {
                give(unit, at);
                return true;
            }
            // A spreadsheet saves every line break of a cell as LF (Calc does,
            // CR LF and CR alike), an XML tool may too or indent the text: the
            // item's own text all the same.
            if (DiffersOnlyInLayout(unit.value, value)) {
                give(unit, at);
                ++FResult.rewritten;
                FRewritten.Add(at, Place(In(unit.file), unit.line, unit.fileName, unit.id, unit.row));
                return true;
            }
            if (FTakeChanged) {
                FTaken.push_back({at, EntryWhere(In(unit.file), unit.line, unit.fileName, unit.id, unit.row), QuoteText(value),
                                  QuoteText(unit.value)});
                give(unit, at);
                return true;
            }
            if (!moving && !unit.translation.empty()) {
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
                FMovable.push_back(std::move(entry));
            }
            return false;
        };
        // An item no entry of its text names, of a data file the file
        // names: the first entry of its text that waits for an item takes
        // it, unless the item has another translation, which stays (a
        // conflict, named).
        const auto move = [&](const TItemView& view) {
            const auto at = FByText.find(view.value);
            if (at == FByText.end() || FNamedFiles.find(std::string(view.fileName)) == FNamedFiles.end())
                return;
            TMovable& entry = FMovable[at->second];
            entry.movedTo = ItemIdentity(view.fileName, view.id);
            if (entry.next == SIZE_MAX)
                FByText.erase(at);
            else
                at->second = entry.next;
            if (!translation.empty() && translation != entry.translation) {
                entry.conflict = true;
                entry.other = translation;
                ++FResult.conflicts;
                FConflicts.push_back({entry.ordinal, entry.line, entry.row, entry.file, std::string(view.fileName), view.id,
                                      entry.value, entry.translation, translation, true});
                return;
            }
            if (entry.translation != translation && state == kStateReviewed)
                state.clear();  // what was reviewed is not what comes
            if (entry.state == kStateNeedsReview || entry.state == kStateReviewed)
                state = entry.state;
            translation.assign(entry.translation);
            ++FResult.moved;
            if (entry.state == kStateNeedsReview) {
                ++FResult.fuzzy;
                FFuzzy.Add(entry.ordinal, Place(In(entry.file), entry.line, entry.fileName, entry.id, entry.row));
            }
        };

        const TWriteEnd end = WriteFileUnlessStopped(FOut, [&](TOutputFile& file) {
            TExchangeWriter writer(file);
            const TReadEnd read = TExchangeReader(FReporter, FResult.base).Read([&](const TItemView& view) {
                ++FResult.items;
                const std::uint32_t name = names.Intern(view.fileName);
                translation.assign(view.translation);
                state.assign(view.state);
                notes.assign(view.notes.begin(), view.notes.end());
                // Only the first item of an identity takes an entry, as the
                // import uses only the first.
                if (baseKeys.Insert(name, view.id)) {
                    bool found = false, claimed = false;
                    if (!waiting.empty()) {
                        if (auto at = waiting.find(IdentityKey(name, view.id)); at != waiting.end()) {
                            claimed = take(at->second.unit, at->second.ordinal, view.value);
                            matched.Insert(name, view.id);
                            waiting.erase(at);
                            found = true;
                        }
                    }
                    while (!found) {
                        TUnit* candidate = next();
                        if (candidate == nullptr)
                            break;
                        const std::uint32_t candidateName = names.Intern(candidate->fileName);
                        if (candidateName == name && candidate->id == view.id) {
                            claimed = take(*candidate, ordinal, view.value);
                            matched.Insert(name, view.id);
                            break;
                        }
                        setAside(*candidate, candidateName, true, ordinal);
                    }
                    if (moving && !claimed)
                        move(view);
                }
                writer.Add(view.fileName, view.id, view.value, translation, state, notes);
            });
            if (read == TReadEnd::Stopped)
                return TWriteEnd::Stopped;
            // What no item took.
            while (TUnit* unit = next())
                setAside(*unit, names.Intern(unit->fileName), false, ordinal);
            for (const auto& [key, entry] : waiting)
                leftover(entry.unit, entry.ordinal, false, nullptr);
            std::sort(leftovers.begin(), leftovers.end(),
                      [](const TLeftover& a, const TLeftover& b) { return a.ordinal < b.ordinal; });
            for (const TLeftover& entry : leftovers)
                if (entry.second)
                    throw SecondEntry(entry);
            if (!moving) {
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
                if (!FMovable.empty())
                    throw TMovesFound();
            }
            // Entries of no item that did not move.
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
            // Translations of changed texts that no item took: the user may
            // take them as they are, before the output is put in place.
            if (!FTakeChanged && (FOptions.askTakeChanged || FOptions.askTakeChangedTexts)) {
                constexpr std::size_t kShown = 5;
                std::size_t notTaken = 0;
                std::vector<TConvertOptions::TChangedText> first;
                for (const TMovable& entry : FMovable)
                    if (entry.movedTo.empty() && !entry.missing && notTaken++ < kShown)
                        first.push_back({Place(In(entry.file), entry.line, entry.fileName, entry.id, entry.row),
                                         entry.baseValue, entry.value, entry.translation});
                if (notTaken > 0 && (FOptions.askTakeChangedTexts ? FOptions.askTakeChangedTexts(notTaken, first)
                                                                  : FOptions.askTakeChanged(notTaken, first[0].place)))
                    throw TTakeChangedChosen();
            }
            writer.Finish();
            return TWriteEnd::Done;
        }, nullptr, FBeforeRename);
        FResult.stopped = end == TWriteEnd::Stopped;
        FResult.notInInput = FResult.items - FResult.matched;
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
            try {
                ReadUnits(FInputs, FOptions.from, quiet, [&](TUnit& unit) {
                    if (unit.id == entry.id && unit.fileName == entry.fileName) {
                        firstLine = unit.line == 0 ? 1 : unit.line;
                        firstRow = unit.row;
                        firstFile = unit.file;
                        throw TStop();
                    }
                });
            } catch (const TStop&) {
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
