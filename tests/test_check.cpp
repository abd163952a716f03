// SPDX-License-Identifier: MIT
// The check of translations and the statistics, in the core and through
// glossmith-cli check / stats.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "batch/check.h"
#include "batch/check_glossary.h"
#include "batch/reference/reference.h"
#include "batch/stats.h"
#include "data/exchange.h"
#include "support/errors.h"
#include "tests/test_helpers.h"

namespace glossmith {
namespace {

using test::TRecordingReporter;
using test::TRunResult;
using test::TTempDir;
using test::WriteFile;

using TMessages = std::vector<std::string>;

// Holds the pairwise checks to their exact wording. Each row is one source and translation with
// the full list of messages expected for it, so an extra message, a lost one or another order
// fails the row.
TEST(Check, FindsWhatATranslationLosesOrAdds)
{
    // Number counts take digits wherever they stand: in 01/02/2026 the "2" occurs three times and
    // "02" twice (once inside 2026), while the "1" of the source is found in "01" and gives no
    // message. In the same way 1.5 is found inside 1.50, so just the lost 1.50 is reported. Line
    // breaks are compared by count first; the messages about a break at the start or end come when
    // the counts agree, as in "One\nTwo" against "Un Deux\n", one break on both sides.
    const struct {
        const char* source;
        const char* translation;
        TMessages messages;
    } cases[] = {
        // kept
        {"Hello %s, you have %d gold", "Salut %s, tu as %d pièces d'or", {}},
        {"%1$s hits %2$s", "%2$s est frappé par %1$s", {}},
        {"%1$s and %1$s", "%1$s", {}},  // with a position: a set
        {"{0} of {name} {1:N2}", "{name} : {1:N2} sur {0}", {}},
        {"100% sure, 50% off", "sûr à 100 %, 50 % de remise", {}},
        {"%% done %-5.2f", "%-5.2f %% fait", {}},
        {"{{literal}} <b>bold</b><br/>", "<b>gras</b><br/> {{littéral}}", {}},
        {"<font color=\"red\">Hot</font>", "<font color='rouge'>Chaud</font>", {}},
        {"a < b and c > d", "a < b et c > d", {}},
        {"one\ntwo\r\nthree", "un\r\ndeux\ntrois", {}},
        {" padded\t", " rembourré\t", {}},
        {"bell\x07", "cloche\x07", {}},
        {"Fish &amp; chips", "Poisson &amp; frites", {}},
        // lost, added or changed
        {"Hello %s", "Salut", {"[printf] placeholder %s: 1 in the source, 0 in the translation"}},
        {"%d of %d", "%d sur %s",
         {"[printf] placeholder %d: 2 in the source, 1 in the translation",
          "[printf] placeholder %s: 0 in the source, 1 in the translation"}},
        {"%s/%d", "%d/%s",
         {"[printf] placeholders without a position in another order: %s %d in the source, %d %s in the "
          "translation (they are filled in order; write %1$s, %2$d to reorder)"}},
        {"Hello %s", "Salut %S",
         {"[printf] placeholder %S: 0 in the source, 1 in the translation",
          "[printf] placeholder %s: 1 in the source, 0 in the translation"}},
        {"%1$s", "%1$d",
         {"[printf] placeholder %1$s of the source is not in the translation",
          "[printf] placeholder %1$d is not in the source"}},
        {"{0} coins", "{1} pièces",
         {"[brace] placeholder {0}: 1 in the source, 0 in the translation",
          "[brace] placeholder {1}: 0 in the source, 1 in the translation"}},
        // the digits of placeholders and entities are no numbers
        {"%1$s has 1 &#233; %5d", "%1$s a 1 é %5d", {}},
        // a spreadsheet's conversions: a date from a fraction, a number cut,
        // a sign lost, a negative in brackets, a time
        {"Page 1/2", "Page 01/02/2026",
         {"[numbers] number 2: 1 in the source, 3 in the translation (a spreadsheet may have converted the cell)",
          "[numbers] number 01: 0 in the source, 1 in the translation (a spreadsheet may have converted the cell)",
          "[numbers] number 02: 0 in the source, 2 in the translation (a spreadsheet may have converted the cell)",
          "[numbers] number 2026: 0 in the source, 1 in the translation (a spreadsheet may have converted the "
          "cell)"}},
        {"Call +33 1-5", "Appel 33 1-5",
         {"[numbers] number +33: 1 in the source, 0 in the translation (a spreadsheet may have converted the cell)"}},
        {"Debt (12)", "Dette -12",
         {"[numbers] number -12: 0 in the source, 1 in the translation (a spreadsheet may have converted the cell)"}},
        {"Wait 1:30", "Attends 01:30:00 AM",
         {"[numbers] number 01: 0 in the source, 1 in the translation (a spreadsheet may have converted the cell)",
          "[numbers] number 00: 0 in the source, 1 in the translation (a spreadsheet may have converted the cell)"}},
        {"v1.50 and 20\u00B0", "v1.5 et 20",
         {"[numbers] number 1.50: 1 in the source, 0 in the translation (a spreadsheet may have converted the cell)",
          "[numbers] number 20\u00B0: 1 in the source, 0 in the translation (a spreadsheet may have converted the "
          "cell)"}},
        {"<b>Bold</b>", "<b>Gras", {"[tags] tag </b>: 1 in the source, 0 in the translation"}},
        {"Line<br/>break", "Ligne<br>saut",
         {"[tags] tag <br/>: 1 in the source, 0 in the translation",
          "[tags] tag <br>: 0 in the source, 1 in the translation"}},
        {"two\nlines", "deux lignes", {"[newlines] line breaks: 1 in the source, 0 in the translation"}},
        {"a\rb", "a b", {"[newlines] line breaks: 1 in the source, 0 in the translation"}},
        {"a\r\nb\r\nc", "a\nb\nc",
         {"[newlines] line breaks of another kind: 2 CR LF in the source, 2 LF in the translation"}},
        {"One\nTwo", "Un Deux\n",
         {"[newlines] the translation ends with a line break, the source does not",
          "[whitespace] trailing whitespace differs: \"\" in the source, \"\\n\" in the translation"}},
        {"\nOne Two", "Un\nDeux",
         {"[newlines] the source starts with a line break, the translation does not",
          "[whitespace] leading whitespace differs: \"\\n\" in the source, \"\" in the translation"}},
        {"Name:\tvalue", "Nom : valeur", {"[tabs] tabs: 1 in the source, 0 in the translation"}},
        {" Name:", "Nom :", {"[whitespace] leading whitespace differs: \" \" in the source, \"\" in the translation"}},
        {"Name: ", "Nom :", {"[whitespace] trailing whitespace differs: \" \" in the source, \"\" in the translation"}},
        {"Done\n", "Fini",
         {"[newlines] line breaks: 1 in the source, 0 in the translation",
          "[whitespace] trailing whitespace differs: \"\\n\" in the source, \"\" in the translation"}},
        {" ", "  ", {"[whitespace] leading whitespace differs: \" \" in the source, \"  \" in the translation"}},
        {"x\x01y", "xy", {"[control] control character U+0001: 1 in the source, 0 in the translation"}},
        {"xy", "x\xC2\x85y", {"[control] control character U+0085: 0 in the source, 1 in the translation"}},
        {"New game", "Nouvelle&nbsp;partie &eacute;t&#233;",
         {"[entities] &#233; looks like an HTML entity: the game shows it as it is, not as a character",
          "[entities] &eacute; looks like an HTML entity: the game shows it as it is, not as a character",
          "[entities] &nbsp; looks like an HTML entity: the game shows it as it is, not as a character"}},
        {"Quit", "   ", {"[blank] the translation is only blanks (\"   \") where the source is not"}},
    };
    // The options are left at their defaults here. The pair is printed on failure because the row
    // has no name of its own.
    for (const auto& c : cases)
        EXPECT_EQ(CheckTranslation(c.source, c.translation), c.messages) << c.source << " -> " << c.translation;
}

// Growth is the number of characters in the translation divided by that of the source, and a
// finding needs more than the maximum, not just as much.
TEST(Check, LengthOnlyWithAMaximumGrowthCountingCharacters)
{
    TCheckOptions options;
    // 13 characters for 3 would break nearly any limit, so silence here shows that no limit is set
    // by default.
    EXPECT_EQ(CheckTranslation("Yes", "Oui, d'accord", options), TMessages{}) << "off by default";
    options.maxGrowth = 1.5;
    EXPECT_EQ(CheckTranslation("Save", "Sauver", options), TMessages{}) << "6 characters for 4: 1.5 times";
    // The accented capital takes two bytes in UTF-8, so counting bytes would give 8 / 4 = 2.00 in
    // place of 7 / 4 = 1.75.
    EXPECT_EQ(CheckTranslation("Save", "Énergie", options),
              TMessages{"[length] 7 characters where the source has 4: 1.75 times, more than --max-growth 1.50"})
        << "characters, not bytes";
    // An empty source would mean dividing by zero, so the check must pass it over.
    EXPECT_EQ(CheckTranslation("", "x", options), TMessages{}) << "no source, no ratio";
}

TEST(Check, ChecksOnlyTranslatedItemsAndNamesFileLineAndItem)
{
    // The fields of a unit are data file, item number, source, translation, the fuzzy mark and the
    // line in the checked file. The units without a finding break a placeholder too, so they would
    // show up if they were checked by mistake.
    std::vector<TUnit> units(5);
    units[0] = {"a.std", 0, "Hi %s", "", false, 3};             // untranslated: not checked
    units[1] = {"a.std", 1, "Hi %s", "Salut", false, 9};        // one finding
    units[2] = {"b.std", 7, "Hi %s", "Salut", true, 15};        // fuzzy: not checked
    units[3] = {"b.std", 8, "Hi\n", "Salut %s", false, 21};     // three findings
    units[4] = {"c.std", 1, "{0}", "zero", false, 0};           // no line known
    std::vector<std::string> lines;
    TCheckOptions options;
    // Options are on or off per check, indexed by the enum value; the others keep their defaults.
    options.enabled[static_cast<std::size_t>(TCheck::Consistency)] = false;
    const TCheckSummary summary =
        CheckUnits(units, "fr.po", options, [&](const std::string& l) { lines.push_back(l); });
    // Units 1, 3 and 4 count as translated. They give 1 + 3 + 1 = 5 findings; the three of unit 3
    // are the added %s, the lost line break and the changed trailing whitespace.
    EXPECT_EQ(summary.translated, 3u);
    EXPECT_EQ(summary.itemsWithFindings, 3u);
    EXPECT_EQ(summary.findings, 5u);
    // An ASSERT, since the lines are indexed below and a shorter list would be read past its end.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "fr.po:9: item a.std:1: [printf] placeholder %s: 1 in the source, 0 in the translation");
    EXPECT_EQ(lines[1], "fr.po:21: item b.std:8: [printf] placeholder %s: 0 in the source, 1 in the translation");
    EXPECT_EQ(lines[4], "fr.po: item c.std:1: [brace] placeholder {0}: 1 in the source, 0 in the translation");
    // The counts in brackets add up to the 5 problems, and checks that found nothing are not
    // named.
    EXPECT_EQ(CheckSummaryLine(summary, "fr.po"),
              "fr.po: 5 problems in 3 of 3 translated items (printf 2, brace 1, newlines 1, whitespace 1)");
    // With no findings the brackets disappear, and a count of one takes the singular "item".
    EXPECT_EQ(CheckSummaryLine(TCheckSummary{1, 0, 0, {}, {}, false}, "x.xml"),
              "x.xml: no problems in 1 translated item");
}

// The checks over a whole file: duplicates, glyphs, consistency.
TEST(Check, FindsWhatOnlyTheWholeFileShows)
{
    // One list serves three checks at once: a.std:1 stands in it twice, "Yes" has three translated
    // places with two wordings, and two characters occur in translations but in no source. The O
    // of "Oui" is in no source either, yet no finding is expected for it: plain Latin letters are
    // not reported here.
    const std::vector<TUnit> units = {
        {"a.std", 0, "Café", "Kaffee", false, 5},
        {"a.std", 1, "Yes", "Oui", false, 10},
        {"a.std", 2, "Yes", "Ouais", false, 15},
        {"b.std", 0, "Yes", "Oui", false, 20},
        {"b.std", 1, "Street", "Straße ő", false, 25},  // ß and ő: no source text has them
        {"a.std", 1, "Yes", "", false, 30},              // a.std:1 again
        {"b.std", 2, "Night", "Nuit ő", true, 35},       // fuzzy: not checked
    };
    std::vector<std::string> lines;
    const TCheckSummary summary =
        CheckUnits(units, "x.xml", TCheckOptions{}, [&](const std::string& l) { lines.push_back(l); });
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "x.xml:25: item b.std:1: [glyphs] characters no text of the game uses (its fonts may lack "
                         "them): 'ß' U+00DF, 'ő' U+0151",
                         "x.xml:30: item a.std:1: [duplicates] the item appears again (first on line 10); the import "
                         "uses the first",
                         "x.xml:10: item a.std:1: [consistency] \"Yes\" is translated 2 ways: \"Oui\" at a.std:1 "
                         "(line 10), b.std:0 (line 20); \"Ouais\" at a.std:2 (line 15)",
                     }));
    // The fuzzy unit holds an ő as well, but the count stays at 1 item because that unit is not
    // checked.
    EXPECT_EQ(MissingGlyphsLine(summary),
              "Characters no text of the game uses (its fonts may lack them): 'ß' U+00DF in 1 item, 'ő' U+0151 in 1 "
              "item");
    EXPECT_EQ(CheckSummaryLine(summary, "x.xml"),
              "x.xml: 3 problems in 5 of 5 translated items (duplicates 1, glyphs 1, consistency 1)")
        << "every place of a text translated two ways has a problem";

    // A character set file instead of the game's own texts.
    TTempDir dir;
    // The literal is split after the byte-order mark because a hex escape takes in as many hex
    // digits as follow, and the "abc" of the alphabet would become part of it. The set includes ß,
    // the blank and the apostrophe but not ő.
    WriteFile(dir.Path() / "font.txt", "\xEF\xBB\xBF" "abcdefghijklmnopqrstuvwxyz\nABCDEFGHIJKLMNOPQRSTUVWXYZ ß'\n");
    TCheckOptions options;
    // With the other checks off, the duplicate and the two wordings of "Yes" stay out of the
    // expected lines.
    options.enabled.fill(false);
    options.enabled[static_cast<std::size_t>(TCheck::Glyphs)] = true;
    // The set replaces the source texts as the measure, and charsetName is what the message shows.
    options.charset = ReadCharset(dir / "font.txt");
    options.charsetName = "font.txt";
    lines.clear();
    const TCheckSummary font = CheckUnits(units, "x.xml", options, [&](const std::string& l) { lines.push_back(l); });
    // The ß is now in the set, which leaves the ő. The é of "Café" is missing from the set too,
    // but it stands in a source, and just translations are measured.
    EXPECT_EQ(lines, (std::vector<std::string>{"x.xml:25: item b.std:1: [glyphs] characters not in the character "
                                               "set 'font.txt': 'ő' U+0151"}));
    EXPECT_EQ(MissingGlyphsLine(font), "Characters not in the character set: 'ő' U+0151 in 1 item");
    // These bytes are not UTF-8: 0xE9 opens a sequence of three bytes, and the "t" after it cannot
    // continue one.
    WriteFile(dir.Path() / "bad.txt", "\xE9t\xE9");
    EXPECT_THROW(ReadCharset(dir / "bad.txt"), TError);
}

