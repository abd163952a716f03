// SPDX-License-Identifier: MIT
// The merge as a team meets it: an older translated file that Python's XML
// modules rewrote, texts gone since, and what the merge says about them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "batch/similarity.h"
#include "data/exchange.h"
#include "tests/test_helpers.h"

namespace glossmith {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TRunResult;
using test::TTempDir;
using test::WellFormedDataFile;
using test::WriteFile;

bool HavePython()
{
    return fs::exists("/usr/bin/python3");
}

std::string FindTool(const std::string& name)
{
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
        if (fs::exists(std::string(dir) + name))
            return std::string(dir) + name;
    return "";
}

#define REQUIRE_TOOL(var, name, package)                                                               \
    const std::string var = FindTool(name);                                                            \
    if (var.empty())                                                                                   \
        GTEST_SKIP() << name << " is not installed (Debian package " package "; scripts/setup.sh installs it)";

struct TMergeCase {
    const char* name;
    std::string script;  // makes old.xml from fresh.xml
    std::string out, err;
    // An export over old.xml as the earlier export.xml, keeping its
    // translations: the line it ends with, and its standard error.
    std::string carried, exportErr;
};

const std::string kRewritten = "warning: items of fresh.xml whose text differs from one of old.xml only in its line "
                               "ends or indentation, as an XML tool rewrites them, and which took its translation "
                               "all the same: ";
const std::string kGone = "warning: 1 translation of old.xml found no item with the same text, first at ";
const std::string kChanged = "warning: items of fresh.xml left untranslated whose text changed since old.xml "
                             "translated it: 1, at fresh.xml:19 menu.std:2 \"Options\" was \"Settings\"\n";
const std::string kCarried = "Translations carried over from the earlier 'export.xml', which held 6: 5 items of the "
                             "new export took one\n";
const std::string kCarriedRewritten =
    "warning: items of the new export whose text differs from one of the earlier 'export.xml' only in its line ends "
    "or indentation, as an XML tool rewrites them, and which took its translation all the same: 3, at "
    "text\\dialog.std:0, text\\dialog.std:1, text\\dialog.std:2\n";
const std::string kNotCarried = "warning: 1 of the 6 translations in the earlier 'export.xml' found no item with "
                                "their text in the new export, the first menu.std:2 (line ";

const TMergeCase kCases[] = {
    {"ElementTree",
     "import xml.etree.ElementTree as ET\n"
     "t = ET.parse('fresh.xml')\n"
     "for it in t.getroot():\n"
     "    v = it.find('Value')\n"
     "    it.find('Translation').text = 'FR ' + v.text\n"
     "    if v.text == 'Options': v.text = 'Settings'\n"
     "t.write('old.xml', encoding='utf-8', xml_declaration=True)\n",
     "5 of 6 items got a translation\n",
     kRewritten + "3, at fresh.xml:26 text\\dialog.std:0, fresh.xml:32 text\\dialog.std:1, fresh.xml:40 "
                  "text\\dialog.std:2\n" +
         kChanged + kGone + "old.xml:19 menu.std:2\n",
     kCarried, kCarriedRewritten + kNotCarried + "19); the earlier file is kept\n"},
    {"minidom toprettyxml",
     "import xml.dom.minidom as m, xml.sax\n"
     "d = m.parse('fresh.xml', parser=xml.sax.make_parser())\n"
     "for it in d.getElementsByTagName('item'):\n"
     "    v = it.getElementsByTagName('Value')[0]\n"
     "    v.normalize()\n"
     "    text = v.firstChild.data\n"
     "    it.getElementsByTagName('Translation')[0].appendChild(d.createTextNode('FR ' + text))\n"
     "    if text == 'Options': v.firstChild.data = 'Settings'\n"
     "open('old.xml', 'w', encoding='utf-8').write(d.toprettyxml(indent='  '))\n",
     "5 of 6 items got a translation\n",
     kRewritten + "3, at fresh.xml:26 text\\dialog.std:0, fresh.xml:32 text\\dialog.std:1, fresh.xml:40 "
                  "text\\dialog.std:2\n" +
         kChanged + kGone + "old.xml:70 menu.std:2\n",
     kCarried, kCarriedRewritten + kNotCarried + "70); the earlier file is kept\n"},
    {"nothing translated", "import shutil\nshutil.copy('fresh.xml', 'old.xml')\n", "0 of 6 items got a translation\n",
     "", "", ""},
};

class MergeReport : public ::testing::TestWithParam<TMergeCase> {
protected:
    // fresh.xml exported from a small tree whose texts hold CR LF and CR,
    // and old.xml made from it by the case's script.
    static void MakeFreshAndOld(const TTempDir& dir, const TMergeCase& c)
    {
        WriteFile(dir.Path() / "root" / "menu.std", WellFormedDataFile({"New Game", "Quit", "Options"}));
        WriteFile(dir.Path() / "root" / "text" / "dialog.std",
                  WellFormedDataFile({"Hi\r\nthere", "Old\rMac", "Two\r\n\r\nlines"}));
        ASSERT_EQ(test::Run(test::CliPath(), {"export", "root", "--xml", "fresh.xml"}, dir.Path()).exitCode, 0);
        const TRunResult made = test::Run("/usr/bin/python3", {"-c", c.script}, dir.Path());
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }
};

TEST_P(MergeReport, SaysWhatItDidAndTakesTextsAnXmlToolRewrote)
{
    const TMergeCase& c = GetParam();
    if (!HavePython())
        GTEST_SKIP() << "python3 is not installed";
    TTempDir dir;
    ASSERT_NO_FATAL_FAILURE(MakeFreshAndOld(dir, c));

    const TRunResult r = test::Run(test::CliPath(), {"merge", "fresh.xml", "old.xml", "--output", "out.xml"}, dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    const std::vector<test::TRow> out = test::Load((dir.Path() / "out.xml").string());
    ASSERT_EQ(out.size(), 6u);
    const std::vector<test::TRow> fresh = test::Load((dir.Path() / "fresh.xml").string());
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].value, fresh[i].value) << "the fresh texts, CRs and all";
        if (c.out.front() != '0' && out[i].value != "Options") {
            EXPECT_EQ(out[i].translation.substr(0, 3), "FR ") << out[i];
        }
    }
    if (c.out.front() != '0') {
        EXPECT_EQ(out[3].translation, "FR Hi\nthere") << "the translation as the old file has it";
        EXPECT_EQ(out[2].translation, "");
    }
}

