// The check of translations against their sources: what the game needs from
// a text must survive its translation, and what the game cannot show must
// not come in.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/common.h"

namespace glossmith {

// The checks, each named in its findings as "[printf]".
enum class TCheck {
    Printf,       // printf placeholders: without position in order, with position (%1$s) as a set
    Brace,        // brace placeholders {0}, {name}
    Tags,         // markup-like tags, by name and kind
    Newlines,     // the number of line breaks and their kind (CR LF, LF, CR)
    Tabs,         // the number of tabs
    Whitespace,   // leading and trailing blanks
    Control,      // control characters
    Entities,     // text that looks like an HTML entity (&nbsp;), which the game shows as it is
    Blank,        // a translation of blanks only where the source is not
    Duplicates,   // an item identity seen before (the import uses the first)
    Glyphs,       // characters that no text of the game uses (ASCII aside), or that a character set lacks
    Length,       // a translation longer than a chosen multiple of its source
    Consistency,  // one source text translated in more than one way
};
inline constexpr std::size_t kCheckCount = 13;

const char* CheckName(TCheck check);
// The check of a name; false when there is none of that name.
bool CheckFromName(std::string_view name, TCheck& check);
// Every check name, comma-separated, for help texts and messages.
std::string CheckNames();

struct TCheckOptions {
    std::array<bool, kCheckCount> enabled{};
    // Length: a translation longer than this many times its source (in
    // characters) is a finding; 0 leaves the check off.
    double maxGrowth = 0;
    // Glyphs: the characters allowed, by code point; empty: the characters of
    // the sources of the file checked and printable ASCII. charsetName names
    // it in findings.
    std::vector<bool> charset;
    std::string charsetName;

    TCheckOptions() { enabled.fill(true); }
    bool On(TCheck check) const { return enabled[static_cast<std::size_t>(check)]; }
};

// Reads a character set file: UTF-8 text whose characters (line breaks
// aside) are the ones allowed. Throws TError naming the file.
std::vector<bool> ReadCharset(const std::string& path);

// What a translation loses, adds or changes against its source, one message
// per finding, each starting with its check's name in brackets, in the order
// of the checks. Covers the checks of one item alone (not Duplicates,
// Glyphs or Consistency); Length only with a maxGrowth.
std::vector<std::string> CheckTranslation(std::string_view source, std::string_view translation,
                                          const TCheckOptions& options = {});

struct TCheckSummary {
    std::size_t translated = 0;  // items whose translation was checked
    std::size_t findings = 0;
    std::size_t itemsWithFindings = 0;
    std::array<std::size_t, kCheckCount> byCheck{};
    // Glyphs: each character lacking, with the number of items using it.
    std::map<char32_t, std::size_t> missing;
    bool charset = false;  // the glyphs were checked against a character set file
};

// Checks every translated unit (not the fuzzy ones), every unit for a
// duplicate identity, and the translations of each source text for
// consistency; hands each finding to report as
// "path:LINE: item FileName:ID: [check] message", in file order (the
// consistency findings last, each once per source text).
TCheckSummary CheckUnits(const std::vector<TUnit>& units, const std::string& path, const TCheckOptions& options,
                         const std::function<void(const std::string& line)>& report);

// The same, one unit at a time as a file is read, without holding the file:
// Add() each unit in file order, then Finish() hands on the findings. What
// only the whole file shows (the glyphs of all its sources, the places of a
// text translated two ways) is kept compactly; the findings wait for
// Finish(), so that a file that fails to read midway reports nothing.
class TChecker {
public:
    TChecker(const std::string& path, const TCheckOptions& options);
    ~TChecker();
    TChecker(const TChecker&) = delete;
    TChecker& operator=(const TChecker&) = delete;

    void Add(const TUnit& unit);
    // Hands each finding to report, as CheckUnits does; the line holds
    // only during the call.
    TCheckSummary Finish(const std::function<void(std::string_view line)>& report);

private:
    class TState;
    std::unique_ptr<TState> F;
};

// The closing line of a check: "path: 3 problems in 2 of 40 translated items
// (printf 2, glyphs 1)".
std::string CheckSummaryLine(const TCheckSummary& summary, const std::string& path);
// The list of characters lacking, for font work, or "" when none is:
// "Characters no text of the game uses (its fonts may lack them): 'ő' U+0151 in 3 items, ..."
std::string MissingGlyphsLine(const TCheckSummary& summary);

}  // namespace glossmith
