// SPDX-License-Identifier: MIT
// The translation tools' files as convert reads them: PO, XLIFF and CSV as
// other tools and editors write them, and damaged ones, whose errors and
// warnings name the file and the place.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "batch/convert.h"
#include "batch/convert_report.h"
#include "formats/csv.h"
#include "formats/language.h"
#include "formats/po.h"
#include "formats/registry.h"
#include "formats/xliff.h"
#include "support/textcodec.h"
#include "data/exchange.h"
#include "tests/test_helpers.h"

namespace glossmith {
namespace {

using test::Save;
using test::TRecordingReporter;
using test::TTempDir;
using test::WriteFile;

// --- PO written by other tools -------------------------------------------

TEST(ReadPO, ReadsWhatGettextAndOtherToolsWrite)
{
    const std::string po =
        "\xEF\xBB\xBF# translator comment\r\n"
        "msgid \"\"\r\n"
        "msgstr \"Content-Type: text/plain; charset=utf-8\\n\"\r\n"
        "\r\n"
        "#. extracted\r\n"
        "#: text%5Cmenu.std:3 other.c:9\r\n"     // Translate Toolkit's reference, no msgctxt
        "#, c-format, fuzzy\r\n"
        "msgid \"a\\a\\b\\f\\v\\x01\\001\\?\"\r\n"  // every escape gettext knows
        "msgstr \"\"\r\n"
        "\"b\"\r\n"
        "\"c\"\r\n"
        "\r\n"
        "#~ msgctxt \"text\\\\menu.std:4\"\r\n"   // obsolete: skipped
        "#~ msgid \"old\"\r\n"
        "#~ msgstr \"vieux\"\r\n"
        "#: text\\menu.std:5\r\n"
        "msgctxt \"7\"\r\n"  // not an identity: the reference gives it
        "msgid \"x\"\r\n"
        "msgstr \"y\"\r\n";
    const std::vector<TUnit> units = ReadPO(po, "fr.po");
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].fileName, "text\\menu.std");
    EXPECT_EQ(units[0].id, 3);
    EXPECT_EQ(units[0].value, "a\a\b\f\v\x01\x01?");
    EXPECT_EQ(units[0].translation, "bc");
    EXPECT_TRUE(units[0].fuzzy);
    EXPECT_EQ(units[0].line, 9u);
    EXPECT_EQ(units[1].id, 5);
    EXPECT_EQ(units[1].translation, "y");
    EXPECT_FALSE(units[1].fuzzy);
}

