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
    if (c.dryRun)
        EXPECT_TRUE(Holds(r.out, "Dry run: 2 of 5 data files would change")) << r.out;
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

}  // namespace
}  // namespace glossmith