// Consistency keeps digests and reads the units of the texts translated two
// ways again: its findings are those of a plain table of every text, with
// the table split into many shares too, and a file that changed before it
// was read again is an error, not a finding.
TEST(Check, ConsistencyAgreesWithAPlainTableOfEveryText)
{
    std::vector<TUnit> units;
    std::uint64_t seed = 7;
    const auto next = [&](std::uint64_t n) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return (seed >> 33) % n;
    };
    const char* words[] = {"Yes", "No", "Kyle\tStan", "Go\nnow", "Cartman", "Quit"};
    for (std::size_t i = 0; i < 4000; ++i) {
        TUnit u;
        u.fileName = "npc\\f" + std::to_string(next(5)) + ".std";
        u.id = static_cast<std::int32_t>(i);
        u.value = std::string(words[next(6)]) + " " + std::to_string(next(300));
        const std::uint64_t kind = next(10);
        u.translation = kind < 3 ? "" : u.value + (kind == 9 ? " (b)" : kind == 8 ? " (c)" : " (a)");
        u.fuzzy = kind == 4;
        u.line = 7 + 6 * i;
        units.push_back(u);
    }
    // The plain table: each source in order of first translated use, each
    // translation in order of first use, the places in file order.
    std::vector<std::string> expected;
    {
        std::vector<std::string> order;
        std::map<std::string, std::vector<std::pair<std::string, std::vector<const TUnit*>>>> table;
        for (const TUnit& u : units) {
            if (u.translation.empty() || u.fuzzy)
                continue;
            auto [at, fresh] = table.try_emplace(u.value);
            if (fresh)
                order.push_back(u.value);
            auto way = std::find_if(at->second.begin(), at->second.end(),
                                    [&](const auto& w) { return w.first == u.translation; });
            if (way == at->second.end())
                way = at->second.insert(at->second.end(), {u.translation, {}});
            way->second.push_back(&u);
        }
        const auto shown = [](std::string t) {
            std::string out = "\"";
            for (char c : t)
                out += c == '\n' ? "\\n" : c == '\t' ? "\\t" : std::string(1, c);
            return out + "\"";
        };
        for (const std::string& source : order) {
            const auto& ways = table[source];
            if (ways.size() < 2)
                continue;
            const TUnit& first = *ways[0].second[0];
            std::string line = "x.xml:" + std::to_string(first.line) + ": item " + first.fileName + ":" +
                               std::to_string(first.id) + ": [consistency] " + shown(source) + " is translated " +
                               std::to_string(ways.size()) + " ways:";
            for (std::size_t w = 0; w < ways.size(); ++w) {
                line += (w == 0 ? " " : "; ") + shown(ways[w].first) + " at ";
                for (std::size_t p = 0; p < ways[w].second.size(); ++p)
                    line += (p == 0 ? "" : ", ") + ways[w].second[p]->fileName + ":" +
                            std::to_string(ways[w].second[p]->id) + " (line " +
                            std::to_string(ways[w].second[p]->line) + ")";
            }
            expected.push_back(line);
        }
    }
    ASSERT_GT(expected.size(), 100u);
    TCheckOptions options;
    options.enabled.fill(false);
    options.enabled[static_cast<std::size_t>(TCheck::Consistency)] = true;
    for (const std::size_t tableBytes : {std::size_t{32} << 20, std::size_t{1024}, std::size_t{1}}) {
        SCOPED_TRACE(tableBytes);
        options.consistencyTableBytes = tableBytes;
        std::vector<std::string> lines;
        const TCheckSummary summary =
            CheckUnits(units, "x.xml", options, [&](const std::string& l) { lines.push_back(l); });
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(summary.findings, expected.size());
    }

    // The file read again holds another number of items.
    for (const std::size_t drop : {std::size_t{1}, std::size_t{0}}) {
        TChecker checker("x.xml", options);
        for (const TUnit& u : units)
            checker.Add(u);
        std::vector<std::string> lines;
        try {
            checker.Finish([&](std::string_view l) { lines.emplace_back(l); },
                           [&](const TUnitSink& sink) {
                               TUnit copy;
                               for (std::size_t i = drop; i < units.size(); ++i)
                                   sink(copy = units[i]);
                               if (drop == 0)
                                   sink(copy = units[0]);
                           });
            ADD_FAILURE() << "no error";
        } catch (const TError& e) {
            EXPECT_EQ(std::string(e.what()), "x.xml: the file changed while it was checked (it held 4000 items, "
                                             "now another number); check it again");
        }
        EXPECT_TRUE(lines.empty()) << "no finding before the error";
    }
}

