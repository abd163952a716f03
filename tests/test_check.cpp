// The check of translations and the statistics, in the core and through
// glossmith-cli check / stats.
#include <gtest/gtest.h>

#include "batch/check.h"
#include "batch/stats.h"
#include "data/exchange.h"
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
        {"{0} of {name} {1:N2}", "{name} : {1:N2} sur {0}", {}},
        {"100% sure, 50% off", "sûr à 100 %, 50 % de remise", {}},
        {"%% done %-5.2f", "%-5.2f %% fait", {}},
        {"{{literal}} <b>bold</b><br/>", "<b>gras</b><br/> {{littéral}}", {}},
        {"<font color=\"red\">Hot</font>", "<font color='rouge'>Chaud</font>", {}},
        {"a < b and c > d", "a < b et c > d", {}},
        {"one\ntwo\r\nthree", "un\r\ndeux\ntrois", {}},
        {" padded\t", " rembourré\t", {}},
        {"bell\x07", "cloche\x07", {}},
        // lost or added
        {"Hello %s", "Salut", {"placeholder %s: 1 in the source, 0 in the translation"}},
        {"%d of %d", "%d sur %s",
         {"placeholder %d: 2 in the source, 1 in the translation",
          "placeholder %s: 0 in the source, 1 in the translation"}},
        {"%1$s", "%1$d",
         {"placeholder %1$d: 0 in the source, 1 in the translation",
          "placeholder %1$s: 1 in the source, 0 in the translation"}},
        {"{0} coins", "{1} pièces",
         {"placeholder {0}: 1 in the source, 0 in the translation",
          "placeholder {1}: 0 in the source, 1 in the translation"}},
        {"<b>Bold</b>", "<b>Gras", {"tag </b>: 1 in the source, 0 in the translation"}},
        {"Line<br/>break", "Ligne<br>saut",
         {"tag <br/>: 1 in the source, 0 in the translation", "tag <br>: 0 in the source, 1 in the translation"}},
        {"two\nlines", "deux lignes", {"line breaks: 1 in the source, 0 in the translation"}},
        {"a\rb", "a b", {"line breaks: 1 in the source, 0 in the translation"}},
        {" Name:", "Nom :", {"leading whitespace differs: \" \" in the source, \"\" in the translation"}},
        {"Name: ", "Nom :", {"trailing whitespace differs: \" \" in the source, \"\" in the translation"}},
        {"Done\n", "Fini",
         {"line breaks: 1 in the source, 0 in the translation",
          "trailing whitespace differs: \"\\n\" in the source, \"\" in the translation"}},
        {" ", "  ", {"leading whitespace differs: \" \" in the source, \"  \" in the translation"}},
        {"x\x01y", "xy", {"control character U+0001: 1 in the source, 0 in the translation"}},
        {"xy", "x\xC2\x85y", {"control character U+0085: 0 in the source, 1 in the translation"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckTranslation(c.source, c.translation), c.messages) << c.source << " -> " << c.translation;
}

TEST(Check, ChecksOnlyTranslatedItemsAndNamesFileLineAndItem)
{
    std::vector<TUnit> units(5);
    units[0] = {"a.std", 0, "Hi %s", "", false, 3};             // untranslated: not checked
    units[1] = {"a.std", 1, "Hi %s", "Salut", false, 9};        // one finding
    units[2] = {"b.std", 7, "Hi %s", "Salut", true, 15};        // fuzzy: not checked
    units[3] = {"b.std", 8, "Hi\n", "Salut %s", false, 21};     // three findings
    units[4] = {"c.std", 1, "{0}", "0", false, 0};              // no line known
    std::vector<std::string> lines;
    const TCheckSummary summary = CheckUnits(units, "fr.po", [&](const std::string& l) { lines.push_back(l); });
    EXPECT_EQ(summary.translated, 3u);
    EXPECT_EQ(summary.itemsWithFindings, 3u);
    EXPECT_EQ(summary.findings, 5u);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "fr.po:9: item a.std:1: placeholder %s: 1 in the source, 0 in the translation");
    EXPECT_EQ(lines[1], "fr.po:21: item b.std:8: placeholder %s: 0 in the source, 1 in the translation");
    EXPECT_EQ(lines[4], "fr.po: item c.std:1: placeholder {0}: 1 in the source, 0 in the translation");
    EXPECT_EQ(CheckSummaryLine(summary, "fr.po"), "fr.po: 5 problems in 3 of 3 translated items");
    EXPECT_EQ(CheckSummaryLine(TCheckSummary{1, 0, 0}, "x.xml"), "x.xml: no problems in 1 translated item");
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
              "{\"total\": {\"files\": 1, \"items\": 1, \"translated\": 0, \"fuzzy\": 0, \"untranslated\": 1, "
              "\"empty\": 0, \"percent\": 0.0}, \"files\": [\n"
              "  {\"file\": \"text\\\\menu \\\"1\\\".std\", \"items\": 1, \"translated\": 0, \"fuzzy\": 0, "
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
    EXPECT_EQ(r.out, "export.xml:13: item text\\menu.std:1: placeholder %s: 1 in the source, 0 in the translation\n"
                     "export.xml: 1 problem in 1 of 2 translated items\n");

    // The same through PO: the line is the msgstr's.
    ASSERT_EQ(Cmd({"convert", "export.xml", "fr.po"}).exitCode, 0);
    const TRunResult po = Cmd({"check", "fr.po"});
    EXPECT_EQ(po.exitCode, 1);
    EXPECT_NE(po.out.find("fr.po:19: item text\\menu.std:1: placeholder %s"), std::string::npos) << po.out;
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
    EXPECT_EQ(Cmd({"check", "notes.txt", "--from", "csv"}).exitCode, 1) << "read as CSV: no header row";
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
    EXPECT_EQ(json.out, "{\"total\": {\"files\": 2, \"items\": 3, \"translated\": 2, \"fuzzy\": 0, "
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
                           "'export.xml'\n");

    EXPECT_EQ(Cmd({"convert", "export.xml", "out.txt"}).exitCode, 2);
    EXPECT_EQ(Cmd({"convert", "export.xml", "out.txt", "--to", "xliff"}).exitCode, 0);
    EXPECT_EQ(Cmd({"convert", "export.xml", "out.po", "--to", "tmx"}).exitCode, 2);
    EXPECT_EQ(Cmd({"convert", "nothere.po", "out.xml"}).exitCode, 2);
}

}  // namespace
}  // namespace glossmith