// An export over the same older file, keeping its translations, matches as
// the merge does: a text an XML tool rewrote is the data file's text.
TEST_P(MergeReport, AnExportKeepingTranslationsTakesTextsAnXmlToolRewroteToo)
{
    const TMergeCase& c = GetParam();
    if (!HavePython())
        GTEST_SKIP() << "python3 is not installed";
    TTempDir dir;
    ASSERT_NO_FATAL_FAILURE(MakeFreshAndOld(dir, c));
    fs::rename(dir.Path() / "old.xml", dir.Path() / "export.xml");

    const TRunResult r = test::Run(test::CliPath(), {"export", "root", "--keep-translations"}, dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, c.exportErr);
    if (c.carried.empty()) {
        EXPECT_EQ(r.out.find("Translations carried over"), std::string::npos) << r.out;
        return;
    }
    EXPECT_NE(r.out.find("\n" + c.carried), std::string::npos) << r.out;
    const std::vector<test::TRow> out = test::Load((dir.Path() / "export.xml").string());
    const std::vector<test::TRow> fresh = test::Load((dir.Path() / "fresh.xml").string());
    ASSERT_EQ(out.size(), fresh.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].value, fresh[i].value) << "the data files' texts, CRs and all";
        EXPECT_EQ(out[i].translation.substr(0, 3), out[i].value == "Options" ? "" : "FR ") << out[i];
    }
    EXPECT_EQ(out[3].translation, "FR Hi\nthere") << "the translation as the earlier file has it";
}

INSTANTIATE_TEST_SUITE_P(Cases, MergeReport, ::testing::ValuesIn(kCases), [](const auto& info) {
    return test::CaseName(info.param.name);
});

