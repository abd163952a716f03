// SPDX-License-Identifier: MIT
// glossmith-cli as a black box: trees built in code, the program run as a
// process, its output, exit code and files checked.
#include <gtest/gtest.h>

#include "formats/registry.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "batch/command_table.h"
#include "data/datafile.h"
#include "formats/registry.h"
#include "tests/test_helpers.h"

namespace glossmith {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TRunResult;
using test::TTempDir;
using test::WellFormedDataFile;
using test::WriteFile;

// The expected logs compare whole strings, so the length of 47 dashes is part of what is checked.
// One dash more or less in the program's output fails the export and import tests.
const std::string kRule(47, '-');

// GoogleTest builds a new fixture object for each test, so a test gets its own folder and tree and
// may damage them freely. The tree holds five items, three in menu.std and two in text/dialog.std,
// a total that the merge test relies on.
class Cli : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The item of two blanks checks that text made only of white space survives the trip
        // through XML, and the CR LF and the markup characters below do the same for line ends and
        // escaping.
        WriteFile(root / "menu.std", WellFormedDataFile({"New Game", "  ", "Quit"}));
        WriteFile(root / "text" / "dialog.std", WellFormedDataFile({"Hi\r\nthere", "Fish & <chips>"}));
    }
    // The program is run with the temporary folder passed along as its place of work, so relative
    // arguments such as "root" and the default export.xml resolve there, beside root and not
    // inside it.
    TRunResult Cmd(const std::vector<std::string>& args) { return test::Run(test::CliPath(), args, dir.Path()); }
    // Covers root only. Exchange files and .bak copies lie one level higher and have to be checked
    // separately.
    std::map<std::string, std::string> Snapshot() const { return test::Snapshot(root); }
    // Must stay declared before root: members are initialised in declaration order, and root's
    // initialiser calls dir.Path().
    TTempDir dir;
    fs::path root = dir.Path() / "root";
};

