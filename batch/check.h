// SPDX-License-Identifier: MIT
// The check of translations against their sources: what the game needs from
// a text must survive its translation, and what the game cannot show must
// not come in.
#pragma once

#include <array>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/common.h"

namespace glossmith {

// The checks, in the order of their table below; each is named in its
// findings as "[printf]".
enum class TCheck {
    Printf,
    Brace,
    Tags,
    Newlines,
    Tabs,
    Whitespace,
    Control,
    Entities,
    Blank,
    Duplicates,
    Glyphs,
    Length,
    Numbers,
    Glossary,
    Consistency,
};

struct TCheckOptions;
class TPairChecks;  // batch/check_pair.h
class TFileCheck;   // batch/check_file.h
class TGlossary;    // batch/check_glossary.h

// What a check looks at: one translation beside its source, or the whole
// file (what only all its units together show).
enum class TCheckScope { Pair, File };

// A check of one translation: reads the pair's texts and tokens from the
// TPairChecks and hands it its findings.
using TPairCheckFunction = void (*)(TPairChecks& pair);
// A check of the whole file: made once per file checked, it sees every unit
// as it is added and gives its findings at the end.
using TFileCheckFunction = std::unique_ptr<TFileCheck> (*)(const TCheckOptions& options);

namespace checks {
// batch/check_pair.cpp
void Printf(TPairChecks& pair);
void Brace(TPairChecks& pair);
void Tags(TPairChecks& pair);
void Newlines(TPairChecks& pair);
void Tabs(TPairChecks& pair);
void Whitespace(TPairChecks& pair);
void Control(TPairChecks& pair);
void Entities(TPairChecks& pair);
void Blank(TPairChecks& pair);
void Length(TPairChecks& pair);
void Numbers(TPairChecks& pair);
// batch/check_glossary.cpp
void Glossary(TPairChecks& pair);
// batch/check_file.cpp
std::unique_ptr<TFileCheck> Duplicates(const TCheckOptions& options);
std::unique_ptr<TFileCheck> Glyphs(const TCheckOptions& options);
std::unique_ptr<TFileCheck> Consistency(const TCheckOptions& options);
}  // namespace checks

// One check: its name (in its findings, for --only and --skip), what it
// finds (one line: the command line's help and the README's table show it,
// and a test holds them to it), its scope and its function. Findings of an
// item come in the order of the table.
struct TCheckRow {
    TCheck check;
    const char* name;
    const char* help;
    TCheckScope scope;
    TPairCheckFunction pair = nullptr;  // scope Pair
    TFileCheckFunction file = nullptr;  // scope File
};

// The checks. A new check is a row here, its name in TCheck, and its
// function: a pair check in batch/check_pair.cpp, a whole-file check (a
// TFileCheck) in batch/check_file.cpp.
inline constexpr TCheckRow kCheckTable[] = {
    {TCheck::Printf, "printf",
     "`%s`, `%5.2f`, `%S` … without a position compared in order (the game fills them in order: `%s/%d` → "
     "`%d/%s` crashes it); with a position (`%1$s`) as a set; `%%` is no placeholder",
     TCheckScope::Pair, checks::Printf},
    {TCheck::Brace, "brace", "`{0}`, `{name}` that differ", TCheckScope::Pair, checks::Brace},
    {TCheck::Tags, "tags", "markup-like tags that differ, by name and kind", TCheckScope::Pair, checks::Tags},
    {TCheck::Newlines, "newlines",
     "a different number of line breaks, another kind (CR LF, LF, CR), or one at the start or end only on one "
     "side",
     TCheckScope::Pair, checks::Newlines},
    {TCheck::Tabs, "tabs", "a different number of tabs", TCheckScope::Pair, checks::Tabs},
    {TCheck::Whitespace, "whitespace", "leading or trailing blanks that differ", TCheckScope::Pair,
     checks::Whitespace},
    {TCheck::Control, "control", "control characters that differ", TCheckScope::Pair, checks::Control},
    {TCheck::Entities, "entities",
     "`&nbsp;`, `&eacute;`, `&#233;` in a translation: the game would show them as they are", TCheckScope::Pair,
     checks::Entities},
    {TCheck::Blank, "blank", "a translation of blanks only where the source is not", TCheckScope::Pair,
     checks::Blank},
    {TCheck::Duplicates, "duplicates", "an item identity seen before (the import uses the first)",
     TCheckScope::File, nullptr, checks::Duplicates},
    {TCheck::Glyphs, "glyphs",
     "characters that no `Value` of the file uses (printable ASCII aside), or that `--charset FILE` (UTF-8 text "
     "of the characters the fonts hold) lacks; the summary lists each character once with the number of items "
     "using it, for font work",
     TCheckScope::File, nullptr, checks::Glyphs},
    {TCheck::Length, "length",
     "a translation more than `--max-growth` times as long as its source, in characters (off by default; `stats "
     "--growth` helps to choose it); whatever `--max-growth` says, one longer than a data file's entry can hold "
     "(65,535 UTF-8 bytes or UTF-16 units)",
     TCheckScope::Pair, checks::Length},
    {TCheck::Numbers, "numbers",
     "a number held another number of times by the translation than by the source (`1/2` → `01/02/2026`, `+33` "
     "→ `33`, `(12)` → `-12`, `1:30` → `01:30:00 AM`): a spreadsheet may have converted the cell; the digits of "
     "placeholders and entities are no numbers",
     TCheckScope::Pair, checks::Numbers},
    {TCheck::Glossary, "glossary",
     "a term of `--glossary FILE` (CSV or TSV, columns `term` and `translation`) that the source holds as a word, "
     "case aside, where the translation holds none of the term's translations (separated by a vertical bar; an empty one, "
     "or the term itself, keeps the term as it is, for names); a word of the translation starting with one "
     "counts (`Zauberers` for `Zauberer`)",
     TCheckScope::Pair, checks::Glossary},
    {TCheck::Consistency, "consistency", "one source text translated in more than one way, with every place",
     TCheckScope::File, nullptr, checks::Consistency},
};
inline constexpr std::size_t kCheckCount = std::size(kCheckTable);

// The table lists the checks in the order of TCheck, each once. (Whether
// each row has the function of its scope is a test's business: with the
// sanitizers on, GCC does not compare function addresses in a constant
// expression.)
constexpr bool CheckTableInOrder()
{
    for (std::size_t i = 0; i < kCheckCount; ++i)
        if (static_cast<std::size_t>(kCheckTable[i].check) != i)
            return false;
    return true;
}
static_assert(CheckTableInOrder(), "kCheckTable lists every check once, in the order of TCheck");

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
    // Glossary: the terms and their translations; none: the check finds
    // nothing.
    std::shared_ptr<const TGlossary> glossary;
    // Consistency: the most the table of one share of the source texts
    // takes (more shares, each a pass over the digests, where the file has
    // more texts), and four times what the units of one bucket read again
    // would take were every unit read again (up to 256 buckets); tests make
    // it small.
    std::size_t consistencyTableBytes = std::size_t{16} << 20;

