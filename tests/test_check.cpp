// The check of translations and the statistics, in the core and through
// glossmith-cli check / stats.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "batch/check.h"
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

TEST(Check, FindsWhatATranslationLosesOrAdds)
{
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
    for (const auto& c : cases)
        EXPECT_EQ(CheckTranslation(c.source, c.translation), c.messages) << c.source << " -> " << c.translation;
}

TEST(Check, LengthOnlyWithAMaximumGrowthCountingCharacters)
{
    TCheckOptions options;
    EXPECT_EQ(CheckTranslation("Yes", "Oui, d'accord", options), TMessages{}) << "off by default";
    options.maxGrowth = 1.5;
    EXPECT_EQ(CheckTranslation("Save", "Sauver", options), TMessages{}) << "6 characters for 4: 1.5 times";
    EXPECT_EQ(CheckTranslation("Save", "Énergie", options),
              TMessages{"[length] 7 characters where the source has 4: 1.75 times, more than --max-growth 1.50"})
        << "characters, not bytes";
    EXPECT_EQ(CheckTranslation("", "x", options), TMessages{}) << "no source, no ratio";
}

TEST(Check, ChecksOnlyTranslatedItemsAndNamesFileLineAndItem)
{
    std::vector<TUnit> units(5);
    units[0] = {"a.std", 0, "Hi %s", "", false, 3};             // untranslated: not checked
    units[1] = {"a.std", 1, "Hi %s", "Salut", false, 9};        // one finding
    units[2] = {"b.std", 7, "Hi %s", "Salut", true, 15};        // fuzzy: not checked
    units[3] = {"b.std", 8, "Hi\n", "Salut %s", false, 21};     // three findings
    units[4] = {"c.std", 1, "{0}", "zero", false, 0};           // no line known
    std::vector<std::string> lines;
    TCheckOptions options;
    options.enabled[static_cast<std::size_t>(TCheck::Consistency)] = false;
    const TCheckSummary summary =
        CheckUnits(units, "fr.po", options, [&](const std::string& l) { lines.push_back(l); });
    EXPECT_EQ(summary.translated, 3u);
    EXPECT_EQ(summary.itemsWithFindings, 3u);
    EXPECT_EQ(summary.findings, 5u);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "fr.po:9: item a.std:1: [printf] placeholder %s: 1 in the source, 0 in the translation");
    EXPECT_EQ(lines[1], "fr.po:21: item b.std:8: [printf] placeholder %s: 0 in the source, 1 in the translation");
    EXPECT_EQ(lines[4], "fr.po: item c.std:1: [brace] placeholder {0}: 1 in the source, 0 in the translation");
    EXPECT_EQ(CheckSummaryLine(summary, "fr.po"),
              "fr.po: 5 problems in 3 of 3 translated items (printf 2, brace 1, newlines 1, whitespace 1)");
    EXPECT_EQ(CheckSummaryLine(TCheckSummary{1, 0, 0, {}, {}, false}, "x.xml"),
              "x.xml: no problems in 1 translated item");
}

// The checks over a whole file: duplicates, glyphs, consistency.
TEST(Check, FindsWhatOnlyTheWholeFileShows)
{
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
    EXPECT_EQ(MissingGlyphsLine(summary),
              "Characters no text of the game uses (its fonts may lack them): 'ß' U+00DF in 1 item, 'ő' U+0151 in 1 "
              "item");
    EXPECT_EQ(CheckSummaryLine(summary, "x.xml"),
              "x.xml: 3 problems in 5 of 5 translated items (duplicates 1, glyphs 1, consistency 1)")
        << "every place of a text translated two ways has a problem";

    // A character set file instead of the game's own texts.
    TTempDir dir;
    WriteFile(dir.Path() / "font.txt", "\xEF\xBB\xBF" "abcdefghijklmnopqrstuvwxyz\nABCDEFGHIJKLMNOPQRSTUVWXYZ ß'\n");
    TCheckOptions options;
    options.enabled.fill(false);
    options.enabled[static_cast<std::size_t>(TCheck::Glyphs)] = true;
    options.charset = ReadCharset(dir / "font.txt");
    options.charsetName = "font.txt";
    lines.clear();
    const TCheckSummary font = CheckUnits(units, "x.xml", options, [&](const std::string& l) { lines.push_back(l); });
    EXPECT_EQ(lines, (std::vector<std::string>{"x.xml:25: item b.std:1: [glyphs] characters not in the character "
                                               "set 'font.txt': 'ő' U+0151"}));
    EXPECT_EQ(MissingGlyphsLine(font), "Characters not in the character set: 'ő' U+0151 in 1 item");
    WriteFile(dir.Path() / "bad.txt", "\xE9t\xE9");
    EXPECT_THROW(ReadCharset(dir / "bad.txt"), TError);
}

