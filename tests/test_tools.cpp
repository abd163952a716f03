// SPDX-License-Identifier: MIT
// The files of glossmith-cli convert, proven with the translators' own tools
// from Debian: msgfmt -c (gettext), pocount, po2xliff and xliff2po
// (translate-toolkit) and xmllint (libxml2-utils). A test whose tool is
// missing is skipped and says which package brings it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "batch/check.h"
#include "batch/convert_report.h"
#include "batch/units.h"
#include "data/exchange.h"
#include "tests/test_helpers.h"
#include "tools/corpus.h"

namespace glossmith {
namespace {

using test::TRecordingReporter;
using test::TRunResult;
using test::TTempDir;

using test::FindTool;

#define REQUIRE_TOOL(var, name, package)                                                               \
    const std::string var = FindTool(name);                                                            \
    if (var.empty())                                                                                   \
        GTEST_SKIP() << name << " is not installed (Debian package " package "; scripts/setup.sh installs it)";

using test::Load;
using test::Save;
using test::TRow;

// A translation that keeps the text's outer whitespace, as msgfmt -c wants.
std::string Translated(const std::string& value)
{
    const std::size_t first = value.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return value;
    const std::size_t last = value.find_last_not_of(" \t\r\n");
    return value.substr(0, first) + "« " + value.substr(first, last + 1 - first) + " »" + value.substr(last + 1);
}

struct TCounts {
    long translated = -1, fuzzy = -1, untranslated = -1;
    // Source words: of the translated, fuzzy and untranslated messages, and of all.
    long translatedWords = -1, fuzzyWords = -1, untranslatedWords = -1, words = -1;
};

// pocount --csv: file, translated, words, words, fuzzy, words, untranslated, ...
TCounts PoCount(const std::string& pocount, const std::string& file, const std::filesystem::path& cwd)
{
    const TRunResult r = test::Run(pocount, {"--csv", file}, cwd);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);  // header
    std::getline(lines, line);
    std::vector<long> fields;
    std::stringstream cells(line.substr(line.find(',') + 1));
    std::string cell;
    while (std::getline(cells, cell, ','))
        fields.push_back(std::atol(cell.c_str()));
    TCounts c;
    if (fields.size() >= 9) {
        c.translated = fields[0];
        c.translatedWords = fields[1];
        c.fuzzy = fields[3];
        c.fuzzyWords = fields[4];
        c.untranslated = fields[5];
        c.untranslatedWords = fields[6];
        c.words = fields[8];
    } else {
        ADD_FAILURE() << "pocount gave: " << r.out << r.err;
    }
    return c;
}

class Tools : public ::testing::Test {
protected:
    // A generated game tree, exported, with about a third translated and a
    // few texts that need care in every format.
    void SetUp() override
    {
        TCorpusOptions options;
        options.seed = 11;
        options.entries = 300;
        options.files = 5;
        WriteCorpus(dir / "root", options);
        const TRunResult r = Cmd({"export", "root"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        rows = Load(dir / "export.xml");
        for (std::size_t i = 0; i < rows.size(); i += 3)
            rows[i].translation = Translated(rows[i].value);
        const std::vector<TRow> extra = {
            {"text\\extra.std", 0, "Say \"hi\"\tto C:\\Saves\\", "Dis \"salut\"\tà C:\\Saves\\"},
            {"text\\extra.std", 1, "Line\r\nwith CR LF", "Ligne\r\navec CR LF"},
            {"text\\extra.std", 2, "<b>Bold</b> & 100% {0} %s", ""},
            {"text\\extra.std", 3, "  padded  ", "  rembourré  "},
            {"text\\extra.std", 4, "two\nlines\n", "deux\nlignes\n"},
            {"text\\extra.std", 5, "", ""},
        };
        rows.insert(rows.end(), extra.begin(), extra.end());
        Save(rows, dir / "export.xml");
        translated = untranslated = 0;
        for (const TRow& row : rows) {
            translated += !row.translation.empty();
            untranslated += row.translation.empty() && !row.value.empty();
        }
    }
    TRunResult Cmd(const std::vector<std::string>& args) { return test::Run(test::CliPath(), args, dir.Path()); }

    TTempDir dir;
    std::vector<TRow> rows;
    long translated = 0, untranslated = 0;
};

TEST_F(Tools, MsgfmtAcceptsThePO)
{
    REQUIRE_TOOL(msgfmt, "msgfmt", "gettext");
    ASSERT_EQ(Cmd({"convert", "export.xml", "fr.po", "--language", "fr"}).exitCode, 0);
    const TRunResult r = test::Run(msgfmt, {"-c", "-o", "/dev/null", "fr.po"}, dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("error"), std::string::npos) << r.err;
}

TEST_F(Tools, MsgfmtAcceptsEveryTextTheExchangeFileCanHold)
{
    REQUIRE_TOOL(msgfmt, "msgfmt", "gettext");
    // All control characters but U+0004, gettext's context separator.
    std::string controls;
    for (int c = 1; c < 0x20; ++c)
        if (c != 4)
            controls.push_back(static_cast<char>(c));
    Save({{"a.std", 0, controls + "\x7F", "x" + controls + "\x7F"},
          {"a.std", 1, "\r", "\r"},
          {"a.std", 2, "\xEF\xBF\xBE\xEF\xBF\xBF \xC2\x85", ""},
          {"a.std", 3, " ", "  "},
          {"a.std", 4, "\n", "\n"}},
         dir / "hard.xml");
    ASSERT_EQ(Cmd({"convert", "hard.xml", "hard.po"}).exitCode, 0);
    const TRunResult r = test::Run(msgfmt, {"-c", "-o", "/dev/null", "hard.po"}, dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.err;

    // U+0004 cannot pass msgfmt; the conversion says so and keeps it.
    Save({{"a.std", 0, "x\x04y", ""}}, dir / "eot.xml");
    const TRunResult eot = Cmd({"convert", "eot.xml", "eot.po"});
    EXPECT_EQ(eot.exitCode, 0);
    EXPECT_NE(eot.err.find(std::string(kGettextReservedTexts) + ": 1, at eot.xml:7 a.std:0"), std::string::npos)
        << eot.err;
    EXPECT_NE(test::Run(msgfmt, {"-c", "-o", "/dev/null", "eot.po"}, dir.Path()).exitCode, 0);
    ASSERT_EQ(Cmd({"convert", "eot.po", "eot-back.xml"}).exitCode, 0);
    EXPECT_EQ(Load(dir / "eot-back.xml"), (std::vector<TRow>{{"a.std", 0, "x\x04y", ""}}));
}

TEST_F(Tools, XmllintFindsTheXLIFFWellFormed)
{
    REQUIRE_TOOL(xmllint, "xmllint", "libxml2-utils");
    rows.push_back({"text\\extra.std", 9, "bell\x07 and form feed\x0C \xEF\xBF\xBF", "cloche\x07"});
    Save(rows, dir / "export.xml");
    ASSERT_EQ(Cmd({"convert", "export.xml", "fr.xlf"}).exitCode, 0);
    const TRunResult r = test::Run(xmllint, {"--noout", "fr.xlf"}, dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

TEST_F(Tools, PocountCountsWhatStatsCountsInPOAndXLIFF)
{
    REQUIRE_TOOL(pocount, "pocount", "translate-toolkit");
    ASSERT_EQ(Cmd({"convert", "export.xml", "fr.po"}).exitCode, 0);
    ASSERT_EQ(Cmd({"convert", "export.xml", "fr.xlf"}).exitCode, 0);
    const TRunResult stats = Cmd({"stats", "export.xml"});
    // Appended piece by piece: GCC 12 takes " " + std::to_string() for an
    // overlapping copy (-Wrestrict).
    std::string counts = " ";
    counts += std::to_string(translated) + " translated, " + std::to_string(untranslated) + " untranslated, 1 empty";
    EXPECT_NE(stats.out.find(counts), std::string::npos) << stats.out;
    for (const char* file : {"fr.po", "fr.xlf"}) {
        SCOPED_TRACE(file);
        const TCounts c = PoCount(pocount, file, dir.Path());
        EXPECT_EQ(c.translated, translated);
        EXPECT_EQ(c.fuzzy, 0);
        EXPECT_EQ(c.untranslated, untranslated);
    }
}

std::string Repeated(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Source words as pocount counts them, on texts where its rules matter:
// markup, line-break tags, periods between letters and between digits,
// punctuation alone, blanks beyond ASCII.
TEST_F(Tools, PocountCountsTheSourceWordsStatsCounts)
{
    REQUIRE_TOOL(pocount, "pocount", "translate-toolkit");
    const std::vector<TRow> words = {
        {"words\\a.std", 0, "<font color=\"red\">Hot</font> stuff<br/>here<br>now", "Chaud"},
        {"words\\a.std", 1, "e.g. the U.S.A. costs 1.5 or 2.50 dollars...", ""},
        {"words\\a.std", 2, "- * - ... !!! « » %s {0} & +", "x"},
        {"words\\a.std", 3, "non\xC2\xA0" "breaking\xE2\x80\x83" "em\xE3\x80\x80ideographic", ""},
        {"words\\b.std", 0, "<a b=\"c\" d>unclosed <b x='y'/>tags</b> a<b>c", ""},
        {"words\\b.std", 1, "Cartman's \"wizard\" (the king) — ok?", "Cartmans Zauberer"},
        {"words\\b.std", 2, "tab\tseparated\r\nlines\nand <br />breaks", ""},
        // tags whose matching takes many steps back
        {"words\\b.std", 3, "<a" + std::string(100, ' ') + "> x <a" + std::string(90, ' ') + "b", ""},
        {"words\\b.std", 4, "<a" + Repeated(" k=\"v\" w='\"'", 30) + " >one<i q=\"a\"b\" c\"> two", ""},
    };
    rows.insert(rows.end(), words.begin(), words.end());
    Save(rows, dir / "export.xml");
    ASSERT_EQ(Cmd({"convert", "export.xml", "fr.po"}).exitCode, 0);
    const TCounts c = PoCount(pocount, "fr.po", dir.Path());
    ASSERT_GT(c.words, 100) << "the generated tree should give words to count";
    const std::string expected = "\"words\": {\"source\": " + std::to_string(c.words) +
                                 ", \"translated\": " + std::to_string(c.translatedWords) +
                                 ", \"fuzzy\": " + std::to_string(c.fuzzyWords) +
                                 ", \"untranslated\": " + std::to_string(c.untranslatedWords) + "}}";
    for (const char* file : {"fr.po", "export.xml"}) {
        SCOPED_TRACE(file);
        const TRunResult stats = Cmd({"stats", file, "--json"});
        ASSERT_EQ(stats.exitCode, 0) << stats.err;
        EXPECT_NE(stats.out.find(expected), std::string::npos) << "pocount: " << expected << "\nstats: " << stats.out;
    }
    // Item by item too: a PO of each text alone.
    for (const TRow& row : words) {
        SCOPED_TRACE(row.value);
        Save({row}, dir / "one.xml");
        std::filesystem::remove(dir / "one.po");
        ASSERT_EQ(Cmd({"convert", "one.xml", "one.po"}).exitCode, 0);
        const TCounts one = PoCount(pocount, "one.po", dir.Path());
        const TRunResult stats = Cmd({"stats", "one.po", "--json"});
        EXPECT_NE(stats.out.find("\"words\": {\"source\": " + std::to_string(one.words) + ","), std::string::npos)
            << stats.out;
    }
}

TEST_F(Tools, FilesWrittenByTranslateToolkitComeBack)
{
    REQUIRE_TOOL(po2xliff, "po2xliff", "translate-toolkit");
    REQUIRE_TOOL(xliff2po, "xliff2po", "translate-toolkit");
    ASSERT_EQ(Cmd({"convert", "export.xml", "fr.po"}).exitCode, 0);
    ASSERT_EQ(Cmd({"convert", "export.xml", "fr.xlf"}).exitCode, 0);

    // PO -> Translate Toolkit's XLIFF -> exchange file, made from it alone.
    TRunResult r = test::Run(po2xliff, {"fr.po", "tt.xlf"}, dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = Cmd({"convert", "tt.xlf", "from-xlf.xml"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Load(dir / "from-xlf.xml"), rows);

    // XLIFF -> Translate Toolkit's PO -> exchange file, made from it alone.
    r = test::Run(xliff2po, {"fr.xlf", "tt.po"}, dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = Cmd({"convert", "tt.po", "from-po.xml"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Load(dir / "from-po.xml"), rows);

    // And into the exchange file itself: matched by identity, nothing changes.
    const std::string before = test::ReadFile(dir.Path() / "export.xml");
    r = Cmd({"convert", "tt.po", "export.xml"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(test::ReadFile(dir.Path() / "export.xml"), before);
}

TEST_F(Tools, ATranslationMadeInTheToolReachesTheGame)
{
    REQUIRE_TOOL(msgfmt, "msgfmt", "gettext");
    // A translator's round: PO out, translated (here by hand), checked by
    // msgfmt, back into the exchange file, imported into the data files.
    ASSERT_EQ(Cmd({"convert", "export.xml", "fr.po"}).exitCode, 0);
    std::string po = test::ReadFile(dir.Path() / "fr.po");
    const std::string entry = "msgctxt \"text\\\\extra.std:2\"\nmsgid \"<b>Bold</b> & 100% {0} %s\"\nmsgstr \"\"\n";
    const std::size_t at = po.find(entry);
    ASSERT_NE(at, std::string::npos);
    po.replace(at, entry.size(), "msgctxt \"text\\\\extra.std:2\"\nmsgid \"<b>Bold</b> & 100% {0} %s\"\n"
                                 "msgstr \"<b>Gras</b> & 100 % {0} %s\"\n");
    test::WriteFile(dir.Path() / "fr.po", po);
    const TRunResult checked = test::Run(msgfmt, {"-c", "-o", "/dev/null", "fr.po"}, dir.Path());
    EXPECT_EQ(checked.exitCode, 0) << checked.err;
    ASSERT_EQ(Cmd({"convert", "fr.po", "export.xml"}).exitCode, 0);
    // The « » of these translations are characters no text of the game uses.
    EXPECT_EQ(Cmd({"check", "export.xml", "--skip", "glyphs"}).exitCode, 0);
    const TRunResult dry = Cmd({"import", "root", "--dry-run"});
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_NE(dry.out.find("Nothing was written."), std::string::npos);
    ASSERT_EQ(Cmd({"import", "root"}).exitCode, 0);
    ASSERT_EQ(Cmd({"export", "root", "--xml", "again.xml"}).exitCode, 0);
    // The game's data files now hold the translations as their texts.
    std::map<std::pair<std::string, std::int32_t>, std::string> expected;
    for (const TRow& row : Load(dir / "export.xml"))
        expected[{row.fileName, row.id}] = row.translation.empty() ? row.value : row.translation;
    const std::vector<TRow> again = Load(dir / "again.xml");
    ASSERT_EQ(again.size(), rows.size() - 6) << "every item but the six of a data file the game does not have";
    std::size_t translatedInGame = 0;
    for (const TRow& row : again) {
        EXPECT_EQ(row.value, expected.at({row.fileName, row.id})) << row;
        translatedInGame += row.value.find("« ") != std::string::npos;
    }
    EXPECT_EQ(translatedInGame, static_cast<std::size_t>(translated) - 4) << "the extra items' translations aside";
}

}  // namespace
}  // namespace glossmith

namespace glossmith {
namespace {

// Where pofilter and check both look, they must agree: one row per kind of
// fault, each run through pofilter (Translate Toolkit) for real.
TEST_F(Tools, CheckAgreesWithPofilterOnTheKindsBothKnow)
{
    REQUIRE_TOOL(pofilter, "pofilter", "translate-toolkit");
    // Where they part, on purpose, a case names the check only one of them
    // reports: "+numbers" only check, "-numbers" only pofilter.
    const struct {
        std::string source, translation, differs;
    } cases[] = {
        {"Hello %s, %d gold", "Salut %s, %d or", ""},                // kept
        {"%s/%d", "%d/%s", ""},                                       // printf order
        {"Hello %s", "Salut %S", ""},                                 // printf case
        {"Hello %s", "Salut", ""},                                    // printf lost
        {"%1$s hits %2$s", "%2$s frappé par %1$s", ""},               // positions reordered: fine
        {"100%% done", "fait à 100%%", ""},                           // %% is no placeholder
        {"Name:\tvalue", "Nom : valeur", ""},                         // tab lost
        {"Name: value", "Nom :\tvaleur", ""},                         // tab added
        {"a\r\nb", "a\nb", ""},                                       // CR LF to LF
        {"two\nlines", "deux lignes", ""},                            // line break lost
        {"Done\n", "Fini", ""},                                       // break at the end
        {"\nStart", "Début", ""},                                     // break at the start
        {" Name", "Nom", ""},                                         // leading blank lost
        {"Name: ", "Nom :", ""},                                      // trailing blank lost
        {"Name", "Nom ", ""},                                         // trailing blank added
        {"<b>Bold</b> text", "<b>Gras texte", ""},                    // tag lost
        {"Press <i>X</i>", "Appuie sur X", ""},                       // tags lost
        {"Plain", "<b>Gras</b> simple", ""},                          // tags added
        // numbers as a spreadsheet leaves them when a cell is not text
        {"Page 1/2", "Page 01/02/2026", ""},                          // a fraction made a date
        {"Level 10", "Niveau 1", ""},                                 // a digit lost
        {"Version 1.5.2", "Version 1.5", ""},                         // a number cut
        {"Pi is 3.14", "Pi vaut 3,14", ""},                           // a decimal comma
        {"It is 20\u00B0C", "Il fait 20 \u00B0C", ""},             // a degree sign moved
        {"12 items", "12 objets", ""},                                // kept
        // pofilter counts the digits of placeholders; check leaves them to
        // printf and brace
        {"%1$s wins", "%2$s gagne", "-numbers"},                  // another position
        {"{0} coins", "{0} pièces", ""},                          // kept
        {"%5d", "%d", "-numbers"},                                // a width: printf's concern
        // what a spreadsheet does that pofilter misses
        {"Call +33 1", "Appel 33 1", "+numbers"},                 // a sign lost
        {"Debt (12)", "Dette -12", "+numbers"},                   // brackets made a minus
        {"Wait 1:30", "Attends 01:30:00 AM", "+numbers"},         // a time
        {"Level 5", "Niveau 15", "+numbers"},                     // a digit added
    };
    // pofilter's tests and the check each stands for.
    const std::map<std::string, std::string> shared = {
        {"printf", "printf"},        {"tabs", "tabs"},           {"newlines", "newlines"},
        {"startwhitespace", "whitespace"}, {"endwhitespace", "whitespace"}, {"xmltags", "tags"},
        {"numbers", "numbers"},
    };
    std::vector<TRow> table;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        table.push_back({"a.std", static_cast<std::int32_t>(i), cases[i].source, cases[i].translation});
    Save(table, dir / "cases.xml");
    ASSERT_EQ(Cmd({"convert", "cases.xml", "cases.po", "--language", "fr"}).exitCode, 0);
    std::vector<std::string> args = {"--nofuzzy"};
    for (const auto& [test, check] : shared) {
        args.push_back("-t");
        args.push_back(test);
    }
    args.push_back("cases.po");
    args.push_back("found.po");
    const TRunResult r = test::Run(pofilter, args, dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;

    // pofilter: "# (pofilter) test: ..." comments before each failing entry.
    std::map<std::int32_t, std::set<std::string>> theirs;
    std::set<std::string> pending;
    std::istringstream lines(test::ReadFile(dir.Path() / "found.po"));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("# (pofilter) ", 0) == 0) {
            pending.insert(shared.at(line.substr(13, line.find(':') - 13)));
        } else if (line.rfind("msgctxt \"a.std:", 0) == 0) {
            theirs[std::atoi(line.c_str() + 15)] = pending;
            pending.clear();
        }
    }
    TCheckOptions options;
    options.enabled.fill(false);
    for (TCheck c : {TCheck::Printf, TCheck::Tabs, TCheck::Newlines, TCheck::Whitespace, TCheck::Tags,
                     TCheck::Numbers})
        options.enabled[static_cast<std::size_t>(c)] = true;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::set<std::string> ours;
        for (const std::string& message : CheckTranslation(cases[i].source, cases[i].translation, options))
            ours.insert(message.substr(1, message.find(']') - 1));
        std::set<std::string> expected = theirs[static_cast<std::int32_t>(i)];
        const std::string& differs = cases[i].differs;
        if (!differs.empty() && differs[0] == '+') {
            EXPECT_TRUE(expected.insert(differs.substr(1)).second) << "pofilter now finds " << differs;
        } else if (!differs.empty()) {
            EXPECT_EQ(expected.erase(differs.substr(1)), 1u) << "pofilter no longer finds " << differs;
        }
        EXPECT_EQ(ours, expected) << ::testing::PrintToString(cases[i].source) << " -> "
                                  << ::testing::PrintToString(cases[i].translation);
    }
}

// A game update inserts a string and changes another: an old PO goes into
// the new export. Each translation lands where msgmerge puts it by its text;
// the one of a text that is gone is not taken.
TEST_F(Tools, ConvertTakesWhatMsgmergeKeeps)
{
    REQUIRE_TOOL(msgmerge, "msgmerge", "gettext");
    Save({{"a.std", 0, "New Game", "Nouvelle partie"},
          {"a.std", 1, "Load", "Charger"},
          {"a.std", 2, "Save game", "Sauver la partie"},
          {"a.std", 3, "Quit", "Quitter"}},
         dir / "old.xml");
    ASSERT_EQ(Cmd({"convert", "old.xml", "fr.po"}).exitCode, 0);
    // The update: "Options" inserted as a.std:1, "Save game" became "Save the game".
    Save({{"a.std", 0, "New Game", ""},
          {"a.std", 1, "Options", ""},
          {"a.std", 2, "Load", ""},
          {"a.std", 3, "Save the game", ""},
          {"a.std", 4, "Quit", ""}},
         dir / "export.xml");
    ASSERT_EQ(Cmd({"convert", "export.xml", "new.pot", "--language", "fr"}).exitCode, 0);
    TRunResult r = test::Run(msgmerge, {"--quiet", "-o", "merged.po", "fr.po", "new.pot"}, dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Where msgmerge put each old translation, marked fuzzy or not (it marks
    // an entry whose context changed): only one it guessed for another text
    // ("Save the game") is no translation of that item.
    const std::set<std::string> oldTexts = {"New Game", "Load", "Save game", "Quit"};
    std::map<std::int32_t, std::string> theirs;
    TNullReporter quiet;
    for (const TUnit& unit : ReadUnits(dir / "merged.po", TFormat::Po, quiet))
        theirs[unit.id] = oldTexts.count(unit.value) != 0 ? unit.translation : "";
    EXPECT_EQ(theirs, (std::map<std::int32_t, std::string>{
                          {0, "Nouvelle partie"}, {1, ""}, {2, "Charger"}, {3, ""}, {4, "Quitter"}}));

    // The old file straight into the new export: a.std:1..3 now name other
    // texts, so each translation goes to the item that has its text now, as
    // msgmerge placed it; the changed "Save game" is nowhere, not taken.
    Save({{"a.std", 0, "New Game", ""},
          {"a.std", 1, "Options", ""},
          {"a.std", 2, "Load", ""},
          {"a.std", 3, "Save the game", ""},
          {"a.std", 4, "Quit", ""}},
         dir / "export.xml");
    r = Cmd({"convert", "fr.po", "export.xml"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const TRow& row : Load(dir / "export.xml"))
        EXPECT_EQ(row.translation, theirs[row.id]) << row;
    EXPECT_EQ(r.err, "warning: fr.po:34: item a.std:1: its text is now at item a.std:2; the translation went there\n"
                     "warning: fr.po:44: item a.std:2: the exchange file's text is now \"Load\", not \"Save game\", "
                     "and no other item free for it has that text; the translation is not taken (glossmith-cli merge "
                     "carries translations over by their text; --take-changed takes it as it is)\n"
                     "warning: fr.po:53: item a.std:3: its text is now at item a.std:4; the translation went there\n");
    EXPECT_NE(r.out.find("2 entries whose text is now at another item gave the translation to that item (see standard "
                         "error).\n1 entry has a text that no item free for it has now: its translation was not taken"),
              std::string::npos)
        << r.out;

    // --take-changed keeps its meaning: each translation stays at its
    // identity, and the warning shows both texts.
    Save({{"a.std", 0, "New Game", ""}, {"a.std", 1, "Options", ""}}, dir / "export.xml");
    test::WriteFile(dir.Path() / "two.po", "msgctxt \"a.std:1\"\nmsgid \"Load\"\nmsgstr \"Charger\"\n");
    r = Cmd({"convert", "two.po", "export.xml", "--take-changed"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "warning: two.po:3: item a.std:1: the exchange file's text is now \"Options\", not \"Load\"; the "
                     "translation is taken (--take-changed)\n");
    EXPECT_EQ(Load(dir / "export.xml")[1].translation, "Charger");
}

// Translate Toolkit's CSV both ways: po2csv writes the locations as PO
// escapes them ("text\\menu.std:0"), which convert reads back; csv2po takes
// convert's CSV with convert's template and gives each text its translation.
TEST_F(Tools, TranslateToolkitsCSVBothWays)
{
    REQUIRE_TOOL(po2csv, "po2csv", "translate-toolkit");
    REQUIRE_TOOL(csv2po, "csv2po", "translate-toolkit");
    const std::vector<TRow> rows = {{"text\\menu.std", 0, "New \"Game\"", "Nouvelle partie"},
                                    {"text\\menu.std", 1, "Line\nbreak, 1/2", "Ligne\nsaut, 1/2"},
                                    {"a\\b\\c.std", 2, "Back\\slash", ""}};
    std::vector<TRow> blank = rows;
    for (TRow& row : blank)
        row.translation.clear();
    Save(rows, dir / "export.xml");
    ASSERT_EQ(Cmd({"convert", "export.xml", "fr.po"}).exitCode, 0);
    TRunResult r = test::Run(po2csv, {"--progress=none", "fr.po", "tt.csv"}, dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(test::ReadFile(dir.Path() / "tt.csv").find("\"text\\\\menu.std:0\""), std::string::npos);
    Save(blank, dir / "into.xml");
    r = Cmd({"convert", "tt.csv", "into.xml"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Load(dir / "into.xml"), rows);

    ASSERT_EQ(Cmd({"convert", "export.xml", "fr.csv"}).exitCode, 0);
    ASSERT_EQ(Cmd({"convert", "export.xml", "fr.pot"}).exitCode, 0);
    r = test::Run(csv2po, {"--progress=none", "-t", "fr.pot", "fr.csv", "tt.po"}, dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("not found"), std::string::npos) << r.err;
    Save(blank, dir / "into.xml");
    r = Cmd({"convert", "tt.po", "into.xml"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Load(dir / "into.xml"), rows);
}

// Excel's "Unicode Text" (.txt: UTF-16 little-endian with a byte-order
// mark, tabs, CR LF after each row, a cell's CR kept), written by Python's
// csv module as Excel writes it (Calc's own form is tested below with Calc):
// convert knows it by its content and takes its translations exactly.
TEST_F(Tools, ASpreadsheetsUnicodeTextComesBack)
{
    REQUIRE_TOOL(python, "python3", "python3");
    Save({{"text\\menu.std", 0, "New Game", ""}, {"text\\menu.std", 1, "Two\r\nlines, \"quoted\"", ""},
          {"a.std", 2, "Caf\u00E9 \U0001F600", ""}},
         dir / "export.xml");
    ASSERT_EQ(Cmd({"convert", "export.xml", "fr.csv"}).exitCode, 0);
    const std::string script =
        "import csv\n"
        "rows = list(csv.reader(open('fr.csv', encoding='utf-8-sig', newline='')))\n"
        "for row in rows[1:]:\n"
        "    row[2] = '\u00AB ' + row[1] + ' \u00BB'\n"
        "with open('fr.txt', 'w', encoding='utf-16', newline='') as f:\n"
        "    csv.writer(f, dialect='excel-tab').writerows(rows)\n";
    TRunResult r = test::Run(python, {"-c", script}, dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(test::ReadFile(dir.Path() / "fr.txt").substr(0, 4), std::string("\xFF\xFEl\0", 4));
    r = Cmd({"convert", "fr.txt", "export.xml"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Matched 3 entries of 'fr.txt'"), std::string::npos) << r.out;
    EXPECT_EQ(Load(dir / "export.xml"),
              (std::vector<TRow>{{"text\\menu.std", 0, "New Game", "\u00AB New Game \u00BB"},
                                 {"text\\menu.std", 1, "Two\r\nlines, \"quoted\"",
                                  "\u00AB Two\r\nlines, \"quoted\" \u00BB"},
                                 {"a.std", 2, "Caf\u00E9 \U0001F600", "\u00AB Caf\u00E9 \U0001F600 \u00BB"}}));
    // A text file that is none of the formats is still refused by its name.
    test::WriteFile(dir.Path() / "notes.txt", "just notes\n");
    r = Cmd({"convert", "notes.txt", "export.xml"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("cannot tell the format of 'notes.txt'"), std::string::npos) << r.err;
}

// LibreOffice Calc, headless, as the spreadsheet of a team: it opens the CSV
// that convert writes and saves it as its users save it. A start of Calc
// takes seconds, so each test starts it once. Every start has a profile of
// its own in a fresh folder (a second start on one profile would hand its
// work to the first) and a time limit.
class Calc : public ::testing::Test {
protected:
    // soffice, or "" when LibreOffice is not installed.
    static std::string Soffice()
    {
        for (const char* name : {"soffice", "libreoffice"})
            if (std::string path = FindTool(name); !path.empty())
                return path;
        return "";
    }

    // Opens the CSV file in (in dir) as Calc's Text Import dialog does with
    // the options given ("44,34,76,1,COLUMN TYPES,LANGUAGE,QUOTED AS
    // TEXT,SPECIAL NUMBERS") and saves it as `to` ("EXTENSION:FILTER:OPTIONS")
    // into dir/calc/.
    TRunResult Run(const std::string& soffice, const std::string& in, const std::string& import,
                   const std::string& to)
    {
        TTempDir profile;
        test::TChild child = test::Spawn(
            soffice,
            {"--headless", "--norestore", "--nolockcheck", "-env:UserInstallation=file://" + profile.Path().string(),
             "--infilter=Text - txt - csv (StarCalc):" + import, "--convert-to", to, "--outdir", "calc", in},
            dir.Path(), [] { return ::setpgid(0, 0) == 0; });
        const pid_t group = child.pid;
        TRunResult r = test::Wait(child, std::chrono::seconds(90));
        if (r.timedOut)
            ::kill(-group, SIGKILL);  // Calc's own processes too
        return r;
    }
    TRunResult Cmd(const std::vector<std::string>& args) { return test::Run(test::CliPath(), args, dir.Path()); }

    TTempDir dir;
};

// Calc's import with every column as Text, then its two text forms (Calc
// 7.4 writes LF after each row, quotes only the fields that need it, and no
// byte-order mark in UTF-8): every translation comes back exactly, but that
// Calc saves every line break in a cell as LF, CR LF and CR alike. Such an
// entry is still of its item's text, counted in a warning, and check
// [newlines] finds the translation's lost CR.
struct TCalcSave {
    const char* name;
    std::string to;      // --convert-to
    std::string saved;   // the file Calc writes
    std::string starts;  // its first bytes
};

class CalcSaves : public Calc, public ::testing::WithParamInterface<TCalcSave> {};

TEST_P(CalcSaves, EveryTranslationComesBack)
{
    const std::string soffice = Soffice();
    if (soffice.empty())
        GTEST_SKIP() << "LibreOffice Calc is not installed (Debian package libreoffice-calc-nogui; scripts/setup.sh "
                        "installs it)";
    const std::vector<TRow> rows = {
        {"text\\menu.std", 0, "New \"Game\"", "Nouvelle \"partie\""},
        {"text\\menu.std", 1, "Load, save; quit", "Charger, sauver ; quitter"},
        {"text\\menu.std", 2, "Two\nlines", "Deux\nlignes"},
        {"text\\menu.std", 3, "Tab\there", "Tab\tici"},
        {"text\\menu.std", 4, "CR LF\r\nbreak", "CR LF\r\nsaut"},
        {"text\\menu.std", 5, "Old\rMac", "Vieux\rMac"},
        {"text\\hud.std", 0, "Caf\u00E9 \u2615 \U0001F600", "Caf\u00E9 \u2615 \U0001F600 !"},
        {"text\\hud.std", 1, "1/2", "1/2"},
        {"text\\hud.std", 2, "=1+1", "=2"},
        {"text\\hud.std", 3, "  padded  ", "  rembourr\u00E9  "},
    };
    Save(rows, dir / "export.xml");
    ASSERT_EQ(Cmd({"convert", "export.xml", "fr.csv"}).exitCode, 0);
    const TCalcSave& c = GetParam();
    const TRunResult calc = Run(soffice, "fr.csv", "44,34,76,1,1/2/2/2/3/2,1033,false,false", c.to);
    ASSERT_EQ(calc.exitCode, 0) << calc.out << calc.err;
    const std::string saved = "calc/" + c.saved;
    ASSERT_TRUE(std::filesystem::exists(dir.Path() / saved)) << calc.out << calc.err;
    EXPECT_EQ(test::ReadFile(dir.Path() / saved).substr(0, c.starts.size()), c.starts);

    std::vector<TRow> blank = rows;
    for (TRow& row : blank)
        row.translation.clear();
    Save(blank, dir / "export.xml");
    TRunResult r = Cmd({"convert", saved, "export.xml"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The file named as the command line gave it (with its forward slash on
    // Windows too).
    EXPECT_EQ(r.err, "warning: " + std::string(kRewrittenEntries) + ": 2, at " + saved + ": row 6 (line 8) " +
                         "text\\menu.std:4, " + saved + ": row 7 (line 11) text\\menu.std:5\n");
    std::vector<TRow> expected = rows;
    expected[4].translation = "CR LF\nsaut";
    expected[5].translation = "Vieux\nMac";
    EXPECT_EQ(Load(dir / "export.xml"), expected);
    r = Cmd({"check", "export.xml", "--only", "newlines"});
    EXPECT_NE(r.out.find("export.xml: 2 problems in 2 of 10 translated items (newlines 2)"), std::string::npos)
        << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, CalcSaves,
    ::testing::Values(TCalcSave{"UnicodeText", "txt:Text - txt - csv (StarCalc):9,34,65535,1,,0,false,true,true,false",
                                "fr.txt", std::string("\xFF\xFEl\0", 4)},
                      TCalcSave{"TextCSVUTF8", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false",
                                "fr.csv", "location,source,target"}),
    [](const auto& info) { return std::string(info.param.name); });

// Calc's import with its default column type (Standard) and special numbers
// detected turns cells that look like numbers into numbers and saves them as
// it shows them; check's numbers finds each.
TEST_F(Calc, CellsTakenForNumbersAreFoundByCheck)
{
    const std::string soffice = Soffice();
    if (soffice.empty())
        GTEST_SKIP() << "LibreOffice Calc is not installed (Debian package libreoffice-calc-nogui; scripts/setup.sh "
                        "installs it)";
    // Shortened translations, each a whole cell that Calc takes for a number.
    const std::vector<TRow> rows = {
        {"text\\hud.std", 0, "Page 1 of 2", "1/2"},
        {"text\\hud.std", 1, "Bonus +33", "+33"},
        {"text\\hud.std", 2, "Debt (12)", "(12)"},
        {"text\\hud.std", 3, "Wait 1:30", "1:30"},
        {"text\\hud.std", 4, "New Game", "Nouvelle partie"},
    };
    Save(rows, dir / "export.xml");
    TRunResult r = Cmd({"check", "export.xml", "--only", "numbers"});
    ASSERT_EQ(r.exitCode, 0) << "as typed, the numbers agree: " << r.out;
    ASSERT_EQ(Cmd({"convert", "export.xml", "fr.csv"}).exitCode, 0);
    const TRunResult calc = Run(soffice, "fr.csv", "44,34,76,1,,1033,false,true",
                                "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false");
    ASSERT_EQ(calc.exitCode, 0) << calc.out << calc.err;
    ASSERT_TRUE(std::filesystem::exists(dir.Path() / "calc/fr.csv")) << calc.out << calc.err;

    r = Cmd({"convert", "calc/fr.csv", "export.xml"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<TRow> converted = Load(dir / "export.xml");
    ASSERT_EQ(converted.size(), rows.size());
    // As Calc 7.4 shows them in its default language (English, USA).
    EXPECT_TRUE(std::regex_match(converted[0].translation, std::regex("01/02/[0-9][0-9]"))) << converted[0].translation;
    EXPECT_EQ(converted[1].translation, "33");
    EXPECT_EQ(converted[2].translation, "-12");
    EXPECT_EQ(converted[3].translation, "01:30:00 AM");
    r = Cmd({"check", "export.xml", "--only", "numbers"});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].value);
        EXPECT_EQ(converted[i].value, rows[i].value) << "the sources are no numbers and stay";
        const bool number = i < 4;
        EXPECT_EQ(converted[i].translation != rows[i].translation, number) << converted[i].translation;
        EXPECT_EQ(r.out.find("item text\\hud.std:" + std::to_string(i) + ": [numbers]") != std::string::npos, number)
            << r.out;
    }
}

// Exchange files with an item twice and a PO header: msgfmt -c says nothing.
TEST_F(Tools, MsgfmtIsSilentOnDuplicatesAndTheHeader)
{
    REQUIRE_TOOL(msgfmt, "msgfmt", "gettext");
    Save({{"a.std", 0, "Yes", "Oui"}, {"a.std", 1, "No", "Non"}, {"a.std", 0, "Yes again", "Encore"}},
         dir / "twice.xml");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"convert", "twice.xml", "fr.po"},
          std::vector<std::string>{"convert", "twice.xml", "out.po", "--language", "pt_BR"}}) {
        const TRunResult r = Cmd(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find("twice.xml:19: item a.std:0 appears again (first on line 7); only the first is "
                             "written, as the import uses the first"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.out.find("1 repetition of an item seen before was not written"), std::string::npos) << r.out;
        const TRunResult checked = test::Run(msgfmt, {"-c", "-o", "/dev/null", args[2]}, dir.Path());
        EXPECT_EQ(checked.exitCode, 0) << checked.err;
        EXPECT_EQ(checked.err, "") << "msgfmt -c prints nothing";
    }
    const std::string po = test::ReadFile(dir.Path() / "out.po");
    for (const char* field : {"Project-Id-Version: ", "Report-Msgid-Bugs-To: ", "POT-Creation-Date: 20",
                              "PO-Revision-Date: 20", "Last-Translator: ", "Language-Team: ", "Language: pt_BR\\n",
                              "MIME-Version: 1.0", "Content-Type: text/plain; charset=UTF-8",
                              "Content-Transfer-Encoding: 8bit", "X-Generator: glossmith-cli "})
        EXPECT_NE(po.find(field), std::string::npos) << field;
    ASSERT_EQ(Cmd({"convert", "out.po", "back.xml"}).exitCode, 0);
    EXPECT_EQ(Load(dir / "back.xml"), (std::vector<TRow>{{"a.std", 0, "Yes", "Oui"}, {"a.std", 1, "No", "Non"}}))
        << "the header is no entry";
}

// XLIFF states and inline elements, and a file whose elements carry a
// namespace prefix, read as Translate Toolkit reads it.
TEST_F(Tools, XLIFFReadsAsTranslateToolkitReadsIt)
{
    REQUIRE_TOOL(xliff2po, "xliff2po", "translate-toolkit");
    const char* states[] = {"new", "needs-translation", "needs-adaptation", "needs-l10n",
                            "needs-review-translation", "needs-review-adaptation", "needs-review-l10n",
                            "translated", "final", "signed-off"};
    for (const std::string prefix : {"", "x:"}) {
        SCOPED_TRACE("prefix '" + prefix + "'");
        std::string xlf = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + prefix + "xliff version=\"1.2\" xmlns" +
                          (prefix.empty() ? "" : ":x") +
                          "=\"urn:oasis:names:tc:xliff:document:1.2\">\n<" + prefix +
                          "file original=\"a.std\" source-language=\"en\" datatype=\"plaintext\"><" + prefix +
                          "body>\n";
        for (std::size_t i = 0; i < std::size(states); ++i)
            xlf += "<" + prefix + "trans-unit id=\"" + std::to_string(i) + "\" approved=\"yes\"><" + prefix + "source>Text " +
                   std::to_string(i) + "</" + prefix + "source><" + prefix + "target state=\"" + states[i] +
                   "\">Texte " + std::to_string(i) + "</" + prefix + "target></" + prefix + "trans-unit>\n";
        xlf += "</" + prefix + "body></" + prefix + "file></" + prefix + "xliff>\n";
        test::WriteFile(dir.Path() / "fr.xlf", xlf);

        TRunResult r = Cmd({"convert", "fr.xlf", "ours.xml"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("7 translations marked fuzzy (not final) were taken as needing review (see standard "
                             "error)."),
                  std::string::npos)
            << r.out;
        // Named as the import's warnings are: the first five places, then the rest counted.
        EXPECT_NE(r.err.find("warning: entries marked as not final (PO fuzzy, XLIFF state new or needs-...), taken "
                             "as needing review (the import leaves them out of the game without --use-fuzzy): 7, "
                             "at fr.xlf:"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(" a.std:4, and 2 more\n"), std::string::npos) << r.err;
        r = test::Run(xliff2po, {"fr.xlf", "tt.po"}, dir.Path());
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string tt = test::ReadFile(dir.Path() / "tt.po");
        const std::vector<TRow> ours = Load(dir / "ours.xml");
        ASSERT_EQ(ours.size(), std::size(states));
        TMyItems reviewed;
        TNullReporter quiet;
        LoadItemsFromXML(reviewed, quiet, dir / "ours.xml");
        for (std::size_t i = 0; i < std::size(states); ++i) {
            SCOPED_TRACE(states[i]);
            // Translate Toolkit reads every unit of the file too, prefix or not.
            EXPECT_NE(tt.find("msgid \"Text " + std::to_string(i) + "\"\nmsgstr \"Texte " + std::to_string(i)),
                      std::string::npos)
                << tt;
            // Not final: new, needs-*, kept as needing review; final and
            // signed-off are reviewed. Translate Toolkit 3.8 judges by
            // approved alone.
            EXPECT_EQ(ours[i].translation, "Texte " + std::to_string(i));
            EXPECT_EQ(reviewed.Items(i)->ItemState(), i < 7 ? "needs-review" : i == 7 ? "" : "reviewed");
        }
    }

    // Inline markup in a target is refused, never dropped.
    const struct {
        std::string inline_, element;
    } refused[] = {
        {"<g id=\"1\">gras</g>", "g"}, {"<x id=\"1\"/>", "x"}, {"<ph id=\"1\">%s</ph>", "ph"},
        {"<mrk mtype=\"term\">gras</mrk>", "mrk"}, {"<y:b xmlns:y=\"urn:other\">gras</y:b>", "y:b"},
    };
    for (const auto& c : refused) {
        test::WriteFile(dir.Path() / "inline.xlf",
                        "<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\"><file original=\"a.std\">"
                        "<body>\n<trans-unit id=\"3\"><source>bold</source>\n<target>" + c.inline_ +
                            "</target></trans-unit></body></file></xliff>\n");
        const TRunResult r = Cmd({"convert", "inline.xlf", "inline.xml"});
        EXPECT_EQ(r.exitCode, 1) << c.inline_;
        EXPECT_NE(r.err.find("inline.xlf:3: trans-unit a.std:3: inline element <" + c.element +
                             "> in its target stands for markup the game's texts do not have"),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / "inline.xml"));
    }
    test::WriteFile(dir.Path() / "seg.xlf",
                    "<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\"><file original=\"a.std\">"
                    "<body><trans-unit id=\"3\"><source>bold</source><target><mrk mtype=\"seg\" mid=\"1\">gras</mrk>"
                    "</target></trans-unit></body></file></xliff>\n");
    ASSERT_EQ(Cmd({"convert", "seg.xlf", "seg.xml"}).exitCode, 0);
    EXPECT_EQ(Load(dir / "seg.xml"), (std::vector<TRow>{{"a.std", 3, "bold", "gras"}}));
}

}  // namespace
}  // namespace glossmith
