// SPDX-License-Identifier: MIT
// One writer at a time: commands started while another holds the game folder
// or the file they would write end at once, naming the other, and change
// nothing; two commands started together never mix their work.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <map>
#include <regex>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "batch/reference/reference.h"
#include "data/exchange.h"
#include "support/lock.h"
#include "tests/process_helpers.h"
#include "tests/test_helpers.h"
#include "tools/corpus.h"

namespace glossmith {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TOutcome;
using test::WriteFile;

// A tree of data files kept aside in "tree" and worked on in "root", the
// exchange files of a fresh export and of two translations of it, and an
// "export.xml" that holds months of work.
class Locks : public ::testing::Test {
protected:
    void MakeTree(std::size_t files, std::size_t entries)
    {
        TCorpusOptions options;
        options.seed = 17;
        options.files = files;
        options.entries = entries;
        WriteCorpus(tree.string(), options);
        TMyItems items;
        TNullReporter reporter;
        ExportFolder(items, reporter, tree.string());
        SaveItemsToXML(items, reporter, dir / "fresh.xml");
        for (const char* language : {"fr", "de"}) {
            for (std::size_t i = 0; i < items.Count(); ++i)
                items.Items(i)->SetItemTranslation(std::string("[") + language + "] " + items.Items(i)->ItemValue());
            SaveItemsToXML(items, reporter, dir / (std::string(language) + ".xml"));
        }
        ResetRoot();
        WriteFile(dir.Path() / "export.xml", ReadFile(dir.Path() / "fr.xml"));
    }

    void ResetRoot() const
    {
        fs::remove_all(root);
        fs::copy(tree, root, fs::copy_options::recursive);
    }

    std::map<std::string, std::string> Tree() const
    {
        std::map<std::string, std::string> files;
        for (auto& [name, bytes] : test::TreeFiles(root))
            files[name] = std::move(bytes);
        return files;
    }

    // The tree after an import of the exchange file xml, made in a copy.
    std::map<std::string, std::string> Imported(const std::string& xml) const
    {
        const fs::path copy = dir.Path() / ("imported-" + xml);
        fs::remove_all(copy);
        fs::copy(root, copy, fs::copy_options::recursive);
        const TOutcome r = Cli({"import", copy.string(), "--xml", xml});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::map<std::string, std::string> files;
        for (auto& [name, bytes] : test::TreeFiles(copy))
            files[name] = std::move(bytes);
        fs::remove_all(copy);
        return files;
    }

    TOutcome Cli(const std::vector<std::string>& args) const { return test::RunChild(test::CliPath(), args, dir.Path()); }

