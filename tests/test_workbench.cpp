// SPDX-License-Identifier: MIT
// The workbench's rules outside the window: the search, the replace, the
// edit pane's marks, the merge of unsaved edits and the recovery file.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <map>

#include "batch/workbench.h"
#include "support/errors.h"
#include "support/fileio.h"
#include "test_helpers.h"

namespace glossmith {
namespace {

struct TMatchCase {
    const char* name;
    TSearchQuery query;
    const char* value;
    const char* translation;
    bool matches;
};

class SearchMatches : public ::testing::TestWithParam<TMatchCase> {};

TEST_P(SearchMatches, AsTheSearchBoxAsks)
{
    const TMatchCase& c = GetParam();
    EXPECT_EQ(TSearchMatcher(c.query).Matches(c.value, c.translation), c.matches);
}

using C = TSearchQuery::TColumn;
INSTANTIATE_TEST_SUITE_P(
    Workbench, SearchMatches,
    ::testing::Values(
        TMatchCase{"AnyCaseASCII", {"quit"}, "Quit game", "", true},
        TMatchCase{"AnyCaseInALongText", {"kyle ca"}, "", "Ein langer Satz über KYLE CARTMAN, @[Z`z", true},
        TMatchCase{"BesideTheCapitalsNothingIsLowered", {"`{"}, "Ein langer Satz über KYLE CARTMAN, @[Z`z", "", false},
        TMatchCase{"AnyCaseCyrillic", {"ПРИВЕТ"}, "", "привет, Кайл", true},
        TMatchCase{"AnyCaseLatinExtended", {"łódź"}, "ŁÓDŹ", "", true},
        TMatchCase{"AnyCaseGreek", {"ΕΛΛΆΔΑ"}, "ελλάδα", "", true},
        TMatchCase{"MatchCase", {"quit", C::Both, true}, "Quit", "", false},
        TMatchCase{"TextOnly", {"hallo", C::Text}, "Hello", "Hallo", false},
        TMatchCase{"TranslationOnly", {"hallo", C::Translation}, "Hello", "Hallo", true},
        TMatchCase{"WholeWord", {"game", C::Both, false, true}, "Quit game.", "", true},
        TMatchCase{"NotAWordInside", {"game", C::Both, false, true}, "games", "", false},
        TMatchCase{"NotAWordBesideALetterBeyondASCII", {"pe", C::Both, false, true}, "épe", "", false},
        TMatchCase{"SecondIsAWord", {"ab", C::Both, false, true}, "abc ab", "", true},
        TMatchCase{"Regex", {"^\\d+ coins?$", C::Both, false, false, true}, "12 coins", "", true},
        TMatchCase{"RegexWholeWord", {"co.n", C::Both, false, true, true}, "coins coin", "", true},
        TMatchCase{"EmptyMatchesAll", {""}, "", "", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Workbench, BadRegularExpressionIsAnError)
{
    TSearchQuery query{"(quit"};
    query.regex = true;
    try {
        TSearchMatcher matcher(query);
        FAIL() << "no error";
    } catch (const TError& e) {
        EXPECT_NE(std::string(e.what()).find("the regular expression is not valid"), std::string::npos) << e.what();
    }
}

TEST(Workbench, ReplaceKeepsWhatItDoesNotMatch)
{
    std::size_t count = 0;
    EXPECT_EQ(TSearchMatcher({"spiel"}).Replace("Spiel, spiel! SPIELE", "Partie", count), "Partie, Partie! PartieE");
    EXPECT_EQ(count, 3u);
    TSearchQuery words{"spiel", C::Both, false, true};
    EXPECT_EQ(TSearchMatcher(words).Replace("Spiel, Spiele", "Partie", count), "Partie, Spiele");
    EXPECT_EQ(count, 1u);
    TSearchQuery groups{"(\\d+) (coins)", C::Both, false, false, true};
    EXPECT_EQ(TSearchMatcher(groups).Replace("3 coins, 4 coins", "$2: $1", count), "coins: 3, coins: 4");
    EXPECT_EQ(count, 2u);
    // Case folded in place: the bytes around a match beyond ASCII stay.
    EXPECT_EQ(TSearchMatcher({"ÜBER"}).Replace("Äpfel über Öl", "unter", count), "Äpfel unter Öl");
}

TEST(Workbench, PlanReplaceListsOnlyTranslationsItChanges)
{
    TMyItems items;
    const char* translations[] = {"ein Spiel", "", "nichts", "Spiel Spiel"};
    for (int i = 0; i < 4; ++i)
        items.Add("a.std", i)->SetItemTranslation(translations[i]);
    const auto plan = PlanReplace(items, {0, 1, 2}, TSearchMatcher({"spiel"}), "Partie");
    ASSERT_EQ(plan.size(), 1u);  // item 3 is not among those shown
    EXPECT_EQ(plan[0].index, 0u);
    EXPECT_EQ(plan[0].before, "ein Spiel");
    EXPECT_EQ(plan[0].after, "ein Partie");
}

TEST(Workbench, MarksGiveBackTheTextExactly)
{
    const char* texts[] = {"a\r\nb\nc\rd", "\r\n", "\n\n", "\r\r\n", "tab\there ", " lead", "bell\x07 del\x7F nul-less\x1B",
                           "no breaks", ""};
    for (const char* text : texts)
        EXPECT_EQ(FromShown(ShowMarks(text), TBreak::LF), text) << ShowMarks(text);
    EXPECT_EQ(ShowMarks("a\r\nb\rc\nd\x07"), "a␍␊\nb␍\nc↵\nd\xE2\x90\x87");
}

TEST(Workbench, ALineBreakTypedIsOfTheGivenKind)
{
    EXPECT_EQ(FromShown("Hallo\nKind", TBreak::CRLF), "Hallo\r\nKind");
    EXPECT_EQ(FromShown("Hallo\nKind", TBreak::CR), "Hallo\rKind");
    EXPECT_EQ(FromShown("a↵\nb\nc", TBreak::CRLF), "a\nb\r\nc");  // a marked break keeps its kind
    EXPECT_EQ(FromShown("arrow ↵ alone", TBreak::LF), "arrow ↵ alone");  // a mark without a break is text
    EXPECT_EQ(BreakOf("a\r\nb\n"), TBreak::CRLF);
    EXPECT_EQ(BreakOf("a\rb"), TBreak::CR);
    EXPECT_EQ(BreakOf("ab"), TBreak::LF);
}

TEST(Workbench, UnsavedEditsMergeThreeWays)
{
    // base = as opened, mine = the edit, theirs = the file now.
    const std::vector<TEdit> edits = {
        {"a.std", 0, "Yes", "", "Ja", "", ""},        // theirs still the base: kept
        {"a.std", 1, "No", "Nein", "Nee", "", ""},    // theirs changed too: conflict
        {"a.std", 2, "Hi", "", "Hallo", "", ""},      // theirs made the same edit
        {"a.std", 3, "Bye", "", "Tschüss", "", ""},   // gone from the file
        {"a.std", 4, "Old text", "", "Alt", "", ""},  // the text changed under it: conflict
        {"a.std", 5, "Go", "Los", "Los", "", "needs-review"},  // marked here, marked done there: conflict
        {"a.std", 6, "Up", "Hoch", "Hoch", "", "reviewed"},    // marked here only: kept
    };
    const std::map<int, std::array<std::string, 3>> theirs = {{0, {"Yes", "", ""}},
                                                              {1, {"No", "Nö", ""}},
                                                              {2, {"Hi", "Hallo", ""}},
                                                              {4, {"New text", "", ""}},
                                                              {5, {"Go", "Los", "translated"}},
                                                              {6, {"Up", "Hoch", ""}}};
    const TEditMerge merge = MergeEdits(edits, [&](std::string_view file, std::int32_t id) -> std::optional<TTheirItem> {
        EXPECT_EQ(file, "a.std");
        const auto it = theirs.find(id);
        if (it == theirs.end())
            return std::nullopt;
        return TTheirItem{it->second[0], it->second[1], it->second[2]};
    });
    ASSERT_EQ(merge.kept.size(), 2u);
    EXPECT_EQ(merge.kept[0].id, 0);
    EXPECT_EQ(merge.kept[1].id, 6);
    EXPECT_EQ(merge.same, 1u);
    ASSERT_EQ(merge.conflicts.size(), 4u);
    EXPECT_EQ(merge.conflicts[0].mine.id, 1);
    EXPECT_EQ(merge.conflicts[0].translation, "Nö");
    EXPECT_TRUE(merge.conflicts[1].gone);
    EXPECT_EQ(merge.conflicts[2].value, "New text");
    EXPECT_EQ(merge.conflicts[3].state, "translated");
}

TEST(Workbench, RecoveryFileKeepsEveryText)
{
    test::TTempDir dir;
    const std::string path = (dir.Path() / "r.recovery").string();
    EXPECT_FALSE(ReadRecovery(path));
    TRecovery recovery{"/home/t/de\tfolder/export.xml", 1234, -5, {}};
    recovery.edits.push_back({"text\\menu.std", -7, "a\r\nb\\n", "\t", "c\nd\\", "translated", "needs-review"});
    recovery.edits.push_back({"", 0, "", "", "", "", ""});
    WriteRecovery(path, recovery);
    const auto back = ReadRecovery(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->file, recovery.file);
    EXPECT_EQ(back->fileSize, 1234u);
    EXPECT_EQ(back->fileTime, -5);
    ASSERT_EQ(back->edits.size(), 2u);
    EXPECT_EQ(back->edits[0].fileName, "text\\menu.std");
    EXPECT_EQ(back->edits[0].id, -7);
    EXPECT_EQ(back->edits[0].baseValue, "a\r\nb\\n");
    EXPECT_EQ(back->edits[0].baseTranslation, "\t");
    EXPECT_EQ(back->edits[0].translation, "c\nd\\");
    EXPECT_EQ(back->edits[0].baseState, "translated");
    EXPECT_EQ(back->edits[0].state, "needs-review");

    // Cut short (a disk that filled up): an error naming the place, never a
    // part of the edits taken as all of them.
    std::string text = ReadWholeFile(path);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text.substr(0, text.rfind("end\n"));
    try {
        ReadRecovery(path);
        FAIL() << "no error";
    } catch (const TError& e) {
        EXPECT_NE(std::string(e.what()).find("r.recovery"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("not complete"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace glossmith
