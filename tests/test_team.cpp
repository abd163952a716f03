// SPDX-License-Identifier: MIT
// A translation team's round through the command line: quarters of the game
// out in PO, XLIFF and CSV, a reviewer correcting the exchange file and a game
// update while they are out, the files coming back in any order; and the
// merge and the carry-over of an export as a team meets them. Nothing a
// translator made may be lost or land on another translator's items.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "data/exchange.h"
#include "data/items.h"
#include "support/report.h"
#include "tests/test_helpers.h"

namespace glossmith {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TRow;
using test::TRunResult;
using test::TTempDir;
using test::WellFormedDataFile;
using test::TypeInto;
using test::WriteFile;

// The translations a translator types, by identity ("q1\a.std:0").
using TTyped = std::map<std::string, std::string>;

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

TRunResult Cli(const fs::path& dir, const std::vector<std::string>& args)
{
    return test::Run(test::CliPath(), args, dir);
}

const char* const kFiles[] = {"q1\\a.std", "q2\\b.std", "q3\\c.std", "q4\\d.std"};
const char* const kFolders[] = {"q1/a.std", "q2/b.std", "q3/c.std", "q4/d.std"};

// The texts of each data file: "Quit" and "Yes" in every one, so that a
// translation that leaves its data file has somewhere to land.
std::vector<std::string> Texts(int quarter)
{
    const std::string x(1, static_cast<char>('A' + quarter));
    return {"Start " + x, "Quit", "Yes", "Line " + x + "1", "Line " + x + "2"};
}

struct TRound {
    const char* name;
    std::vector<const char*> formats;  // each quarter's file, by extension
    std::vector<int> returns;          // the order the quarters come back in
    bool reviewer = false;             // corrections in the exchange file while the files are out
    bool update = false;               // a game update while the files are out
};

class TeamRound : public ::testing::TestWithParam<TRound> {};

// Every item ends with its translator's translation, the reviewer's
// corrections stand, a text changed by the update stays untranslated, and
// no translation lands in another quarter.
TEST_P(TeamRound, EveryItemEndsWithItsOwnTranslation)
{
    const TRound& round = GetParam();
    TTempDir dir;
    const fs::path root = dir.Path() / "root";
    for (int q = 0; q < 4; ++q)
        WriteFile(root / kFolders[q], WellFormedDataFile(Texts(q)));
    ASSERT_EQ(Cli(dir.Path(), {"export", "root", "--xml", "team.xml"}).exitCode, 0);
    // Earlier rounds translated two items.
    std::vector<TRow> team = test::Load((dir.Path() / "team.xml").string());
    for (TRow& row : team) {
        if (row.fileName == "q1\\a.std" && row.id == 0)
            row.translation = "Debut";
        if (row.fileName == "q3\\c.std" && row.id == 2)
            row.translation = "Oui-old";
    }
    test::Save(team, (dir.Path() / "team.xml").string());

    // Each translator gets the quarter of one data file and translates all
    // of it but the item translated before (quarter 3 changes that one too).
    std::vector<std::string> files;
    for (int q = 0; q < 4; ++q) {
        std::vector<TRow> part;
        std::copy_if(team.begin(), team.end(), std::back_inserter(part),
                     [&](const TRow& r) { return r.fileName == kFiles[q]; });
        const std::string xml = "part" + std::to_string(q + 1) + ".xml";
        test::Save(part, (dir.Path() / xml).string());
        files.push_back("q" + std::to_string(q + 1) + "." + round.formats[q]);
        ASSERT_EQ(Cli(dir.Path(), {"convert", xml, files.back(), "--language", "fr"}).exitCode, 0);
        TTyped typed;
        for (const TRow& row : part)
            if (row.translation.empty() || q == 2)
                typed[row.fileName + ":" + std::to_string(row.id)] = row.value + "|" + std::to_string(q + 1);
        // Translator 2 is unsure of one translation.
        TypeInto(dir.Path() / files.back(), typed, q == 1 ? std::vector<std::string>{"q2\\b.std:4"}
                                                         : std::vector<std::string>{});
    }

    if (round.reviewer) {
        team = test::Load((dir.Path() / "team.xml").string());
        for (TRow& row : team) {
            if (row.fileName == "q1\\a.std" && row.id == 0)
                row.translation = "Commencer";  // nobody touched it since
            if (row.fileName == "q3\\c.std" && row.id == 2)
                row.translation = "Oui";  // translator 3 changed it too: a conflict
        }
        test::Save(team, (dir.Path() / "team.xml").string());
    }
    if (round.update) {
        std::vector<std::string> b = Texts(1), c = Texts(2), d = Texts(3);
        b.erase(b.begin());                    // "Start B" gone, the rest one up
        c[4] += "!";                           // "Line C2" edited
        d.insert(d.begin() + 1, "Credits");    // inserted before "Quit"
        WriteFile(root / kFolders[1], WellFormedDataFile(b));
        WriteFile(root / kFolders[2], WellFormedDataFile(c));
        WriteFile(root / kFolders[3], WellFormedDataFile(d));
        const TRunResult r = Cli(dir.Path(), {"export", "root", "--xml", "team.xml", "--keep-translations"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }

    std::string errors;
    for (int q : round.returns) {
        const TRunResult r = Cli(dir.Path(), {"convert", files[q], "team.xml"});
        ASSERT_EQ(r.exitCode, 0) << files[q] << ": " << r.err;
        errors += r.err;
    }

    std::map<std::pair<std::string, std::string>, std::string> expected;  // by data file and text
    for (int q = 0; q < 4; ++q)
        for (const std::string& text : Texts(q))
            expected[{kFiles[q], text}] = text + "|" + std::to_string(q + 1);
    expected[{"q1\\a.std", "Start A"}] = round.reviewer ? "Commencer" : "Debut";
    expected[{"q3\\c.std", "Yes"}] = round.reviewer ? "Oui" : "Yes|3";
    expected[{"q3\\c.std", "Line C2!"}] = "";
    expected[{"q4\\d.std", "Credits"}] = "";
    const std::vector<TRow> rows = test::Load((dir.Path() / "team.xml").string());
    ASSERT_EQ(rows.size(), 20u);
    for (const TRow& row : rows) {
        ASSERT_EQ(expected.count({row.fileName, row.value}), 1u) << row;
        EXPECT_EQ(row.translation, (expected[{row.fileName, row.value}])) << row;
    }
    // And every item's review state: only the unsure one needs review.
    TMyItems items;
    TNullReporter quiet;
    LoadItemsFromXML(items, quiet, (dir.Path() / "team.xml").string());
    items.ForEach([&](const TMyItem& i) {
        const bool unsure = i.ItemFileName() == "q2\\b.std" && i.ItemValue() == "Line B2";
        EXPECT_EQ(i.ItemState(), unsure ? "needs-review" : "") << i.ItemFileName() << ":" << i.ItemIDNum();
    });
    if (round.reviewer) {
        EXPECT_NE(errors.find("\"Yes|3\""), std::string::npos) << "the conflict names both texts: " << errors;
        EXPECT_NE(errors.find("\"Oui\""), std::string::npos) << errors;
    }
}

const TRound kRounds[] = {
    {"in_order", {"po", "xlf", "csv", "po"}, {0, 1, 2, 3}},
    {"backwards", {"po", "xlf", "csv", "po"}, {3, 2, 1, 0}},
    {"mixed_after_review", {"csv", "po", "xlf", "po"}, {1, 3, 0, 2}, true},
    {"after_a_game_update", {"po", "xlf", "csv", "po"}, {3, 0, 2, 1}, false, true},
    {"after_review_and_update", {"xlf", "csv", "po", "po"}, {2, 3, 1, 0}, true, true},
};
INSTANTIATE_TEST_SUITE_P(Rounds, TeamRound, ::testing::ValuesIn(kRounds),
                         [](const ::testing::TestParamInfo<TRound>& info) { return std::string(info.param.name); });


// The merge never erases: a blank of OLD leaves FRESH's translation, a
// different one replaces it and is named, an item's own second translation
// of a text stays its own.
struct TMergeRun {
    const char* name;
    std::vector<TRow> fresh, old;
    std::vector<std::string> options;
    std::vector<std::string> translations;  // of the output, in order
    std::vector<std::string> warnings;      // each found in standard error
};

class TeamMerge : public ::testing::TestWithParam<TMergeRun> {};

TEST_P(TeamMerge, KeepsWhatOnlyFreshHasAndNamesWhatItReplaced)
{
    const TMergeRun& c = GetParam();
    TTempDir dir;
    test::Save(c.fresh, (dir.Path() / "fresh.xml").string());
    test::Save(c.old, (dir.Path() / "old.xml").string());
    std::vector<std::string> args = {"merge", "fresh.xml", "old.xml", "--output", "out.xml"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const TRunResult r = Cli(dir.Path(), args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> translations;
    for (const TRow& row : test::Load((dir.Path() / "out.xml").string()))
        translations.push_back(row.translation);
    EXPECT_EQ(translations, c.translations);
    for (const std::string& warning : c.warnings)
        EXPECT_NE(r.err.find(warning), std::string::npos) << warning << "\nin:\n" << r.err;
    if (c.warnings.empty()) {
        EXPECT_EQ(r.err, "");
    }
}

const TMergeRun kMerges[] = {
    {"swapped_arguments",  // merge translated.xml fresh.xml: the translations stay
     {{"a.std", 0, "Quit", "Beenden"}, {"a.std", 1, "Yes", "Ja"}, {"a.std", 2, "No", ""}},
     {{"a.std", 0, "Quit", ""}, {"a.std", 1, "Yes", ""}, {"a.std", 2, "No", ""}},
     {},
     {"Beenden", "Ja", ""},
     {"warning: items of fresh.xml that kept their translation where the item of old.xml with their text has none "
      "(--clear-untranslated clears them): 2, at fresh.xml:7 a.std:0, fresh.xml:13 a.std:1"}},
    {"cleared_on_purpose",
     {{"a.std", 0, "Quit", "Beenden"}, {"a.std", 1, "Yes", "Ja"}},
     {{"a.std", 0, "Quit", ""}},
     {"--clear-untranslated"},
     {"", "Ja"},
     {"warning: items of fresh.xml whose translation was cleared, as the item of old.xml with their text has none "
      "(--clear-untranslated): 1, at fresh.xml:7 a.std:0"}},
    {"a_partial_file_replaces_and_says_so",
     {{"a.std", 0, "Quit", "Beenden"}, {"b.std", 0, "Yes", "Ja"}, {"b.std", 1, "Load", ""}},
     {{"b.std", 0, "Yes", "Jawohl"}, {"b.std", 1, "Load", "Laden"}, {"x.std", 0, "Quit", ""}},
     {},
     {"Beenden", "Jawohl", "Laden"},
     {"warning: items of fresh.xml whose translation was replaced by a different one of old.xml: 1, at "
      "fresh.xml:13 b.std:0 \"Jawohl\" for \"Ja\"",
      "kept their translation where the item of old.xml with their text has none (--clear-untranslated clears "
      "them): 1, at fresh.xml:7 a.std:0"}},
    {"a_second_translation_stays_its_items",
     {{"a.std", 0, "Quit", ""}, {"b.std", 5, "Quit", ""}, {"c.std", 0, "Quit", ""}},
     {{"a.std", 0, "Quit", "Beenden"}, {"b.std", 5, "Quit", "Verlassen"}},
     {},
     {"Beenden", "Verlassen", "Beenden"},
     {}},
    {"changed_texts_are_named",
     {{"a.std", 0, "Load game", ""}, {"a.std", 1, "Quit", ""}},
     {{"a.std", 0, "Load", "Laden"}, {"a.std", 1, "Quit", "Beenden"}},
     {},
     {"", "Beenden"},
     {"warning: items of fresh.xml left untranslated whose text changed since old.xml translated it: 1, at "
      "fresh.xml:7 a.std:0 \"Load game\" was \"Load\""}},
};
INSTANTIATE_TEST_SUITE_P(Merges, TeamMerge, ::testing::ValuesIn(kMerges),
                         [](const ::testing::TestParamInfo<TMergeRun>& info) { return std::string(info.param.name); });

// An export over the team's file keeps each item's own: an item left
// untranslated (sent back by the reviewer) stays so though its text is
// translated elsewhere, a text moved by an insertion takes its own earlier
// translation, not the first of the game, and only a text new to its data
// file takes another's. Each kind is counted.
TEST(TeamCarryOver, KeepsEachItemsOwnAndCountsEachKind)
{
    TTempDir dir;
    const fs::path root = dir.Path() / "root";
    WriteFile(root / "a.std", WellFormedDataFile({"Quit", "Yes", "Load"}));
    WriteFile(root / "b.std", WellFormedDataFile({"Yes", "Quit", "Back"}));
    ASSERT_EQ(Cli(dir.Path(), {"export", "root"}).exitCode, 0);
    test::Save({{"a.std", 0, "Quit", "Beenden"},
                {"a.std", 1, "Yes", "Ja"},
                {"a.std", 2, "Load", "Laden"},
                {"b.std", 0, "Yes", ""},  // sent back for review
                {"b.std", 1, "Quit", "Verlassen"},
                {"b.std", 2, "Back", "Zurueck"}},
               (dir.Path() / "export.xml").string());
    // The update inserts "Credits" at the top of b.std and "Load" at its end.
    WriteFile(root / "b.std", WellFormedDataFile({"Credits", "Yes", "Quit", "Back", "Load"}));
    const TRunResult r = Cli(dir.Path(), {"export", "root", "--keep-translations"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> translations;
    for (const TRow& row : test::Load((dir.Path() / "export.xml").string()))
        translations.push_back(row.translation);
    EXPECT_EQ(translations, (std::vector<std::string>{"Beenden", "Ja", "Laden",  // a.std: their own
                                                      "", "",                  // "Credits" new, "Yes" untranslated
                                                      "Verlassen", "Zurueck",  // followed, not a.std's "Beenden"
                                                      "Laden"}))               // new to b.std: a.std's
        << r.out;
    EXPECT_NE(r.out.find("Translations carried over from the earlier 'export.xml', which held 5: 6 items of the new "
                         "export took one\nOf these, 3 kept their own (same item, same text), 2 followed their text "
                         "to another place in its data file, 1 took the translation of the same text at another "
                         "item; 1 untranslated item whose text did not change stayed untranslated"),
              std::string::npos)
        << r.out;
}


// A returned file against the exchange file, three ways: what the exchange
// file had when the file was written (its record), what it has now, and what
// the file has.
struct TThreeWay {
    const char* name;
    std::string written, now, file;
    std::vector<std::string> options;
    bool record = true;  // false: another tool's file, without the record
    std::string result;
    std::string err;     // found in standard error; empty: none at all
};

class TeamThreeWay : public ::testing::TestWithParam<TThreeWay> {};

TEST_P(TeamThreeWay, TheRecordDecidesWhoseTranslationStays)
{
    const TThreeWay& c = GetParam();
    TTempDir dir;
    const std::string team = (dir.Path() / "team.xml").string();
    test::Save({{"a.std", 0, "Quit", c.written}, {"a.std", 1, "Yes", "Oui"}}, team);
    ASSERT_EQ(Cli(dir.Path(), {"convert", "team.xml", "fr.po"}).exitCode, 0);
    std::vector<std::string> lines = Lines(ReadFile(dir.Path() / "fr.po"));
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == "msgid \"Quit\"")
            lines[i + 1] = "msgstr \"" + c.file + "\"";
    if (!c.record)
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.rfind("#. glossmith-base: ", 0) == 0; }),
                    lines.end());
    WriteFile(dir.Path() / "fr.po", Joined(lines));
    test::Save({{"a.std", 0, "Quit", c.now}, {"a.std", 1, "Yes", "Oui"}}, team);

    std::vector<std::string> args = {"convert", "fr.po", "team.xml"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const TRunResult r = Cli(dir.Path(), args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<TRow> rows = test::Load(team);
    EXPECT_EQ(rows[0].translation, c.result);
    EXPECT_EQ(rows[1].translation, "Oui") << "an entry left as it was changes nothing";
    if (c.err.empty())
        EXPECT_EQ(r.err, "");
    else
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
}

const TThreeWay kThreeWays[] = {
    {"unchanged_in_the_file_keeps_the_review", "Beenden", "Verlassen", "Beenden", {}, true, "Verlassen", ""},
    {"changed_in_the_file_only", "Beenden", "Beenden", "Schluss", {}, true, "Schluss", ""},
    {"changed_on_both_sides", "Beenden", "Verlassen", "Schluss", {}, true, "Verlassen",
     "warning: conflicts, translations changed both in fr.po and in the exchange file since fr.po was written: the "
     "exchange file kept its own (--prefer-file takes this file's; --conflicts FILE.po writes them all for review): "
     "1, at fr.po:24 a.std:0 \"Schluss\" here, \"Verlassen\" in the exchange file\n"},
    {"changed_on_both_sides_the_file_preferred", "Beenden", "Verlassen", "Schluss", {"--prefer-file"}, true,
     "Schluss", "since fr.po was written: this file's were taken (--prefer-file): 1, at fr.po:24 a.std:0"},
    {"changed_alike_on_both_sides", "Beenden", "Schluss", "Schluss", {}, true, "Schluss", ""},
    {"untranslated_in_the_exchange_file_now", "Beenden", "", "Beenden", {}, true, "Beenden", ""},
    {"translated_in_the_file", "", "", "Beenden", {}, true, "Beenden", ""},
    {"cleared_in_the_file", "Beenden", "Beenden", "", {}, true, "Beenden",
     "warning: entries without a translation, whose items kept the translation they had (--clear-untranslated "
     "clears them): 1, at fr.po:24 a.std:0\n"},
    {"cleared_on_purpose", "Beenden", "Beenden", "", {"--clear-untranslated"}, true, "",
     "warning: entries without a translation, which cleared their item's translation (--clear-untranslated): 1"},
    {"without_the_record_the_file_wins_and_says_so", "Beenden", "Verlassen", "Schluss", {}, false, "Schluss",
     "warning: translations that replaced a different one of the exchange file: 1, at fr.po:23 a.std:0 "
     "\"Schluss\" for \"Verlassen\"\n"},
    {"without_the_record_a_blank_never_erases", "Beenden", "Verlassen", "", {}, false, "Verlassen",
     "warning: entries without a translation, whose items kept the translation they had"},
};
INSTANTIATE_TEST_SUITE_P(Returns, TeamThreeWay, ::testing::ValuesIn(kThreeWays),
                         [](const ::testing::TestParamInfo<TThreeWay>& info) { return std::string(info.param.name); });

// --conflicts writes every conflict for review: the translation not kept,
// marked fuzzy, the kept one in a comment, a PO file gettext accepts; with
// its mark cleared and converted back, the reviewed one replaces the kept one.
TEST(TeamConflicts, AreWrittenForReviewAndComeBack)
{
    TTempDir dir;
    const std::string team = (dir.Path() / "team.xml").string();
    test::Save({{"a.std", 0, "Quit", "Beenden"}, {"a.std", 1, "Yes", "Ja"}, {"b.std", 0, "No", ""}}, team);
    ASSERT_EQ(Cli(dir.Path(), {"convert", "team.xml", "de.po"}).exitCode, 0);
    std::string po = ReadFile(dir.Path() / "de.po");
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"msgstr \"Beenden\"", "msgstr \"Schluss\""}, {"msgstr \"Ja\"", "msgstr \"Jawohl\""}})
        po.replace(po.find(from), from.size(), to);
    WriteFile(dir.Path() / "de.po", po);
    test::Save({{"a.std", 0, "Quit", "Verlassen"}, {"a.std", 1, "Yes", "Jep"}, {"b.std", 0, "No", "Nein"}}, team);

    const TRunResult r = Cli(dir.Path(), {"convert", "de.po", "team.xml", "--conflicts", "review.po"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("2 conflicts: the exchange file kept its translations (see standard error).\n2 conflicts "
                         "written to 'review.po' for review, each marked fuzzy.\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(test::Load(team)[0].translation, "Verlassen");
    const std::string review = ReadFile(dir.Path() / "review.po");
    EXPECT_NE(review.find("# The exchange file kept: Verlassen\n"), std::string::npos) << review;
    EXPECT_NE(review.find("#, fuzzy\nmsgctxt \"a.std:0\"\nmsgid \"Quit\"\nmsgstr \"Schluss\"\n"), std::string::npos)
        << review;
    EXPECT_NE(review.find("msgstr \"Jawohl\""), std::string::npos) << review;
    EXPECT_EQ(review.find("\"No\""), std::string::npos) << "only the conflicts";
    if (fs::exists("/usr/bin/msgfmt")) {
        const TRunResult checked = test::Run("/usr/bin/msgfmt", {"-c", "-o", "/dev/null", "review.po"}, dir.Path());
        EXPECT_EQ(checked.exitCode, 0) << checked.err;
    }

    // The reviewer takes "Schluss": the mark cleared, the file converted back.
    std::string reviewed = review;
    reviewed.replace(reviewed.find("#, fuzzy\nmsgctxt \"a.std:0\""), 9, "");
    WriteFile(dir.Path() / "review.po", reviewed);
    const TRunResult back = Cli(dir.Path(), {"convert", "review.po", "team.xml"});
    ASSERT_EQ(back.exitCode, 0) << back.err;
    const std::vector<TRow> rows = test::Load(team);
    EXPECT_EQ(rows[0].translation, "Schluss");
    EXPECT_EQ(rows[1].translation, "Jep") << "still marked for review: not taken over a final one";
    EXPECT_NE(back.err.find("entries marked as not final whose translation differs from the exchange file's final "
                            "one, which stays (clear the mark to take them): 1, at review.po:"),
              std::string::npos)
        << back.err;
    EXPECT_EQ(rows[2].translation, "Nein");
    EXPECT_NE(back.out.find("1 entry marked as not final left a final translation as it was (see standard error).\n"),
              std::string::npos)
        << back.out;

    // The file preferred, then nothing left in conflict: no file, and the
    // user is told.
    const TRunResult preferred =
        Cli(dir.Path(), {"convert", "de.po", "team.xml", "--conflicts", "review.po", "--prefer-file"});
    ASSERT_EQ(preferred.exitCode, 0) << preferred.err;
    EXPECT_EQ(test::Load(team)[1].translation, "Jawohl");
    EXPECT_NE(ReadFile(dir.Path() / "review.po").find("# Taken from de.po: Jawohl\n"), std::string::npos);
    fs::remove(dir.Path() / "review.po");
    const TRunResult again = Cli(dir.Path(), {"convert", "de.po", "team.xml", "--conflicts", "review.po"});
    EXPECT_NE(again.out.find("No conflicts: 'review.po' was not written.\n"), std::string::npos) << again.out;
    EXPECT_FALSE(fs::exists(dir.Path() / "review.po"));

    // The conflicts file may not be one the conversion reads or writes.
    const TRunResult refused = Cli(dir.Path(), {"convert", "de.po", "team.xml", "--conflicts", "de.po"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("de.po: the conversion reads or writes this file; name another file for the "
                               "conflicts (nothing was changed)"),
              std::string::npos)
        << refused.err;
}


// Review states and notes go where their translations go: through the
// merge, the carry-over of an export and a returned file.
TEST(TeamReview, StatesAndNotesFollowTheirTranslations)
{
    TTempDir dir;
    const auto item = [](const std::string& file, int id, const std::string& value, const std::string& translation,
                         const std::string& extra = "") {
        return "  <item>\r\n    <FileName>" + file + "</FileName>\r\n    <ID>" + std::to_string(id) +
               "</ID>\r\n    <Value>" + value + "</Value>\r\n    <Translation>" + translation + "</Translation>\r\n" +
               extra + "  </item>\r\n";
    };
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\r\n<items>\r\n";
    const std::string review = "    <State>needs-review</State>\r\n    <Note>too long for the menu</Note>\r\n";
    const std::string old = head + item("a.std", 0, "Quit", "Beenden", review) +
                            item("a.std", 1, "Yes", "", "    <Note>sent back</Note>\r\n") +
                            item("a.std", 2, "Load", "Laden", "    <State>reviewed</State>\r\n") + "</items>\r\n";
    const auto states = [&](const std::string& file) {
        TMyItems items;
        TNullReporter quiet;
        LoadItemsFromXML(items, quiet, (dir.Path() / file).string());
        std::vector<std::string> out;
        items.ForEach([&](const TMyItem& i) {
            std::string notes;
            for (const std::string& note : i.ItemNotes())
                notes += "/" + note;
            out.push_back(i.ItemTranslation() + "|" + i.ItemState() + notes);
        });
        return out;
    };

    // The merge into a fresh export, and one with the items in another order.
    WriteFile(dir.Path() / "old.xml", old);
    WriteFile(dir.Path() / "fresh.xml", head + item("a.std", 0, "Quit", "") + item("a.std", 1, "Yes", "") +
                                            item("b.std", 0, "Load", "") + "</items>\r\n");
    ASSERT_EQ(Cli(dir.Path(), {"merge", "fresh.xml", "old.xml", "--output", "out.xml"}).exitCode, 0);
    EXPECT_EQ(states("out.xml"), (std::vector<std::string>{"Beenden|needs-review/too long for the menu", "|",
                                                           "Laden|reviewed"}));

    // The carry-over of an export over the same file.
    WriteFile(dir.Path() / "root" / "a.std", WellFormedDataFile({"Quit", "Yes", "Load"}));
    WriteFile(dir.Path() / "export.xml", old);
    const TRunResult carried = Cli(dir.Path(), {"export", "root", "--keep-translations"});
    ASSERT_EQ(carried.exitCode, 0) << carried.err;
    EXPECT_EQ(states("export.xml"), (std::vector<std::string>{"Beenden|needs-review/too long for the menu",
                                                              "|/sent back", "Laden|reviewed"}));

    // A spreadsheet's file without review columns (nor the record): the
    // notes stay, a translation taken takes the file's state (none: final).
    WriteFile(dir.Path() / "fr.csv", "location,source,target\r\na.std:1,Yes,Oui\r\na.std:2,Load,Charger\r\n");
    const TRunResult back = Cli(dir.Path(), {"convert", "fr.csv", "export.xml"});
    ASSERT_EQ(back.exitCode, 0) << back.err;
    EXPECT_EQ(states("export.xml"), (std::vector<std::string>{"Beenden|needs-review/too long for the menu",
                                                              "Oui|/sent back", "Charger|"}));
}


// A moved translation lands only in the data files its file names, and
// never on an item with another translation without a conflict named.
TEST(TeamMoves, StayInTheFilesDataFilesAndNeverOverwrite)
{
    TTempDir dir;
    const std::string team = (dir.Path() / "team.xml").string();
    test::Save({{"a.std", 0, "New Game", ""}, {"a.std", 1, "Credits", ""}, {"a.std", 2, "Quit", "Verlassen"},
                {"a.std", 3, "Load", ""}, {"b.std", 0, "Options", ""}, {"b.std", 1, "Back", ""}},
               team);
    // Written before the update inserted "Credits" at a.std:1.
    WriteFile(dir.Path() / "anna.po", "msgctxt \"a.std:1\"\nmsgid \"Quit\"\nmsgstr \"Beenden\"\n\n"
                                      "msgctxt \"a.std:2\"\nmsgid \"Load\"\nmsgstr \"Laden\"\n\n"
                                      "msgctxt \"a.std:3\"\nmsgid \"Back\"\nmsgstr \"Zurueck\"\n");
    const TRunResult r = Cli(dir.Path(), {"convert", "anna.po", "team.xml"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err,
              "warning: anna.po:3: item a.std:1: its text is now at item a.std:2, which has another translation, "
              "\"Verlassen\"; it keeps it (conflict), and this file's \"Beenden\" is not taken\n"
              "warning: anna.po:7: item a.std:2: its text is now at item a.std:3; the translation went there\n"
              "warning: anna.po:11: item a.std:3: the exchange file's text is now \"Load\", not \"Back\", and no "
              "other item free for it has that text; the translation is not taken (glossmith-cli merge carries "
              "translations over by their text; --take-changed takes it as it is)\n");
    std::vector<std::string> translations;
    for (const TRow& row : test::Load(team))
        translations.push_back(row.translation);
    EXPECT_EQ(translations, (std::vector<std::string>{"", "", "Verlassen", "Laden", "", ""}))
        << "b.std:1 \"Back\" is not anna.po's to fill";
    EXPECT_NE(r.out.find("1 conflict: the exchange file kept its translation (see standard error).\n"),
              std::string::npos)
        << r.out;
}

}  // namespace
}  // namespace glossmith