    test::TTempDir dir;
    fs::path tree = dir.Path() / "tree";
    fs::path root = dir.Path() / "root";
};

// "PATH: another Glossmith command (process N, started at HH:MM) is working
// on this folder|file; nothing was changed", as glossmith-cli prints it.
std::string Refusal(const std::string& path, long long pid, const char* what)
{
    return "glossmith-cli: error: " + path + ": another Glossmith command (process " + std::to_string(pid) +
           ", started at ##:##) is working on this " + what + "; nothing was changed\n";
}

std::string MaskClock(std::string text)
{
    return std::regex_replace(text, std::regex("started at [0-9]{2}:[0-9]{2}\\)"), "started at ##:##)");
}

// The lock held by this process stands for another command: which commands
// it stops, with which message, and that a stopped one changes nothing.
TEST_F(Locks, HeldLockStopsTheCommandsInItsWayAndOnlyThose)
{
    GLOSSMITH_SKIP_FOR_WINDOWS_CLI("the Windows build under Wine keeps its lock files in the Wine prefix");
    MakeTree(10, 2000);
    ASSERT_EQ(Cli({"convert", "fr.xml", "fr.po"}).exitCode, 0);
    fs::create_directory_symlink("root", dir.Path() / "game");
    fs::create_symlink("export.xml", dir.Path() / "linked.xml");
    const long long pid = ::getpid();

    struct TRow {
        const char* name;
        std::function<TLock()> hold;
        std::vector<std::string> command;
        std::string refusal;  // empty: the command runs
    };
    const auto folder = [&](const std::string& path, bool exclusive) {
        return [this, path, exclusive] { return TLock::Folder((dir.Path() / path).string(), exclusive); };
    };
    const auto file = [&](const std::string& path) {
        return [this, path] { return TLock::File((dir.Path() / path).string()); };
    };
    const std::vector<TRow> rows = {
        {"import while ROOT is read", folder("root", false), {"import", "root", "--xml", "fr.xml"},
         Refusal("root", pid, "folder")},
        {"import while ROOT is imported", folder("root", true), {"import", "root", "--xml", "fr.xml"},
         Refusal("root", pid, "folder")},
        {"export while ROOT is imported", folder("root", true), {"export", "root", "--xml", "new.xml"},
         Refusal("root", pid, "folder")},
        {"dry run while ROOT is imported", folder("root", true), {"import", "root", "--xml", "fr.xml", "--dry-run"},
         Refusal("root", pid, "folder")},
        {"import through a link to ROOT", folder("game", false), {"import", "root", "--xml", "fr.xml"},
         Refusal("root", pid, "folder")},
        {"export while ROOT is read", folder("root", false), {"export", "root", "--xml", "new.xml"}, ""},
        {"dry run while ROOT is read", folder("root", false), {"import", "root", "--xml", "fr.xml", "--dry-run"}, ""},
        {"export to a file being written", file("export.xml"), {"export", "root"},
         Refusal("export.xml", pid, "file")},
        {"export to a link to a file being written", file("export.xml"), {"export", "root", "--xml", "linked.xml"},
         Refusal("linked.xml", pid, "file")},
        {"merge into a file being written", file("export.xml"), {"merge", "fresh.xml", "fr.xml", "--output", "export.xml"},
         Refusal("export.xml", pid, "file")},
        {"convert into a file being written", file("export.xml"), {"convert", "fr.po", "export.xml"},
         Refusal("export.xml", pid, "file")},
        {"import from a file being written", file("export.xml"), {"import", "root"}, ""},
        {"export to another file", file("export.xml"), {"export", "root", "--xml", "new.xml"}, ""},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        ResetRoot();
        fs::remove(dir.Path() / "new.xml");
        const auto tree = Tree();
        const std::string earlier = ReadFile(dir.Path() / "export.xml");
        const std::vector<std::string> folder = [&] {
            std::vector<std::string> names;
            for (const auto& entry : fs::directory_iterator(dir.Path()))
                names.push_back(entry.path().filename().string());
            std::sort(names.begin(), names.end());
            return names;
        }();
        TOutcome r;
        {
            const TLock held = row.hold();
            r = Cli(row.command);
        }
        if (row.refusal.empty()) {
            EXPECT_EQ(r.exitCode, 0) << r.err;
            continue;
        }
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(MaskClock(r.err), row.refusal);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Tree(), tree);
        EXPECT_EQ(ReadFile(dir.Path() / "export.xml"), earlier);
        std::vector<std::string> now;
        for (const auto& entry : fs::directory_iterator(dir.Path()))
            now.push_back(entry.path().filename().string());
        std::sort(now.begin(), now.end());
        EXPECT_EQ(now, folder) << "a refused command left a file";
    }
}

