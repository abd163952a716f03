// SPDX-License-Identifier: MIT
// The import reads the exchange file one data file at a time where it keeps
// the export's order, and loads it whole, saying so, where another program
// reordered it: the same data files either way, and memory that does not
// grow with the file on the first path.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "data/datafile.h"
#include "tests/process_helpers.h"
#include "tests/test_helpers.h"

namespace glossmith {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TOutcome;
using test::TRow;
using test::TTempDir;
using test::WellFormedDataFile;
using test::WriteFile;

using TTree = std::map<std::string, std::string>;

TTree ReadTree(const fs::path& root)
{
    TTree tree;
    for (const auto& [name, bytes] : test::TreeFiles(root))
        tree[name] = bytes;
    return tree;
}

TOutcome Cli(const fs::path& cwd, const std::vector<std::string>& args)
{
    return test::RunChild(test::CliPath(), args, cwd, {}, std::chrono::minutes(2));
}

// A tree of three data files, exported, then half translated with a Value
// changed (a warning), written back in the order edit leaves the rows in.
struct TReorder {
    const char* name;
    std::function<void(std::vector<TRow>&)> edit;
    const char* firstOutOfOrder;  // FileName:ID of the first item the import finds out of order; empty: none
};

const TReorder kReorders[] = {
    {"as exported", [](std::vector<TRow>&) {}, ""},
    {"sorted by ID",
     [](std::vector<TRow>& rows) {
         std::stable_sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) { return a.id < b.id; });
     },
     "a.std:1"},
    {"data files in reverse order",
     [](std::vector<TRow>& rows) {
         std::stable_sort(rows.begin(), rows.end(),
                          [](const TRow& a, const TRow& b) { return a.fileName > b.fileName; });
     },
     "b.std:0"},
    {"one item moved to the end",
     [](std::vector<TRow>& rows) { std::rotate(rows.begin() + 1, rows.begin() + 2, rows.end()); },
     "a.std:1"},
    // Every data file's items are whole before the order breaks: the walk
    // has rebuilt them all when it meets the repeated one.
    {"an item repeated at the end", [](std::vector<TRow>& rows) { rows.push_back(rows[0]); }, "a.std:0"},
    {"an item of a data file not under ROOT between two",
     [](std::vector<TRow>& rows) { rows.insert(rows.begin() + 4, TRow{"gone.std", 0, "x", "y"}); }, ""},
};

class ImportOrder : public ::testing::TestWithParam<TReorder> {};