// The glossary: a term the source holds as a word (case aside) needs one of
// its translations at the start of a word of the translation; a name is
// kept as it is.
TEST(Check, GlossaryFindsATermWithoutItsTranslation)
{
    TCheckOptions options;
    options.enabled.fill(false);
    options.enabled[static_cast<std::size_t>(TCheck::Glossary)] = true;
    options.glossary = ParseGlossary("\xEF\xBB\xBF" "Term,Translation,Note\r\n"
                                     "wizard,Zauberer|Magier,\r\n"
                                     "Cartman,,name\r\n"
                                     "Kyle,Kyle,\r\n"
                                     "\"Stick of Truth\",\"Stab der Wahrheit\",\"a \"\"title\"\"\"\r\n"
                                     ",,\r\n"
                                     "Ok,\"D'accord, \"\"bien\"\"\",\r\n",
                                     "glossary.csv");
    const std::string wizard = "[glossary] the source has \"wizard\", the translation none of the glossary's "
                               "\"Zauberer\", \"Magier\"";
    const std::string cartman = "[glossary] the source has \"Cartman\", the translation not: the glossary keeps it "
                                "as it is";
    const struct {
        const char* source;
        const char* translation;
        TMessages messages;
    } cases[] = {
        // a term inside a longer text, rendered right, wrong, or at no word's start
        {"The wizard casts a spell.", "Der Magier zaubert.", {}},
        {"The WIZARD casts a spell.", "Der zauberer zaubert.", {}},
        {"Ask the wizard", "Frag den Zauberers Lehrling", {}},
        {"The wizard casts a spell.", "Der Hexer zaubert.", {wizard}},
        {"The wizard casts a spell.", "Der Oberzauberer zaubert.", {wizard}},
        {"A wizard, a wizard!", "Ein Hexer!", {wizard}},  // once per term
        {"wizardry and wizards", "Zauberei", {}},         // not the word
        // names kept as they are
        {"Cartman says hi", "Kartman sagt hallo", {cartman}},
        {"Cartman says hi", "CARTMAN sagt hallo", {}},
        {"Kyle and Cartman", "Kyle und Cartmans Mutter", {}},
        {"Kyle!", "Kile !", {"[glossary] the source has \"Kyle\", the translation not: the glossary keeps it as it is"}},
        // several words, quoted fields, quotes doubled
        {"Find the stick  of\ntruth", "Finde den Stab der Wahrheit", {}},
        {"Find the Stick of Truth", "Finde den Stock",
         {"[glossary] the source has \"Stick of Truth\", the translation not the glossary's \"Stab der Wahrheit\""}},
        {"Ok", "D'accord, \"bien\"", {}},
        {"Stick of", "Stock", {}},
        {"Wizard Cartman", "Hexer Kartman", {wizard, cartman}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " -> " + c.translation);
        EXPECT_EQ(CheckTranslation(c.source, c.translation, options), c.messages);
    }
    EXPECT_EQ(CheckTranslation("The wizard", "Der Hexer"), TMessages{}) << "no glossary, no finding";
}

