// SPDX-License-Identifier: MIT
// The import's dry run: it reports what the import would change, writes
// nothing, and fails where the import fails, with the same error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>

#include "batch/dryrun.h"
#include "support/errors.h"
#include "data/exchange.h"
#include "tests/test_helpers.h"

namespace glossmith {
namespace {

namespace fs = std::filesystem;
using test::DataFileBytes;
using test::ReadFile;
using test::TRecordingReporter;
using test::TRunResult;
using test::TTempDir;
using test::WellFormedDataFile;
using test::WriteFile;

using test::Snapshot;

// Holds a tree of three data files and the exchange rows that fit it entry by entry; a test alters
// either one before it saves the rows. The members are public because the damage functions reach
// them through a DryRun reference, which protected access would not allow from a derived test
// class.
class DryRun : public ::testing::Test {
public:
    void SetUp() override
    {
        WriteFile(root / "menu.std", WellFormedDataFile({"New Game", "Quit"}));
        WriteFile(root / "text" / "dialog.std", WellFormedDataFile({"Hi", "Bye"}));
        WriteFile(root / "text" / "same.std", WellFormedDataFile({"Same"}));
        // An empty translation leaves its entry as it is, so three of the five rows bring a new
        // text and same.std does not change at all.
        rows = {{"menu.std", 0, "New Game", "Nouvelle partie"},
                {"menu.std", 1, "Quit", ""},
                {"text\\dialog.std", 0, "Hi", "Salut"},
                {"text\\dialog.std", 1, "Bye", "Ciao"},
                {"text\\same.std", 0, "Same", ""}};
    }
    // The command line test relies on the default name: it passes only the folder, and the program
    // runs in the temporary folder where this file lies.
    std::string SaveXML(const std::string& name = "export.xml")
    {
        test::Save(rows, dir / name);
        return dir / name;
    }
    // The error message of an action, or "" when it succeeds.
    template <typename F>
    static std::string ErrorOf(F&& action)
    {
        // Only the message is kept, since the dry run and the import are compared by what the user
        // would read.
        try {
            action();
            return "";
        } catch (const std::exception& e) {
            return e.what();
        }
    }
    TRunResult Cmd(const std::vector<std::string>& args) { return test::Run(test::CliPath(), args, dir.Path()); }

