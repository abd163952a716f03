// SPDX-License-Identifier: MIT
// The import where the exchange file and the data files disagree, as teams
// meet it: files rewritten by XML tools, stale and foreign exchange files,
// hand-joined files. Each case runs glossmith-cli on a small tree and checks
// the warnings or the error, the exit code and every data file's bytes.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <regex>

#include "batch/import.h"
#include "batch/reference/reference.h"
#include "data/exchange.h"
#include "tests/test_helpers.h"

namespace glossmith {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TRunResult;
using test::TTempDir;
using test::WellFormedDataFile;
using test::WriteFile;

using TTree = std::map<std::string, std::string>;  // relative path -> bytes

// The re-wrap case breaks this text at "at its column width", so those words have to stay in it.
const std::string kLongLine = "A long line of dialog that a tidy tool would wrap at its column width, like this one";

// The game tree: one text that is not valid UTF-8 (as some game files have).
TTree GameTree()
{
    return {{"menu.std", WellFormedDataFile({"New Game", "Quit"})},
            {"text/dialog.std", WellFormedDataFile({"Hi\r\nthere", kLongLine})},
            {"text/raw.std", WellFormedDataFile({"Caf\xE9 Tweek", "ok"})}};
}

// Adds or overwrites files and removes none, so a tree that must match exactly needs a new folder.
void WriteTree(const fs::path& root, const TTree& tree)
{
    for (const auto& [name, bytes] : tree)
        WriteFile(root / name, bytes);
}

// Reads every regular file, not only *.std, so a temporary file left behind by an import fails the
// comparison of trees. The keys are relative with forward slashes, which lets two trees under
// different roots be compared.
TTree ReadTree(const fs::path& root)
{
    TTree tree;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            tree[e.path().lexically_relative(root).generic_string()] = ReadFile(e.path());
    return tree;
}

// Replaces the first occurrence only. When from is missing, the assertion marks the test as failed
// but returns from this helper alone: the text stays as it was and the caller goes on.
void Replace(std::string& text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// The item of FileName:ID in an exchange file as the writer wrote it.
std::string ItemOf(const std::string& xml, const std::string& fileName, int id)
{
    // The "<" after the number keeps ID 1 from matching ID 10. The pattern needs the writer's own
    // CR LF and indentation, so this must run before an XML tool rewrites the text. The item has
    // to exist, as a failed search is not checked here.
    const std::size_t name = xml.find("<FileName>" + fileName + "</FileName>\r\n    <ID>" + std::to_string(id) + "<");
    const std::size_t start = xml.rfind("  <item>", name);
    // 9 is the length of "</item>" and its CR LF, so the item comes with its line end and a copy
    // can be put straight before the closing items tag.
    const std::size_t end = xml.find("</item>\r\n", name) + 9;
    return xml.substr(start, end - start);
}

// Puts the translation in as raw XML without escaping it: a case writes a CR as &#13; itself, and
// the malformed reference cases depend on this. It works once for an item, since the empty
// Translation tag is gone afterwards.
void Translate(std::string& xml, const std::string& fileName, int id, const std::string& translation)
{
    // The empty Translation tag stands in each untranslated item, so replacing it directly in xml
    // would change the first such item. The edit is made in a copy of the right item, which then
    // replaces the original as a whole.
    const std::string item = ItemOf(xml, fileName, id);
    std::string translated = item;
    Replace(translated, "<Translation/>", "<Translation>" + translation + "</Translation>");
    Replace(xml, item, translated);
}

// What an edit works on. The test writes xml to disk only after the edit returns, so an edit that
// runs a program on export.xml has to write the file itself first.
struct TContext {
    fs::path dir, root;
    std::string xml;  // export.xml's text, edited by the case
};

// One disagreement between the two sides and its outcome. The function expected gets the tree as
// it is after edit, so an empty one means the import changes nothing, even where edit itself
// changed data files.
struct TCase {
    const char* name;
    std::function<void(TContext&)> edit;
    std::vector<std::string> args;      // after "import ROOT"
    int exitCode;
    std::vector<std::string> messages;  // each the start of a line of standard error, in order
    std::function<void(TTree&)> expected;  // the tree afterwards, from the tree before
};

// These prefixes must stay above kCases: its initializers join them with places, and objects of
// one source file are initialized in the order of their definitions.
const std::string kUntranslated =
    "warning: untranslated entries whose Value differs from the text in the data file (the import writes the Value): ";
const std::string kStale = "warning: translated entries whose Value differs from the text in the data file "
                           "(translated from another text: is the exchange file older than the data, or from other "
                           "data?): ";
const std::string kRewritten =
    "warning: Values an XML tool rewrote, changing only their line ends (CR LF or CR read as LF) or indenting them "
    "(taken as the text in the data file, which keeps its bytes): ";
const std::string kBlank = "warning: translations made only of blanks where the Value is not: ";
const std::string kDuplicate = "warning: items that appear more than once (the first is used): ";
const std::string kNotInData = "warning: items naming a data file that is not under ROOT or an ID that its data file "
                               "does not have (not used): ";

bool HavePython()
{
    return fs::exists("/usr/bin/python3");
}

// Python's XML modules read export.xml and write it back, as a team's scripts do.
constexpr const char* kElementTree = "import xml.etree.ElementTree as ET\n"
                                     "t = ET.parse('export.xml')\n"
                                     "t.write('export.xml', encoding='utf-8', xml_declaration=True)\n";

// Passes the text through the file and back. Without reading it again, the test would overwrite
// the tool's result with the old c.xml.
void RewriteWithPython(TContext& c, const std::string& script)
{
    WriteFile(c.dir / "export.xml", c.xml);
    const TRunResult r = test::Run("/usr/bin/python3", {"-c", script}, c.dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    c.xml = ReadFile(c.dir / "export.xml");
}

const TCase kCases[] = {
    {"export then import changes no byte, invalid UTF-8 included", [](TContext&) {}, {}, 0, {}, [](TTree&) {}},
    {"ElementTree rewrite writes CR as a raw byte",
     [](TContext& c) {
         // The writer stores a CR as &#13;, which the parser turns into a real CR, and ElementTree
         // writes that out unescaped. The next XML reader takes CR LF as LF, so the Value arrives
         // as "Hi\nthere" while the data file has "Hi\r\nthere". The find makes sure that the tool
         // really did this.
         RewriteWithPython(c, kElementTree);
         ASSERT_NE(c.xml.find("Hi\r\nthere"), std::string::npos) << "the CR is now a raw byte";
     },
     {}, 0, {kRewritten + "1, at export.xml:15 text\\dialog.std:0"}, [](TTree&) {}},
    {"ElementTree rewrite of a translated item",
     [](TContext& c) {
         // The translation loses its CR in the same way, but there is no original text to restore
         // it from, so the data file gets "Salut\nla". The Value is still recognized as rewritten
         // only, so the entry is not reported as stale.
         Translate(c.xml, "text\\dialog.std", 0, "Salut&#13;\r\nla");
         RewriteWithPython(c, kElementTree);
     },
     {}, 0, {kRewritten + "1, at export.xml:15 text\\dialog.std:0"},
     [](TTree& t) { t["text/dialog.std"] = WellFormedDataFile({"Salut\nla", kLongLine}); }},
    {"minidom rewrite writes CR as a raw byte",
     [](TContext& c) {
         RewriteWithPython(c, "import xml.dom.minidom as m\n"
                              "d = m.parse('export.xml')\n"
                              "open('export.xml', 'w', encoding='utf-8', newline='').write(d.toxml())\n");
     },
     {}, 0, {kRewritten + "1, at export.xml:14 text\\dialog.std:0"}, [](TTree&) {}},
    {"minidom toprettyxml indents each piece of a Value",
     [](TContext& c) {
         // A SAX parser hands the text over in pieces (at each line break
         // and reference), and toprettyxml puts each on an indented line.
         RewriteWithPython(c, "import xml.dom.minidom as m, xml.sax\n"
                              "d = m.parse('export.xml', parser=xml.sax.make_parser())\n"
                              "open('export.xml', 'w', encoding='utf-8').write(d.toprettyxml(indent='  '))\n");
         // Six spaces are three levels of two. The check shows that the Value really was split and
         // indented; otherwise the case would pass through an easier path.
         ASSERT_NE(c.xml.find("<Value>\n      Hi\n"), std::string::npos) << c.xml;
     },
     {}, 0, {kRewritten + "1, at export.xml:54 text\\dialog.std:0"}, [](TTree&) {}},
    {"a re-wrapped Value",
     [](TContext& c) { Replace(c.xml, "at its column width", "at its column\r\n      width"); }, {}, 0,
     {kUntranslated + "1, at export.xml:22 text\\dialog.std:1"},
     [](TTree& t) {
         // The break replaces a space inside the text, which is more than a change of line ends or
         // indentation, so it counts as a different Value and is written. The raw CR LF put into
         // the XML is read as LF, hence only "\n" here.
         std::string wrapped = kLongLine;
         Replace(wrapped, "column width", "column\n      width");
         t["text/dialog.std"] = WellFormedDataFile({"Hi\r\nthere", wrapped});
     }},
    {"the same translated file imported twice",
     [](TContext& c) {
         // The first import needs export.xml on disk, which the test has not written yet. At the
         // second one the entry already holds "Nouvelle partie" and no longer "New Game", and no
         // stale warning may come of that: the text equals the translation.
         Translate(c.xml, "menu.std", 0, "Nouvelle partie");
         WriteFile(c.dir / "export.xml", c.xml);
         ASSERT_EQ(test::Run(test::CliPath(), {"import", "root"}, c.dir).exitCode, 0);
     },
     {}, 0, {}, [](TTree&) {}},
    {"a stale exchange file after a game update",
     [](TContext& c) {
         // The data changes after the export, so both Values are old. Entry 0 is translated and
         // gets its translation with the stale warning; entry 1 is not, so the old "Quit" replaces
         // the new "Exit".
         Translate(c.xml, "menu.std", 0, "Nouvelle partie");
         WriteFile(c.root / "menu.std", WellFormedDataFile({"Start", "Exit"}));
     },
     {}, 0,
     {kUntranslated + "1, at export.xml:9 menu.std:1", kStale + "1, at export.xml:3 menu.std:0"},
     [](TTree& t) { t["menu.std"] = WellFormedDataFile({"Nouvelle partie", "Quit"}); }},
    {"strict: a stale exchange file changes nothing",
     [](TContext& c) {
         // The same disagreement as in the case before, with the same two warnings, but --strict
         // turns them into an error and "Start" and "Exit" stay.
         Translate(c.xml, "menu.std", 0, "Nouvelle partie");
         WriteFile(c.root / "menu.std", WellFormedDataFile({"Start", "Exit"}));
     },
     {"--strict"}, 1,
     {kUntranslated + "1, at export.xml:9 menu.std:1", kStale + "1, at export.xml:3 menu.std:0",
      "glossmith-cli: error: export.xml: the exchange file and the data files disagree (see the warnings); strict "
      "import: no data file was changed"},
     [](TTree& t) { t["menu.std"] = WellFormedDataFile({"Start", "Exit"}); }},
    {"an exchange file from a larger tree",
     [](TContext& c) {
         Translate(c.xml, "menu.std", 1, "Quitter");
         fs::remove(c.root / "text" / "raw.std");
     },
     {}, 0,
     {kNotInData + "2, at export.xml:28 text\\raw.std:0, export.xml:34 text\\raw.std:1"},
     [](TTree& t) {
         t.erase("text/raw.std");
         t["menu.std"] = WellFormedDataFile({"New Game", "Quitter"});
     }},
    {"an ID the data file does not have",
     [](TContext& c) {
         std::string extra = ItemOf(c.xml, "menu.std", 1);
         Replace(extra, "<ID>1</ID>", "<ID>7</ID>");
         Replace(c.xml, "</items>", extra + "</items>");
     },
     {}, 0, {kNotInData + "1, at export.xml:40 menu.std:7"}, [](TTree&) {}},
    {"two translators' files joined by hand: duplicate items",
     [](TContext& c) {
         std::string second = ItemOf(c.xml, "menu.std", 1);
         Translate(c.xml, "menu.std", 1, "Quitter");
         Replace(second, "<Translation/>", "<Translation>Beenden</Translation>");
         Replace(c.xml, "</items>", second + "</items>");
     },
     {}, 0, {kDuplicate + "1, at export.xml:40 menu.std:1"},
     [](TTree& t) { t["menu.std"] = WellFormedDataFile({"New Game", "Quitter"}); }},
    {"a translation of blanks",
     [](TContext& c) { Translate(c.xml, "menu.std", 1, "   "); }, {}, 0, {kBlank + "1, at export.xml:9 menu.std:1"},
     [](TTree& t) { t["menu.std"] = WellFormedDataFile({"New Game", "   "}); }},
    {"an undefined entity",
     [](TContext& c) { Translate(c.xml, "menu.std", 1, "Cartman&nbsp;FR"); }, {}, 1,
     {"glossmith-cli: error: export.xml:13: not well-formed XML: undefined entity '&nbsp;'"}, [](TTree&) {}},
    {"an ampersand that starts no reference",
     [](TContext& c) { Translate(c.xml, "menu.std", 1, "&amp FR"); }, {}, 1,
     {"glossmith-cli: error: export.xml:13: not well-formed XML: '&' that starts no entity or character reference: "
      "'&amp FR'"},
     [](TTree&) {}},
};

// Instantiated cases run under the suite name Cases/ImportWarnings, so the plain tests below can
// use the name ImportWarnings without clashing with this fixture.
class ImportWarnings : public ::testing::TestWithParam<TCase> {};

// Exports the game tree, lets the case edit the exchange text or the data files, imports, and
// compares standard error, the exit code and the whole tree with what the case states.
TEST_P(ImportWarnings, WarnsOrFailsAndChangesExactlyWhatItSays)
{
    const TCase& c = GetParam();
    const std::string name = c.name;
    // Whether a case needs Python is read from its name, so a new case that runs a script must
    // have ElementTree or minidom in its name to be skipped where Python is not installed.
    if ((name.find("ElementTree") != std::string::npos || name.find("minidom") != std::string::npos) && !HavePython())
        GTEST_SKIP() << "python3 is not installed";
    TTempDir dir;
    TContext ctx{dir.Path(), dir.Path() / "root", ""};
    WriteTree(ctx.root, GameTree());
    const TRunResult exported = test::Run(test::CliPath(), {"export", "root"}, dir.Path());
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    ctx.xml = ReadFile(dir.Path() / "export.xml");
    // A failed assertion inside edit ends only the function it stands in; the test goes on and may
    // report further failures that follow from the first.
    c.edit(ctx);
    WriteFile(dir.Path() / "export.xml", ctx.xml);
    // Taken after edit, since some cases change or remove data files to make them disagree with
    // the export.
    const TTree original = ReadTree(ctx.root);
    TTree expected = original;
    c.expected(expected);

    std::vector<std::string> args = {"import", "root"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const TRunResult r = test::Run(test::CliPath(), args, dir.Path());
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    std::vector<std::string> lines;
    std::istringstream err(r.err);
    for (std::string line; std::getline(err, line);)
        lines.push_back(line);
    // The count is compared first, so a warning the case does not name fails it, and the indexes
    // below stay in range. Each line is then compared only over the length of the expected start.
    ASSERT_EQ(lines.size(), c.messages.size()) << r.err;
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].substr(0, c.messages[i].size()), c.messages[i]) << lines[i];
    EXPECT_EQ(ReadTree(ctx.root), expected) << "data files afterwards";
    if (c.exitCode == 0) {
        EXPECT_NE(r.out.find("Data files were updated."), std::string::npos);
    }
    if (c.exitCode == 0 && c.args.empty()) {
        // Looking for the warnings changes nothing of the rebuild: an import
        // that looks for none writes the same bytes (the benchmark times the
        // warnings' cost as the difference of the two).
        WriteTree(dir.Path() / "unchecked", original);
        // Loads the exchange file whole, in this process, and rebuilds a fresh copy of the tree as
        // it was before the import. Passing nullptr leaves the checks out.
        TNullReporter quiet;
        TMyItems items;
        LoadItemsFromXML(items, quiet, (dir.Path() / "export.xml").string());
        ImportFolder(items, quiet, (dir.Path() / "unchecked").string(), nullptr);
        EXPECT_EQ(ReadTree(dir.Path() / "unchecked"), ReadTree(ctx.root)) << "without the warnings' checks";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ImportWarnings, ::testing::ValuesIn(kCases), [](const auto& info) {
    // Test names may hold only letters, digits and underscores, and must differ within the suite.
    // Each other character becomes an underscore, so two names that differ in punctuation alone
    // would collide.
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

// Every place goes to the dry run's log; the warning shows the first five.
TEST(ImportWarnings, DryRunListsEveryEntryAndTheImportTheFirstFive)
{
    TTempDir dir;
    std::vector<std::string> texts;
    for (int i = 0; i < 7; ++i)
        texts.push_back("line " + std::to_string(i));
    WriteFile(dir.Path() / "root" / "a.std", WellFormedDataFile(texts));
    ASSERT_EQ(test::Run(test::CliPath(), {"export", "root"}, dir.Path()).exitCode, 0);
    // Patching the data after the export makes all seven untranslated entries differ from their
    // Values.
    for (std::string& t : texts)
        t += " (patched)";
    WriteFile(dir.Path() / "root" / "a.std", WellFormedDataFile(texts));
    const std::string before = ReadFile(dir.Path() / "root" / "a.std");

    const TRunResult dry = test::Run(test::CliPath(), {"import", "root", "--dry-run"}, dir.Path());
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    for (int i = 0; i < 7; ++i)
        EXPECT_NE(dry.out.find("export.xml:" + std::to_string(3 + 6 * i) + ": a.std:" + std::to_string(i) +
                               ": untranslated, Value differs from the data file\n"),
                  std::string::npos)
            << dry.out;
    const std::string summary = kUntranslated +
                                "7, at export.xml:3 a.std:0, export.xml:9 a.std:1, export.xml:15 a.std:2, "
                                "export.xml:21 a.std:3, export.xml:27 a.std:4, and 2 more\n";
    EXPECT_EQ(dry.err, summary);
    EXPECT_EQ(ReadFile(dir.Path() / "root" / "a.std"), before);

    // The dry runs come before the real import, which writes the Values and so removes the
    // differences they report.
    const TRunResult strict = test::Run(test::CliPath(), {"import", "root", "--dry-run", "--strict"}, dir.Path());
    EXPECT_EQ(strict.exitCode, 1);

    const TRunResult imported = test::Run(test::CliPath(), {"import", "root"}, dir.Path());
    EXPECT_EQ(imported.exitCode, 0);
    EXPECT_EQ(imported.err, summary);
    EXPECT_EQ(imported.out.find(": untranslated, "), std::string::npos) << "the import does not list every entry";
    texts.clear();
    for (int i = 0; i < 7; ++i)
        texts.push_back("line " + std::to_string(i));
    EXPECT_EQ(ReadFile(dir.Path() / "root" / "a.std"), WellFormedDataFile(texts)) << "the Values are written";
}

// Sorted by another program and rewritten by ElementTree: the whole file is
// loaded, and the dry run and the import say the same of the rewritten Value.
TEST(ImportWarnings, RewrittenValuesInTheDryRunAndTheWholeFileImport)
{
    if (!HavePython())
        GTEST_SKIP() << "python3 is not installed";
    TTempDir dir;
    TContext ctx{dir.Path(), dir.Path() / "root", ""};
    WriteTree(ctx.root, GameTree());
    ASSERT_EQ(test::Run(test::CliPath(), {"export", "root"}, dir.Path()).exitCode, 0);
    ctx.xml = ReadFile(dir.Path() / "export.xml");
    RewriteWithPython(ctx, "import xml.etree.ElementTree as ET\n"
                           "t = ET.parse('export.xml')\n"
                           "r = t.getroot()\n"
                           "r[:] = sorted(r, key=lambda i: int(i.find('ID').text))\n"
                           "t.write('export.xml', encoding='utf-8', xml_declaration=True)\n");
    const TTree before = ReadTree(ctx.root);
    const std::string warning = kRewritten + "1, at export.xml:9 text\\dialog.std:0\n";

    const TRunResult dry = test::Run(test::CliPath(), {"import", "root", "--dry-run"}, dir.Path());
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_NE(dry.out.find("the whole exchange file is loaded at once"), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find("export.xml:9: text\\dialog.std:0: Value rewritten by an XML tool (line ends or "
                           "indentation only)\n"),
              std::string::npos)
        << dry.out;
    // A rewritten Value stands for the text already in the data file, so nothing would change
    // although the line ends differ.
    EXPECT_NE(dry.out.find("Dry run: 0 of 3 data files would change"), std::string::npos) << dry.out;
    EXPECT_EQ(dry.err, warning);

    const TRunResult imported = test::Run(test::CliPath(), {"import", "root"}, dir.Path());
    EXPECT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_NE(imported.out.find("the whole exchange file is loaded at once"), std::string::npos) << imported.out;
    EXPECT_EQ(imported.err, warning);
    EXPECT_EQ(ReadTree(ctx.root), before);
}

TEST(ImportWarnings, RootWithoutDataFiles)
{
    TTempDir dir;
    // The one entry is exported from root and then imported into another, empty folder. That is
    // only a warning, and an error under --strict.
    WriteFile(dir.Path() / "root" / "a.std", WellFormedDataFile({"x"}));
    ASSERT_EQ(test::Run(test::CliPath(), {"export", "root"}, dir.Path()).exitCode, 0);
    fs::create_directories(dir.Path() / "empty");
    const TRunResult r = test::Run(test::CliPath(), {"import", "empty"}, dir.Path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "warning: no data file (*.std) under ROOT, but the exchange file has 1 item: nothing was rebuilt\n");
    EXPECT_EQ(test::Run(test::CliPath(), {"import", "empty", "--strict"}, dir.Path()).exitCode, 1);
}

// On Linux a\\b.std and a/b.std would both be "a\\b.std" in the exchange file.
TEST(ImportWarnings, NamesWithABackslashEndExportAndImportBeforeAnythingIsWritten)
{
    TTempDir dir;
    WriteFile(dir.Path() / "root" / "a" / "b.std", WellFormedDataFile({"folder"}));
    WriteFile(dir.Path() / "earlier.xml", "earlier");
    // Runs while the tree holds only a/b.std, so the import below has a valid export.xml and can
    // fail only because of the name added next.
    ASSERT_EQ(test::Run(test::CliPath(), {"export", "root", "--xml", "export.xml"}, dir.Path()).exitCode, 0);
    WriteFile(dir.Path() / "root" / "a\\b.std", WellFormedDataFile({"file"}));
    const TTree before = ReadTree(dir.Path() / "root");
    const std::string expected = "glossmith-cli: error: root/a\\b.std: the name holds a backslash, which the "
                                 "exchange file uses between folders; rename it (nothing was changed)\n";
    // Even with --replace the earlier file keeps its content, which shows that the names are
    // checked before the output is written.
    const TRunResult exported =
        test::Run(test::CliPath(), {"export", "root", "--xml", "earlier.xml", "--replace"}, dir.Path());
    EXPECT_EQ(exported.exitCode, 1);
    EXPECT_EQ(exported.err, expected);
    EXPECT_EQ(ReadFile(dir.Path() / "earlier.xml"), "earlier");
    const TRunResult imported = test::Run(test::CliPath(), {"import", "root"}, dir.Path());
    EXPECT_EQ(imported.exitCode, 1);
    EXPECT_EQ(imported.err, expected);
    EXPECT_EQ(ReadTree(dir.Path() / "root"), before);
}

TEST(ImportWarnings, FolderLinksAreWalkedOnceAndALoopIsReported)
{
    TTempDir dir;
    WriteFile(dir.Path() / "root" / "text" / "a.std", WellFormedDataFile({"A"}));
    WriteFile(dir.Path() / "shared" / "b.std", WellFormedDataFile({"B"}));
    fs::create_directory_symlink(dir.Path() / "shared", dir.Path() / "root" / "shared");
    fs::create_directory_symlink(dir.Path() / "root", dir.Path() / "root" / "text" / "up");
    const TRunResult r = test::Run(test::CliPath(), {"export", "root"}, dir.Path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.substr(0, r.out.find("\n\n")), "shared\\b.std\ntext\\a.std");
    EXPECT_EQ(r.err, "warning: root/text/up/: the same folder as root/ (through a link); its data files are taken "
                     "once\nwarning: root/shared: a link to a folder outside ROOT (" +
                         fs::canonical(dir.Path() / "shared").string() +
                         "); its data files are read and rebuilt there\n");
}

}  // namespace
}  // namespace glossmith