// The likeness agrees with msgmerge's on a small real case: where msgmerge
// (whose threshold is 0.6) makes an entry fuzzy, the measure is at least 0.6
// for the same older text; where it does not, below 0.6 for every one. The
// suggestions ask for 0.8: msgmerge's choice where that is reached, else none.
TEST(Suggestions, LikenessAgreesWithMsgmerge)
{
    REQUIRE_TOOL(msgmerge, "msgmerge", "gettext");
    const std::vector<std::string> old = {"Load the saved game", "Quit to the main menu",
                                          "You have found a new weapon!", "Options", "Press START to continue",
                                          "Cartman's lair", "The quest is complete."};
    struct TRow {
        std::string text;
        std::string ours;  // the older text suggested, "" for none
    };
    const TRow rows[] = {
        {"Load the saved games", "Load the saved game"},
        {"Quit to main menu", "Quit to the main menu"},
        {"You have found a new armor!", "You have found a new weapon!"},
        {"Settings", ""},
        {"Press SELECT to continue", "Press START to continue"},
        {"Completely different text here", ""},
        {"Kenny's lair", ""},      // 0.615: msgmerge's, not alike enough for ours
        {"The quests are complete.", "The quest is complete."},
        {"Quest complete", ""},    // 0.722
    };
    TTempDir dir;
    const std::string header = "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n";
    std::string po = header, pot = header;
    for (const std::string& text : old)
        po += "\nmsgid \"" + text + "\"\nmsgstr \"FR " + text + "\"\n";
    for (const TRow& row : rows)
        pot += "\nmsgid \"" + row.text + "\"\nmsgstr \"\"\n";
    WriteFile(dir.Path() / "old.po", po);
    WriteFile(dir.Path() / "new.pot", pot);
    const TRunResult r =
        test::Run(msgmerge, {"--previous", "-q", "old.po", "new.pot", "-o", "merged.po"}, dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // msgmerge's choice for each text: the "#| msgid" of its fuzzy entry.
    std::map<std::string, std::string> chosen;
    const std::string merged = ReadFile(dir.Path() / "merged.po");
    const std::regex entry("#\\| msgid \"([^\"]*)\"\nmsgid \"([^\"]*)\"");
    for (auto it = std::sregex_iterator(merged.begin(), merged.end(), entry); it != std::sregex_iterator(); ++it)
        chosen[(*it)[2]] = (*it)[1];

    std::vector<std::string_view> texts(old.begin(), old.end());
    const TSimilarTexts similar(texts, 0.8);
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.text);
        const auto at = chosen.find(row.text);
        if (at != chosen.end()) {
            EXPECT_GE(Similarity(row.text, at->second), 0.6);
            EXPECT_TRUE(row.ours.empty() || row.ours == at->second) << "msgmerge chose " << at->second;
        } else {
            EXPECT_TRUE(row.ours.empty());
            for (const std::string& text : old)
                EXPECT_LT(Similarity(row.text, text), 0.6) << text;
        }
        if (row.ours.empty() && at != chosen.end()) {
            EXPECT_LT(Similarity(row.text, at->second), 0.8);
        }
        const std::ptrdiff_t mine = similar.MostLike(row.text);
        EXPECT_EQ(mine < 0 ? std::string() : old[static_cast<std::size_t>(mine)], row.ours);
    }
    EXPECT_EQ(chosen.size(), 7u) << merged;
    EXPECT_DOUBLE_EQ(Similarity("", ""), 1.0);
    EXPECT_DOUBLE_EQ(Similarity("abc", ""), 0.0);
    // Past one machine word of the first text: "x" and 100 "a" against 100 "a".
    EXPECT_DOUBLE_EQ(Similarity("x" + std::string(100, 'a'), std::string(100, 'a')), 200.0 / 201.0);
}