// Two commands started together on one tree: one works, the other is
// refused at once; every file afterwards is as the one that worked left it,
// never a mix. The lock dies with its holder: a killed run stops no one.
TEST_F(Locks, TwoCommandsStartedTogetherNeverMixTheirWork)
{
    GLOSSMITH_SKIP_FOR_WINDOWS_CLI("two processes of the Windows build under one Wine server");
    MakeTree(100, 60000);  // an export takes about half a second, an import (flushing each file) longer
    const auto original = Tree();
    const std::string earlier = ReadFile(dir.Path() / "export.xml");
    const auto french = Imported("fr.xml"), german = Imported("de.xml");
    const std::string fresh = ReadFile(dir.Path() / "fresh.xml");

    struct TRow {
        const char* name;
        std::vector<std::string> first, second;
        // What the tree and "export.xml" hold when the first or the second worked.
        const std::map<std::string, std::string>* treeIfFirst;
        const std::map<std::string, std::string>* treeIfSecond;
        std::string xmlIfFirst, xmlIfSecond;
        const char* refused;  // "folder" or "file"
    };
    const std::vector<TRow> rows = {
        {"two imports", {"import", "root", "--xml", "fr.xml"}, {"import", "root", "--xml", "de.xml"}, &french, &german,
         earlier, earlier, "folder"},
        {"two exports to one file", {"export", "root", "--replace"}, {"export", "root", "--replace"}, &original,
         &original, fresh, fresh, "file"},
        {"an export during an import", {"import", "root", "--xml", "de.xml"}, {"export", "root", "--replace"}, &german,
         &original, earlier, fresh, "folder"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        // On a loaded machine the second may start only after the first has
        // ended: both then work, one after the other, which shows nothing of
        // the lock. Such a round must still leave one whole outcome; then it
        // is tried again, until the two overlap.
        bool overlapped = false;
        for (int round = 0; round < 5 && !overlapped; ++round) {
            ResetRoot();
            WriteFile(dir.Path() / "export.xml", earlier);

            test::TChild a = test::Spawn(test::CliPath(), row.first, dir.Path());
            test::TChild b = test::Spawn(test::CliPath(), row.second, dir.Path());
            const pid_t pidA = a.pid, pidB = b.pid;
            const TOutcome ra = test::Wait(a), rb = test::Wait(b);
            EXPECT_EQ(test::FilesEndingIn(dir.Path(), {".tran", ".tmp"}), std::vector<std::string>{});
            if (ra.exitCode == 0 && rb.exitCode == 0) {
                const auto tree = Tree();
                EXPECT_TRUE(tree == *row.treeIfFirst || tree == *row.treeIfSecond) << "a tree mixed of both";
                continue;
            }
            overlapped = true;
            ASSERT_TRUE((ra.exitCode == 0 && rb.exitCode == 1) || (ra.exitCode == 1 && rb.exitCode == 0))
                << "exit codes " << ra.exitCode << " and " << rb.exitCode << "\n" << ra.err << rb.err;
            const bool firstWorked = ra.exitCode == 0;
            const TOutcome& loser = firstWorked ? rb : ra;
            const std::string shown = std::string(row.refused) == "folder" ? "root" : "export.xml";
            EXPECT_EQ(MaskClock(loser.err), Refusal(shown, firstWorked ? pidA : pidB, row.refused));
            EXPECT_EQ(Tree(), *(firstWorked ? row.treeIfFirst : row.treeIfSecond));
            EXPECT_EQ(ReadFile(dir.Path() / "export.xml"), firstWorked ? row.xmlIfFirst : row.xmlIfSecond);
        }
        EXPECT_TRUE(overlapped) << "in five rounds the two commands never ran at the same time";
    }

    // A command killed while it holds its lock: the next one runs.
    test::TChild killed = test::Spawn(test::CliPath(), {"import", "root", "--xml", "fr.xml"}, dir.Path());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (test::FilesEndingIn(root, {".tran"}).empty() && std::chrono::steady_clock::now() < deadline) {
    }
    ::kill(killed.pid, SIGKILL);
    test::Wait(killed);
    const TOutcome again = Cli({"import", "root", "--xml", "de.xml"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(Tree(), german);
}

// A holder that has gone takes its record with it: a command refused in the
// moment after the next one has taken the lock, before that one has written
// its record, names no one rather than a process that has ended. (Two
// commands started together met this now and then.)
TEST_F(Locks, ARefusalNeverNamesAHolderThatHasGone)
{
    GLOSSMITH_SKIP_FOR_WINDOWS_CLI("the Windows build under Wine keeps its lock files in the Wine prefix");
    MakeTree(2, 50);
    for (const bool exclusive : {true, false}) {
        SCOPED_TRACE(exclusive ? "held alone" : "held shared");
        std::string lockPath;
        {
            const TLock gone = TLock::Folder(root.string(), exclusive);
            lockPath = gone.LockPath();
        }
        // The next holder, between taking the lock and writing its record.
        const int fd = ::open(lockPath.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        const TOutcome refused = Cli({"import", "root", "--xml", "fr.xml"});
        ::close(fd);
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(refused.err, "glossmith-cli: error: root: another Glossmith command is working on this folder; "
                               "nothing was changed\n");
    }
    // A holder's own record stands while it holds the lock.
    const TLock holder = TLock::Folder(root.string(), true);
    EXPECT_EQ(MaskClock(Cli({"import", "root", "--xml", "fr.xml"}).err), Refusal("root", ::getpid(), "folder"));
}

// The lock lives outside the game folder: an export and a dry run work on a
// folder the user may only read, and leave nothing in it.
TEST_F(Locks, ReadOnlyTreeCanBeExportedAndLeftAsItWas)
{
    GLOSSMITH_SKIP_FOR_WINDOWS_CLI("POSIX permission bits and user 65534");
    if (!test::AccessChecksApply() && !test::CanDropRoot())
        GTEST_SKIP() << "running as root without the right to switch to an unprivileged user";
    MakeTree(10, 2000);
    const fs::path work = dir.Path() / "work";
    fs::create_directory(work);
    fs::copy_file(dir.Path() / "fr.xml", work / "fr.xml");
    test::GiveToUnprivilegedUser(work);
    if (test::AccessChecksApply())  // not root: take away the write permission instead
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_directory())
                fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::remove);
    const auto tree = Tree();
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        names.push_back(entry.path().string());

    const auto as = [&](const std::vector<std::string>& args) {
        return test::RunChild(test::CliPath(), args, work, test::AsUnprivilegedUser());
    };
    const TOutcome exported = as({"export", root.string()});
    EXPECT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(ReadFile(work / "export.xml"), ReadFile(dir.Path() / "fresh.xml"));
    const TOutcome dry = as({"import", root.string(), "--xml", "fr.xml", "--dry-run"});
    EXPECT_EQ(dry.exitCode, 1) << dry.err;  // it would fail where the import fails: the folders are read-only
    EXPECT_EQ(dry.err.find("another Glossmith command"), std::string::npos) << dry.err;
    const TOutcome imported = as({"import", root.string(), "--xml", "fr.xml"});
    EXPECT_EQ(imported.exitCode, 1);
    EXPECT_EQ(dry.err, imported.err);

    if (test::AccessChecksApply())
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_directory())
                fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(Tree(), tree);
    std::vector<std::string> after;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        after.push_back(entry.path().string());
    EXPECT_EQ(after, names);
}

}  // namespace
}  // namespace glossmith
