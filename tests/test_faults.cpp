// SPDX-License-Identifier: MIT
// Failing file systems. Through the file layer's fault seam every write,
// flush, rename, open and create of a run fails in turn; with real limits and
// permissions (as an unprivileged user) the disk fills up, files and folders
// are read-only or cannot be listed, and data files vanish mid-run. Whatever
// fails, "export.xml" and every data file stay whole.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>

#include "batch/import.h"
#include "batch/reference/reference.h"
#include "data/datafile.h"
#include "support/errors.h"
#include "data/exchange.h"
#include "support/fileio.h"
#include "tests/process_helpers.h"
#include "tests/test_helpers.h"
#include "tools/corpus.h"

namespace glossmith {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TRecordingReporter;
using test::TTempDir;
using test::WriteFile;

const char* OpName(TFileOp op)
{
    switch (op) {
    case TFileOp::Open: return "open";
    case TFileOp::Read: return "read";
    case TFileOp::Create: return "create";
    case TFileOp::Write: return "write";
    case TFileOp::Flush: return "flush";
    case TFileOp::Rename: return "rename";
    case TFileOp::Remove: return "remove";
    }
    return "?";
}

// Makes the failAt-th operation of the file layer fail (0: none fails, only
// count). Removed again when the scope ends.
class TFaultPlan {
public:
    explicit TFaultPlan(long long failAt)
        : FFailAt(failAt), FScope([this](TFileOp op, const std::string& path) {
              if (++seen != FFailAt)
                  return false;
              failedOp = op;
              failedPath = path;
              return true;
          })
    {
    }
    TFaultPlan(const TFaultPlan&) = delete;
    TFaultPlan& operator=(const TFaultPlan&) = delete;

    long long seen = 0;
    TFileOp failedOp = TFileOp::Open;
    std::string failedPath;  // empty while nothing has failed

private:
    long long FFailAt;
    TFaultScope FScope;
};

// A tree of data files big enough that the exchange file takes several
// writes, and an exchange file that translates every item.
class Faults : public ::testing::Test {
protected:
    void SetUp() override
    {
        TCorpusOptions options;
        options.seed = 5;
        options.files = 6;
        options.entries = 1500;
        WriteCorpus(root.string(), options);
        oldFiles = Snapshot();
        TMyItems items;
        TNullReporter reporter;
        ExportFolder(items, reporter, root.string());
        for (std::size_t i = 0; i < items.Count(); ++i)
            items.Items(i)->SetItemTranslation("[de] " + items.Items(i)->ItemValue());
        SaveItemsToXML(items, reporter, translated);
        ASSERT_GT(fs::file_size(translated), 3u << 16) << "the exchange file must take several writes";
    }

    std::map<std::string, std::string> Snapshot() const { return test::Snapshot(root, root); }

    void RestoreTree() const
    {
        fs::remove_all(root);
        for (const auto& [path, bytes] : oldFiles)
            WriteFile(path, bytes);
    }

