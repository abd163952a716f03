// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "batch/walk.h"
#include "batch/discovery.h"
#include "tests/test_helpers.h"

namespace glossmith {
namespace {

using test::TTempDir;

// The mask has to cover the whole name; a star may take nothing and a question mark takes exactly
// one character. The pair abxbc and a*bc needs a second try: the star first takes nothing, b
// matches, x is not c, and only then does the star take bx.
TEST(MatchesMask, WildcardsIgnoringCase)
{
    struct {
        const char* name;
        const char* mask;
        bool match;
    } const cases[] = {
        {"menu.std", "*.std", true},   {"MENU.STD", "*.std", true}, {"menu.Std", "*.STD", true},
        {".std", "*.std", true},       {"menu.stdx", "*.std", false}, {"menu.st", "*.std", false},
        {"menu.std.bak", "*.std", false}, {"a.std", "?.std", true}, {"ab.std", "?.std", false},
        {"x.y.std", "*.*", true},      {"abc", "a*c", true},        {"abxbc", "a*bc", true},
        {"", "*", true},               {"a", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
}

class Discovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hidden file in c is found, but the file in .git is not, as hidden folders below the
        // start are passed over.
        for (const char* f : {"b.std", "A.STD", "notes.txt", "c/z.std", "c/.hidden.std", "B/y.std", "B/deep/x.std",
                              ".git/w.std", "c/deeper/more/v.std"})
            test::WriteFile(dir.Path() / f, "x");
        // The folder's own name fits the mask, yet only files may be listed.
        std::filesystem::create_directories(dir.Path() / "folder.std");
    }
    std::vector<std::string> Find(unsigned options, std::vector<std::string> files = {})
    {
        FindFilesByMask(root + "*.std", files, options);
        return files;
    }
    TTempDir dir;
    // Built from dir, so dir must stay declared before it.
    std::string root = dir.Path().string() + "/";
};

TEST_F(Discovery, BreadthFirstInCaseInsensitiveOrder)
{
    // Breadth first puts B/deep/x.std after the files of c, although B sorts before c.
    EXPECT_EQ(Find(flBuildFullPath | flRecursive),
              (std::vector<std::string>{root + "A.STD", root + "b.std", root + "B/y.std", root + "c/.hidden.std",
                                        root + "c/z.std", root + "B/deep/x.std", root + "c/deeper/more/v.std"}));
}

TEST_F(Discovery, OptionsAndExistingEntries)
{
    EXPECT_EQ(Find(0), (std::vector<std::string>{"A.STD", "b.std"}));
    // Results are added behind what the vector already holds, and without flBuildFullPath the
    // folder part is dropped.
    EXPECT_EQ(Find(flRecursive, {"kept"}), (std::vector<std::string>{"kept", "A.STD", "b.std", "y.std", ".hidden.std",
                                                                      "z.std", "x.std", "v.std"}));
}

TEST(DiscoveryEdges, EmptyMissingAndHiddenStart)
{
    TTempDir dir;
    std::vector<std::string> files;
    EXPECT_TRUE(FindFilesByMask(dir.Path().string() + "/*.std", files, flBuildFullPath | flRecursive));
    EXPECT_TRUE(files.empty());
    // A missing folder counts as an empty one, not as a failure.
    EXPECT_TRUE(FindFilesByMask(dir.Path().string() + "/missing/*.std", files, flBuildFullPath | flRecursive));
    EXPECT_TRUE(files.empty());
    // The starting folder is searched even when it is hidden itself.
    test::WriteFile(dir.Path() / ".data" / "m.std", "x");
    EXPECT_TRUE(FindFilesByMask(dir.Path().string() + "/.data/*.std", files, flBuildFullPath | flRecursive));
    EXPECT_EQ(files, std::vector<std::string>{dir.Path().string() + "/.data/m.std"});
}

TEST(DiscoveryEdges, LinkedFoldersAreWalkedOnceEach)
{
    namespace fs = std::filesystem;
    TTempDir dir;
    const fs::path root = dir.Path() / "root";
    test::WriteFile(root / "a" / "m.std", "x");
    test::WriteFile(dir.Path() / "elsewhere" / "e.std", "x");
    fs::create_directory_symlink(root, root / "a" / "loop");                 // back up the tree
    fs::create_directory_symlink(dir.Path() / "elsewhere", root / "linked");  // data kept outside the tree
    fs::create_directory_symlink(dir.Path() / "elsewhere", root / "z.std");  // a folder named like a data file
    std::vector<std::string> files;
    TDiscoveryNotes notes;
    FindFilesByMask(root.string() + "/*.std", files, flBuildFullPath | flRecursive, &notes);
    EXPECT_EQ(files, (std::vector<std::string>{root.string() + "/a/m.std", root.string() + "/linked/e.std"}));
    // Each pair holds the repeated path, then the path under which the folder was walked first.
    // linked comes before z.std on the same level, and loop lies one level deeper, so it is noted
    // last.
    EXPECT_EQ(notes.repeatedFolders,
              (std::vector<std::pair<std::string, std::string>>{{root.string() + "/z.std/", root.string() + "/linked/"},
                                                                {root.string() + "/a/loop/", root.string() + "/"}}));
    EXPECT_TRUE(notes.backslashNames.empty());
}

TEST(DiscoveryEdges, NamesWithABackslashAreNoted)
{
    TTempDir dir;
    // A backslash is an ordinary character in a POSIX file name. Relative names use it as
    // separator, so this file and a/b.std would both be called a\b.std.
    test::WriteFile(dir.Path() / "a\\b.std", "x");
    test::WriteFile(dir.Path() / "c\\d" / "e.std", "x");
    test::WriteFile(dir.Path() / "a" / "b.std", "x");
    std::vector<std::string> files;
    TDiscoveryNotes notes;
    FindFilesByMask(dir.Path().string() + "/*.std", files, flBuildFullPath | flRecursive, &notes);
    EXPECT_EQ(files.size(), 3u);
    EXPECT_EQ(notes.backslashNames,
              (std::vector<std::string>{dir.Path().string() + "/a\\b.std", dir.Path().string() + "/c\\d/"}));
}

TEST(RelativeName, RemovesOnlyTheLeadingRootAndUsesBackslashes)
{
    EXPECT_EQ(RelativeName("/data/", "/data/menu.std"), "menu.std");
    EXPECT_EQ(RelativeName("/data/", "/data/text/menu.std"), "text\\menu.std");
    // The root's text further down the path stays.
    EXPECT_EQ(RelativeName("data/", "data/sub/data/x.std"), "sub\\data\\x.std");
    // Only the first a/ is the root; the two that follow belong to the name.
    EXPECT_EQ(RelativeName("a/", "a/a/a/x.std"), "a\\a\\x.std");
    EXPECT_EQ(WithTrailingDelimiter("/data"), "/data/");
    EXPECT_EQ(WithTrailingDelimiter("/data/"), "/data/");
}

}  // namespace
}  // namespace glossmith