TEST_F(Cli, ExportPrintsTheLogAndWritesExportXmlInTheCurrentFolder)
{
    const TRunResult r = Cmd({"export", "root"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Folders are joined with a backslash in the log and in the exchange file, whatever separator
    // the file system uses. The empty line before the rule closes the list of files.
    EXPECT_EQ(r.out, "menu.std\ntext\\dialog.std\n\n" + kRule + "\nText items were exported to file 'export.xml'\n");
    EXPECT_EQ(r.err, "");  // no progress bar on a pipe
    const std::string xml = ReadFile(dir.Path() / "export.xml");
    EXPECT_NE(xml.find("<FileName>text\\dialog.std</FileName>"), std::string::npos);
    // The CR is expected as a character reference because an XML parser turns a literal CR LF into
    // a single LF. Written raw, the CR would be lost on import and the unedited cycle below could
    // not restore the same bytes.
    EXPECT_NE(xml.find("<Value>Hi&#13;\nthere</Value>"), std::string::npos);
    EXPECT_NE(xml.find("<Value>  </Value>"), std::string::npos);
}

TEST_F(Cli, FullCycleExportEditImport)
{
    // Taken before the export, so the comparison after the import shows that neither step altered
    // the tree.
    const auto before = Snapshot();
    // The import that follows names the folder with a trailing slash, yet its log must show the
    // same relative names as for plain "root".
    ASSERT_EQ(Cmd({"export", "root", "--xml", "work.xml"}).exitCode, 0);
    // Import without edits: every file byte for byte the same.
    TRunResult r = Cmd({"import", "root/", "--xml", "work.xml"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "menu.std\ntext\\dialog.std\n\n" + kRule + "\nData files were updated.\n");
    EXPECT_EQ(Snapshot(), before);

    // A translator fills in two translations, one typed with CR LF line ends.
    std::string xml = ReadFile(dir.Path() / "work.xml");
    // Takes the value in its escaped form, as it stands in the XML. ASSERT_NE leaves only this
    // lambda, which therefore has to return void; that is enough to keep replace from being called
    // with npos.
    const auto fill = [&](const std::string& value, const std::string& translation) {
        const std::string at = "<Value>" + value + "</Value>\r\n    <Translation/>";
        const std::size_t pos = xml.find(at);
        ASSERT_NE(pos, std::string::npos) << value;
        xml.replace(pos, at.size(), "<Value>" + value + "</Value>\r\n    <Translation>" + translation + "</Translation>");
    };
    fill("New Game", "Neues Spiel");
    // The CR LF typed here is literal, so XML line end handling makes it one LF, and the data file
    // is expected to hold "Zeile 1\nZeile 2 & mehr". The untranslated "Hi\r\nthere" keeps its CR,
    // since items without a translation retain their text.
    fill("Fish &amp; &lt;chips&gt;", "Zeile 1\r\nZeile 2 &amp; mehr");
    WriteFile(dir.Path() / "work.xml", xml);
    r = Cmd({"import", "root", "--xml", "work.xml"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(root / "menu.std"), WellFormedDataFile({"Neues Spiel", "  ", "Quit"}));
    EXPECT_EQ(ReadFile(root / "text" / "dialog.std"), WellFormedDataFile({"Hi\r\nthere", "Zeile 1\nZeile 2 & mehr"}));
}

TEST_F(Cli, HelpVersionAndUsage)
{
    // The first element spells out its type because the loop deduces the list's element type from
    // it; the bare braces after it give nothing to deduce from.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"export", "--help"}, {"import", "--help"}, {"merge", "--help"}}) {
        const TRunResult r = Cmd(args);
        EXPECT_EQ(r.exitCode, 0) << args.front();
        EXPECT_NE(r.out.find("Usage"), std::string::npos) << r.out;
    }
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--version"}, {"merge", "--version"}}) {
        const TRunResult r = Cmd(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, std::string("glossmith-cli ") + GLOSSMITH_VERSION + "\n");
    }
    // The first row runs the program with no arguments at all, which is why the message below
    // tests for empty before calling front().
    struct {
        std::vector<std::string> args;
    } const usage[] = {{{}}, {{"export"}}, {{"export", "no-such-folder"}}, {{"import", "root/menu.std"}},
                       {{"merge", "a.xml"}}, {{"export", "root", "--bogus"}}, {{"frobnicate"}}};
    for (const auto& u : usage) {
        const TRunResult r = Cmd(u.args);
        // Code 2 marks a wrong command line, while a failed run gives 1. The row that imports
        // root/menu.std shows the order: no export.xml exists here, yet the result is 2, so the
        // folder argument is judged before the exchange file is missed.
        EXPECT_EQ(r.exitCode, 2) << (u.args.empty() ? "" : u.args.front()) << r.err;
        EXPECT_FALSE(r.err.empty());
    }
    // The row with --bogus names a tree that could be exported, so this also shows that an unknown
    // option stops the run before anything is written.
    EXPECT_FALSE(fs::exists(dir.Path() / "export.xml"));
}

TEST_F(Cli, DamagedDataFileGivesExitThreeAndItsFailureLines)
{
    // The name sorts between menu.std and text/dialog.std, so the log must show the failure lines
    // directly under their own file and then go on with the next one.
    WriteFile(root / "text" / "cut.std", test::DataFileBytes(4, {{1, 0, 0, 0}}, "xx"));
    const TRunResult r = Cmd({"export", "root"});
    // Code 3 is a partial success: the damaged file is reported, but export.xml is still written,
    // as the closing line of the log confirms.
    EXPECT_EQ(r.exitCode, 3);
    // The end of the damaged file: the header, its one entry and the two bytes of "xx".
    const std::string position = std::to_string(kHeaderSize + kEntrySize + 2);
    EXPECT_EQ(r.out, "menu.std\ntext\\cut.std\n  I = 1\n  Data stream position: " + position +
                         "\ntext\\dialog.std\n\n" + kRule + "\nText items were exported to file 'export.xml'\n");
    EXPECT_NE(r.err.find("1 data file(s) could not be read completely"), std::string::npos) << r.err;
}

// One row of the table below. The strings double as switches: an empty xml leaves no export.xml in
// place, and an empty dataFile leaves text/dialog.std as it is.
struct TBadImport {
    const char* name;
    std::string xml;                   // written as export.xml; empty: the export's own file
    std::string dataFile;              // replaces text/dialog.std when set
    std::string message;               // expected in standard error
};

TEST_F(Cli, BadInputsEndTheImportWithAnErrorAndChangeNothing)
{
    // Exported under another name so that export.xml belongs to the cases alone, which remove and
    // rewrite it.
    ASSERT_EQ(Cmd({"export", "root", "--xml", "good.xml"}).exitCode, 0);
    const std::string good = ReadFile(dir.Path() / "good.xml");
    // The searched text must occur in the export; otherwise find yields npos and replace throws
    // std::out_of_range.
    const auto replaceFirst = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    const std::string dialog = (root / "text" / "dialog.std").string();
    const std::string shown = test::Shown("root/text/dialog.std");  // as the command line names it
    // Entries count from 0. With "a", "b" and "c" in dialog.std, the exchange file still has only
    // items 0 and 1, so entry 2 is the first without a partner. In the shortened file entry 0 is
    // present and reading fails at entry 1, at the file's end: header, one entry, one byte.
    const TBadImport cases[] = {
        {"malformed xml", good.substr(0, good.size() / 2), "", "export.xml:"},
        {"id not a number", replaceFirst("<ID>1</ID>", "<ID>one</ID>"), "", "ID 'one' is not a valid integer"},
        {"no items element", "<?xml version=\"1.0\"?><export/>", "", "no top-level element 'items'"},
        {"missing items", good, WellFormedDataFile({"a", "b", "c"}),
         shown + ": entry 2: the exchange file has no item text\\dialog.std:2"},
        // Damaged data files: the shared table, through the program in test_hostile.
        {"entries lost since the export", good, test::DataFileBytes(2, {{1, 0, 0, 0}}, "x"),
         shown + ": entry 1: short read at offset " + std::to_string(kHeaderSize + kEntrySize + 1)},
        {"missing exchange file", "", "", "export.xml: cannot open file"},
    };
    for (const TBadImport& c : cases) {
        fs::remove(dir.Path() / "export.xml");
        if (!c.xml.empty())
            WriteFile(dir.Path() / "export.xml", c.xml);
        // Saved before the case may overwrite it and written back at the end of the loop, so
        // damage from one case does not reach the next. The checks between are EXPECT, not ASSERT,
        // so a failure does not skip the restoring.
        const std::string keptDialog = ReadFile(dialog);
        if (!c.dataFile.empty())
            WriteFile(dialog, c.dataFile);
        // Taken after the case's data file is in place, so it records the damaged tree, and the
        // comparison shows what the import itself did.
        const auto before = Snapshot();
        const TRunResult r = Cmd({"import", "root"});
        EXPECT_EQ(r.exitCode, 1) << c.name;
        // A result of 0 from rfind with start 0 means that the text begins with the prefix.
        EXPECT_EQ(r.err.rfind("glossmith-cli: error: ", 0), 0u) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": one line: " << r.err;
        EXPECT_EQ(Snapshot(), before) << c.name;
        EXPECT_EQ(r.out.find("Data files were updated."), std::string::npos) << c.name;
        WriteFile(dialog, keptDialog);
    }
}

// The .bak copies beside export.xml, by name.
std::vector<std::string> Copies(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".bak")
            names.push_back(e.path().filename().string());
    // directory_iterator promises no order, so sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(Cli, SecondExportOverATranslatedFileRefusesCarriesOrReplaces)
{
    ASSERT_EQ(Cmd({"export", "root"}).exitCode, 0);
    const std::string untranslated = ReadFile(dir.Path() / "export.xml");
    const auto translated = [&](const std::string& text) {
        std::string xml = untranslated;
        const std::string at = "<Value>Quit</Value>\r\n    <Translation/>";
        xml.replace(xml.find(at), at.size(), "<Value>Quit</Value>\r\n    <Translation>" + text + "</Translation>");
        return xml;
    };
    const std::string closing = "\n" + kRule + "\nText items were exported to file 'export.xml'\n";
    WriteFile(dir.Path() / "export.xml", translated("Beenden"));

    TRunResult r = Cmd({"export", "root"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "glossmith-cli: error: export.xml: the file holds 1 translation, which a new export would drop; "
                     "nothing was changed: --keep-translations carries them over into the new export, --replace "
                     "replaces the file and keeps the earlier one beside it as a dated .bak copy\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(dir.Path() / "export.xml"), translated("Beenden"));

    r = Cmd({"export", "root", "--keep-translations"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "menu.std\ntext\\dialog.std\n" + closing +
                         "Translations carried over from the earlier 'export.xml', which held 1: 1 item of the new "
                         "export took one\nOf these, 1 kept their own (same item, same text), 0 followed their text "
                         "to another place in its data file, 0 took the translation of the same text at another "
                         "item; 4 untranslated items whose text did not change stayed untranslated\n");
    EXPECT_EQ(ReadFile(dir.Path() / "export.xml"), translated("Beenden"));
    EXPECT_TRUE(Copies(dir.Path()).empty());

    // Two replacing exports at once (well within a second): each earlier file kept.
    r = Cmd({"export", "root", "--replace"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    WriteFile(dir.Path() / "export.xml", translated("Schluss"));
    const TRunResult second = Cmd({"export", "root", "--replace"});
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(ReadFile(dir.Path() / "export.xml"), untranslated);
    const std::vector<std::string> copies = Copies(dir.Path());
    ASSERT_EQ(copies.size(), 2u);
    std::map<std::string, std::string> kept;
    for (const TRunResult* run : {static_cast<const TRunResult*>(&r), &second}) {
        const std::string line = run->out.substr(run->out.rfind("The earlier file was kept as '"));
        const std::string name = line.substr(30, line.size() - 32);
        EXPECT_EQ(name.rfind("export.xml.", 0), 0u) << name;
        kept[name] = ReadFile(dir.Path() / name);
    }
    EXPECT_EQ(kept.size(), 2u);
    std::vector<std::string> contents;
    for (const auto& [name, bytes] : kept)
        contents.push_back(bytes);
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{translated("Beenden"), translated("Schluss")}));
    // An exchange file without translations is replaced as it is.
    r = Cmd({"export", "root"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Copies(dir.Path()).size(), 2u);
}

// The earlier file's translations are counted while the data files are
// read, yet what the count decides comes first, as when it was made first:
// a refusal before any error of the data files, and no data file logged
// before it; an error of the data files only where the count lets the
// export go on.
TEST_F(Cli, WhatTheEarlierFileDecidesComesBeforeWhatTheExportFinds)
{
    ASSERT_EQ(Cmd({"export", "root"}).exitCode, 0);
    std::string translated = ReadFile(dir.Path() / "export.xml");
    const std::string at = "<Translation/>";
    translated.replace(translated.find(at), at.size(), "<Translation>Neues Spiel</Translation>");
    const std::string refused = "glossmith-cli: error: export.xml: the file holds 1 translation, which a new export "
                                "would drop; nothing was changed";
    const std::string unreadable = "glossmith-cli: error: export.xml: the file cannot be read as an exchange file";
    const std::string noDataFile = "glossmith-cli: error: no data file (*.std) under empty;";
    // The Windows build writes the path with backslashes.
    const std::string backslash = "a\\b.std: the name holds a backslash";
    fs::create_directories(dir.Path() / "empty");
    struct TCase {
        const char* name;
        std::string earlier;  // the exchange file before the export
        const char* root;
        bool backslashName;   // a data file below root whose name holds a backslash
        std::string error;    // what standard error says
    };
    // The first four rows pair an earlier file that blocks the export with a tree that is fine,
    // empty or badly named, and the block must win. The last two have an untranslated earlier
    // file, so the tree's own error comes through.
    const TCase cases[] = {
        {"translated, over a tree", translated, "root", false, refused},
        {"translated, over an empty folder", translated, "empty", false, refused},
        {"translated, over a name with a backslash", translated, "root", true, refused},
        {"unreadable, over a name with a backslash", "<items><item>", "root", true, unreadable},
        {"untranslated, over an empty folder", ReadFile(dir.Path() / "export.xml"), "empty", false, noDataFile},
        {"untranslated, over a name with a backslash", ReadFile(dir.Path() / "export.xml"), "root", true, backslash},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir.Path() / "export.xml", c.earlier);
        // Since the backslash stands between folder and file in the exchange file, this name would
        // read there like b.std in a folder a.
        if (c.backslashName)
            WriteFile(root / "a\\b.std", WellFormedDataFile({"file"}));
        const TRunResult r = Cmd({"export", c.root});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ReadFile(dir.Path() / "export.xml"), c.earlier);
        // A failed export must leave neither a half-written file nor a needless copy behind.
        EXPECT_EQ(test::FilesEndingIn(dir.Path(), {".tmp", ".bak"}), std::vector<std::string>{});
        // Runs for rows that made no such file too; fs::remove then just returns false.
        fs::remove(root / "a\\b.std");
    }
}

TEST_F(Cli, NothingIsExportedFromAnEmptyFolderOrAnEmptyArgument)
{
    fs::create_directories(dir.Path() / "empty");
    // The content is not an exchange file, yet with --replace the empty folder is what gets
    // reported, and the file stays despite the option.
    WriteFile(dir.Path() / "export.xml", "earlier");
    const TRunResult r = Cmd({"export", "empty", "--replace"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "glossmith-cli: error: no data file (*.std) under empty; 'export.xml' was left as it was\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(dir.Path() / "export.xml"), "earlier");
    // Without an earlier file there is nothing to have left as it was.
    const TRunResult fresh = Cmd({"export", "empty", "--xml", "new.xml"});
    EXPECT_EQ(fresh.exitCode, 1);
    EXPECT_EQ(fresh.err, "glossmith-cli: error: no data file (*.std) under empty; nothing was written\n");
    EXPECT_FALSE(fs::exists(dir.Path() / "new.xml"));

    // A real exchange file for the rows below, so that in those naming it the empty argument is
    // what is left to object to.
    ASSERT_EQ(Cmd({"export", "root", "--xml", "good.xml"}).exitCode, 0);
    const std::vector<std::vector<std::string>> empties = {
        {"export", ""},
        {"export", "root", "--xml", ""},
        {"import", ""},
        {"import", "root", "--xml", ""},
        {"import", "", "--dry-run", "--xml", "good.xml"},
        {"merge", "", "good.xml"},
        {"merge", "good.xml", "good.xml", "--output", ""},
        {"convert", "good.xml", ""},
        {"convert", "", "out.po"},
        {"check", ""},
        {"stats", ""},
    };
    // Snapshot leaves out export.xml, which lies outside root, so that file is compared on its own
    // after the loop.
    const auto before = Snapshot();
    for (const std::vector<std::string>& args : empties) {
        const TRunResult e = Cmd(args);
        EXPECT_EQ(e.exitCode, 2) << args.front() << ": " << e.err;
        EXPECT_NE(e.err.find("an empty argument names nothing"), std::string::npos) << args.front() << ": " << e.err;
        EXPECT_EQ(e.out, "") << args.front();
    }
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(ReadFile(dir.Path() / "export.xml"), "earlier");
}

TEST_F(Cli, MergeWritesTranslatedXmlByDefault)
{
    ASSERT_EQ(Cmd({"export", "root", "--xml", "fresh.xml"}).exitCode, 0);
    std::string old = ReadFile(dir.Path() / "fresh.xml");
    const std::string at = "<Value>Quit</Value>\r\n    <Translation/>";
    old.replace(old.find(at), at.size(), "<Value>Quit</Value>\r\n    <Translation>Beenden</Translation>");
    WriteFile(dir.Path() / "old.xml", old);
    TRunResult r = Cmd({"merge", "fresh.xml", "old.xml"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "1 of 5 items got a translation\n");
    EXPECT_EQ(r.err, "");
    // The fresh export plus its one matching translation is exactly the old file, so the merge
    // result can be compared byte for byte.
    EXPECT_EQ(ReadFile(dir.Path() / "translated.xml"), old);

    r = Cmd({"merge", "fresh.xml", "missing.xml", "--output", "out.xml"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("missing.xml: cannot open file"), std::string::npos) << r.err;
    // The output must not appear when an input cannot be opened, not even as an empty file.
    EXPECT_FALSE(fs::exists(dir.Path() / "out.xml"));
}

}  // namespace
}  // namespace glossmith

namespace glossmith {
namespace {

// The options a command's --help lists ("--xml", "--dry-run"), in order.
std::vector<std::string> OptionsOf(const std::string& help)
{
    std::vector<std::string> options;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  ", 0) != 0 || line.size() < 3 || line[2] == ' ')
            continue;
        std::istringstream words(line);
        std::string first;
        words >> first;
        for (std::size_t at = first.find("--"); at != std::string::npos; at = first.find("--", at + 2)) {
            const std::size_t end = first.find_first_of(",=", at);
            options.push_back(first.substr(at, end == std::string::npos ? std::string::npos : end - at));
        }
    }
    return options;
}

// The reference names every command and every option the program has, each
// option in its command's section.
TEST(CliHelp, TheReferenceNamesEveryCommandAndOption)
{
    const std::string doc = test::ReadFile(std::filesystem::path(GLOSSMITH_SOURCE_DIR) / "docs" / "cli.md");
    const test::TRunResult top = test::Run(test::CliPath(), {"--help"}, std::filesystem::current_path());
    ASSERT_EQ(top.exitCode, 0);
    std::vector<std::string> commands;
    std::istringstream lines(top.out.substr(top.out.find("Subcommands:")));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("  ", 0) == 0 && line.size() > 2 && line[2] != ' ')
            commands.push_back(line.substr(2, line.find(' ', 2) - 2));
    ASSERT_GE(commands.size(), 6u) << top.out;
    for (const std::string& command : commands) {
        const std::string heading = "\n## glossmith-cli " + command + "\n";
        const std::size_t begin = doc.find(heading);
        ASSERT_NE(begin, std::string::npos) << "docs/cli.md has no section " << heading;
        const std::string section = doc.substr(begin, doc.find("\n## ", begin + heading.size()) - begin);
        const test::TRunResult help = test::Run(test::CliPath(), {command, "--help"}, std::filesystem::current_path());
        ASSERT_EQ(help.exitCode, 0) << command;
        for (const std::string& option : OptionsOf(help.out)) {
            if (option != "--help" && option != "--version") {
                EXPECT_NE(section.find("`" + option), std::string::npos)
                    << "docs/cli.md's section on " << command << " does not name " << option;
            }
        }
    }
}

// The command line has a subcommand for each command of the table that is
// not a flag of another, in the table's order, and each flag in the help of
// its command; nothing else.
TEST(CliHelp, ListsTheCommandsOfTheTable)
{
    const test::TRunResult top = test::Run(test::CliPath(), {"--help"}, std::filesystem::current_path());
    ASSERT_EQ(top.exitCode, 0);
    std::vector<std::string> listed;
    std::istringstream lines(top.out.substr(top.out.find("Subcommands:")));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("  ", 0) == 0 && line.size() > 2 && line[2] != ' ')
            listed.push_back(line.substr(2, line.find(' ', 2) - 2));
    std::vector<std::string> table;
    for (const TCommandRow& row : Commands()) {
        if (*row.subcommand == '\0')
            continue;
        if (*row.flag == '\0') {
            table.push_back(row.subcommand);
            continue;
        }
        const test::TRunResult help =
            test::Run(test::CliPath(), {row.subcommand, "--help"}, std::filesystem::current_path());
        const std::vector<std::string> options = OptionsOf(help.out);
        EXPECT_NE(std::find(options.begin(), options.end(), row.flag), options.end())
            << row.subcommand << " --help lacks " << row.flag;
    }
    EXPECT_EQ(listed, table) << top.out;
}

// The help of every command that reads or writes translation files names
// every format of the registry, by what it is called and by its extensions.
TEST(CliHelp, NamesEveryFormatOfTheRegistry)
{
    for (const char* command : {"convert", "check", "stats"}) {
        const test::TRunResult r = test::Run(test::CliPath(), {command, "--help"}, std::filesystem::current_path());
        ASSERT_EQ(r.exitCode, 0) << command;
        for (const TFormatRow& row : Formats()) {
            if (row.format != TFormat::Exchange) {
                EXPECT_NE(r.out.find(row.title), std::string::npos) << command << " --help lacks " << row.title;
            }
        }
    }
    const test::TRunResult convert = test::Run(test::CliPath(), {"convert", "--help"}, std::filesystem::current_path());
    for (const TFormatRow& row : Formats()) {
        std::string_view extensions = row.extensions;
        while (!extensions.empty()) {
            const std::string_view extension = extensions.substr(0, extensions.find(' '));
            std::string dotted(1, '.');
            dotted.append(extension);
            EXPECT_NE(convert.out.find(dotted), std::string::npos) << extension;
            extensions.remove_prefix(std::min(extensions.size(), extension.size() + 1));
        }
        EXPECT_NE(convert.out.find(row.name), std::string::npos) << "--from/--to lack " << row.name;
    }
    // The reference's table of formats has a row for each, with its extensions.
    const std::string doc = test::ReadFile(std::filesystem::path(GLOSSMITH_SOURCE_DIR) / "docs" / "cli.md");
    const std::size_t begin = doc.find("\n## Formats\n");
    ASSERT_NE(begin, std::string::npos);
    const std::string formats = doc.substr(begin, doc.find("\n## ", begin + 1) - begin);
    for (const TFormatRow& row : Formats()) {
        const std::size_t at = formats.find("\n| " + std::string(row.title) + " |");
        ASSERT_NE(at, std::string::npos) << "docs/cli.md's formats lack " << row.title;
        const std::string line = formats.substr(at + 1, formats.find('\n', at + 1) - at - 1);
        std::string_view extensions = row.extensions;
        while (!extensions.empty()) {
            const std::string_view extension = extensions.substr(0, extensions.find(' '));
            std::string quoted("`.");
            quoted.append(extension).push_back('`');
            EXPECT_NE(line.find(quoted), std::string::npos) << line << " lacks " << quoted;
            extensions.remove_prefix(std::min(extensions.size(), extension.size() + 1));
        }
    }
}

}  // namespace
}  // namespace glossmith