TEST(Check, GlossaryFilesAsSpreadsheetsSaveThemAndTheirFaults)
{
    // TSV and ';' as the header row tells, other columns in any order.
    for (const char* text : {"note\ttranslation\tTERM\nx\tZauberer\twizard\n", "term;translation\nwizard;Zauberer\n"}) {
        SCOPED_TRACE(text);
        const auto glossary = ParseGlossary(text, "g");
        ASSERT_EQ(glossary->Terms().size(), 1u);
        EXPECT_EQ(glossary->Terms()[0].term, "wizard");
        EXPECT_EQ(glossary->Terms()[0].translations, std::vector<std::string>{"Zauberer"});
    }
    // A term given twice gathers its translations.
    const auto twice = ParseGlossary("term,translation\nwizard,Zauberer\nWizard,Magier|zauberer\n", "g");
    ASSERT_EQ(twice->Terms().size(), 1u);
    EXPECT_EQ(twice->Terms()[0].translations, (std::vector<std::string>{"Zauberer", "Magier"}));

    const struct {
        const char* text;
        const char* error;
    } faults[] = {
        {"", "g.csv:1: the glossary is empty; expected a header row naming the columns term and translation"},
        {"term,target\nwizard,Zauberer\n", "g.csv:1: the header row must name the columns term and translation"},
        {"term,translation\nwizard,Zauberer\n...,Punkte\n", "g.csv:3: the term \"...\" holds no letter or digit"},
        {"term,translation\n,Zauberer\n", "g.csv:2: the row has a translation but no term"},
        {"term,translation\n\"wizard,Zauberer\n", "g.csv:2: a quoted field is not closed before the end of the file"},
        {"term,translation\nwizard,Zauberer\xFF\n", "g.csv: byte 32 is not valid UTF-8; a glossary is UTF-8 text"},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.text);
        try {
            ParseGlossary(f.text, "g.csv");
            ADD_FAILURE() << "no error";
        } catch (const TError& e) {
            EXPECT_EQ(std::string(e.what()), f.error);
        }
    }
}