// The suggestions as a translator gets them: fuzzy entries msgfmt -c takes,
// which convert takes nothing from until the mark is cleared.
TEST(Suggestions, FuzzyEntriesForReviewThroughMsgfmtAndBack)
{
    REQUIRE_TOOL(msgfmt, "msgfmt", "gettext");
    TTempDir dir;
    WriteFile(dir.Path() / "root" / "menu.std",
              WellFormedDataFile({"Load the saved games", "Quit to main menu", "Settings", "New Game"}));
    WriteFile(dir.Path() / "old" / "menu.std",
              WellFormedDataFile({"Load the saved game", "Quit to the main menu", "Options", "New Game"}));
    ASSERT_EQ(test::Run(test::CliPath(), {"export", "root", "--xml", "fresh.xml"}, dir.Path()).exitCode, 0);
    ASSERT_EQ(test::Run(test::CliPath(), {"export", "old", "--xml", "old.xml"}, dir.Path()).exitCode, 0);
    std::vector<test::TRow> rows = test::Load((dir.Path() / "old.xml").string());
    rows[0].translation = "Charger la partie\nsauvegardée";
    rows[1].translation = "Quitter vers le menu";
    rows[2].translation = "Options";
    rows[3].translation = "Nouvelle partie";
    test::Save(rows, (dir.Path() / "old.xml").string());

    TRunResult r = test::Run(test::CliPath(),
                             {"merge", "fresh.xml", "old.xml", "--output", "out.xml", "--suggestions", "fr.po"},
                             dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "1 of 4 items got a translation\n"
                     "2 suggestions for the 3 items left untranslated written to 'fr.po', each marked fuzzy for "
                     "review\n");
    const std::string po = ReadFile(dir.Path() / "fr.po");
    EXPECT_NE(po.find("\n#: menu.std:0\n#, fuzzy\n#| msgid \"Load the saved game\"\nmsgctxt \"menu.std:0\"\n"
                      "msgid \"Load the saved games\"\nmsgstr \"\"\n\"Charger la partie\\n\"\n\"sauvegardée\"\n"),
              std::string::npos)
        << po;
    EXPECT_NE(po.find("#| msgid \"Quit to the main menu\"\nmsgctxt \"menu.std:1\"\n"), std::string::npos) << po;
    EXPECT_EQ(po.find("Settings"), std::string::npos) << "not alike enough: no suggestion";
    EXPECT_NE(po.find("\"Language: fr\\n\""), std::string::npos);
    r = test::Run(msgfmt, {"-c", "-o", "/dev/null", "fr.po"}, dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.err;

    // Back into the merged file: kept as needing review (the import leaves
    // it out) until the translator clears the mark.
    r = test::Run(test::CliPath(), {"convert", "fr.po", "out.xml"}, dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("not final"), std::string::npos) << r.err;
    {
        TMyItems merged;
        TNullReporter quiet;
        LoadItemsFromXML(merged, quiet, (dir.Path() / "out.xml").string());
        EXPECT_EQ(merged.Items(0)->ItemTranslation(), "Charger la partie\nsauvegardée");
        EXPECT_EQ(merged.Items(0)->ItemState(), "needs-review");
    }
    std::string reviewed = po;
    for (std::size_t at; (at = reviewed.find("#, fuzzy\n")) != std::string::npos;)
        reviewed.erase(at, 9);
    WriteFile(dir.Path() / "fr.po", reviewed);
    r = test::Run(test::CliPath(), {"convert", "fr.po", "out.xml"}, dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<test::TRow> out = test::Load((dir.Path() / "out.xml").string());
    EXPECT_EQ(out[0].translation, "Charger la partie\nsauvegardée");
    EXPECT_EQ(out[1].translation, "Quitter vers le menu");
    EXPECT_EQ(out[2].translation, "");
    EXPECT_EQ(out[3].translation, "Nouvelle partie");
}

TEST(Suggestions, RefusesAPathThatIsNotPOOrAFileTheMergeUses)
{
    TTempDir dir;
    WriteFile(dir.Path() / "root" / "menu.std", WellFormedDataFile({"New Game"}));
    ASSERT_EQ(test::Run(test::CliPath(), {"export", "root", "--xml", "fresh.xml"}, dir.Path()).exitCode, 0);
    fs::copy_file(dir.Path() / "fresh.xml", dir.Path() / "old.po");
    fs::create_symlink("fresh.xml", dir.Path() / "link.po");
    const std::string fresh = ReadFile(dir.Path() / "fresh.xml");
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--suggestions", "fr.txt"},
         "fr.txt: the suggestions are written as a gettext PO file; name one ending in .po"},
        {{"--suggestions", "link.po"},
         "link.po: the merge reads this file as the fresh export; name another file for the suggestions (nothing was "
         "changed)"},
        {{"--suggestions", "./old.po"},
         "./old.po: the merge reads this file as the older translated file; name another file for the suggestions "
         "(nothing was changed)"},
        {{"--output", "out.po", "--suggestions", "out.po"},
         "out.po: the merge writes this file as its output; name another file for the suggestions (nothing was changed)"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"merge", "fresh.xml", "old.po"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const TRunResult r = test::Run(test::CliPath(), args, dir.Path());
        EXPECT_EQ(r.exitCode, 1) << c.error;
        EXPECT_EQ(r.err, "glossmith-cli: error: " + c.error + "\n");
        EXPECT_FALSE(fs::exists(dir.Path() / "translated.xml"));
        EXPECT_FALSE(fs::exists(dir.Path() / "out.po"));
    }
    EXPECT_EQ(ReadFile(dir.Path() / "fresh.xml"), fresh);
}

}  // namespace
}  // namespace glossmith
