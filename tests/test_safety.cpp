// SPDX-License-Identifier: MIT
// No lost update and no half-done work: locks that meet whatever the
// environment of the two commands, writers that check every file they read
// just before they replace anything, a merge whose two outputs are all or
// nothing, and a closed pipe taken as a stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <map>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "batch/export.h"
#include "batch/import.h"
#include "batch/merge.h"
#include "batch/reference/reference.h"
#include "batch/convert.h"
#include "data/exchange.h"
#include "support/errors.h"
#include "support/fileio.h"
#include "tests/process_helpers.h"
#include "tests/test_helpers.h"
#include "tools/corpus.h"

namespace glossmith {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TOutcome;
using test::WriteFile;

// A game-like tree kept aside in "tree" and worked on in "root", its fresh
// export ("fresh.xml") and a French translation of it ("fr.xml"), which is
// also the team's "export.xml".
class Safety : public ::testing::Test {
protected:
    void MakeTree(std::size_t files, std::size_t entries)
    {
        TCorpusOptions options;
        options.seed = 29;
        options.files = files;
        options.entries = entries;
        WriteCorpus(tree.string(), options);
        TMyItems items;
        TNullReporter reporter;
        ExportFolder(items, reporter, tree.string());
        SaveItemsToXML(items, reporter, dir / "fresh.xml");
        for (std::size_t i = 0; i < items.Count(); ++i)
            items.Items(i)->SetItemTranslation("[fr] " + items.Items(i)->ItemValue());
        SaveItemsToXML(items, reporter, dir / "fr.xml");
        ResetRoot();
    }

    void ResetRoot() const
    {
        fs::remove_all(root);
        fs::copy(tree, root, fs::copy_options::recursive);
        WriteFile(dir.Path() / "export.xml", ReadFile(dir.Path() / "fr.xml"));
    }

    std::map<std::string, std::string> Tree() const { return test::Snapshot(root); }

    // The tree as an import of fr.xml alone leaves it.
    std::map<std::string, std::string> Imported() const
    {
        const fs::path copy = dir.Path() / "imported";
        fs::remove_all(copy);
        fs::copy(root, copy, fs::copy_options::recursive);
        TCommandState state;
        TNullReporter reporter;
        ImportCommand(state, reporter, copy.string(), dir / "fr.xml", TImportOptions{});
        auto files = test::Snapshot(copy);
        fs::remove_all(copy);
        return files;
    }

    // What a command leaves beside the files it writes when it is killed or fails.
    std::vector<std::string> Leftovers() const { return test::FilesEndingIn(dir.Path(), {".tran", ".tmp"}); }

    TOutcome Cli(const std::vector<std::string>& args, const std::function<bool()>& setup = {}) const
    {
        return test::RunChild(test::CliPath(), args, dir.Path(), setup);
    }