// Items and the words of their sources by state, per data file and per
// folder: a folder sums the data files directly in it, not its sub-folders'.
TEST(Stats, CountsItemsAndWordsInTotalPerDataFileAndPerFolder)
{
    const std::vector<TUnit> units = {
        {"npc\\a.std", 0, "Yes, sir.", "Oui", false, 0},
        {"npc\\a.std", 1, "No", "", false, 0},
        {"npc\\b.std", 0, "", "", false, 0},
        {"npc\\b.std", 1, "Hm <b>well</b>", "Hum", true, 0},
        {"npc\\a.std", 2, "Ok", "D'ac", false, 0},
        {"npc\\b.std", 2, "", "x", false, 0},
        {"ui.std", 0, "Save the game", "", false, 0},
        {"npc\\boss\\c.std", 0, "Die!", "Stirb !", false, 0},
    };
    const TStats stats = CountUnits(units);
    EXPECT_EQ(stats.total.items, 8u);
    EXPECT_EQ(stats.total.translated, 4u);
    EXPECT_EQ(stats.total.fuzzy, 1u);
    EXPECT_EQ(stats.total.untranslated, 2u);
    EXPECT_EQ(stats.total.empty, 1u);
    EXPECT_EQ(stats.total.PerMille(), 571u);
    EXPECT_EQ(stats.total.words.source, 10u);
    EXPECT_EQ(stats.total.words.translated, 4u);
    EXPECT_EQ(stats.total.words.fuzzy, 2u);
    EXPECT_EQ(stats.total.words.untranslated, 4u);
    ASSERT_EQ(stats.files.size(), 4u);
    EXPECT_EQ(stats.files[0].second.PerMille(), 666u) << "rounded down: 100.0% only when all is done";
    EXPECT_EQ(FormatStats(stats, true, true),
              "npc\\a.std: 3 items, 2 translated, 1 untranslated (66.6%); 4 source words, 3 translated\n"
              "npc\\b.std: 3 items, 1 translated, 1 fuzzy, 0 untranslated, 1 empty (50.0%); 2 source words, "
              "0 translated, 2 fuzzy\n"
              "ui.std: 1 item, 0 translated, 1 untranslated (0.0%); 3 source words, 0 translated\n"
              "npc\\boss\\c.std: 1 item, 1 translated, 0 untranslated (100.0%); 1 source word, 1 translated\n"
              "Folder npc: 6 items, 3 translated, 1 fuzzy, 1 untranslated, 1 empty (60.0%); 6 source words, "
              "3 translated, 2 fuzzy\n"
              "Folder .: 1 item, 0 translated, 1 untranslated (0.0%); 3 source words, 0 translated\n"
              "Folder npc\\boss: 1 item, 1 translated, 0 untranslated (100.0%); 1 source word, 1 translated\n"
              "Total: 4 data files, 8 items, 4 translated, 1 fuzzy, 2 untranslated, 1 empty (57.1%); 10 source "
              "words, 4 translated, 2 fuzzy\n");
    EXPECT_EQ(FormatStats(stats, false),
              "Total: 4 data files, 8 items, 4 translated, 1 fuzzy, 2 untranslated, 1 empty (57.1%); 10 source "
              "words, 4 translated, 2 fuzzy\n");
    EXPECT_EQ(CountUnits({}).total.PerMille(), 1000u);
}