TEST_P(ImportOrder, TheSameDataFilesAndTheFallbackSaidWhereTheOrderBreaks)
{
    const TReorder& c = GetParam();
    TTempDir dir;
    const fs::path root = dir.Path() / "root";
    const std::vector<std::string> texts = {"Zero", "One", "Two", "Three"};
    for (const char* name : {"a.std", "b.std", "sub/c.std"})
        WriteFile(root / name, WellFormedDataFile(texts));
    ASSERT_EQ(Cli(dir.Path(), {"export", "root"}).exitCode, 0);
    std::vector<TRow> rows = test::Load((dir.Path() / "export.xml").string());
    ASSERT_EQ(rows.size(), 12u);
    for (std::size_t i = 0; i < rows.size(); i += 2)
        rows[i].translation = rows[i].value + " (fr)";
    rows[3].value = "Uno";  // a.std:3, untranslated: the import writes the Value and warns
    c.edit(rows);
    test::Save(rows, (dir.Path() / "export.xml").string());

    const TOutcome dry = Cli(dir.Path(), {"import", "root", "--dry-run"});
    const TOutcome imported = Cli(dir.Path(), {"import", "root"});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    // Measured once, however far the walk came before the order broke.
    EXPECT_NE(dry.out.find("Dry run: 3 of 3 data files would change, 7 entries with a new text"), std::string::npos)
        << dry.out;

    std::vector<std::string> a = texts, b = texts;
    a[0] = "Zero (fr)", a[2] = "Two (fr)", a[3] = "Uno";
    b[0] = "Zero (fr)", b[2] = "Two (fr)";
    EXPECT_EQ(ReadTree(root), (TTree{{"a.std", WellFormedDataFile(a)},
                                     {"b.std", WellFormedDataFile(b)},
                                     {"sub/c.std", WellFormedDataFile(b)}}));
    // Every data file logged once, in the walk's order, whichever way the file was read.
    for (const TOutcome* r : {&imported, &dry}) {
        std::vector<std::string> logged;
        std::size_t at = std::string::npos;  // where the first data file is logged
        for (std::size_t p = 0, end; p < r->out.size(); p = end + 1) {
            end = r->out.find('\n', p);
            const std::string line = r->out.substr(p, end - p);
            if (line == "a.std" || line == "b.std" || line == "sub\\c.std") {
                logged.push_back(line);
                at = std::min(at, p);
            }
            if (end == std::string::npos)
                break;
        }
        EXPECT_EQ(logged, (std::vector<std::string>{"a.std", "b.std", "sub\\c.std"})) << r->out;
        EXPECT_EQ(r->err.find("warning: untranslated entries whose Value differs"), 0u) << r->err;
        const std::size_t said = r->out.find("are not together in the order of the data files");
        if (*c.firstOutOfOrder == '\0') {
            EXPECT_EQ(said, std::string::npos) << r->out;
            continue;
        }
        // The first line, before the data files: the place, as the file names it.
        const std::string name = std::string(c.firstOutOfOrder).substr(0, std::string(c.firstOutOfOrder).find(':'));
        const int id = std::stoi(std::string(c.firstOutOfOrder).substr(name.size() + 1));
        // The line of its item tag.
        const std::string xml = ReadFile(dir.Path() / "export.xml");
        const std::size_t field = xml.rfind("<FileName>" + name + "</FileName>\r\n    <ID>" + std::to_string(id) + "<");
        ASSERT_NE(field, std::string::npos);
        const std::size_t tag = xml.rfind("<item>", field);
        const std::size_t line = 1 + static_cast<std::size_t>(std::count(xml.begin(), xml.begin() + tag, '\n'));
        ASSERT_GT(line, 0u);
        EXPECT_EQ(r->out.substr(0, r->out.find('\n') + 1),
                  "export.xml:" + std::to_string(line) + ": the items of " + name +
                      " are not together in the order of the data files, as the export writes them; the whole "
                      "exchange file is loaded at once\n")
            << r->out;
        EXPECT_LT(said, at);
    }
    EXPECT_TRUE(test::FilesEndingIn(root, {".tran", ".tmp"}).empty());
}

INSTANTIATE_TEST_SUITE_P(Table, ImportOrder, ::testing::ValuesIn(kReorders),
                         [](const auto& info) { return test::CaseName(info.param.name); });

// The exchange file is read beside the walk, yet what ends the import is
// what reading the whole file first would find, in that order: an error of
// the file, then a translation too long for an entry, then a data file the
// walk could not rebuild (with the data files before it logged). No data
// file is logged before an error of the exchange file, and nothing is
// changed or left behind.
struct TLateFault {
    const char* name;
    bool badId;         // the last item's ID is no number
    bool tooLong;       // the translation of the last item but one is too long for an entry
    bool damagedFile;   // the second data file is cut short
    const char* error;  // what the error says
    std::vector<std::string> logged;  // the data files logged before it
};

const char* const kBadId = "export.xml:23999: item 3999 (f49.std): ID 'x' is not a valid integer";
const char* const kTooLong = "item f49.std:98: the translation is 65536 UTF-8 bytes";
const char* const kDamaged = "f11.std: entry 0: short read at offset 10";

const TLateFault kLateFaults[] = {
    {"an ID that is no number in the last item", true, false, false, kBadId, {}},
    {"a translation too long in the last data file", false, true, false, kTooLong, {}},
    {"both: the file's error first", true, true, false, kBadId, {}},
    {"a damaged data file", false, false, true, kDamaged, {"f10.std", "f11.std"}},
    {"a damaged data file and a bad ID", true, false, true, kBadId, {}},
    {"a damaged data file and a translation too long after it", false, true, true, kTooLong, {}},
};

class ImportLateFault : public ::testing::TestWithParam<TLateFault> {};

