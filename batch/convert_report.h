// SPDX-License-Identifier: MIT
// What the conversions and the merge tell the translator about entries they
// did not use as given: counts with the first few places, and short quotes
// of texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace glossmith {

// The places of one kind of finding, met in any order: how many, and the
// first few of them in file order (by their ordinal in the file).
class TPlaces {
public:
    explicit TPlaces(std::size_t shown = 5) : FShown(shown) {}
    // place reads "FILE:LINE A" or "FILE: row R (line L) A" (see Place()).
    void Add(std::size_t ordinal, std::string place);
    std::size_t Count() const { return FCount; }
    // "what: N, at P1, P2, P3, P4, P5, and K more", as the import's warnings.
    std::string Line(const std::string& what) const;
    // "P1, P2, P3, P4, P5, and K more".
    std::string List() const;
    // The first place, empty when there is none.
    std::string First() const { return FFirst.empty() ? std::string() : FFirst.front().place; }

private:
    struct TPlace {
        std::size_t ordinal;
        std::string place;
    };
    std::size_t FShown;
    std::size_t FCount = 0;
    std::vector<TPlace> FFirst;  // sorted by ordinal, at most FShown
};

// What the warnings about texts that a translator's editor breaks call them.
inline constexpr const char* kGettextReservedTexts =
    "texts holding U+0004, which gettext's tools (msgfmt, msgmerge, msgcat) refuse in a PO file; glossmith-cli "
    "reads them back as they are";
inline constexpr const char* kOmegaTBreakingTexts =
    "texts holding a line or paragraph separator (U+2028, U+2029) or NEL (U+0085), around which OmegaT saves a PO "
    "file that no tool can read; translate these in another editor or in XLIFF";
// True when a text holds U+0004 (gettext's context separator).
inline bool HoldsGettextSeparator(std::string_view text)
{
    return text.find('\x04') != std::string_view::npos;
}
// True when a text holds U+2028, U+2029 (E2 80 A8, E2 80 A9) or U+0085 (C2 85).
inline bool HoldsOmegaTBreaker(std::string_view text)
{
    return text.find("\xE2\x80\xA8") != std::string_view::npos || text.find("\xE2\x80\xA9") != std::string_view::npos ||
           text.find("\xC2\x85") != std::string_view::npos;
}

// What the warning about entries marked as not final calls them.
inline constexpr const char* kNotFinalEntries =
    "entries marked as not final (PO fuzzy, XLIFF state new or needs-...), taken as needing review (the import "
    "leaves them out of the game without --use-fuzzy)";

// What the warning about entries whose text a spreadsheet or an XML tool
// rewrote calls them.
inline constexpr const char* kRewrittenEntries =
    "entries whose text differs from their item's only in its line ends or indentation, as a spreadsheet or an XML "
    "tool rewrites them (a cell's line breaks saved as LF), which took their translation all the same (check "
    "[newlines] finds a translation that lost its CR)";

// An entry's place in a list of places: "FILE:LINE FileName:ID", or for a
// spreadsheet's row (row not 0) "FILE: row R (line L) FileName:ID" (as
// FilePlace() names a place in a file; without the line when it is 0).
std::string Place(const std::string& path, std::size_t line, std::string_view fileName, std::int32_t id,
                  std::size_t row = 0);
// The start of a message about one entry: "FILE:LINE: item FileName:ID", or
// "FILE: row R (line L): item FileName:ID".
std::string EntryWhere(const std::string& path, std::size_t line, std::string_view fileName, std::int32_t id,
                       std::size_t row = 0);

// A text in double quotes for a message: line breaks, tabs and other control
// characters as escapes (\n, \r, \t, \x01), cut after about limit characters
// with "..." so that a long text keeps a message on one readable line.
std::string QuoteText(std::string_view text, std::size_t limit = 60);
// The same appended to out, for a caller that writes many.
void AppendQuotedText(std::string& out, std::string_view text, std::size_t limit = 60);

// "1 entry" / "2 entries".
std::string Counted(std::size_t n, const char* one, const char* many);

}  // namespace glossmith