TEST(Stats, CountsInTotalAndPerDataFile)
{
    const std::vector<TUnit> units = {
        {"a.std", 0, "Yes", "Oui", false, 0}, {"a.std", 1, "No", "", false, 0},  {"b.std", 0, "", "", false, 0},
        {"b.std", 1, "Hm", "Hum", true, 0},   {"a.std", 2, "Ok", "D'ac", false, 0}, {"b.std", 2, "", "x", false, 0},
    };
    const TStats stats = CountUnits(units);
    EXPECT_EQ(stats.total.items, 6u);
    EXPECT_EQ(stats.total.translated, 3u);
    EXPECT_EQ(stats.total.fuzzy, 1u);
    EXPECT_EQ(stats.total.untranslated, 1u);
    EXPECT_EQ(stats.total.empty, 1u);
    EXPECT_EQ(stats.total.PerMille(), 600u);
    ASSERT_EQ(stats.files.size(), 2u);
    EXPECT_EQ(stats.files[0].first, "a.std");
    EXPECT_EQ(stats.files[0].second.PerMille(), 666u) << "rounded down: 100.0% only when all is done";
    EXPECT_EQ(FormatStats(stats, true),
              "a.std: 3 items, 2 translated, 1 untranslated (66.6%)\n"
              "b.std: 3 items, 1 translated, 1 fuzzy, 0 untranslated, 1 empty (50.0%)\n"
              "Total: 2 data files, 6 items, 3 translated, 1 fuzzy, 1 untranslated, 1 empty (60.0%)\n");
    EXPECT_EQ(FormatStats(stats, false),
              "Total: 2 data files, 6 items, 3 translated, 1 fuzzy, 1 untranslated, 1 empty (60.0%)\n");
    EXPECT_EQ(CountUnits({}).total.PerMille(), 1000u);
}

TEST(Stats, JSONEscapesFileNames)
{
    const TStats stats = CountUnits({{"text\\menu \"1\".std", 0, "a", "", false, 0}});
    EXPECT_EQ(FormatStatsJSON(stats, true),
              "{\"total\": {\"files\": 1, \"items\": 1, \"translated\": 0, \"fuzzy\": 0, \"reviewed\": 0, \"untranslated\": 1, "
              "\"empty\": 0, \"percent\": 0.0}, \"files\": [\n"
              "  {\"file\": \"text\\\\menu \\\"1\\\".std\", \"items\": 1, \"translated\": 0, \"fuzzy\": 0, \"reviewed\": 0, "
              "\"untranslated\": 1, \"empty\": 0, \"percent\": 0.0}\n]}\n");
}

// --- through glossmith-cli ------------------------------------------------

class CheckCli : public ::testing::Test {
protected:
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
        std::int32_t id = 0;
        for (const auto& r : rows) {
            TMyItem* item = items.Add(r.file, id++);
            item->SetItemValue(r.value);
            item->SetItemTranslation(r.translation);
        }
        TRecordingReporter reporter;
        SaveItemsToXML(items, reporter, dir / "export.xml");
    }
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
    EXPECT_NE(po.out.find("fr.po:27: item text\\menu.std:1: [printf] placeholder %s"), std::string::npos) << po.out;
}