TEST_P(ImportLateFault, EndsTheImportAsReadingTheFileFirstWould)
{
    const TLateFault& c = GetParam();
    TTempDir dir;
    const fs::path root = dir.Path() / "root";
    std::vector<std::string> texts;
    for (int i = 0; i < 100; ++i)
        texts.push_back("Line " + std::to_string(i));
    for (int f = 10; f < 50; ++f)
        WriteFile(root / ("f" + std::to_string(f) + ".std"), WellFormedDataFile(texts));
    ASSERT_EQ(Cli(dir.Path(), {"export", "root"}).exitCode, 0);
    std::vector<TRow> rows = test::Load((dir.Path() / "export.xml").string());
    ASSERT_EQ(rows.size(), 4000u);
    for (TRow& row : rows)
        row.translation = row.value + " (fr)";
    if (c.tooLong)
        rows[rows.size() - 2].translation = std::string(kMaxEntryText + 1, 'a');
    test::Save(rows, (dir.Path() / "export.xml").string());
    if (c.badId) {
        std::string xml = ReadFile(dir.Path() / "export.xml");
        const std::size_t at = xml.rfind("<ID>99</ID>");
        ASSERT_NE(at, std::string::npos);
        xml.replace(at, 11, "<ID>x</ID>");
        WriteFile(dir.Path() / "export.xml", xml);
    }
    if (c.damagedFile)
        WriteFile(root / "f11.std", ReadFile(root / "f11.std").substr(0, 10));
    const TTree before = ReadTree(root);

    for (const bool dryRun : {false, true}) {
        const TOutcome r = Cli(dir.Path(), dryRun ? std::vector<std::string>{"import", "root", "--dry-run"}
                                                  : std::vector<std::string>{"import", "root"});
        EXPECT_NE(r.exitCode, 0) << r.out;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        std::vector<std::string> logged;
        for (std::size_t p = 0, end; p < r.out.size(); p = end + 1) {
            end = r.out.find('\n', p);
            const std::string line = r.out.substr(p, end - p);
            if (line.size() > 4 && line.compare(line.size() - 4, 4, ".std") == 0)
                logged.push_back(line);
            if (end == std::string::npos)
                break;
        }
        EXPECT_EQ(logged, c.logged) << r.out;
        EXPECT_EQ(ReadTree(root), before);
        EXPECT_TRUE(test::FilesEndingIn(root, {".tran", ".tmp"}).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ImportLateFault, ::testing::ValuesIn(kLateFaults),
                         [](const auto& info) { return test::CaseName(info.param.name); });

// The peak memory of an import (and of the export before it) of count data
// files of 2,000 entries each.
std::pair<long, long> PeakRssKb(int count)
{
    TTempDir dir;
    std::vector<std::string> texts;
    for (int i = 0; i < 2000; ++i)
        texts.push_back("Line " + std::to_string(i) + " of the dialog that Cartman says to Kyle in the school yard");
    const std::string bytes = WellFormedDataFile(texts);
    for (int i = 0; i < count; ++i)
        WriteFile(dir.Path() / "root" / ("f" + std::to_string(1000 + i) + ".std"), bytes);
    const TOutcome exported = Cli(dir.Path(), {"export", "root"});
    EXPECT_EQ(exported.exitCode, 0) << exported.err;
    const TOutcome imported = Cli(dir.Path(), {"import", "root"});
    EXPECT_EQ(imported.exitCode, 0) << imported.err;
    return {exported.peakRssKb, imported.peakRssKb};
}

// 100 data files (a 25 MB exchange file) against one: loading the whole file
// would take more than its size again.
TEST(ImportMemory, DoesNotGrowWithTheExchangeFile)
{
#ifdef GLOSSMITH_SANITIZED
    GTEST_SKIP() << "AddressSanitizer keeps up to 256 MB of freed blocks in its quarantine, which grows with the "
                    "work done: peak memory measures the sanitizer here, not the import";
#endif
    const auto [exportSmall, importSmall] = PeakRssKb(1);
    const auto [exportLarge, importLarge] = PeakRssKb(100);
    EXPECT_LE(importLarge, 2 * importSmall) << "import: " << importSmall << " KB for one data file";
    EXPECT_LE(exportLarge, 2 * exportSmall) << "export: " << exportSmall << " KB for one data file";
}

}  // namespace
}  // namespace glossmith