TEST(Stats, JSONHoldsWordsFoldersAndFilesWithNamesEscaped)
{
    const TStats stats = CountUnits({{"text\\menu \"1\".std", 0, "a b", "", false, 0}});
    const std::string counts = "\"items\": 1, \"translated\": 0, \"fuzzy\": 0, \"reviewed\": 0, \"untranslated\": 1, \"empty\": 0, "
                               "\"percent\": 0.0, \"words\": {\"source\": 2, \"translated\": 0, \"fuzzy\": 0, "
                               "\"untranslated\": 2}";
    EXPECT_EQ(FormatStatsJSON(stats, true, true), "{\"total\": {\"files\": 1, " + counts +
                                                      "}, \"folders\": [\n  {\"folder\": \"text\", " + counts +
                                                      "}\n], \"files\": [\n  {\"file\": \"text\\\\menu \\\"1\\\".std\", " +
                                                      counts + "}\n]}\n");
    EXPECT_EQ(FormatStatsJSON(stats, false), "{\"total\": {\"files\": 1, " + counts + "}}\n");
}

// --- through glossmith-cli ------------------------------------------------

class CheckCli : public ::testing::Test {
protected:
    // Writes the exchange file the commands below work on: two translated items, one of which
    // loses its %s, and one without a translation. The expected lines, counts and percentages of
    // these tests depend on these three rows.
    void SetUp() override
    {
        TMyItems items;
        const struct {
            const char* file;
            const char* value;
            const char* translation;
        } rows[] = {
            {"text\\menu.std", "New Game", "Nouvelle partie"},
            {"text\\menu.std", "Hello %s!", "Salut !"},
            {"text\\dialog.std", "Line\nbreak", ""},
        };
        // Numbers run on across data files, so the rows are menu.std:0, menu.std:1 and
        // dialog.std:2.
        std::int32_t id = 0;
        for (const auto& r : rows) {
            TMyItem* item = items.Add(r.file, id++);
            item->SetItemValue(r.value);
            item->SetItemTranslation(r.translation);
        }
        TRecordingReporter reporter;
        SaveItemsToXML(items, reporter, dir / "export.xml");
    }
    // The command runs inside the temporary folder, which lets the tests use bare file names and
    // keeps the expected messages free of its path.
    TRunResult Cmd(const std::vector<std::string>& args) { return test::Run(test::CliPath(), args, dir.Path()); }
    TTempDir dir;
};