// The checks' table is what the command line's help and the README show:
// each name with its line, in the table's order, and no other.
TEST_F(CheckCli, HelpAndREADMEListTheChecksOfTheTable)
{
    const TRunResult help = Cmd({"check", "--help"});
    ASSERT_EQ(help.exitCode, 0) << help.err;
    std::vector<std::string> readme;
    std::istringstream lines(test::ReadFile(std::filesystem::path(GLOSSMITH_SOURCE_DIR) / "README.md"));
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
    WriteFile(dir.Path() / "ok.csv", "location,source,target\r\na.std:0,\"Hi %s\",\"Salut %s\"\r\n");
    const TRunResult ok = Cmd({"check", "ok.csv"});
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_EQ(ok.out, "ok.csv: no problems in 1 translated item\n");

    EXPECT_EQ(Cmd({"check"}).exitCode, 2);
    EXPECT_EQ(Cmd({"check", "missing.po"}).exitCode, 2);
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
    const TRunResult unknownCheck = Cmd({"check", "export.xml", "--only", "spelling"});
    EXPECT_EQ(unknownCheck.exitCode, 2);
    EXPECT_NE(unknownCheck.err.find("there is no check 'spelling'; the checks are printf, brace, tags"),
              std::string::npos)
        << unknownCheck.err;
}

TEST_F(CheckCli, StatsInTextAndJSON)
{
    const TRunResult text = Cmd({"stats", "export.xml", "--by-file"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out, "text\\menu.std: 2 items, 2 translated, 0 untranslated (100.0%)\n"
                        "text\\dialog.std: 1 item, 0 translated, 1 untranslated (0.0%)\n"
                        "Total: 2 data files, 3 items, 2 translated, 1 untranslated (66.6%)\n");
    const TRunResult json = Cmd({"stats", "export.xml", "--json"});
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_EQ(json.out, "{\"total\": {\"files\": 2, \"items\": 3, \"translated\": 2, \"fuzzy\": 0, \"reviewed\": 0, "
                        "\"untranslated\": 1, \"empty\": 0, \"percent\": 66.6}}\n");
}

TEST_F(CheckCli, ConvertReportsAndFailsWithClearMessages)
{
    const TRunResult po = Cmd({"convert", "export.xml", "fr.po", "--language", "fr"});
    EXPECT_EQ(po.exitCode, 0) << po.err;
    EXPECT_EQ(po.out, "Wrote 3 items to 'fr.po' (PO).\n");

    const TRunResult back = Cmd({"convert", "fr.po", "export.xml"});
    EXPECT_EQ(back.exitCode, 0) << back.err;
    EXPECT_EQ(back.out, "Matched 3 entries of 'fr.po' by identity with the items of 'export.xml'; 0 items not named "
                        "there kept their translations.\nWrote 3 items to 'export.xml' (exchange file).\n");

    WriteFile(dir.Path() / "other.po", "msgctxt \"text\\\\gone.std:4\"\nmsgid \"x\"\nmsgstr \"y\"\n");
    const TRunResult unknown = Cmd({"convert", "other.po", "export.xml"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(unknown.err, "glossmith-cli: error: other.po:3: entry text\\gone.std:4 is not in the exchange file "
                           "'export.xml'; nothing was written (--skip-missing leaves it out and converts the rest)\n");

    EXPECT_EQ(Cmd({"convert", "export.xml", "out.txt"}).exitCode, 2);
    EXPECT_EQ(Cmd({"convert", "export.xml", "out.txt", "--to", "xliff"}).exitCode, 0);
    EXPECT_EQ(Cmd({"convert", "export.xml", "out.po", "--to", "tmx"}).exitCode, 2);
    EXPECT_EQ(Cmd({"convert", "nothere.po", "out.xml"}).exitCode, 2);
}

}  // namespace
}  // namespace glossmith