TEST(ReadPO, DamageIsAnErrorNamingFileAndLine)
{
    const std::string ok = "msgctxt \"a.std:1\"\nmsgid \"x\"\n";
    const struct {
        std::string po, message;
    } cases[] = {
        {"msgid \"x\"\nmsgstr \"y\"\n", "fr.po:1: entry has no item identity"},
        {ok + "msgstr \"y\n", "fr.po:3: a string must stand in double quotes"},
        {ok + "msgstr \"a\"b\"\n", "fr.po:3: an unescaped double quote"},
        {ok + "msgstr \"\\q\"\n", "fr.po:3: unknown escape sequence \\q"},
        {ok + "msgstr \"\\\"\n", "fr.po:3: a string ends with a lone backslash"},
        {ok + "msgid_plural \"xs\"\nmsgstr[0] \"y\"\nmsgstr[1] \"ys\"\n", "fr.po:1: entry a.std:1 has plural forms"},
        {ok + "msgstr \"\xC3\x28\"\n", "fr.po:3: msgstr is not valid UTF-8"},
        {ok + "msgstr \"a\\000b\"\n", "fr.po:3: msgstr holds a zero character"},
        {"msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=ISO-8859-1\\n\"\n", "fr.po:2: the file is in ISO-8859-1"},
        {"msgstr \"y\"\n", "fr.po:1: msgstr without msgid"},
        {"\"y\"\n", "fr.po:1: a continued string that follows no keyword"},
        {ok, "fr.po:1: entry without msgstr"},
        {"hello\n", "fr.po:1: unexpected text 'hello'"},
    };
    for (const auto& c : cases) {
        try {
            ReadPO(c.po, "fr.po");
            ADD_FAILURE() << "no error for " << c.po;
        } catch (const TTranslationFileError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
}

// Strings and lines are searched many bytes at a time: an escape, a quote
// or a line end is found wherever it stands in a word, and a character
// split over two continuation lines stays whole.
TEST(ReadPO, EscapesQuotesAndLineEndsAreFoundWhereverTheyStand)
{
    for (std::size_t at = 0; at <= 40; ++at) {
        SCOPED_TRACE(at);
        const std::string run(at, 'a');
        const std::string po = "msgctxt \"a.std:1\"\nmsgid \"" + run + "\\\"q\\\\\"\nmsgstr \"\"\n\"" + run +
                               "\\n\"\n\"" + run + "\xC3\"\n\"\xA9" + run + "\\x41\"\n";
        const std::vector<TUnit> units = ReadPO(po, "fr.po");
        ASSERT_EQ(units.size(), 1u);
        EXPECT_EQ(units[0].value, run + "\"q\\");
        EXPECT_EQ(units[0].translation, run + "\n" + run + "\xC3\xA9" + run + "A");
        try {
            ReadPO("msgctxt \"a.std:1\"\nmsgid \"x\"\nmsgstr \"" + run + "\\\"" + run + "\"b\"\n", "fr.po");
            ADD_FAILURE() << "no error";
        } catch (const TTranslationFileError& e) {
            EXPECT_EQ(std::string(e.what()), "fr.po:3: an unescaped double quote inside a string");
        }
    }
}

// The lines an export writes about a text's place in the game are no item
// identity; an extracted comment that is one still names the item.
TEST(ReadPO, AnIdentityAmongTheExportsCommentsNamesTheItem)
{
    const std::vector<TUnit> units = ReadPO("#. entry 2 of 9 in a.std\n#. length in the game: 12\n"
                                            "#. previous: \"x.std:1\"\n#. 42\n#.   c.std:5 \t\r\n#. d.std:6\n"
                                            "msgid \"x\"\nmsgstr \"\"\n",
                                            "fr.po");
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(ItemIdentity(units[0].fileName, units[0].id), "c.std:5");
}

// --- XLIFF written by other tools ----------------------------------------

TEST(ReadXLIFF, ReadsWhatTranslateToolkitAndEditorsWrite)
{
    const std::string xlf =
        "<?xml version=\"1.0\"?>\n<xliff version=\"1.1\"><file original=\"fr.po\" source-language=\"en\"><body>\n"
        "<trans-unit id=\"2\" approved=\"no\"><source>a b</source>"
        "<target state=\"needs-translation\">c</target>\n"
        "<context-group name=\"po-reference\" purpose=\"location\"><context context-type=\"sourcefile\">"
        "text\\menu.std</context><context context-type=\"linenumber\">7</context></context-group></trans-unit>\n"
        "<group id=\"g\"><trans-unit id=\"x\" resname=\"b.std:1\"><source> </source>"
        "<target state=\"translated\"><mrk mtype=\"seg\" mid=\"1\">d\te</mrk></target></trans-unit></group>\n"
        "</body></file>\n<file original=\"c.std\" source-language=\"en\"><body>"
        "<trans-unit id=\"4\"><source>e</source><target/></trans-unit></body></file></xliff>\n";
    const std::vector<TUnit> units = ReadXLIFF(xlf, "fr.xlf");
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(ItemIdentity(units[0].fileName, units[0].id), "text\\menu.std:7");
    EXPECT_EQ(units[0].value, "a b");
    EXPECT_TRUE(units[0].fuzzy);
    EXPECT_EQ(units[0].line, 3u);
    EXPECT_EQ(ItemIdentity(units[1].fileName, units[1].id), "b.std:1");
    EXPECT_EQ(units[1].value, " ");
    EXPECT_EQ(units[1].translation, "d\te");
    EXPECT_FALSE(units[1].fuzzy);
    EXPECT_EQ(ItemIdentity(units[2].fileName, units[2].id), "c.std:4");
    EXPECT_EQ(units[2].translation, "");
}

TEST(ReadXLIFF, DamageIsAnErrorNamingFileAndLine)
{
    const std::string head = "<xliff version=\"1.2\"><file original=\"a.std\"><body>\n";
    const std::string tail = "\n</body></file></xliff>";
    const struct {
        std::string xlf, message;
    } cases[] = {
        {head + "<trans-unit id=\"1\"><source>x</source>" + tail, "fr.xlf:3: not well-formed XML"},
        {"<items/>", "fr.xlf:1: the top-level element is <items>, not XLIFF's <xliff>"},
        {head + "<trans-unit id=\"one\"><source>x</source></trans-unit>" + tail,
         "fr.xlf:2: trans-unit 'one' has no item identity"},
        {head + "<trans-unit id=\"1\"></trans-unit>" + tail, "fr.xlf:2: trans-unit a.std:1 has no source"},
        {head + "<trans-unit id=\"1\"><source>a<x id=\"1\"/></source></trans-unit>" + tail,
         "fr.xlf:2: trans-unit a.std:1: inline element <x> in its source stands for markup"},
        {head + "<trans-unit id=\"1\"><source><ph id=\"1\" ctype=\"x-control-char\">U+D800</ph></source></trans-unit>" +
             tail,
         "fr.xlf:2: trans-unit a.std:1: placeholder 'U+D800' is not a character code"},
        {head + "<trans-unit id=\"1\"><source><ph id=\"1\" ctype=\"x-control-char\">tab</ph></source></trans-unit>" +
             tail,
         "fr.xlf:2: trans-unit a.std:1: placeholder 'tab'"},
    };
    for (const auto& c : cases) {
        try {
            ReadXLIFF(c.xlf, "fr.xlf");
            ADD_FAILURE() << "no error for " << c.xlf;
        } catch (const TTranslationFileError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
}

// --- CSV saved by spreadsheet programs -----------------------------------

TEST(ReadCSV, ReadsWhatSpreadsheetProgramsSave)
{
    // No byte-order mark, ';' as delimiter, LF rows, a break inside quotes,
    // unquoted fields, a blank last line.
    const std::string csv = "Location;Source;Target\na.std:1;\"two\nlines\";\"x;y\"\"\"\nb.std:2;plain;\n\n";
    const std::vector<TUnit> units = ReadCSV(csv, "fr.csv");
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].value, "two\nlines");
    EXPECT_EQ(units[0].translation, "x;y\"");
    EXPECT_EQ(units[0].line, 2u);
    EXPECT_EQ(ItemIdentity(units[1].fileName, units[1].id), "b.std:2");
    EXPECT_EQ(units[1].value, "plain");
    EXPECT_EQ(units[1].translation, "");
    EXPECT_EQ(units[1].line, 4u);
}

// Rows are named as a spreadsheet numbers them, the file's line beside.
TEST(ReadCSV, DamageIsAnErrorNamingFileRowAndLine)
{
    const std::string head = "location,source,target\r\n";
    const struct {
        std::string csv, message;
    } cases[] = {
        {"", "fr.csv: row 1 (line 1): the file is empty"},
        {"id,text,translation\r\n", "fr.csv: row 1 (line 1): the first row must be the header"},
        {head + "a.std:1,x\r\n", "fr.csv: row 2 (line 2): a row must have 3 fields (location, source, target), this one has 2"},
        {head + "a.std,x,y\r\n", "fr.csv: row 2 (line 2): location 'a.std' is not an item identity"},
        {head + "a.std:1,\"x\r\n\r\n", "fr.csv: row 2 (line 2): a quoted field is not closed"},
        {head + "a.std:1,\"x\"y,z\r\n", "fr.csv: row 2 (line 2): text after the closing quote"},
        {head + "a.std:1,x\"y,z\r\n", "fr.csv: row 2 (line 2): a double quote inside an unquoted field"},
        {head + "a.std:1,\"a\nb\",c\r\na.std:2,\xE9t\xE9,\r\n", "fr.csv: row 3 (line 4): row a.std:2 is not valid UTF-8"},
    };
    for (const auto& c : cases) {
        try {
            ReadCSV(c.csv, "fr.csv");
            ADD_FAILURE() << "no error for " << c.csv;
        } catch (const TTranslationFileError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
}


// Every message convert gives about an entry of a CSV or TSV file names its
// row as a spreadsheet numbers it, as the reader's errors do: warnings, the
// lists of first places, the errors, and what the window is asked. The first
// entry's translation holds a line break, so that rows and lines part.
TEST(ConvertCSV, EveryMessageNamesTheRowOfTheEntry)
{
    TTempDir dir;
    const std::string csv = dir / "fr.csv", tsv = dir / "fr.tsv", base = dir / "export.xml";
    const std::string head = "location,source,target\r\na.std:0,Yes,\"Oui\r\nvraiment\"\r\n";
    const std::string missing = "entry c.std:5 is not in the exchange file '" + base +
                                "'; nothing was written (--skip-missing leaves it out and converts the rest)";
    enum TRun { Plain, TakeChanged, AskTakeChanged, SkipMissing, AskSkipMissing, NoBase };
    const struct {
        const char* name;
        std::string file, text;
        TRun run;
        std::string message;  // a warning, the error, or what the window is asked
    } cases[] = {
        {"moved", csv, head + "a.std:1,Maybe,Peut-être\r\nb.std:1,Later,\r\n", Plain,
         csv + ": row 3 (line 4): item a.std:1: its text is now at item b.std:0; the translation went there"},
        {"moved, TSV", tsv,
         "location\tsource\ttarget\na.std:0\tYes\t\"Oui\nvraiment\"\na.std:1\tMaybe\tPeut-être\nb.std:1\tLater\t\n",
         Plain, tsv + ": row 3 (line 4): item a.std:1: its text is now at item b.std:0; the translation went there"},
        {"changed, not taken", csv, head + "a.std:1,Nope,Nan\r\n", Plain,
         csv + ": row 3 (line 4): item a.std:1: the exchange file's text is now \"No\", not \"Nope\", and no other "
               "item free for it has that text; the translation is not taken (glossmith-cli merge carries "
               "translations over by their text; --take-changed takes it as it is)"},
        {"changed, taken", csv, head + "a.std:1,Nope,Nan\r\n", TakeChanged,
         csv + ": row 3 (line 4): item a.std:1: the exchange file's text is now \"No\", not \"Nope\"; the "
               "translation is taken (--take-changed)"},
        {"changed, asked", csv, head + "a.std:1,Nope,Nan\r\n", AskTakeChanged, csv + ": row 3 (line 4) a.std:1"},
        {"missing, left out", csv, head + "\r\nc.std:5,Hm,Hum\r\n", SkipMissing,
         "entries of items the exchange file '" + base + "' does not have, left out (--skip-missing): 1, at " + csv +
             ": row 4 (line 5) c.std:5"},
        {"missing, asked", csv, head + "c.std:5,Hm,Hum\r\n", AskSkipMissing, csv + ": row 3 (line 4) c.std:5"},
        {"missing", csv, head + "c.std:5,Hm,\"Hum\nhum\"\r\n", Plain, csv + ": row 3 (line 4): " + missing},
        {"a second entry of an item taken", csv, head + "a.std:1,No,Non\r\na.std:0,Yes,Si\r\n", Plain,
         csv + ": row 4 (line 5): a second entry for item a.std:0 (the first is on row 2 (line 2))"},
        {"a second entry of an item waiting", csv, head + "b.std:1,Later,\"Plus\ntard\"\r\nb.std:1,Later,Après\r\n",
         Plain, csv + ": row 4 (line 6): a second entry for item b.std:1 (the first is on row 3 (line 4))"},
        {"a second entry, no base", csv, head + "a.std:0,Yes,Si\r\n", NoBase,
         csv + ": row 3 (line 4): a second entry for item a.std:0 (the first is on row 2 (line 2))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Save({{"a.std", 0, "Yes", ""}, {"a.std", 1, "No", ""}, {"b.std", 0, "Maybe", ""}, {"b.std", 1, "Later", ""}},
             base);
        WriteFile(c.file, c.text);
        TConvertOptions options;
        options.from = c.file == tsv ? TFormat::Tsv : TFormat::Csv;
        options.to = TFormat::Exchange;
        options.takeChanged = c.run == TakeChanged;
        options.skipMissing = c.run == SkipMissing;
        std::string asked;
        const auto ask = [&](std::size_t, const std::string& first) {
            asked = first;
            return true;
        };
        if (c.run == AskSkipMissing)
            options.askSkipMissing = ask;
        if (c.run == AskTakeChanged)
            options.askTakeChanged = ask;
        TRecordingReporter reporter;
        std::string error;
        try {
            ConvertFile(c.file, c.run == NoBase ? dir / "new.xml" : base, options, reporter);
        } catch (const TTranslationFileError& e) {
            error = e.what();
        }
        if (c.run == AskSkipMissing || c.run == AskTakeChanged)
            EXPECT_EQ(asked, c.message);
        else if (!error.empty())
            EXPECT_EQ(error, c.message);
        else
            EXPECT_NE(std::find(reporter.warnings.begin(), reporter.warnings.end(), c.message),
                      reporter.warnings.end())
                << ::testing::PrintToString(reporter.warnings);
    }
}

// Damage a translator can act on: a file cut short, a merge left unresolved,
// a CSV whose first row is not the header. One row per file and reader.
TEST(DamagedFiles, SayWhatIsWrongAndWhere)
{
    const std::string exchange = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<items>\r\n  <item>\r\n"
                                 "    <FileName>a.std</FileName>\r\n    <ID>0</ID>\r\n    <Value>Hi</Value>\r\n"
                                 "    <Translation>Salut</Translation>\r\n  </item>\r\n</items>\r\n";
    const std::string po = "msgctxt \"a.std:0\"\nmsgid \"Hi\"\nmsgstr \"Salut\"\n";
    const std::string conflict = "<<<<<<< HEAD\nmsgstr \"Salut\"\n=======\nmsgstr \"Coucou\"\n>>>>>>> theirs\n";
    const struct {
        const char* name;
        std::string content, message;
    } cases[] = {
        {"cut.xml", exchange.substr(0, exchange.find("Salut") + 3),
         "cut.xml:7: the file ends before the element 'Translation' (opened on line 7) is closed; it may have been "
         "cut short"},
        {"cut2.xml", exchange.substr(0, exchange.find("  </item>")),
         "cut2.xml:7: the file ends before the element 'item' (opened on line 3) is closed"},
        {"merged.xml", exchange.substr(0, exchange.find("    <Translation>")) + "<<<<<<< HEAD\r\n" +
                           "    <Translation>Salut</Translation>\r\n=======\r\n    <Translation>Coucou</Translation>\r\n"
                           ">>>>>>> fr-team\r\n" + exchange.substr(exchange.find("  </item>")),
         "merged.xml:7: git conflict marker '<<<<<<< HEAD' (a merge left unresolved): keep one side of each "
         "conflict, delete the marker lines (<<<<<<<, =======, >>>>>>>) and try again"},
        {"merged.po", po.substr(0, po.find("msgstr")) + conflict,
         "merged.po:3: git conflict marker '<<<<<<< HEAD' (a merge left unresolved)"},
        {"cut.xlf", "<xliff version=\"1.2\"><file original=\"a.std\"><body>\n<trans-unit id=\"0\">\n<source>Hi",
         "cut.xlf:3: the file ends before the element 'source' (opened on line 3) is closed"},
        {"merged.csv", "location,source,target\n<<<<<<< HEAD\na.std:0,Hi,Salut\n=======\na.std:0,Hi,Coucou\n"
                       ">>>>>>> theirs\n",
         "merged.csv:2: git conflict marker '<<<<<<< HEAD'"},
        {"tabs.csv", "id\ttext\ttranslation\na.std:0\tHi\tSalut\n",
         "tabs.csv: row 1 (line 1): the first row must be the header location,source,target (with ',', ';' or tabs between); it "
         "holds 'id\\ttext\\ttranslation': 3 fields separated by tabs"},
        {"extra.csv", "location,source,target,translator\r\na.std:0,Hi,Salut,\r\n",
         "extra.csv: row 1 (line 1): the header names a column 'translator', which is none of location, source, "
         "target, state, note and base"},
        {"twice.csv", "location,source,target,note,Notes\r\n",
         "twice.csv: row 1 (line 1): the header names the column 'Notes' twice"},
        {"short.csv", "location,source,target,state\r\na.std:0,Hi,Salut\r\n",
         "short.csv: row 2 (line 2): a row must have 4 fields (location, source, target, state), this one has 3"},
        {"state.csv", "location,source,target,state\r\na.std:0,Hi,Salut,done\r\n",
         "state.csv: row 2 (line 2): row a.std:0: state 'done' is not needs-review, translated or reviewed (or empty)"},
        {"base.csv", "location,source,target,base\r\na.std:0,Hi,Salut,1.23E+15\r\n",
         "base.csv: row 2 (line 2): row a.std:0: base '1.23E+15' is not a record glossmith-cli wrote"},
        {"order.csv", "source;location;target\n", "order.csv: row 1 (line 1): the first row must be the header "
                                                  "location,source,target (with ',', ';' or tabs between); it holds "
                                                  "'source;location;target': 3 fields separated by ';'"},
        {"nohead.csv", "a.std:0,Hi,Salut\n",
         "nohead.csv: row 1 (line 1): the first row must be the header location,source,target (with ',', ';' or tabs between); it "
         "holds 'a.std:0,Hi,Salut': 3 fields separated by ','; it looks like an entry, so the header row is missing"},
        {"one.csv", "just text\n", "one.csv: row 1 (line 1): the first row must be the header location,source,target (with ',', "
                                   "';' or tabs between); it holds 'just text': no ',', ';' or tab"},
    };
    TTempDir dir;
    for (const auto& c : cases) {
        WriteFile(dir.Path() / c.name, c.content);
        TFormat format;
        ASSERT_TRUE(FormatFromFileName(c.name, format));
        TRecordingReporter reporter;
        try {
            ReadUnits(dir / c.name, format, reporter);
            ADD_FAILURE() << "no error for " << c.name;
        } catch (const TError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(dir / c.message, 0), 0u) << e.what();
        }
    }
}

}  // namespace
}  // namespace glossmith