    TTempDir dir;
    fs::path root = dir.Path() / "root";
    std::string translated = dir / "translated.xml";
    std::string xml = dir / "export.xml";
    std::map<std::string, std::string> oldFiles;
    TCommandState state;
};

TEST_F(Faults, ExportFailingAtAnyStepKeepsTheEarlierExchangeFile)
{
    const std::string earlier = ReadFile(translated);
    long long steps = 0;
    {
        TFaultPlan count(0);
        TRecordingReporter reporter;
        WriteFile(xml, earlier);
        ExportCommand(state, reporter, root.string(), xml, {TExistingTranslations::Carry});
        steps = count.seen;
    }
    const std::string fresh = ReadFile(xml);
    std::set<TFileOp> failed;
    int notDurableRuns = 0;  // the folder's flush after the rename failed
    for (long long n = 1; n <= steps; ++n) {
        WriteFile(xml, earlier);
        TRecordingReporter reporter;
        TFaultPlan plan(n);
        SCOPED_TRACE("failing step " + std::to_string(n));
        bool notDurable = false;
        try {
            // Carrying the translations over reads the earlier file too.
            ExportCommand(state, reporter, root.string(), xml, {TExistingTranslations::Carry});
            ADD_FAILURE() << "the export did not report the failed " << OpName(plan.failedOp) << " of "
                          << plan.failedPath;
        } catch (const TNotDurableError& e) {
            notDurable = true;
            ++notDurableRuns;
            EXPECT_EQ(plan.failedPath, dir.Path().string()) << e.what();
            EXPECT_EQ(std::string(e.what()).find(plan.failedPath + ": cannot "), 0u) << e.what();
        } catch (const TError& e) {
            EXPECT_NE(std::string(e.what()).find(plan.failedPath), std::string::npos) << e.what();
        }
        failed.insert(plan.failedOp);
        // The folder that could not be flushed holds the complete new file.
        if (notDurable)
            EXPECT_EQ(ReadFile(xml), fresh);
        else
            EXPECT_EQ(ReadFile(xml), earlier) << "after a failed " << OpName(plan.failedOp) << " of " << plan.failedPath;
        EXPECT_EQ(test::FilesEndingIn(dir.Path(), {".tmp"}), std::vector<std::string>{});
        EXPECT_TRUE(reporter.log.empty() || reporter.log.back() != "Text items were exported to file '" + xml + "'");
    }
    EXPECT_EQ(Snapshot(), oldFiles);
    EXPECT_EQ(notDurableRuns, 2) << "the folder's opening and its flush";
    for (TFileOp op : {TFileOp::Open, TFileOp::Create, TFileOp::Write, TFileOp::Flush, TFileOp::Rename})
        EXPECT_TRUE(failed.count(op)) << "no " << OpName(op) << " was made to fail";
}

TEST_F(Faults, ImportFailingAtAnyStepLeavesEveryDataFileWhole)
{
    std::map<std::string, std::string> newFiles;
    long long steps = 0;
    {
        TFaultPlan count(0);
        TRecordingReporter reporter;
        ImportCommand(state, reporter, root.string(), translated);
        steps = count.seen;
        newFiles = Snapshot();
        RestoreTree();
    }
    std::set<TFileOp> failed;
    int notDurableRuns = 0;  // a folder's flush after the renames failed
    for (long long n = 1; n <= steps; ++n) {
        SCOPED_TRACE("failing step " + std::to_string(n));
        RestoreTree();
        TRecordingReporter reporter;
        TFaultPlan plan(n);
        bool ended = false, notDurable = false;
        TFolderResult result;
        try {
            result = ImportCommand(state, reporter, root.string(), translated);
        } catch (const TNotDurableError& e) {
            notDurable = true;
            EXPECT_EQ(std::string(e.what()).find(plan.failedPath + ": cannot "), 0u) << e.what();
        } catch (const TError& e) {
            ended = true;
            EXPECT_NE(std::string(e.what()).find(plan.failedPath), std::string::npos) << e.what();
        }
        failed.insert(plan.failedOp);
        const std::string what = std::string("after a failed ") + OpName(plan.failedOp) + " of " + plan.failedPath;
        if (notDurable) {
            ++notDurableRuns;
            // After the renames: every data file has its new version.
            EXPECT_TRUE(plan.failedOp == TFileOp::Open || plan.failedOp == TFileOp::Flush) << what;
            EXPECT_TRUE(fs::is_directory(plan.failedPath)) << what;
            EXPECT_EQ(Snapshot(), newFiles) << what;
        } else if (ended) {
            // Nothing had been replaced yet, and nothing is left behind.
            EXPECT_EQ(Snapshot(), oldFiles) << what;
        } else {
            // Only a rename fails without ending the import: that data file
            // keeps its old version, its new one waits in the ".tran" file.
            ASSERT_EQ(plan.failedOp, TFileOp::Rename) << what;
            EXPECT_EQ(result.failed, 1u);
            ASSERT_FALSE(reporter.log.empty());
            EXPECT_NE(std::find(reporter.log.begin(), reporter.log.end(), ">> Unable to rename file " + plan.failedPath),
                      reporter.log.end());
            for (const auto& [path, bytes] : newFiles) {
                const std::string tran = plan.failedPath;
                if (IsTemporaryName(fs::path(tran).filename().string(), fs::path(path).filename().string(), ".tran")) {
                    EXPECT_EQ(ReadFile(path), oldFiles.at(path)) << what;
                    EXPECT_EQ(ReadFile(tran), bytes) << what;
                } else {
                    EXPECT_EQ(ReadFile(path), bytes) << what;
                }
            }
        }
    }
    EXPECT_GE(notDurableRuns, 2) << "each folder's opening and its flush";
    for (TFileOp op : {TFileOp::Open, TFileOp::Read, TFileOp::Create, TFileOp::Flush, TFileOp::Rename})
        EXPECT_TRUE(failed.count(op)) << "no " << OpName(op) << " was made to fail";
}

// A data file deleted by someone else after the folder was listed: the
// reader and the rebuild take it as missing and go on with the others.
TEST_F(Faults, DataFileVanishingAfterDiscoveryIsSkipped)
{
    const std::string victim = std::prev(oldFiles.end())->first;  // rebuilt after the others have started
    std::string relative = fs::path(victim).lexically_relative(root).string();
    std::replace(relative.begin(), relative.end(), '/', '\\');
    for (bool import : {false, true}) {
        SCOPED_TRACE(import ? "import" : "export");
        RestoreTree();
        bool removed = false;
        TRecordingReporter reporter;
        TFolderResult result;
        {
            TFaultScope removeVictim([&](TFileOp, const std::string& path) {
                // At the first operation on a data file: the folder has been listed.
                if (!removed && path.compare(0, root.string().size(), root.string()) == 0)
                    removed = fs::remove(victim);
                return false;
            });
            result = import ? ImportCommand(state, reporter, root.string(), translated)
                            : ExportCommand(state, reporter, root.string(), xml);
        }
        ASSERT_TRUE(removed);
        EXPECT_EQ(result.failed, 0u);
        EXPECT_NE(std::find(reporter.log.begin(), reporter.log.end(), relative), reporter.log.end());
        EXPECT_FALSE(fs::exists(victim));
        if (import)
            EXPECT_EQ(test::FilesEndingIn(root, {".tran", ".tmp"}), std::vector<std::string>{});
        else
            EXPECT_EQ(ReadFile(xml).find("<FileName>" + relative + "</FileName>"), std::string::npos);
    }
}

// A data file that disappears between the check that it exists and its
// opening: the import ends naming it, and no data file has been replaced.
TEST_F(Faults, DataFileVanishingJustBeforeItIsOpenedEndsTheImportSafely)
{
    const std::string victim = std::prev(oldFiles.end())->first;
    TRecordingReporter reporter;
    {
        TFaultScope removeVictim([&](TFileOp op, const std::string& path) {
            if (op == TFileOp::Open && path == victim)
                fs::remove(victim);
            return false;
        });
        EXPECT_THROW(
            try { ImportCommand(state, reporter, root.string(), translated); } catch (const TFileError& e) {
                EXPECT_NE(std::string(e.what()).find(victim), std::string::npos) << e.what();
                throw;
            },
            TFileError);
    }
    auto expected = oldFiles;
    expected.erase(victim);
    EXPECT_EQ(Snapshot(), expected);
}

// Another program changes a data file after the import has read it and
// before the renames: nothing is replaced, no ".tran" file is left, and the
// error names the file. Size, modification time and the file's identity each
// tell on their own.
TEST_F(Faults, DataFileChangedWhileTheImportRanReplacesNothing)
{
    using namespace std::chrono_literals;
    struct TRow {
        const char* name;
        std::function<void(const std::string&)> change;
    };
    const std::vector<TRow> rows = {
        {"rewritten in place, same size, a later time",
         [](const std::string& path) {
             std::string bytes = ReadFile(path);
             bytes.back() = static_cast<char>(bytes.back() ^ 1);
             const auto time = fs::last_write_time(path);
             WriteFile(path, bytes);
             fs::last_write_time(path, time + 1s);
         }},
        {"grown, the same time",
         [](const std::string& path) {
             const auto time = fs::last_write_time(path);
             WriteFile(path, ReadFile(path) + "x");
             fs::last_write_time(path, time);
         }},
        {"replaced by a copy with the same bytes and time",
         [](const std::string& path) {
             const auto time = fs::last_write_time(path);
             WriteFile(path + ".new", ReadFile(path));
             fs::last_write_time(path + ".new", time);
             fs::rename(path + ".new", path);
         }},
        {"deleted", [](const std::string& path) { fs::remove(path); }},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        RestoreTree();
        // The first data file rebuilt is changed when the last one's new
        // version is about to be written: all have been read by then.
        std::string victim;
        std::size_t creates = 0;
        TRecordingReporter reporter;
        {
            TFaultScope changeVictim([&](TFileOp op, const std::string& path) {
                if (op != TFileOp::Create)
                    return false;
                if (++creates == 1)
                    victim = path;
                if (creates == oldFiles.size())
                    row.change(victim);
                return false;
            });
            try {
                ImportCommand(state, reporter, root.string(), translated);
                ADD_FAILURE() << "the import did not notice";
            } catch (const TFileError& e) {
                EXPECT_EQ(std::string(e.what()), victim + ": changed by another program while the import ran; nothing "
                                                          "was changed");
            }
        }
        ASSERT_EQ(creates, oldFiles.size());
        auto expected = oldFiles;
        if (fs::exists(victim))
            expected[victim] = ReadFile(victim);  // as the other program left it
        else
            expected.erase(victim);
        EXPECT_EQ(Snapshot(), expected);
    }
}

// Another program rewrites the exchange file while the import reads it
// beside the walk: nothing is replaced, no ".tran" file is left, and the
// error names the exchange file.
TEST_F(Faults, ExchangeFileChangedWhileTheImportRanReplacesNothing)
{
    TRecordingReporter reporter;
    std::size_t creates = 0;
    {
        // When the first new version is made: the walk has begun.
        TFaultScope changeExchangeFile([&](TFileOp op, const std::string&) {
            if (op == TFileOp::Create && ++creates == 1)
                WriteFile(translated, ReadFile(translated) + "<!-- edited -->\n");
            return false;
        });
        try {
            ImportCommand(state, reporter, root.string(), translated);
            ADD_FAILURE() << "the import did not notice";
        } catch (const TFileError& e) {
            EXPECT_EQ(std::string(e.what()),
                      translated + ": changed by another program while the import ran; nothing was changed");
        }
    }
    EXPECT_GT(creates, 0u);
    EXPECT_EQ(Snapshot(), oldFiles);
}

// --- Real limits and permissions, through the command line ---------------

// glossmith-cli run in dir; with asUser, as an unprivileged user when the
// tests run as root.
test::TOutcome Cli(const fs::path& cwd, const std::vector<std::string>& args, std::function<bool()> setup = {})
{
    return test::RunChild(test::CliPath(), args, cwd, setup);
}

// The disk fills up: a limit on the size of files the program may write
// makes its writes fail as they would on a full disk.
TEST_F(Faults, FullDiskDuringExportAndImportLosesNothing)
{
    const auto limit = [](rlim_t bytes) {
        return [bytes] {
            ::signal(SIGXFSZ, SIG_IGN);  // a failed write, not a killed process
            const struct rlimit lim{bytes, bytes};
            return ::setrlimit(RLIMIT_FSIZE, &lim) == 0;
        };
    };
    const std::string earlier = ReadFile(translated);
    WriteFile(xml, earlier);
    test::TOutcome r = Cli(dir.Path(), {"export", "root", "--replace"}, limit(100 * 1024));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // Wine words the file-size limit as its own error; the file's name and step are the same.
    EXPECT_NE(r.err.find("export.xml."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(test::CliIsWindows() ? ".tmp: cannot write file" : ".tmp: cannot write file: File too large"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ReadFile(xml), earlier);
    EXPECT_EQ(test::FilesEndingIn(dir.Path(), {".tmp"}), std::vector<std::string>{});
    EXPECT_TRUE(test::FilesEndingIn(dir.Path(), {".bak"}).empty()) << "no copy of a file that stayed";

    // The largest data file cannot get its new version written in full.
    std::size_t largest = 0;
    for (const auto& [path, bytes] : oldFiles)
        largest = std::max(largest, bytes.size());
    r = Cli(dir.Path(), {"import", "root", "--xml", translated}, limit(largest));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(test::CliIsWindows() ? ".tran: cannot write file" : ".tran: cannot write file: File too large"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Snapshot(), oldFiles);
}

// Cases that need access checks: as root these run as an unprivileged user.
class Permissions : public Faults {
protected:
    void SetUp() override
    {
        Faults::SetUp();
        GLOSSMITH_SKIP_FOR_WINDOWS_CLI("POSIX permission bits and user 65534 (the Windows cases are in test_windows)");
        if (!test::AccessChecksApply() && !test::CanDropRoot())
            GTEST_SKIP() << "running as root without the right to switch to an unprivileged user: "
                            "access checks cannot be exercised here (the fault seam tests cover the failures)";
        test::GiveToUnprivilegedUser(dir.Path());
    }
    test::TOutcome As(const std::vector<std::string>& args) { return Cli(dir.Path(), args, test::AsUnprivilegedUser()); }
};

TEST_F(Permissions, ReadOnlyDataFilesAreReplacedAndStayReadOnly)
{
    const std::string file = oldFiles.begin()->first;
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const test::TOutcome r = As({"import", "root", "--xml", translated});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(ReadFile(file), oldFiles.at(file));
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

TEST_F(Permissions, ReadOnlyFolderEndsTheImportBeforeAnythingIsReplaced)
{
    const fs::path folder = fs::path(std::prev(oldFiles.end())->first).parent_path();
    fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const test::TOutcome r = As({"import", "root", "--xml", translated});
    fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(".std: cannot create a temporary file beside it: Permission denied"), std::string::npos)
        << r.err;
    EXPECT_EQ(Snapshot(), oldFiles);
}

TEST_F(Permissions, ExportIntoAReadOnlyFolderKeepsTheEarlierExchangeFile)
{
    const std::string earlier = ReadFile(translated);
    WriteFile(xml, earlier);
    test::GiveToUnprivilegedUser(xml);
    fs::permissions(dir.Path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const test::TOutcome r = As({"export", "root", "--keep-translations"});
    fs::permissions(dir.Path(), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // Said before any data file is read, naming the folder.
    EXPECT_NE(r.err.find(dir.Path().string() + ": cannot create files in this folder (Permission denied), so 'export.xml' "
                                      "cannot be written there; nothing was read"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ReadFile(xml), earlier);
}

TEST_F(Permissions, FolderThatCannotBeListedIsNamedAndEndsWithExitThree)
{
    const fs::path folder = fs::path(std::prev(oldFiles.end())->first).parent_path();
    fs::permissions(folder, fs::perms::none);
    const test::TOutcome exported = As({"export", "root"});
    const test::TOutcome dry = As({"import", "root", "--dry-run"});
    const test::TOutcome imported = As({"import", "root"});
    fs::permissions(folder, fs::perms::owner_all);
    const std::string shown = "root/" + folder.lexically_relative(root).string() + "/";
    const std::string warning =
        "warning: " + shown + ": cannot list the folder (Permission denied); its data files were left out\n";
    const std::string hidden = fs::path(std::prev(oldFiles.end())->first).filename().string();
    for (const test::TOutcome* r : {&exported, &dry, &imported}) {
        EXPECT_EQ(r->exitCode, 3) << r->err;
        EXPECT_EQ(r->err.substr(0, warning.size()), warning) << r->err;
        EXPECT_NE(r->err.find("glossmith-cli: 1 folder below ROOT could not be listed; its data files were left "
                              "out; see the warnings above\n"),
                  std::string::npos)
            << r->err;
        EXPECT_EQ(r->out.find(hidden), std::string::npos);
    }
    EXPECT_NE(ReadFile(xml).find("<item>"), std::string::npos);
    EXPECT_EQ(Snapshot(), oldFiles);  // exported unchanged, imported back the same
}

TEST_F(Permissions, ReadOnlyExchangeFileIsAnErrorAndStaysAsItWas)
{
    const std::string earlier = ReadFile(translated);
    WriteFile(xml, earlier);
    test::GiveToUnprivilegedUser(xml);
    fs::permissions(xml, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const test::TOutcome exported = As({"export", "root", "--keep-translations"});
    EXPECT_EQ(exported.exitCode, 1) << exported.err;
    EXPECT_EQ(exported.err, "glossmith-cli: error: export.xml: the file is read-only; it was left as it was\n");
    EXPECT_EQ(ReadFile(xml), earlier);
    const test::TOutcome merged = As({"merge", "translated.xml", "translated.xml", "--output", "export.xml"});
    EXPECT_EQ(merged.exitCode, 1) << merged.err;
    EXPECT_EQ(ReadFile(xml), earlier);
    EXPECT_TRUE(test::FilesEndingIn(dir.Path(), {".tmp"}).empty());
}

// A run killed after writing read-only files: their leftovers, recognised by
// their names, never stop the next run of a user who may write the folder,
// which removes them; files that only look alike stay.
TEST_F(Permissions, LeftoversOfKilledRunsAreRemovedByTheNextRun)
{
    const std::string file = oldFiles.begin()->first;
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(file, readOnly);
    const std::vector<std::string> leftovers = {
        file + ".k3v9q0x2m7za.tran",                               // a killed import's new version
        fs::path(file).replace_extension(".tran").string(),        // the same of an earlier version
        xml + ".0c4h8w1p5r2t.tmp",                                 // a killed export's new file
        xml + ".tmp",                                              // the same of an earlier version
    };
    const std::vector<std::string> alike = {
        file + ".notes.tran", file + ".K3V9Q0X2M7ZA.tran", dir / "other.xml.k3v9q0x2m7za.tmp",
        xml + ".k3v9q0x2m7z.tmp",
    };
    WriteFile(xml, "earlier");
    for (const std::string& path : leftovers)
        WriteFile(path, "half a file");
    for (const std::string& path : alike)
        WriteFile(path, "someone's");
    test::GiveToUnprivilegedUser(dir.Path());
    for (const std::string& path : leftovers)
        fs::permissions(path, readOnly);

    const test::TOutcome imported = As({"import", "root", "--xml", translated});
    EXPECT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_NE(ReadFile(file), oldFiles.at(file));
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, readOnly) << "the data file keeps its mode";
    const test::TOutcome exported = As({"export", "root", "--replace"});
    EXPECT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_NE(ReadFile(xml).find("<items>"), std::string::npos);
    for (const std::string& path : leftovers)
        EXPECT_FALSE(fs::exists(path)) << path;
    for (const std::string& path : alike)
        EXPECT_EQ(ReadFile(path), "someone's") << path;
}

// A data file that is a symbolic link is rebuilt through it: the file it
// points to gets the new version, in its own folder, and the link stays.
// Two data files that are one file are refused before anything changes.
TEST_F(Permissions, LinkedDataFilesAreRebuiltThroughTheLink)
{
    std::map<std::string, std::string> newFiles;
    {
        TRecordingReporter reporter;
        ImportCommand(state, reporter, root.string(), translated);
        newFiles = Snapshot();
    }
    const std::string first = oldFiles.begin()->first, last = std::prev(oldFiles.end())->first;
    const fs::path elsewhere = dir.Path() / "elsewhere";
    struct TRow {
        const char* name;
        std::function<std::string()> link;  // makes first a link; returns the file it ends at
        int exitCode;
    };
    const std::vector<TRow> rows = {
        {"to a file outside ROOT",
         [&] {
             fs::rename(first, elsewhere / "menu.dat");
             fs::create_symlink(elsewhere / "menu.dat", first);
             return (elsewhere / "menu.dat").string();
         },
         0},
        {"relative, in the same folder",
         [&] {
             fs::rename(first, first + ".orig");
             fs::create_symlink(fs::path(first + ".orig").filename(), first);
             return first + ".orig";
         },
         0},
        {"a chain of links",
         [&] {
             fs::rename(first, elsewhere / "menu.dat");
             fs::create_symlink(elsewhere / "menu.dat", elsewhere / "hop");
             fs::create_symlink(fs::relative(elsewhere / "hop", fs::path(first).parent_path()), first);
             return (elsewhere / "menu.dat").string();
         },
         0},
        {"two data files that are one file",
         [&] {
             fs::remove(last);
             fs::create_symlink(first, last);
             return first;
         },
         1},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        RestoreTree();
        fs::remove_all(elsewhere);
        fs::create_directory(elsewhere);
        const std::string target = row.link();
        test::GiveToUnprivilegedUser(dir.Path());
        const std::string before = ReadFile(target);
        const test::TOutcome r = As({"import", "root", "--xml", translated});
        EXPECT_EQ(r.exitCode, row.exitCode) << r.err;
        EXPECT_EQ(test::FilesEndingIn(dir.Path(), {".tran", ".tmp"}), std::vector<std::string>{});
        if (row.exitCode != 0) {
            EXPECT_NE(r.err.find(": another data file is rebuilt into the same file, "), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("(the two are one file); nothing was changed"), std::string::npos) << r.err;
            EXPECT_EQ(ReadFile(target), before);
            continue;
        }
        EXPECT_TRUE(fs::is_symlink(first));
        EXPECT_EQ(ReadFile(target), newFiles.at(first));
        for (const auto& [path, bytes] : newFiles)
            EXPECT_EQ(ReadFile(path), bytes) << path;
    }
}

// A folder that cannot be opened to flush it after the renames (here: one
// the user may write but not read): the files are in place, and the command
// ends with exit 3 and a message naming the folder.
TEST_F(Permissions, FolderThatCannotBeFlushedEndsWithExitThree)
{
    const fs::path closed = dir.Path() / "closed";
    fs::create_directory(closed);
    const std::string first = oldFiles.begin()->first;
    fs::rename(first, closed / "menu.dat");
    fs::create_symlink(closed / "menu.dat", first);
    test::GiveToUnprivilegedUser(dir.Path());
    fs::permissions(closed, fs::perms::owner_write | fs::perms::owner_exec);
    const std::string lost = ": cannot open folder to flush it to disk: Permission denied; the files just renamed in "
                             "it may not survive a power cut\n";
    // The data file is a link out of ROOT, which every command names.
    const std::string linked = "warning: " + first.substr(dir.Path().string().size() + 1) +
                               ": a link to a file outside ROOT (" + fs::canonical(closed / "menu.dat").string() +
                               "); it is read and rebuilt there\n";

    const test::TOutcome exported = As({"export", "root", "--xml", "closed/export.xml"});
    const test::TOutcome imported = As({"import", "root", "--xml", translated});
    fs::permissions(closed, fs::perms::owner_all);
    EXPECT_EQ(exported.exitCode, 3) << exported.err;
    EXPECT_EQ(exported.err, linked + "glossmith-cli: " + closed.string().substr(dir.Path().string().size() + 1) + lost);
    EXPECT_NE(ReadFile(closed / "export.xml").find("</items>"), std::string::npos);
    EXPECT_EQ(imported.exitCode, 3) << imported.err;
    EXPECT_EQ(imported.err, linked + "glossmith-cli: " + closed.string() + lost);
    EXPECT_NE(ReadFile(closed / "menu.dat"), oldFiles.at(first));
    for (const auto& [path, bytes] : oldFiles)
        EXPECT_NE(ReadFile(path), bytes) << path << " was not replaced";
}

// The dry run fails exactly where the import fails, with the same error,
// on damaged and locked trees; where it succeeds, the import changes what
// it said it would.
TEST_F(Permissions, DryRunAgreesWithTheImport)
{
    const std::string first = oldFiles.begin()->first;
    const std::string last = std::prev(oldFiles.end())->first;
    const fs::path folder = fs::path(last).parent_path();
    struct TRow {
        const char* name;
        std::function<void()> lock, unlock;
    };
    const std::vector<TRow> rows = {
        {"healthy tree", [] {}, [] {}},
        {"read-only leftover .tran",
         [&] {
             const std::string tran = fs::path(first).replace_extension(".tran").string();
             WriteFile(tran, "old");
             test::GiveToUnprivilegedUser(tran);
             fs::permissions(tran, fs::perms::owner_read);
         },
         [] {}},
        {"folder named like a .tran file",
         [&] { fs::create_directory(last + ".000000000000.tran"); },
         [&] { fs::remove(last + ".000000000000.tran"); }},
        {"read-only folder",
         [&] { fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                               fs::perm_options::remove); },
         [&] { fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add); }},
        {"unreadable data file", [&] { fs::permissions(last, fs::perms::none); },
         [&] { fs::permissions(last, fs::perms::owner_read | fs::perms::owner_write); }},
        {"entry table cut short",
         [&] {
             WriteFile(last, oldFiles.at(last).substr(0, 100));
             test::GiveToUnprivilegedUser(last);
         },
         [] {}},
        {"entry the exchange file lacks",
         [&] {
             std::string bytes = oldFiles.at(first);
             bytes[9] = static_cast<char>(bytes[9] + 1);  // one entry more than exported
             WriteFile(first, bytes);
             test::GiveToUnprivilegedUser(first);
         },
         [] {}},
    };
    for (const TRow& row : rows) {
        RestoreTree();
        test::GiveToUnprivilegedUser(root);
        row.lock();
        const test::TOutcome dry = As({"import", "root", "--xml", translated, "--dry-run"});
        const test::TOutcome real = As({"import", "root", "--xml", translated});
        row.unlock();
        EXPECT_EQ(dry.exitCode, real.exitCode) << row.name << "\n" << dry.err << "\n" << real.err;
        if (real.exitCode != 0) {
            EXPECT_NE(real.err, "") << row.name;
            EXPECT_EQ(dry.err, real.err) << row.name;
        } else {
            EXPECT_NE(dry.out.find("Dry run: " + std::to_string(oldFiles.size()) + " of "), std::string::npos)
                << row.name << dry.out;
        }
    }
}

}  // namespace
}  // namespace glossmith
