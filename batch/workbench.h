// SPDX-License-Identifier: MIT
// The rules of the translation workbench that are not the window's: finding
// a text as the search box asks, planning a replace, showing a text's
// invisible characters and taking them back, merging unsaved edits into a
// file changed meanwhile, and the recovery file of unsaved edits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/items.h"

namespace glossmith {

// What the search box asks for.
struct TSearchQuery {
    enum class TColumn { Both, Text, Translation };
    std::string pattern;  // UTF-8
    TColumn column = TColumn::Both;
    bool matchCase = false;
    bool wholeWord = false;
    bool regex = false;
};

// A search made ready once and used on many texts, from several threads at
// once (Matches and Find keep nothing between calls). Case is folded for
// the Latin, Greek and Cyrillic letters, whose upper and lower case have
// the same length in UTF-8.
class TSearchMatcher {
public:
    // Throws TError with the regular expression's fault ("the regular
    // expression is not valid: ...") when it is one and cannot be read.
    explicit TSearchMatcher(TSearchQuery query);

    const TSearchQuery& Query() const { return FQuery; }
    // An empty pattern matches every item.
    bool Empty() const { return FQuery.pattern.empty(); }
    // The item matches in the columns asked for.
    bool Matches(std::string_view value, std::string_view translation) const;
    // Each match in text, as byte offset and length, left to right, none
    // overlapping; an empty match is not one.
    std::vector<std::pair<std::size_t, std::size_t>> Find(std::string_view text) const;
    // text with every match replaced by replacement (for a regular
    // expression, $1 … stand for its groups), and the number replaced.
    std::string Replace(std::string_view text, std::string_view replacement, std::size_t& count) const;

private:
    bool FindFrom(std::string_view text, std::string_view folded, std::size_t from, std::size_t& at,
                  std::size_t& length) const;
    bool WordAt(std::string_view text, std::size_t at, std::size_t length) const;
    TSearchQuery FQuery;
    std::string FFolded;  // the pattern, case folded unless matchCase
    std::shared_ptr<const std::regex> FRegex;
    bool FASCII = false;  // FFolded is ASCII and case is folded: only ASCII capitals need lowering
};

// text with the letters' case folded as TSearchMatcher folds it; the same
// length in bytes, each character where it was.
std::string FoldCase(std::string_view text);

// One translation a replace changes.
struct TReplacement {
    std::size_t index = 0;  // of the item in its collection
    std::string before, after;
    std::size_t count = 0;  // matches replaced in it
};
// What a replace in the translations of the items at indices would do,
// changing nothing: one row per translation it changes, in order.
std::vector<TReplacement> PlanReplace(const TMyItems& items, const std::vector<std::uint32_t>& indices,
                                      const TSearchMatcher& matcher, std::string_view replacement);

// The kind of line break a text uses: the first one in it, else LF.
enum class TBreak { LF, CRLF, CR };
TBreak BreakOf(std::string_view text);
const char* BreakText(TBreak kind);  // "\n", "\r\n", "\r"

// A text as the edit pane shows it: each line break as its mark ("↵" for LF,
// "␍␊" for CR LF, "␍" for a lone CR) followed by a line break of the pane,
// every other control character but the tab as its picture (U+2400 …).
// Tabs and blanks stay as they are; the pane draws them visibly.
std::string ShowMarks(std::string_view text);
// The text again from what the pane holds: a mark followed by a line break
// of the pane is that break; a line break of the pane without a mark
// (typed, pasted) is a break of the kind given; a mark alone is its
// character. ShowMarks() then FromShown() gives back the text.
std::string FromShown(std::string_view shown, TBreak typed);

// An edit not yet saved: the item, its texts and review state as the file
// held them when opened, and the translation and state as edited.
struct TEdit {
    std::string fileName;
    std::int32_t id = 0;
    std::string baseValue, baseTranslation;
    std::string translation;
    std::string baseState, state;  // the exchange file's State ("" for none)
};

// Unsaved edits merged into the file as it is now, three ways: base (as it
// was opened), mine (the edit) and theirs (the file now).
struct TEditMerge {
    std::vector<TEdit> kept;  // to apply to the file now: theirs is still the base
    std::size_t same = 0;     // edits the file now already holds
    struct TConflict {
        TEdit mine;
        bool gone = false;             // the file now has no such item
        std::string value, translation, state;  // theirs
    };
    // The item changed in both: mine is kept as an unsaved edit over theirs
    // (when the item is still there), and both are shown.
    std::vector<TConflict> conflicts;
};
// theirs finds the item of the file now by identity: its value,
// translation and state, or nothing when it is gone.
struct TTheirItem {
    std::string_view value, translation, state;
};
using TTheirs = std::function<std::optional<TTheirItem>(std::string_view, std::int32_t)>;
TEditMerge MergeEdits(const std::vector<TEdit>& edits, const TTheirs& theirs);

// The recovery file: the unsaved edits of one exchange file, written within
// seconds of typing, removed once they are saved or discarded.
struct TRecovery {
    std::string file;             // the exchange file, as opened
    std::uint64_t fileSize = 0;   // and its size and modification time then
    std::int64_t fileTime = 0;
    std::vector<TEdit> edits;
};
// Writes it atomically; throws TError naming the file.
void WriteRecovery(const std::string& path, const TRecovery& recovery);
// Reads it; nothing when there is no such file; throws TError naming the
// file and line when it is not one.
std::optional<TRecovery> ReadRecovery(const std::string& path);
// The recovery file's name for an exchange file: "workbench-HASH.recovery".
std::string RecoveryFileName(const std::string& file);

}  // namespace glossmith