    TTempDir dir;
    fs::path root = dir.Path() / "root";
    std::vector<test::TRow> rows;
};

TEST_F(DryRun, ReportsWhatTheImportWouldChangeAndWritesNothing)
{
    const std::string xml = SaveXML();
    const auto before = Snapshot(root);
    TCommandState state;
    TRecordingReporter reporter;
    const TDryRunResult r = ImportDryRunCommand(state, reporter, root.string(), xml);
    EXPECT_EQ(Snapshot(root), before);
    EXPECT_FALSE(state.myCollection) << "the command frame released the collection";

    // files counts what was looked at, while changed holds only files that would differ: menu.std
    // with one new text and dialog.std with two.
    EXPECT_EQ(r.files, 3u);
    ASSERT_EQ(r.changed.size(), 2u);
    EXPECT_EQ(r.changed[0].relativeName, "menu.std");
    EXPECT_EQ(r.changed[0].entries, 2u);
    EXPECT_EQ(r.changed[0].changedEntries, 1u);
    EXPECT_EQ(r.changed[1].relativeName, "text\\dialog.std");
    EXPECT_EQ(r.changed[1].changedEntries, 2u);
    EXPECT_EQ(r.entries, 5u);
    EXPECT_EQ(r.changedEntries, 3u);

    // The sizes are those the real import then gives the files.
    TCommandState real;
    TRecordingReporter imp;
    ImportCommand(real, imp, root.string(), xml);
    // The old size has to come from the snapshot, because the real import has replaced the file by
    // now.
    EXPECT_EQ(r.changed[0].bytesBefore, before.at("menu.std").size());
    EXPECT_EQ(r.changed[0].bytesAfter, ReadFile(root / "menu.std").size());
    EXPECT_EQ(r.changed[1].bytesAfter, ReadFile(root / "text" / "dialog.std").size());
    // The total covers unchanged files too, so same.std is part of the sum.
    EXPECT_EQ(r.bytesAfter, ReadFile(root / "menu.std").size() + ReadFile(root / "text" / "dialog.std").size() +
                                ReadFile(root / "text" / "same.std").size());

    const std::vector<std::string> expected = {
        "menu.std",
        "  would change: 1 of 2 entries with a new text, " + std::to_string(r.changed[0].bytesBefore) + " -> " +
            std::to_string(r.changed[0].bytesAfter) + " bytes",
        "text\\dialog.std",
        "  would change: 2 of 2 entries with a new text, " + std::to_string(r.changed[1].bytesBefore) + " -> " +
            std::to_string(r.changed[1].bytesAfter) + " bytes",
        "text\\same.std",
        "",
        std::string(47, '-'),
        "Dry run: 2 of 3 data files would change, 3 entries with a new text, " + std::to_string(r.bytesBefore) +
            " -> " + std::to_string(r.bytesAfter) + " bytes. Nothing was written.",
    };
    // The whole log is compared, so same.std must show its name with no line about a change below
    // it.
    EXPECT_EQ(reporter.log, expected);
    EXPECT_EQ(reporter.busy, (std::vector<bool>{true, false}));
}

TEST_F(DryRun, FailsWhereTheImportFailsWithTheSameError)
{
    // Each damage hits one input: the last row is dropped, a data file is cut short or given an
    // impossible count, or the rows are cleared to stand for an absent exchange file.
    const struct {
        const char* name;
        std::function<void(DryRun&)> damage;
    } cases[] = {
        {"an entry without item", [](DryRun& t) { t.rows.pop_back(); }},
        {"a short header", [](DryRun& t) { WriteFile(t.root / "text" / "same.std", "HDR"); }},
        {"a short entry table", [](DryRun& t) { WriteFile(t.root / "menu.std", DataFileBytes(3, {{}}, "")); }},
        {"a negative entry count", [](DryRun& t) { WriteFile(t.root / "menu.std", DataFileBytes(-1, {}, "")); }},
        {"a missing exchange file", [](DryRun& t) { t.rows.clear(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Called again by hand to restore the tree and the rows that the case before has damaged.
        SetUp();
        c.damage(*this);
        // Saved after the damage, so that a dropped row is missing from the file as well.
        const std::string xml = rows.empty() ? dir / "none.xml" : SaveXML();
        const auto before = Snapshot(root);
        TRecordingReporter dryReporter, realReporter;
        // The dry run goes first, while the tree is still as the snapshot saw it; the import may
        // alter files before it fails.
        const std::string dry = ErrorOf([&] {
            TCommandState state;
            ImportDryRunCommand(state, dryReporter, root.string(), xml);
        });
        EXPECT_EQ(Snapshot(root), before);
        const std::string real = ErrorOf([&] {
            TCommandState state;
            ImportCommand(state, realReporter, root.string(), xml);
        });
        EXPECT_NE(dry, "");
        EXPECT_EQ(dry, real);
        std::vector<std::string> dryFiles;
        // Lines about changes exist only in the dry run's log. Without them both logs should list
        // the same data files up to the failing one. rfind with position 0 tests just the start of
        // the line.
        for (const std::string& line : dryReporter.log)
            if (line.rfind("  would change", 0) != 0)
                dryFiles.push_back(line);
        EXPECT_EQ(dryFiles, realReporter.log) << "both stop at the same data file";
    }
}

TEST_F(DryRun, FailsWhereTheImportCouldNotCreateItsFiles)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root: a read-only folder does not stop root";
    const std::string xml = SaveXML();
    // Only the subfolder is locked, so menu.std passes and dialog.std, the first file inside, is
    // the one that fails.
    fs::permissions(root / "text", fs::perms::owner_write, fs::perm_options::remove);
    TRecordingReporter reporter;
    TCommandState state;
    const std::string dry = ErrorOf([&] { ImportDryRunCommand(state, reporter, root.string(), xml); });
    const std::string real = ErrorOf([&] { ImportCommand(state, reporter, root.string(), xml); });
    // Given back before the checks, because files in a folder can't be deleted without write
    // permission on it.
    fs::permissions(root / "text", fs::perms::owner_write, fs::perm_options::add);
    EXPECT_NE(dry.find("dialog.std: cannot create a temporary file beside it"), std::string::npos) << dry;
    EXPECT_EQ(dry, real);
}

TEST_F(DryRun, CommandLine)
{
    SaveXML();
    const auto before = Snapshot(root);
    const TRunResult ok = Cmd({"import", "root", "--dry-run"});
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_NE(ok.out.find("  would change: 1 of 2 entries with a new text"), std::string::npos) << ok.out;
    EXPECT_NE(ok.out.find("Dry run: 2 of 3 data files would change, 3 entries with a new text, "), std::string::npos);
    // This is the closing line of a real import and must not appear after a dry run.
    EXPECT_EQ(ok.out.find("Data files were updated."), std::string::npos);
    EXPECT_EQ(Snapshot(root), before);

    rows.erase(rows.begin());  // menu.std:0 is missing now
    SaveXML();
    const TRunResult dry = Cmd({"import", "root", "--dry-run"});
    const TRunResult real = Cmd({"import", "root"});
    EXPECT_EQ(dry.exitCode, 1);
    EXPECT_EQ(real.exitCode, 1);
    EXPECT_EQ(dry.err, real.err);
    EXPECT_NE(dry.err.find("the exchange file has no item menu.std:0"), std::string::npos) << dry.err;
    // Holds after the real import too: menu.std is the first data file, so the run stops before it
    // has replaced any.
    EXPECT_EQ(Snapshot(root), before);
}

}  // namespace
}  // namespace glossmith
