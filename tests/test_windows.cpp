// SPDX-License-Identifier: MIT
// What a Windows user meets, run against glossmith-cli.exe under Wine (the
// same black box as test_cli, another program): names in every script, long
// paths, hidden and system attributes, read-only and locked data files, names
// that differ only in case, the same bytes as the Linux build, the version
// resources, "/?" and the command line as cmd completes folders. Skipped
// unless GLOSSMITH_CLI names the .exe and GLOSSMITH_CLI_PREFIX the runner.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>

#include "support/fileio.h"
#include "tests/process_helpers.h"
#include "tests/test_helpers.h"
#include "tools/corpus.h"

namespace glossmith {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TRunResult;
using test::WellFormedDataFile;
using test::WriteFile;

const std::string kRule(47, '-');

fs::path U8(const std::string& utf8)
{
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

class WindowsCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::CliIsWindows())
            GTEST_SKIP() << "only for glossmith-cli.exe: set GLOSSMITH_CLI to it and GLOSSMITH_CLI_PREFIX=wine "
                            "(scripts/test-windows.sh does)";
    }
    TRunResult Win(const std::vector<std::string>& args) { return test::Run(test::CliPath(), args, dir.Path()); }
    TRunResult Linux(const std::vector<std::string>& args)
    {
        return test::Run(test::BuiltCliPath(), args, dir.Path());
    }
    // glossmith-wintest.exe (built beside the .exe) with args, under the prefix.
    TRunResult Helper(const std::vector<std::string>& args)
    {
        const char* chosen = std::getenv("GLOSSMITH_WINTEST");
        const std::string helper = chosen != nullptr && *chosen != '\0'
                                       ? std::string(chosen)
                                       : (fs::path(test::CliPath()).parent_path().parent_path() / "tests" / "windows" /
                                          "glossmith-wintest.exe")
                                             .string();
        std::vector<std::string> words = test::CliPrefix();
        words.push_back(helper);
        words.insert(words.end(), args.begin(), args.end());
        const std::string program = words.front();
        words.erase(words.begin());
        return test::Run(program, words, dir.Path());
    }
    void Attrib(const std::string& flags, const std::string& path)
    {
        const TRunResult r = Helper({"attrib", flags, path});
        ASSERT_EQ(r.exitCode, 0) << "attrib " << flags << " " << path << r.err;
    }
    std::map<std::string, std::string> Tree(const fs::path& root) const
    {
        std::map<std::string, std::string> files;
        for (auto& [name, bytes] : test::TreeFiles(root))
            files[name] = bytes;
        return files;
    }
    // Every item of an exchange file gets a translation in several scripts.
    static std::string TranslateAll(std::string xml)
    {
        const std::string empty = "<Translation/>";
        const std::string filled = "<Translation>Přeloženo – 翻訳済み 🎮</Translation>";
        for (std::size_t at = xml.find(empty); at != std::string::npos; at = xml.find(empty, at + filled.size()))
            xml.replace(at, empty.size(), filled);
        return xml;
    }
    test::TTempDir dir;
};

