// SPDX-License-Identifier: MIT
// A translator's part of the game: an exchange file holding some data files'
// items tried in the game with import --partial (both import paths, and the
// dry run), and a folder of translation files, one per data file, read back
// as one.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/test_helpers.h"

namespace glossmith {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TRow;
using test::TRunResult;
using test::TTempDir;
using test::WellFormedDataFile;
using test::WriteFile;

TRunResult Cli(const fs::path& dir, const std::vector<std::string>& args)
{
    return test::Run(test::CliPath(), args, dir);
}

bool Holds(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Five data files; the exchange file of the part holds two of them.
const char* const kDataFiles[] = {"a/one.std", "a/two.std", "b/three.std", "b/four.std", "c/five.std"};
const char* const kNames[] = {"a\\one.std", "a\\two.std", "b\\three.std", "b\\four.std", "c\\five.std"};
constexpr int kPart[] = {1, 3};

std::vector<std::string> TextsOf(int file)
{
    const std::string n = std::to_string(file);
    return {"Start " + n, "Quit " + n, "Line " + n};
}

struct TPartialCase {
    const char* name;
    bool partial, dryRun, outOfOrder;
};

class PartialImport : public ::testing::TestWithParam<TPartialCase> {};

// Only the named data files are rebuilt, and the others are neither read
// nor rewritten: one of them is damaged, which any reading would find.
// Without --partial the import refuses as before (the first data file
// without items), and no data file changes at all.
TEST_P(PartialImport, RebuildsOnlyTheNamedDataFiles)
{
    const TPartialCase& c = GetParam();
    TTempDir dir;
    const fs::path root = dir.Path() / "root";
    for (int f = 0; f < 5; ++f)
        WriteFile(root / kDataFiles[f], WellFormedDataFile(TextsOf(f)));
    ASSERT_EQ(Cli(dir.Path(), {"export", "root"}).exitCode, 0);
    const std::string damaged = "HDR";  // shorter than a header
    WriteFile(root / kDataFiles[4], damaged);

    std::vector<TRow> part;
    for (const TRow& row : test::Load((dir.Path() / "export.xml").string()))
        if (row.fileName == kNames[kPart[0]] || row.fileName == kNames[kPart[1]]) {
            part.push_back(row);
            part.back().translation = row.value + " (fr)";
        }
    ASSERT_EQ(part.size(), 6u);
    part.push_back({"gone\\old.std", 0, "Old", "Vieux"});  // under no ROOT: warned about
    if (c.outOfOrder)
        std::swap(part[0], part[5]);
    test::Save(part, (dir.Path() / "part.xml").string());

    std::map<int, std::string> before;
    for (int f = 0; f < 5; ++f)
        before[f] = ReadFile(root / kDataFiles[f]);
    std::vector<std::string> args = {"import", "root", "--xml", "part.xml"};
    if (c.partial)
        args.push_back("--partial");
    if (c.dryRun)
        args.push_back("--dry-run");
    const TRunResult r = Cli(dir.Path(), args);

    EXPECT_EQ(Holds(r.out, "the whole exchange file is loaded at once"), c.outOfOrder) << r.out;
    if (!c.partial) {
        EXPECT_NE(r.exitCode, 0) << r.out;
        EXPECT_TRUE(Holds(r.err, "the exchange file has no item a\\one.std:0")) << r.err;
        for (int f = 0; f < 5; ++f)
            EXPECT_EQ(ReadFile(root / kDataFiles[f]), before[f]) << kDataFiles[f];
        return;
    }
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(Holds(r.out, "3 data files below root that the exchange file does not name were left as they are "
                             "(--partial)"))
        << r.out;
    EXPECT_TRUE(Holds(r.err, "gone\\old.std:0")) << r.err;
    for (int f : {0, 2, 4})
        EXPECT_FALSE(Holds(r.err, kNames[f])) << "no warning of a data file left alone: " << r.err;
    if (c.dryRun) {
        EXPECT_TRUE(Holds(r.out, "Dry run: 2 of 5 data files would change")) << r.out;
    }
    for (int f = 0; f < 5; ++f) {
        std::vector<std::string> texts = TextsOf(f);
        const bool named = f == kPart[0] || f == kPart[1];
        if (named && !c.dryRun)
            for (std::string& t : texts)
                t += " (fr)";
        EXPECT_EQ(ReadFile(root / kDataFiles[f]), f == 4 ? damaged : WellFormedDataFile(texts)) << kDataFiles[f];
    }
}

const TPartialCase kPartialCases[] = {
    {"partial_in_order", true, false, false},
    {"partial_out_of_order", true, false, true},
    {"partial_dry_run_in_order", true, true, false},
    {"partial_dry_run_out_of_order", true, true, true},
    {"whole_in_order", false, false, false},
    {"whole_out_of_order", false, false, true},
    {"whole_dry_run", false, true, false},
};
INSTANTIATE_TEST_SUITE_P(Cases, PartialImport, ::testing::ValuesIn(kPartialCases),
                         [](const ::testing::TestParamInfo<TPartialCase>& info) { return std::string(info.param.name); });

// The team's layout: q1/a.std ... q3/c.std, "Quit" in each, so that a
// translation that left its data file would have somewhere to land.
const char* const kTeamFolders[] = {"q1/a.std", "q2/b.std", "q3/c.std"};
const char* const kTeamNames[] = {"q1\\a.std", "q2\\b.std", "q3\\c.std"};

std::vector<std::string> TeamTexts(int file)
{
    const std::string x(1, static_cast<char>('A' + file));
    return {"Start " + x, "Quit", "Line " + x};
}

// The line of the file at path that holds text, from 1; 0 when none does.
std::size_t LineHolding(const fs::path& path, const std::string& text)
{
    std::size_t number = 0;
    for (const std::string& line : test::EditLines(ReadFile(path))) {
        ++number;
        if (Holds(line, text))
            return number;
    }
    return 0;
}

struct TFolderCase {
    const char* format;  // the extension, also given to --to
};

class FolderRoundTrip : public ::testing::TestWithParam<TFolderCase> {
protected:
    // A tree, its exchange file with one item translated before, and the
    // folder of one file per data file written from it.
    void SetUp() override
    {
        for (int f = 0; f < 3; ++f)
            WriteFile(FDir.Path() / "root" / kTeamFolders[f], WellFormedDataFile(TeamTexts(f)));
        ASSERT_EQ(Cli(FDir.Path(), {"export", "root"}).exitCode, 0);
        std::vector<TRow> rows = test::Load(Xml());
        for (TRow& row : rows)
            if (row.fileName == kTeamNames[1] && row.id == 0)
                row.translation = "Old B";
        test::Save(rows, Xml());
        const TRunResult r = Cli(FDir.Path(), {"convert", "export.xml", "part/", "--to", GetParam().format,
                                              "--language", "fr"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    std::string Xml() const { return (FDir.Path() / "export.xml").string(); }
    fs::path File(int f) const
    {
        return FDir.Path() / "part" / fs::path(kTeamFolders[f]).replace_extension(GetParam().format);
    }
    std::string Shown(int f) const
    {
        return test::Shown("part/" + fs::path(kTeamFolders[f]).replace_extension(GetParam().format).generic_string());
    }
    TTempDir FDir;
};

// Each file of the folder translated in its editor comes back in one pass:
// every translation on its own item, the reviewer's correction made
// meanwhile kept where the translator left the entry as written, and each
// message about an entry naming its own file and line.
TEST_P(FolderRoundTrip, EveryTranslationLandsOnItsOwnItem)
{
    for (int f = 0; f < 3; ++f) {
        test::TTyped typed;
        for (int id = 0; id < 3; ++id)
            if (!(f == 1 && id == 0))  // translated before: left as written
                typed[std::string(kTeamNames[f]) + ":" + std::to_string(id)] =
                    TeamTexts(f)[static_cast<std::size_t>(id)] + "|" + std::to_string(f);
        // The translator of c.std is unsure of its last line.
        test::TypeInto(File(f), typed, f == 2 ? std::vector<std::string>{"q3\\c.std:2"} : std::vector<std::string>{});
    }
    std::vector<TRow> rows = test::Load(Xml());
    for (TRow& row : rows)
        if (row.fileName == kTeamNames[1] && row.id == 0)
            row.translation = "Reviewed B";
    test::Save(rows, Xml());

    const TRunResult stats = Cli(FDir.Path(), {"stats", "part"});
    ASSERT_EQ(stats.exitCode, 0) << stats.err;
    EXPECT_TRUE(Holds(stats.out, "3 data files, 9 items, 8 translated")) << stats.out;

    const TRunResult r = Cli(FDir.Path(), {"convert", "part", "export.xml"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const TRow& row : test::Load(Xml())) {
        int f = 0;
        while (f < 3 && row.fileName != kTeamNames[f])
            ++f;
        ASSERT_LT(f, 3) << row;
        const std::string expected = f == 1 && row.id == 0 ? "Reviewed B" : row.value + "|" + std::to_string(f);
        EXPECT_EQ(row.translation, expected) << row;
    }
    // The entry marked as not final is named in its own file, at its line:
    // that of its translation, or in a spreadsheet's file its row.
    const bool spreadsheet = GetParam().format == std::string("csv");
    const std::size_t line = LineHolding(File(2), spreadsheet ? "\"q3\\c.std:2\"" : "Line C|2");
    ASSERT_NE(line, 0u);
    const std::string at = std::to_string(line);
    EXPECT_TRUE(Holds(r.err, Shown(2) + (spreadsheet ? ": row " + at + " (line " + at + ")" : ":" + at) + " q3\\c.std:2"))
        << r.err;
    EXPECT_FALSE(Holds(r.err, "'part'")) << r.err;
}

// An item in two files of the folder is an error naming both places, and
// nothing is written.
TEST_P(FolderRoundTrip, AnItemInTwoFilesIsAnErrorNamingBoth)
{
    const fs::path copy = File(0).parent_path() / ("z." + std::string(GetParam().format));
    fs::copy_file(File(0), copy);
    const std::string before = ReadFile(Xml());
    const TRunResult r = Cli(FDir.Path(), {"convert", "part/", "export.xml"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(Holds(r.err, "a second entry for item q1\\a.std:0")) << r.err;
    EXPECT_TRUE(Holds(r.err, test::Shown("part/q1/a." + std::string(GetParam().format)))) << r.err;
    EXPECT_TRUE(Holds(r.err, test::Shown("part/q1/z." + std::string(GetParam().format)))) << r.err;
    EXPECT_EQ(ReadFile(Xml()), before);
    // Into a new exchange file (no items to match with) alike.
    const TRunResult fresh = Cli(FDir.Path(), {"convert", "part/", "fresh.xml"});
    EXPECT_NE(fresh.exitCode, 0);
    EXPECT_TRUE(Holds(fresh.err, test::Shown("part/q1/a." + std::string(GetParam().format)))) << fresh.err;
    EXPECT_TRUE(Holds(fresh.err, test::Shown("part/q1/z." + std::string(GetParam().format)))) << fresh.err;
    EXPECT_FALSE(fs::exists(FDir.Path() / "fresh.xml"));
    // check finds it too, naming the other file.
    const TRunResult check = Cli(FDir.Path(), {"check", "part", "--only", "duplicates"});
    EXPECT_EQ(check.exitCode, 1) << check.err;
    EXPECT_TRUE(Holds(check.out, "[duplicates] the item appears again (first on " +
                                     test::Shown("part/q1/a." + std::string(GetParam().format)) + ":"))
        << check.out;
}

const TFolderCase kFolderCases[] = {
    {"po"},
    {"xlf"},
    {"csv"},
};
INSTANTIATE_TEST_SUITE_P(Formats, FolderRoundTrip, ::testing::ValuesIn(kFolderCases),
                         [](const ::testing::TestParamInfo<TFolderCase>& info) {
                             return std::string(info.param.format);
                         });

}  // namespace
}  // namespace glossmith