    test::TTempDir dir;
    fs::path tree = dir.Path() / "tree";
    fs::path root = dir.Path() / "root";
};

// ---- Locks that always meet -------------------------------------------------

// The command line of glossmith-cli run by env with the environment changes
// given: "-u NAME", "NAME=VALUE" or "-i" (nothing of the test's own).
std::vector<std::string> WithEnvironment(const std::vector<std::string>& changes, const std::vector<std::string>& args)
{
    std::vector<std::string> words = changes;
    for (const std::string& word : test::CliPrefix())
        words.push_back(word);
    words.push_back(test::CliPath());
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

// Two commands on one tree, or on a tree and a folder inside it, in two
// environments that share no folder for lock files (or as two users): the
// second, started while the first holds its lock (held there by stopping
// the first as soon as its work shows), is refused and changes nothing, and
// the first's work is whole. The Windows build under Wine takes the rows of
// one environment (Wine gives every process its own LOCALAPPDATA).
TEST_F(Safety, LocksMeetWhateverTheEnvironment)
{
    MakeTree(60, 12000);
    const auto original = Tree();
    const auto french = Imported();
    ASSERT_NE(french, original);
    // An export of the folder inside, to import there.
    ASSERT_EQ(Cli({"export", "root/quests", "--xml", "quests.xml"}).exitCode, 0);
    const std::string run1 = dir / "run1", run2 = dir / "run2";
    fs::create_directories(run1);
    fs::create_directories(run2);
    const std::vector<std::string> desktop = {"XDG_RUNTIME_DIR=" + run1, "HOME=" + (dir / "home1")};

    const std::vector<std::string> importAll = {"import", "root", "--xml", "fr.xml"};
    const std::vector<std::string> importInside = {"import", "root/quests", "--xml", "quests.xml"};
    const std::string onRoot = "glossmith-cli: error: root: another Glossmith command is working on this folder or "
                               "a folder inside it; nothing was changed\n";
    // {ROOT}: the real path of root, as the system writes it.
    const std::string aboveRoot = "glossmith-cli: error: root/quests: another Glossmith command is working on a folder that holds it ({ROOT}); nothing "
                                  "was changed\n";
    struct TRow {
        const char* name;
        std::vector<std::string> firstEnv, first, secondEnv, second;
        bool secondAsOtherUser;
        bool windows;         // also for the Windows build
        std::string refusal;  // the second's standard error
        const std::map<std::string, std::string>* after;  // the tree afterwards
        // What shows that the first holds its lock: its new data files, else
        // its temporary export.xml; and export.xml afterwards.
        bool exports = false;
    };
    const std::vector<TRow> rows = {
        {"XDG_RUNTIME_DIR set, then unset", desktop, importAll, {"-u", "XDG_RUNTIME_DIR", "HOME=" + (dir / "home1")},
         importAll, false, false, onRoot, &french},
        {"TMPDIR differs, no HOME", {"-u", "XDG_RUNTIME_DIR", "-u", "HOME", "TMPDIR=" + run1}, importAll,
         {"-u", "XDG_RUNTIME_DIR", "-u", "HOME", "TMPDIR=" + run2}, importAll, false, false, onRoot, &french},
        {"HOME differs", {"-u", "XDG_RUNTIME_DIR", "HOME=" + (dir / "home1")}, importAll,
         {"-u", "XDG_RUNTIME_DIR", "HOME=" + (dir / "home2")}, importAll, false, false, onRoot, &french},
        {"a desktop session, then env -i", desktop, importAll, {"-i"}, importAll, false, false, onRoot, &french},
        {"a folder inside a tree being imported", {}, importAll, {}, importInside, false, true, aboveRoot, &french},
        {"a tree holding a folder being imported", {}, importInside, {}, importAll, false, true, onRoot, &original},
        {"a folder inside a tree being imported, in another environment", desktop, importAll, {"-i"}, importInside,
         false, false, aboveRoot, &french},
        {"an export of a folder inside a tree being imported", {}, importAll, {},
         {"export", "root/quests", "--xml", "other.xml"}, false, true, aboveRoot, &french},
        {"two exports to one file, a desktop session, then env -i", desktop, {"export", "root", "--replace"}, {"-i"},
         {"export", "tree", "--replace"}, false, false,
         "glossmith-cli: error: export.xml: another Glossmith command is working on this file; nothing was changed\n",
         &original, true},
        // Last: the whole folder is then the other user's.
        {"another user", desktop, importAll, {"-i"}, importAll, true, false, onRoot, &french},
    };
    // The refusal as the row gives it, {ROOT} the real path of a folder named root.
    const auto refusedAs = [](const std::string& err, const std::string& expected) {
        const std::size_t at = expected.find("{ROOT}");
        if (at == std::string::npos)
            return err == expected;
        const std::string before = expected.substr(0, at), after = expected.substr(at + 6);
        return err.size() > before.size() + after.size() && err.rfind(before, 0) == 0 &&
               err.compare(err.size() - after.size(), after.size(), after) == 0 &&
               err.compare(err.size() - after.size() - 4, 4, "root") == 0;
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        if (test::CliIsWindows() && !row.windows)
            continue;
        if (row.secondAsOtherUser && !test::CanDropRoot() && ::geteuid() == 0)
            continue;
        if (row.secondAsOtherUser && ::geteuid() != 0)
            continue;  // only root can start a command as another user
        ResetRoot();
        fs::remove(dir.Path() / "other.xml");
        if (row.secondAsOtherUser)
            test::GiveToUnprivilegedUser(dir.Path());
        test::TChild first = test::Spawn("/usr/bin/env", WithEnvironment(row.firstEnv, row.first), dir.Path());
        // The first holds its lock once its first new file is there.
        const auto working = [&] {
            return !(row.exports ? test::FilesEndingIn(dir.Path(), {".tmp"}) : test::FilesEndingIn(root, {".tran"}))
                        .empty();
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!working() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ASSERT_EQ(::kill(first.pid, SIGSTOP), 0);
        const bool caught = working();
        const TOutcome second = test::RunChild("/usr/bin/env", WithEnvironment(row.secondEnv, row.second), dir.Path(),
                                               row.secondAsOtherUser ? test::AsUnprivilegedUser()
                                                                     : std::function<bool()>{});
        ::kill(first.pid, SIGCONT);
        const TOutcome one = test::Wait(first);
        ASSERT_TRUE(caught) << "the first command never showed its work";
        EXPECT_EQ(one.exitCode, 0) << one.err;
        EXPECT_EQ(second.exitCode, 1) << second.out;
        EXPECT_TRUE(refusedAs(second.err, row.refusal)) << second.err;
        EXPECT_EQ(Tree(), *row.after);
        EXPECT_EQ(ReadFile(dir.Path() / "export.xml"), ReadFile(dir.Path() / (row.exports ? "fresh.xml" : "fr.xml")));
        EXPECT_FALSE(fs::exists(dir.Path() / "other.xml"));
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    }
}

// ---- Checked before replaced ------------------------------------------------

// An editor's save of the file a writer reads and replaces, at a moment of
// the writer's work: the writer replaces nothing, names the file, and the
// save is there afterwards, byte for byte, with nothing left beside it.
TEST_F(Safety, AnEditorsSaveWhileAWriterRunsIsNeverReplaced)
{
    MakeTree(12, 3000);
    const std::string fresh = ReadFile(dir.Path() / "fresh.xml");
    const std::string french = ReadFile(dir.Path() / "fr.xml");
    // The editor's version: other translations, another size.
    std::string edited = french;
    for (std::size_t at = 0; (at = edited.find("[fr] ", at)) != std::string::npos; at += 8)
        edited.replace(at, 5, "[fr-CA] ");
    {
        TConvertOptions toPo;
        toPo.to = TFormat::Po;
        TNullReporter reporter;
        ConvertFile(dir / "fr.xml", dir / "fr.po", toPo, reporter);
    }
    // The same items in another order: the import loads the whole file.
    std::string sorted;
    {
        TMyItems items, reversed;
        TNullReporter reporter;
        LoadItemsFromXML(items, reporter, dir / "fr.xml");
        for (std::size_t i = items.Count(); i-- > 0;) {
            TMyItem* item = reversed.Add(items.Items(i)->ItemFileName(), items.Items(i)->ItemIDNum());
            item->SetItemValue(items.Items(i)->ItemValue());
            item->SetItemTranslation(items.Items(i)->ItemTranslation());
        }
        SaveItemsToXML(reversed, reporter, dir / "sorted.xml");
        sorted = ReadFile(dir.Path() / "sorted.xml");
    }
    const std::string exported = dir / "export.xml";
    const auto exportWith = [&](TExistingTranslations existing) {
        return [&, existing] {
            TCommandState state;
            TNullReporter reporter;
            TExportOptions options;
            options.existing = existing;
            ExportCommand(state, reporter, root.string(), exported, options);
        };
    };
    struct TWriter {
        const char* name;
        const char* word;   // the command's word in the message
        std::string before;  // export.xml before the command
        std::function<void()> run;
        std::vector<TFileOp> moments;  // the first of each on export.xml (or its temporary file)
    };
    // Its reading begins, its writing begins, its new file is made durable
    // (the last step before the check and the rename).
    const std::vector<TFileOp> all = {TFileOp::Open, TFileOp::Create, TFileOp::Flush};
    const std::vector<TWriter> writers = {
        {"export --keep-translations", "export", french, exportWith(TExistingTranslations::Carry), all},
        {"export --replace", "export", french, exportWith(TExistingTranslations::Replace), all},
        // Earlier, the count (made beside the reading) would find the save's
        // translations and refuse on that ground.
        {"export over a file without translations", "export", fresh, exportWith(TExistingTranslations::Refuse),
         {TFileOp::Flush}},
        {"convert fr.po export.xml", "convert", fresh,
         [&] {
             TConvertOptions options;
             options.from = TFormat::Po;
             options.to = TFormat::Exchange;
             TNullReporter reporter;
             ConvertFile(dir / "fr.po", exported, options, reporter);
         },
         all},
        {"merge export.xml fr.xml --output export.xml", "merge", fresh,
         [&] {
             TCommandState state;
             TNullReporter reporter;
             MergeCommand(state, reporter, exported, dir / "fr.xml", exported, TMergeOptions{});
         },
         all},
        // The second reading of a file not in the data files' order.
        {"import of a file in another order", "import", sorted,
         [&] {
             TCommandState state;
             TNullReporter reporter;
             ImportCommand(state, reporter, root.string(), exported, TImportOptions{});
         },
         {TFileOp::Open}},
    };
    const auto tree = Tree();
    for (const TWriter& writer : writers) {
        for (const TFileOp moment : writer.moments) {
            for (const bool inPlace : {false, true}) {
                SCOPED_TRACE(std::string(writer.name) + ", at operation " + std::to_string(static_cast<int>(moment)) +
                             (inPlace ? ", written in place" : ", renamed over"));
                ResetRoot();
                WriteFile(exported, writer.before);
                const std::string saved = std::string(writer.word) == "import" ? french : edited;
                // The import's first reading opens the file too: its second is the moment.
                int skip = std::string(writer.word) == "import" ? 1 : 0;
                std::atomic<bool> done{false};
                std::mutex once;
                const auto save = [&] {
                    if (inPlace) {
                        WriteFile(exported, saved);
                    } else {
                        WriteFile(exported + ".editor", saved);
                        fs::rename(exported + ".editor", exported);
                    }
                };
                std::string error;
                {
                    TFaultScope scope([&](TFileOp op, const std::string& path) {
                        if (op != moment || done || fs::path(path).filename().string().rfind("export.xml", 0) != 0 ||
                            path.find(".bak") != std::string::npos)
                            return false;
                        const std::lock_guard<std::mutex> hold(once);
                        if (!done && skip-- == 0) {
                            save();
                            done = true;
                        }
                        return false;
                    });
                    try {
                        writer.run();
                    } catch (const TError& e) {
                        error = e.what();
                    }
                }
                ASSERT_TRUE(done) << "the moment never came";
                EXPECT_EQ(error, exported + ": changed by another program while the " + writer.word +
                                     " ran; nothing was changed");
                EXPECT_EQ(ReadFile(exported), saved);
                EXPECT_EQ(Tree(), tree);
                EXPECT_EQ(Leftovers(), std::vector<std::string>{});
                EXPECT_EQ(test::FilesEndingIn(dir.Path(), {".bak"}), std::vector<std::string>{});
            }
        }
    }
}

// ---- All or nothing ---------------------------------------------------------

// A merge with suggestions whose PO cannot be written replaces nothing
// (exit 1); one whose PO cannot be put in place after the output was says so
// (exit 3). The temporary files of a killed merge go with the next one.
TEST_F(Safety, MergeWithSuggestionsIsAllOrNothing)
{
    MakeTree(4, 400);
    WriteFile(dir.Path() / "translated.xml", "months of work");
    const std::vector<std::string> merge = {"merge", "fresh.xml", "fr.xml", "--suggestions", "s.po"};
    struct TRow {
        const char* name;
        std::function<void()> prepare;
        int exitCode;
        std::string err;
        bool outputReplaced;
    };
    const std::vector<TRow> rows = {
        {"a read-only PO", [&] { WriteFile(dir.Path() / "s.po", "old"); fs::permissions(dir.Path() / "s.po", fs::perms::owner_read); },
         1, "glossmith-cli: error: s.po: the file is read-only; it was left as it was\n", false},
        {"a PO that is a folder", [&] { fs::create_directories(dir.Path() / "s.po" / "inside"); }, 3, "", true},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        WriteFile(dir.Path() / "translated.xml", "months of work");
        row.prepare();
        const TOutcome r = Cli(merge);
        EXPECT_EQ(r.exitCode, row.exitCode) << r.err;
        if (!row.err.empty())
            EXPECT_EQ(r.err, row.err);
        else
            EXPECT_NE(r.err.find("; 'translated.xml' was replaced, 's.po' was left as it was\n"), std::string::npos)
                << r.err;
        EXPECT_EQ(ReadFile(dir.Path() / "translated.xml") != "months of work", row.outputReplaced);
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
        fs::remove_all(dir.Path() / "s.po");
    }

    // Left by a killed merge: the output's and the PO's temporary files.
    WriteFile(dir.Path() / "translated.xml.k3v9q0x2m7za.tmp", "torn");
    WriteFile(dir.Path() / "s.po.0c4h8w1p5r2t.tmp", "torn");
    WriteFile(dir.Path() / "s.po.notours.tmp", "a file of the user's");
    const TOutcome again = Cli(merge);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(Leftovers(), std::vector<std::string>{(dir.Path() / "s.po.notours.tmp").string()});
}

// A dated copy where the file system cannot give the file a second name
// (here: export.xml is a link to a file on another file system, so the copy
// beside the link cannot be a hard link of it): the copy is written under a
// temporary name and named only when complete. A write failing midway
// leaves neither a torn copy nor its temporary file; the temporary file a
// killed run left is removed by the next; a complete copy has every byte.
TEST_F(Safety, ACopyWithoutHardLinksIsNamedOnlyWhenComplete)
{
    const test::TTempDir elsewhere(test::TTempDir::InMemory);
    if (fs::path(elsewhere.Path()).string().rfind("/dev/shm", 0) != 0)
        GTEST_SKIP() << "no second file system at hand";
    MakeTree(6, 3000);  // an exchange file of several blocks
    const std::string real = elsewhere / "export.xml", link = dir / "export.xml";
    const std::string earlier = ReadFile(dir.Path() / "fr.xml");
    const auto run = [&] {
        TCommandState state;
        TNullReporter reporter;
        TExportOptions options;
        options.existing = TExistingTranslations::Replace;
        ExportCommand(state, reporter, root.string(), link, options);
    };
    fs::remove(link);
    WriteFile(real, earlier);
    fs::create_symlink(real, link);
    const auto besideLink = [&](const char* suffix) { return test::FilesEndingIn(dir.Path(), {suffix}); };

    // The copy's writing fails halfway; until then, nothing has its name.
    {
        int writes = 0;
        bool named = false;
        TFaultScope failing([&](TFileOp op, const std::string& path) {
            if (op != TFileOp::Write || path.rfind(dir.Path().string(), 0) != 0 || ++writes != 2)
                return false;
            named = !besideLink(".bak").empty();  // what a kill now would leave
            return true;
        });
        EXPECT_THROW(run(), TFileError);
        EXPECT_EQ(writes, 2) << "the copy was never written a block at a time";
        EXPECT_FALSE(named) << "a copy half written had its dated name";
    }
    EXPECT_EQ(besideLink(".bak"), std::vector<std::string>{});
    EXPECT_EQ(besideLink(".tmp"), std::vector<std::string>{});
    EXPECT_EQ(ReadFile(real), earlier);

    // A killed run's temporary copy goes; the copy made is whole.
    WriteFile(dir.Path() / "export.xml.k3v9q0x2m7za.tmp", earlier.substr(0, 1000));
    run();
    const std::vector<std::string> copies = besideLink(".bak");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(ReadFile(copies[0]), earlier);
    EXPECT_EQ(ReadFile(real), ReadFile(dir.Path() / "fresh.xml"));
    EXPECT_EQ(besideLink(".tmp"), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_symlink(link));
}

// The same seam the fault tests use makes the PO's rename fail in the merge
// itself: the output is in place, the message names both files.
TEST_F(Safety, MergeNamesTheOneFileItReplaced)
{
    MakeTree(4, 400);
    TFaultScope scope([](TFileOp op, const std::string& path) {
        return op == TFileOp::Rename && fs::path(path).filename().string().rfind("s.po.", 0) == 0;
    });
    TCommandState state;
    TNullReporter reporter;
    TMergeOptions options;
    options.suggestions = dir / "s.po";
    try {
        MergeCommand(state, reporter, dir / "fresh.xml", dir / "fr.xml", dir / "out.xml", options);
        ADD_FAILURE() << "the merge ended well";
    } catch (const TPartlyWrittenError& e) {
        EXPECT_NE(std::string(e.what()).find("; '" + (dir / "out.xml") + "' was replaced, '" + (dir / "s.po") +
                                             "' was left as it was"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(fs::exists(dir.Path() / "out.xml"));
    EXPECT_FALSE(fs::exists(dir.Path() / "s.po"));
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// ---- A closed pipe is a stop ------------------------------------------------

// In the child: the stream fd becomes a pipe whose reader has gone.
std::function<bool()> ReaderGone(int fd)
{
    return [fd] {
        int ends[2];
        if (::pipe(ends) != 0)
            return false;
        ::close(ends[0]);
        return ::dup2(ends[1], fd) == fd && ::close(ends[1]) == 0;
    };
}

// A command whose standard output (or error) has no reader stops as a stop
// asked for: nothing replaced, nothing left, exit 1 and a word on the other
// stream. Through `| head -1` the import either stops so or finishes its
// renames; never a death by SIGPIPE, never a mix.
TEST_F(Safety, AClosedPipeStopsTheCommand)
{
    MakeTree(200, 20000);
    const auto original = Tree();
    const std::string earlier = ReadFile(dir.Path() / "export.xml");
    struct TRow {
        const char* name;
        std::vector<std::string> args;
        int closed;  // the stream without a reader
        std::string message;
    };
    const std::vector<TRow> rows = {
        {"import, standard output", {"import", "root"}, 1,
         "glossmith-cli: stopped: standard output was closed (a broken pipe); no data file was changed\n"},
        {"export, standard output", {"export", "root", "--replace"}, 1,
         "glossmith-cli: stopped: standard output was closed (a broken pipe); 'export.xml' was not written\n"},
        // The file named as given, even where its name holds what looks like
        // a placeholder.
        {"export to a new file, standard output", {"export", "root", "--xml", "new%1.xml"}, 1,
         "glossmith-cli: stopped: standard output was closed (a broken pipe); 'new%1.xml' was not written\n"},
        {"merge with suggestions, standard output",
         {"merge", "fresh.xml", "export.xml", "--output", "export.xml", "--suggestions", "s.po"}, 1, ""},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        ResetRoot();
        const TOutcome r = Cli(row.args, ReaderGone(row.closed));
        if (row.message.empty()) {
            // The merge's log comes at its end: its work is done, and it says so.
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_EQ(r.err, "glossmith-cli: standard output was closed (a broken pipe) after the work was done; "
                             "the log is cut short\n");
        } else {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.err, row.message);
            EXPECT_EQ(ReadFile(dir.Path() / "export.xml"), earlier);
            EXPECT_FALSE(fs::exists(dir.Path() / "new%1.xml"));
        }
        EXPECT_EQ(Tree(), original);
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
        EXPECT_EQ(test::FilesEndingIn(dir.Path(), {".bak"}), std::vector<std::string>{});
    }

    // Standard error gone: the warnings meet no reader, the word goes to
    // standard output.
    {
        ResetRoot();
        std::string stale = ReadFile(dir.Path() / "fr.xml");
        stale.replace(stale.find("<Value>") + 7, 0, "stale ");
        WriteFile(dir.Path() / "stale.xml", stale);
        const TOutcome r = Cli({"import", "root", "--xml", "stale.xml"}, ReaderGone(2));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.out.find("glossmith-cli: stopped: standard error was closed (a broken pipe); no data file was "
                             "changed\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(Tree(), original);
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    }

    // As a user types it.
    const auto imported = Imported();
    for (int round = 0; round < 3; ++round) {
        ResetRoot();
        std::vector<std::string> args = {"-c", "\"$@\" | head -1 >/dev/null; exit ${PIPESTATUS[0]}", "bash"};
        for (const std::string& word : WithEnvironment({}, {"import", "root"}))
            args.push_back(word);
        const TOutcome r = test::RunChild("/bin/bash", args, dir.Path());
        ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 1) << "exit " << r.exitCode << ": " << r.err;
        EXPECT_EQ(Tree(), r.exitCode == 0 ? imported : original);
        EXPECT_NE(r.err.find("(a broken pipe)"), std::string::npos) << r.err;
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace glossmith
