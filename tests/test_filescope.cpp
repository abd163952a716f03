// SPDX-License-Identifier: MIT
// The part of the game a pattern names.
#include <gtest/gtest.h>

#include "data/filescope.h"

namespace glossmith {
namespace {

TEST(FileScope, PatternsMatchWholeNamesAsWindowsDoes)
{
    struct TCase {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const TCase cases[] = {
        {"menu.std", "menu.std", true},
        {"menu.std", "text\\menu.std", false},   // a whole name, not its end
        {"MENU.STD", "menu.std", true},          // letters in any case
        {"npc\\*", "npc\\file_0006.std", true},
        {"npc/*", "npc\\file_0006.std", true},   // either separator
        {"npc\\*", "npc/file_0006.std", true},
        {"npc\\*", "npc\\sub\\file_0006.std", false},  // '*' stays in its folder
        {"npc\\**", "npc\\sub\\file_0006.std", true},
        {"**\\menu.std", "menu.std", true},      // no folder at all
        {"**\\menu.std", "a\\b\\menu.std", true},
        {"**\\menu.std", "a\\b\\xmenu.std", false},
        {"**", "a\\b.std", true},
        {"*.std", "a\\b.std", false},
        {"*.std", "b.std", true},
        {"text\\*\\*.std", "text\\ui\\hud.std", true},
        {"text\\*\\*.std", "text\\hud.std", false},
        {"quest*", "quests\\a.std", false},
        {"quest*\\**", "quests\\a\\b.std", true},
        {"a\\b", "a\\\\b", false},               // '\' escapes nothing
        {"*", "", true},
        {"", "", true},
        {"", "a.std", false},
        {"ż*.std", "żółw.std", true},            // other characters exactly
        {"Ż*.std", "żółw.std", false},
    };
    for (const TCase& c : cases) {
        TFileScope scope;
        scope.Add(c.pattern);
        EXPECT_EQ(scope.Contains(c.name), c.matches) << c.pattern << " against " << c.name;
    }
}

TEST(FileScope, SeveralPatternsAndThoseThatMatchedNothing)
{
    TFileScope scope;
    EXPECT_TRUE(scope.All());
    EXPECT_TRUE(scope.Contains("anything.std"));
    scope.Add("npc\\*");
    scope.Add("quests/**");
    scope.Add("typo\\*");
    EXPECT_FALSE(scope.All());
    for (const char* name : {"npc\\a.std", "quests\\x\\y.std", "text\\menu.std"})
        scope.Note(name);
    EXPECT_TRUE(scope.Contains("npc\\b.std"));
    EXPECT_TRUE(scope.Contains("quests\\deep\\down\\c.std"));
    EXPECT_FALSE(scope.Contains("text\\menu.std"));
    EXPECT_EQ(scope.Unmatched(), std::vector<std::string>{"typo\\*"});
}

// A pattern of many stars against a long name answers at once.
TEST(FileScope, ManyStarsStayLinear)
{
    TFileScope scope;
    scope.Add(std::string(200, '*').append("x") + std::string(100, '*') + "y");
    EXPECT_FALSE(scope.Contains(std::string(5000, 'a')));
}

}  // namespace
}  // namespace glossmith