TEST_F(CheckCli, ReportsFindingsWithTheirLineAndExitsOne)
{
    const TRunResult r = Cmd({"check", "export.xml"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // The second item's Translation element stands on line 13.
    EXPECT_EQ(r.out, "export.xml:13: item text\\menu.std:1: [printf] placeholder %s: 1 in the source, 0 in the "
                     "translation\n"
                     "export.xml: 1 problem in 1 of 2 translated items (printf 1)\n");

    // The same through PO: the line is the msgstr's.
    ASSERT_EQ(Cmd({"convert", "export.xml", "fr.po"}).exitCode, 0);
    const TRunResult po = Cmd({"check", "fr.po"});
    EXPECT_EQ(po.exitCode, 1);
    EXPECT_NE(po.out.find("fr.po:34: item text\\menu.std:1: [printf] placeholder %s"), std::string::npos) << po.out;
}

// The checks' table is what the command line's help and the reference show:
// each name with its line, in the table's order, and no other.
TEST_F(CheckCli, HelpAndReferenceListTheChecksOfTheTable)
{
    const TRunResult help = Cmd({"check", "--help"});
    ASSERT_EQ(help.exitCode, 0) << help.err;
    std::vector<std::string> readme;
    std::istringstream lines(test::ReadFile(std::filesystem::path(GLOSSMITH_SOURCE_DIR) / "docs" / "cli.md"));
    bool inTable = false;
    for (std::string line; std::getline(lines, line);) {
        if (line == "| check | finds |")
            inTable = true;
        else if (inTable && line.rfind("| `", 0) == 0)
            readme.push_back(line);
        else if (inTable && line.rfind("|---", 0) != 0)
            break;
    }
    std::vector<std::string> expected;
    std::size_t at = 0;
    for (const TCheckRow& row : kCheckTable) {
        expected.push_back(std::string("| `") + row.name + "` | " + row.help + " |");
        std::string shown = row.help;
        shown.erase(std::remove(shown.begin(), shown.end(), '`'), shown.end());
        const std::size_t found = help.out.find(std::string(row.name) + " ", at);
        ASSERT_NE(found, std::string::npos) << row.name << " is not in check --help:\n" << help.out;
        at = help.out.find(shown, found);
        EXPECT_NE(at, std::string::npos) << "check --help shows no line for " << row.name << ":\n" << help.out;
    }
    EXPECT_EQ(readme, expected);
    EXPECT_EQ(kCheckCount, expected.size());
    for (const TCheckRow& row : kCheckTable) {
        EXPECT_EQ(row.scope == TCheckScope::Pair, row.pair != nullptr) << row.name;
        EXPECT_EQ(row.scope == TCheckScope::File, row.file != nullptr) << row.name;
    }
}

TEST_F(CheckCli, ExitsZeroWhenAllIsKeptAndTwoOnBadUsage)
{
    // The translation keeps its %s, so this file is one translated item without a problem.
    WriteFile(dir.Path() / "ok.csv", "location,source,target\r\na.std:0,\"Hi %s\",\"Salut %s\"\r\n");
    const TRunResult ok = Cmd({"check", "ok.csv"});
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_EQ(ok.out, "ok.csv: no problems in 1 translated item\n");

    // No file named and a file that does not exist both count as bad usage, apart from the 1 that
    // findings give.
    EXPECT_EQ(Cmd({"check"}).exitCode, 2);
    EXPECT_EQ(Cmd({"check", "missing.po"}).exitCode, 2);
    // The ending .txt tells no format, so the command stops before it looks for problems. Naming
    // the format with --from gets past that point, and the reader then refuses the content.
    WriteFile(dir.Path() / "notes.txt", "x");
    const TRunResult unknown = Cmd({"check", "notes.txt"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("cannot tell the format of 'notes.txt'"), std::string::npos) << unknown.err;
    const TRunResult unreadable = Cmd({"check", "notes.txt", "--from", "csv"});
    EXPECT_EQ(unreadable.exitCode, 2) << "read as CSV: no header row; a file that cannot be read is 2, as in grep";
    EXPECT_NE(unreadable.err.find("notes.txt: row 1 (line 1): the first row must be the header"), std::string::npos)
        << unreadable.err;

    // Choosing checks.
    EXPECT_EQ(Cmd({"check", "export.xml", "--skip", "printf"}).exitCode, 0);
    EXPECT_EQ(Cmd({"check", "export.xml", "--only", "tabs,newlines"}).exitCode, 0);
    EXPECT_EQ(Cmd({"check", "export.xml", "--only", "printf"}).exitCode, 1);
    // A misspelt check must not pass as "nothing found", so it gives 2 and the message lists the
    // names to choose from, in the table's order.
    const TRunResult unknownCheck = Cmd({"check", "export.xml", "--only", "spelling"});
    EXPECT_EQ(unknownCheck.exitCode, 2);
    EXPECT_NE(unknownCheck.err.find("there is no check 'spelling'; the checks are printf, brace, tags"),
              std::string::npos)
        << unknownCheck.err;
}

TEST_F(CheckCli, GlossaryFindingsAndGlossaryFaults)
{
    WriteFile(dir.Path() / "glossary.tsv", "term\ttranslation\nnew game\tNouvelle partie\nhello\tBonjour|Salut\n"
                                           "line\tligne\n");
    const TRunResult r = Cmd({"check", "export.xml", "--glossary", "glossary.tsv"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, "export.xml:13: item text\\menu.std:1: [printf] placeholder %s: 1 in the source, 0 in the "
                     "translation\n"
                     "export.xml: 1 problem in 1 of 2 translated items (printf 1)\n")
        << "rendered right; the untranslated item is not checked";

    WriteFile(dir.Path() / "glossary.csv", "term,translation\nGame,Jeu\n");
    const TRunResult wrong = Cmd({"check", "export.xml", "--glossary", "glossary.csv", "--only", "glossary"});
    EXPECT_EQ(wrong.exitCode, 1) << wrong.err;
    EXPECT_EQ(wrong.out, "export.xml:7: item text\\menu.std:0: [glossary] the source has \"Game\", the translation "
                         "not the glossary's \"Jeu\"\n"
                         "export.xml: 1 problem in 1 of 2 translated items (glossary 1)\n");

    WriteFile(dir.Path() / "bad.csv", "word,translation\nGame,Jeu\n");
    const TRunResult bad = Cmd({"check", "export.xml", "--glossary", "bad.csv"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_NE(bad.err.find("glossmith-cli: error: bad.csv:1: the header row must name the columns term and "
                           "translation"),
              std::string::npos)
        << bad.err;
    EXPECT_EQ(Cmd({"check", "export.xml", "--glossary", "missing.csv"}).exitCode, 2);
}

TEST_F(CheckCli, StatsInTextAndJSON)
{
    const TRunResult text = Cmd({"stats", "export.xml", "--by-file"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out, "text\\menu.std: 2 items, 2 translated, 0 untranslated (100.0%); 4 source words, 4 "
                        "translated\n"
                        "text\\dialog.std: 1 item, 0 translated, 1 untranslated (0.0%); 2 source words, 0 "
                        "translated\n"
                        "Total: 2 data files, 3 items, 2 translated, 1 untranslated (66.6%); 6 source words, 4 "
                        "translated\n");
    const TRunResult folders = Cmd({"stats", "export.xml", "--by-folder"});
    EXPECT_EQ(folders.exitCode, 0) << folders.err;
    EXPECT_EQ(folders.out, "Folder text: 3 items, 2 translated, 1 untranslated (66.6%); 6 source words, 4 "
                           "translated\n"
                           "Total: 2 data files, 3 items, 2 translated, 1 untranslated (66.6%); 6 source words, 4 "
                           "translated\n");
    const TRunResult json = Cmd({"stats", "export.xml", "--json"});
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_EQ(json.out, "{\"total\": {\"files\": 2, \"items\": 3, \"translated\": 2, \"fuzzy\": 0, \"reviewed\": 0, "
                        "\"untranslated\": 1, \"empty\": 0, \"percent\": 66.6, \"words\": {\"source\": 6, "
                        "\"translated\": 4, \"fuzzy\": 0, \"untranslated\": 2}}}\n");
}

TEST_F(CheckCli, ConvertReportsAndFailsWithClearMessages)
{
    // The file endings decide both formats here, and the item without a translation is written
    // too, hence 3 items.
    const TRunResult po = Cmd({"convert", "export.xml", "fr.po", "--language", "fr"});
    EXPECT_EQ(po.exitCode, 0) << po.err;
    EXPECT_EQ(po.out, "Wrote 3 items to 'fr.po' (PO).\n");

    // Converting into an exchange file that exists fills in its items: entries are matched by data
    // file and item number, and the file is then written again.
    const TRunResult back = Cmd({"convert", "fr.po", "export.xml"});
    EXPECT_EQ(back.exitCode, 0) << back.err;
    EXPECT_EQ(back.out, "Matched 3 entries of 'fr.po' by identity with the items of 'export.xml'; 0 items not named "
                        "there kept their translations.\nWrote 3 items to 'export.xml' (exchange file).\n");

    WriteFile(dir.Path() / "other.po", "msgctxt \"text\\\\gone.std:4\"\nmsgid \"x\"\nmsgstr \"y\"\n");
    const TRunResult unknown = Cmd({"convert", "other.po", "export.xml"});
    // An entry without a counterpart is a failed conversion (1), not bad usage (2), and one such
    // entry stops the whole file.
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(unknown.err, "glossmith-cli: error: other.po:3: entry text\\gone.std:4 is not in the exchange file "
                           "'export.xml'; nothing was written (--skip-missing leaves it out and converts the rest)\n");

    // The output needs a known format: .txt alone gives none, --to xliff supplies it whatever the
    // ending, and tmx is refused even though .po would have been known.
    EXPECT_EQ(Cmd({"convert", "export.xml", "out.txt"}).exitCode, 2);
    EXPECT_EQ(Cmd({"convert", "export.xml", "out.txt", "--to", "xliff"}).exitCode, 0);
    EXPECT_EQ(Cmd({"convert", "export.xml", "out.po", "--to", "tmx"}).exitCode, 2);
    // Here it is the input that does not exist, which gives the same 2 as for check.
    EXPECT_EQ(Cmd({"convert", "nothere.po", "out.xml"}).exitCode, 2);
}

}  // namespace
}  // namespace glossmith