    TCheckOptions() { enabled.fill(true); }
    bool On(TCheck check) const { return enabled[static_cast<std::size_t>(check)]; }
};

// Reads a character set file: UTF-8 text whose characters (line breaks
// aside) are the ones allowed. Throws TError naming the file.
std::vector<bool> ReadCharset(const std::string& path);

// What a translation loses, adds or changes against its source, one message
// per finding, each starting with its check's name in brackets, in the order
// of the checks. Covers the checks of one item alone (not Duplicates,
// Glyphs or Consistency); Length's growth only with a maxGrowth.
std::vector<std::string> CheckTranslation(std::string_view source, std::string_view translation,
                                          const TCheckOptions& options = {});

// The glyphs check of one translation at a time, against the characters
// the game's own texts use (and printable ASCII): Add() every source first,
// then Finding() gives the check's message for a translation, or "" when
// it uses no character outside them. For a window checking as one types.
class TGameGlyphs {
public:
    TGameGlyphs();
    void Add(std::string_view source);
    std::string Finding(std::string_view translation) const;

private:
    std::vector<bool> FCharset;
};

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
// consistency; each finding reads "path:LINE: item FileName:ID: [check]
// message", in file order (the consistency findings last, each once per
// source text). One unit at a time as a file is read, without holding the
// file: Add() each unit in file order, then Finish() hands on the findings. What
// only the whole file shows (the glyphs of all its sources, which source
// texts are translated two ways, which identities appear again) is kept
// compactly, and the file is read again, once, for the units of a text
// translated two ways and the first place of an identity that appears
// again; the findings wait for Finish(), so that a file that fails to read
// midway reports nothing.
class TChecker {
public:
    // files: where the units come from several files read as one (a
    // folder), their paths by TUnit::file; the findings name the unit's
    // file and line there. Empty: every unit is of path.
    TChecker(const std::string& path, const TCheckOptions& options, std::vector<std::string> files = {});
    ~TChecker();
    TChecker(const TChecker&) = delete;
    TChecker& operator=(const TChecker&) = delete;

    void Add(const TUnit& unit);
    // Hands each finding to report; the line holds
    // only during the call. again hands every unit to its sink once more,
    // as they were added (the file read again), when a check needs them;
    // its errors, and a file that changed meanwhile, are thrown before any
    // finding is handed on.
    using TReadAgain = std::function<void(const TUnitSink& sink)>;
    TCheckSummary Finish(const std::function<void(std::string_view line)>& report, const TReadAgain& again);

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