// One tree, both builds: the same log, the same "export.xml" byte for byte,
// and after an import of the translated file the same data files.
TEST_F(WindowsCli, NamesInEveryScriptAndTheSameBytesAsTheLinuxBuild)
{
    const std::string rootName = "Čeština 日本語 🎮";
    const fs::path root = dir.Path() / U8(rootName);
    TCorpusOptions options;
    options.seed = 7;
    options.files = 25;
    options.entries = 600;
    WriteCorpus(FromPath(root), options);
    WriteFile(root / U8("menu ž.std"), WellFormedDataFile({"Nová hra", "ゲーム開始", "🎮"}));
    WriteFile(root / U8("テキスト") / U8("会話 ü.std"), WellFormedDataFile({"Ahoj", "こんにちは"}));
    WriteFile(root / U8("🎮 emoji") / U8("😀.std"), WellFormedDataFile({"grin"}));

    const std::string winXml = "překlad 翻訳 🎮.xml";
    const TRunResult l = Linux({"export", rootName, "--xml", winXml});
    fs::rename(dir.Path() / U8(winXml), dir.Path() / "linux.xml");
    const TRunResult w = Win({"export", rootName, "--xml", winXml});
    ASSERT_EQ(w.exitCode, 0) << w.err;
    ASSERT_EQ(l.exitCode, 0) << l.err;
    EXPECT_EQ(w.err, "");
    EXPECT_NE(w.out.find("テキスト\\会話 ü.std\n"), std::string::npos) << w.out;
    EXPECT_NE(w.out.find("🎮 emoji\\😀.std\n"), std::string::npos) << w.out;
    EXPECT_EQ(w.out, l.out);
    const std::string exported = ReadFile(dir.Path() / U8(winXml));
    EXPECT_EQ(exported, ReadFile(dir.Path() / "linux.xml"));
    EXPECT_NE(exported.find("<FileName>menu ž.std</FileName>"), std::string::npos);

    WriteFile(dir.Path() / U8(winXml), TranslateAll(exported));
    const auto before = Tree(root);
    fs::copy(root, dir.Path() / "linux", fs::copy_options::recursive);
    const TRunResult wi = Win({"import", rootName, "--xml", winXml});
    const TRunResult li = Linux({"import", "linux", "--xml", winXml});
    ASSERT_EQ(wi.exitCode, 0) << wi.err;
    ASSERT_EQ(li.exitCode, 0) << li.err;
    EXPECT_EQ(wi.out, li.out);
    const auto after = Tree(root);
    EXPECT_EQ(after, Tree(dir.Path() / "linux"));
    EXPECT_NE(after, before);
    EXPECT_EQ(ReadFile(root / U8("menu ž.std")),
              WellFormedDataFile({"Přeloženo – 翻訳済み 🎮", "Přeloženo – 翻訳済み 🎮", "Přeloženo – 翻訳済み 🎮"}));

    // Errors name the file in UTF-8 too.
    const TRunResult missing = Win({"import", rootName, "--xml", "chybí 無い 🎮.xml"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "glossmith-cli: error: chybí 無い 🎮.xml: cannot open file: No such file or directory\n");
}

// Folders nested deeper than MAX_PATH (260 characters), reached from a
// relative root and given directly as a root longer than the limit.
TEST_F(WindowsCli, PathsLongerThan260Characters)
{
    std::string deep = "root";
    for (const char c : std::string("abcde"))
        deep += "/" + std::string(60, c);
    WriteFile(dir.Path() / deep / "menu.std", WellFormedDataFile({"New Game", "Quit"}));
    WriteFile(dir.Path() / "root" / "top.std", WellFormedDataFile({"Top"}));
    ASSERT_GT((dir.Path() / deep / "menu.std").string().size(), 330u);

    TRunResult r = Win({"export", "root"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string relative = test::Shown(deep.substr(5) + "/menu.std");
    EXPECT_EQ(r.out, "top.std\n" + relative + "\n\n" + kRule + "\nText items were exported to file 'export.xml'\n");
    WriteFile(dir.Path() / "export.xml", TranslateAll(ReadFile(dir.Path() / "export.xml")));
    r = Win({"import", "root"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string t = "Přeloženo – 翻訳済み 🎮";
    EXPECT_EQ(ReadFile(dir.Path() / deep / "menu.std"), WellFormedDataFile({t, t}));
    EXPECT_EQ(test::FilesEndingIn(dir.Path(), {".tran", ".tmp"}), std::vector<std::string>{});

    r = Win({"export", deep, "--xml", "deep.xml"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, 9), "menu.std\n");
}

// Windows hides by attribute, not by a leading dot: hidden or system folders
// are not searched, hidden or system files in a searched folder are read, a
// dot name is an ordinary name, and the root is searched even when hidden.
TEST_F(WindowsCli, HiddenAndSystemAttributesDecideNotDotNames)
{
    // Wine hides dot names unless told not to, as Windows never does.
    const std::vector<std::string> prefix = test::CliPrefix();
    ASSERT_EQ(test::Run(prefix.front(), {"reg", "add", "HKCU\\Software\\Wine", "/v", "ShowDotFiles", "/d", "Y", "/f"},
                        dir.Path())
                  .exitCode,
              0);
    const std::vector<std::string> data = {"e.std", "visible/a.std", "visible/f.std", "hidden/b.std", "system/c.std",
                                           ".dot/d.std"};
    for (const std::string& name : data)
        WriteFile(dir.Path() / "root" / name, WellFormedDataFile({name}));
    Attrib("h", "root");
    Attrib("h", "root/e.std");
    Attrib("s", "root/visible/f.std");
    Attrib("h", "root/hidden");
    Attrib("s", "root/system");

    const TRunResult r = Win({"export", "root"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "e.std\n.dot\\d.std\nvisible\\a.std\nvisible\\f.std\n\n" + kRule +
                         "\nText items were exported to file 'export.xml'\n");
}

// A data file marked read-only, or held open by another program, ends in an
// error or a log line that names the file and says why; nothing is lost.
TEST_F(WindowsCli, ReadOnlyAndLockedDataFiles)
{
    WriteFile(dir.Path() / "root" / "menu.std", WellFormedDataFile({"New Game", "Quit"}));
    WriteFile(dir.Path() / "root" / "text" / "dialog.std", WellFormedDataFile({"Hi"}));
    ASSERT_EQ(Win({"export", "root"}).exitCode, 0);
    WriteFile(dir.Path() / "export.xml", TranslateAll(ReadFile(dir.Path() / "export.xml")));
    const auto original = Tree(dir.Path() / "root");
    // The new version's file has a name of the run's own: root/menu.std.XXXXXXXXXXXX.tran.
    const std::string menu = test::Shown("root/menu.std"), tran = test::Shown("root/menu.std.");
    const std::string cli = test::CliPath();

    struct TCase {
        const char* name;
        std::string attributes;          // set on root/menu.std first
        std::vector<std::string> hold;   // glossmith-wintest hold arguments, before the command
        int exitCode;
        std::string out, err;            // expected in the output
        bool menuReplaced, dialogReplaced;
    } const cases[] = {
        {"read-only", "r", {}, 3,
         ".tran: cannot rename to " + menu + ": the file is marked read-only\n",
         "1 data file(s) could not be replaced", false, true},
        {"locked, nothing shared", "", {"hold", "none", "root/menu.std", "--", cli}, 1, "",
         "glossmith-cli: error: " + menu + ": cannot open file: the file is in use by another program\n", false,
         false},
        {"locked, reading shared", "", {"hold", "read", "root/menu.std", "--", cli}, 3,
         ".tran\n", "1 data file(s) could not be replaced", false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir.Path() / "root");
        for (const auto& [name, bytes] : original)
            WriteFile(dir.Path() / "root" / name, bytes);
        if (!c.attributes.empty())
            Attrib(c.attributes, "root/menu.std");
        std::vector<std::string> args = c.hold;
        args.insert(args.end(), {"import", "root"});
        const TRunResult r = c.hold.empty() ? Win(args) : Helper(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        if (c.exitCode == 3) {
            EXPECT_NE(r.out.find(">> Unable to rename file " + tran), std::string::npos) << r.out;
        }
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        const auto now = Tree(dir.Path() / "root");
        EXPECT_EQ(now.at("menu.std") != original.at("menu.std"), c.menuReplaced);
        EXPECT_EQ(now.at("text/dialog.std") != original.at("text/dialog.std"), c.dialogReplaced);
        // A new version that could not be put in place stays beside the old one.
        if (c.exitCode == 3) {
            const auto tranFile = std::find_if(now.begin(), now.end(), [](const auto& file) {
                return IsTemporaryName(file.first, "menu.std", ".tran");
            });
            ASSERT_NE(tranFile, now.end());
            EXPECT_EQ(tranFile->second, WellFormedDataFile({"Přeloženo – 翻訳済み 🎮", "Přeloženo – 翻訳済み 🎮"}));
        } else {
            EXPECT_EQ(now, original);
        }
    }
}

// Where names ignore case, menu.std and MENU.STD are one file, which each
// would replace with its own new version: the import refuses before it
// changes anything. (Wine on a
// Linux file system can show both, as a case-sensitive folder on Windows can.)
TEST_F(WindowsCli, NamesThatDifferOnlyInCaseAreRefused)
{
    WriteFile(dir.Path() / "root" / "menu.std", WellFormedDataFile({"lower"}));
    WriteFile(dir.Path() / "root" / "MENU.STD", WellFormedDataFile({"upper"}));
    ASSERT_EQ(Win({"export", "root"}).exitCode, 0);
    const auto before = Tree(dir.Path() / "root");
    const TRunResult r = Win({"import", "root"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("another data file is rebuilt into the same file"), std::string::npos) << r.err;
    EXPECT_EQ(Tree(dir.Path() / "root"), before);
}

// Two names of one file (a hard link) in two folders of one volume: their
// stamps, the volume's serial noted once for both, tell them one file.
TEST_F(WindowsCli, HardLinkedDataFilesAreOneFile)
{
    WriteFile(dir.Path() / "root" / "a.std", WellFormedDataFile({"one"}));
    WriteFile(dir.Path() / "root" / "sub" / "c.std", WellFormedDataFile({"other"}));
    std::filesystem::create_hard_link(dir.Path() / "root" / "a.std", dir.Path() / "root" / "sub" / "b.std");
    ASSERT_EQ(Win({"export", "root"}).exitCode, 0);
    const auto before = Tree(dir.Path() / "root");
    const TRunResult r = Win({"import", "root"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("another data file is rebuilt into the same file"), std::string::npos) << r.err;
    EXPECT_EQ(Tree(dir.Path() / "root"), before);
}

// The stamps that tell whether a data file is still the one that was read,
// taken by name and of the open file, in one process that has met the
// folders before and in fresh ones: the same for the same file (a hard link
// in another folder too), and changed by a write that keeps the size and by
// another file renamed over the name.
TEST_F(WindowsCli, StampsTellTheSameFileAndEveryChange)
{
    const std::vector<std::string> names = {"root/a/x.std", "root/a/y.std", "root/b/z.std", "root/b/x.std"};
    WriteFile(dir.Path() / "root" / "a" / "x.std", "first");
    WriteFile(dir.Path() / "root" / "a" / "y.std", "second");
    WriteFile(dir.Path() / "root" / "b" / "z.std", "third");
    std::filesystem::create_hard_link(dir.Path() / "root" / "a" / "x.std", dir.Path() / "root" / "b" / "x.std");
    // Each line: the stamp by name, then the stamp of the open file.
    const auto stampsOf = [&](const std::vector<std::string>& paths) {
        std::vector<std::string> args = {"stamps"};
        args.insert(args.end(), paths.begin(), paths.end());
        const TRunResult r = Helper(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::pair<std::string, std::string>> lines;
        std::istringstream in(r.out);
        for (std::string byName, open; in >> byName >> open;)
            lines.emplace_back(byName, open);
        return lines;
    };
    const auto stamps = [&] { return stampsOf(names); };
    const auto fileOf = [](const std::string& stamp) { return stamp.substr(0, stamp.find(':', stamp.find(':') + 1)); };
    const auto before = stamps();
    ASSERT_EQ(before.size(), names.size()) << "stamps of " << names.size() << " files";
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_NE(before[i].first, "-");
        EXPECT_EQ(before[i].first, before[i].second);
        const auto alone = stampsOf({names[i]});
        ASSERT_EQ(alone.size(), 1u);
        EXPECT_EQ(alone[0], before[i]);
    }
    EXPECT_EQ(fileOf(before[0].first), fileOf(before[3].first));
    EXPECT_NE(fileOf(before[0].first), fileOf(before[1].first));
    EXPECT_NE(fileOf(before[1].first), fileOf(before[2].first));

    // y.std rewritten in place at its size, a second later; x.std replaced.
    WriteFile(dir.Path() / "root" / "a" / "y.std", "SECOND");
    const fs::path y = dir.Path() / "root" / "a" / "y.std";
    fs::last_write_time(y, fs::last_write_time(y) + std::chrono::seconds(1));
    WriteFile(dir.Path() / "root" / "a" / "new.std", "FIRST");
    fs::rename(dir.Path() / "root" / "a" / "new.std", dir.Path() / "root" / "a" / "x.std");
    const auto after = stamps();
    ASSERT_EQ(after.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(after[i].first, after[i].second) << names[i];
    EXPECT_NE(after[0].first, before[0].first);
    EXPECT_NE(fileOf(after[0].first), fileOf(after[3].first));
    EXPECT_NE(after[1].first, before[1].first);
    EXPECT_EQ(fileOf(after[1].first), fileOf(before[1].first));
    EXPECT_EQ(after[2], before[2]);
    EXPECT_EQ(after[3], before[3]);
}

// Properties > Details of both programs: the version, the maker and the
// licence, read back through the Windows version functions.
TEST_F(WindowsCli, BothProgramsCarryAVersionResource)
{
    std::vector<std::pair<std::string, std::string>> programs = {{test::CliPath(), "glossmith-cli.exe"}};
    const char* window = std::getenv("GLOSSMITH_WINDOW_EXE");
    if (window != nullptr && *window != '\0')
        programs.emplace_back(window, "glossmith.exe");
    else
        std::cout << "GLOSSMITH_WINDOW_EXE is not set: glossmith.exe is not checked\n";
    for (const auto& [path, name] : programs) {
        SCOPED_TRACE(name);
        const TRunResult r = Helper({"version", path});
        ASSERT_EQ(r.exitCode, 0) << name << " has no version resource" << r.err;
        std::map<std::string, std::string> values;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const std::size_t eq = line.find('=');
            if (eq != std::string::npos)
                values[line.substr(0, eq)] = line.substr(eq + 1);
        }
        EXPECT_EQ(values["FileVersion"], GLOSSMITH_VERSION);
        EXPECT_EQ(values["ProductVersion"], GLOSSMITH_VERSION);
        EXPECT_EQ(values["CompanyName"], "Glossmith contributors");
        EXPECT_EQ(values["ProductName"], "Glossmith");
        EXPECT_EQ(values["OriginalFilename"], name);
        EXPECT_NE(values["LegalCopyright"].find("Glossmith contributors"), std::string::npos) << values["LegalCopyright"];
        EXPECT_NE(values["LegalCopyright"].find("MIT"), std::string::npos) << values["LegalCopyright"];
        EXPECT_NE(values["FileDescription"].find("Glossmith"), std::string::npos) << values["FileDescription"];
    }
}

// "/?" asks a Windows program for its help: the program's and a command's.
TEST_F(WindowsCli, SlashQuestionMarkPrintsTheHelp)
{
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{}, {"export"}, {"convert"}, {"check"}}) {
        std::vector<std::string> asked = words, help = words;
        asked.push_back("/?");
        help.push_back("--help");
        const TRunResult r = Win(asked);
        const TRunResult expected = Win(help);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, expected.out);
        EXPECT_NE(r.out.find("Usage: glossmith-cli"), std::string::npos) << r.out;
    }
}

// cmd completes a folder name as "SP Daten\", and the C runtime reads the
// backslash before the closing quote as an escaped quote: the folder would
// be 'SP Daten"' with the rest of the line run into it. Glossmith takes the
// folder named. The runtime's own forms keep working.
TEST_F(WindowsCli, ABackslashBeforeTheClosingQuoteEndsTheFolderName)
{
    WriteFile(dir.Path() / "SP Daten" / "text" / U8("menü.std"), WellFormedDataFile({"Start", "Ende"}));
    // The program as Windows names it: the file system's root is drive Z: under Wine.
    std::string program = "Z:" + fs::absolute(test::CliPath()).string();
    std::replace(program.begin(), program.end(), '/', '\\');
    struct TCase {
        const char* tail;   // the command line after the program, as typed
        const char* wrote;  // the exchange file it must write
    };
    const TCase cases[] = {
        {R"(export "SP Daten\" --xml tq.xml)", "tq.xml"},
        {R"(export "SP Daten\")", "export.xml"},
        {R"(export "SP Daten\\" --xml two.xml)", "two.xml"},     // the runtime's escaped backslash
        {R"(export "SP Daten" --xml "t q.xml")", "t q.xml"},    // plain quotes
        {R"(export SP" "Daten\ --xml bare.xml)", "bare.xml"},  // quotes inside a word, a bare backslash
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.tail);
        const TRunResult r = Helper({"raw", program, c.tail});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("text\\menü.std\n"), std::string::npos) << r.out;
        EXPECT_NE(ReadFile(dir.Path() / U8(c.wrote)).find("<Value>Ende</Value>"), std::string::npos);
    }
    // The dry run of the import over the same folder, named the same way.
    const TRunResult dry = Helper({"raw", program, R"(import "SP Daten\" --xml tq.xml --dry-run)"});
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    // A quote that does not close a word stays the runtime's escaped quote:
    // no folder is named so.
    const TRunResult quote = Helper({"raw", program, R"(export "SP \"Daten" --xml q.xml)"});
    EXPECT_EQ(quote.exitCode, 2);
    EXPECT_NE(quote.err.find("SP \"Daten"), std::string::npos) << quote.err;
}

}  // namespace
}  // namespace glossmith
