// SPDX-License-Identifier: MIT
// PO, XLIFF and CSV around the exchange file: exact round trips, matching by
// identity into a base exchange file, the format names and the encodings
// every reader takes (the readers' handling of other tools' and damaged
// files is in test_convert_read.cpp).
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

using test::ReadFile;
using test::TRecordingReporter;
using test::TTempDir;
using test::WriteFile;

using test::Load;
using test::Rows;
using test::Save;
using test::TRow;

// Runs one conversion with a reporter that is thrown away, so warnings are lost here; tests that
// look at them call ConvertFile themselves. An empty base means that none was named.
TConvertResult Convert(const std::string& in, TFormat from, const std::string& out, TFormat to,
                       const std::string& base = {})
{
    TConvertOptions options;
    options.from = from;
    options.to = to;
    options.base = base;
    TRecordingReporter reporter;
    return ConvertFile(in, out, options, reporter);
}

// Every control character a data file can hold (all but the zero byte).
std::string AllControls()
{
    // Gives 32 characters: the 31 codes from 0x01 to 0x1F and then 0x7F.
    std::string s;
    for (int c = 1; c < 0x20; ++c)
        s.push_back(static_cast<char>(c));
    return s + "\x7F";
}

// Texts that each format has to take care of.
std::vector<TRow> HardRows()
{
    // Besides hard texts, the rows hold hard identities: a negative ID, an empty file name, a name
    // with a colon, a percent sign and spaces, and menu.std again after dialog.std, which a format
    // that groups items by file must not join to the first run. The last text has 5000 + 1 + 3000
    // = 8001 characters. Order counts, since the round trip compares whole lists.
    return {
        {"text\\menu.std", 0, "", ""},
        {"text\\menu.std", 1, "New Game", ""},
        {"text\\menu.std", 2, "Quit", "Quitter"},
        {"text\\menu.std", 3, " ", "  "},
        {"text\\menu.std", 4, "\t", ""},
        {"text\\menu.std", 5, "\n", "\n"},
        {"text\\menu.std", 6, "  leading and trailing  ", " avant et après "},
        {"text\\menu.std", 7, "Hi\r\nthere\r", "Salut\r\nvous\r"},
        {"text\\menu.std", 8, "line one\nline two\n", "ligne un\nligne deux\n"},
        {"text\\menu.std", 9, "\n\nstarts with breaks", ""},
        {"text\\menu.std", 10, AllControls(), "x" + AllControls() + "y"},
        {"text\\menu.std", 11, "\xEF\xBF\xBE and \xEF\xBF\xBF", "\xEF\xBF\xBF"},
        {"text\\menu.std", 12, "C1 \xC2\x85 and \xC2\x9F", "\xC2\x85"},
        {"text\\menu.std", 13, "quotes \" ' and \\ backslash \\n not a break", "\"\\\""},
        {"text\\dialog.std", 0, "Fish & <chips> ]]> &amp; <b>bold</b>", "<b>&</b>"},
        {"text\\dialog.std", 1, "comma, semicolon; %s %1$d {0} 100%", "a,b;c"},
        {"text\\dialog.std", 2, "#: not a comment\n\"quoted line\"\nmsgid \"x\"", "msgstr \"\""},
        {"text\\dialog.std", 3, "Ünïcödé 日本語 \xF0\x9F\x92\xA9", "Ελληνικά"},
        {"text\\dialog.std", -1, "negative id", ""},
        {"text\\menu.std", 14, "the first data file again", ""},
        {"odd name: with colon %41 and space.std", 7, "x", "y"},
        {"", 0, "no file name", ""},
        {"text\\dialog.std", 4, std::string(5000, 'L') + "\n" + std::string(3000, 'M'), "long"},
    };
}

class RoundTrip : public ::testing::TestWithParam<std::pair<TFormat, std::string>> {};

TEST_P(RoundTrip, GivesBackEveryItemExactlyAndInOrder)
{
    const auto [format, extension] = GetParam();
    TTempDir dir;
    Save(HardRows(), dir / "export.xml");
    const std::vector<TRow> original = Load(dir / "export.xml");
    // Checked first, and fatal, so that a difference found later can be put down to the format
    // under test and not to the exchange file.
    ASSERT_EQ(original, HardRows()) << "the exchange file itself holds every row";

    const std::string file = dir / (std::string("texts.") + extension);
    EXPECT_EQ(Convert(dir / "export.xml", TFormat::Exchange, file, format).items, original.size());
    const TConvertResult back = Convert(file, format, dir / "back.xml", TFormat::Exchange);
    // back.xml does not exist yet, so the conversion has no base and builds the exchange file from
    // the entries alone. Order, identity and text must all have survived in the format.
    EXPECT_EQ(back.base, "");
    EXPECT_EQ(Load(dir / "back.xml"), original);
    // Stricter than comparing rows: the new exchange file must have the same bytes as the one it
    // came from.
    EXPECT_EQ(ReadFile(dir.Path() / "back.xml"), ReadFile(dir.Path() / "export.xml"));

    // Back into the exchange file it came from: every entry matches its item.
    const TConvertResult into = Convert(file, format, dir / "export.xml", TFormat::Exchange);
    // No base was named here, but the output exists and is an exchange file, so it serves as its
    // own base. Each entry must then find its item with an unchanged text.
    EXPECT_EQ(into.base, dir / "export.xml");
    EXPECT_EQ(into.matched, original.size());
    EXPECT_EQ(into.notInInput, 0u);
    EXPECT_EQ(into.sourceChanged, 0u);
    EXPECT_EQ(Load(dir / "export.xml"), original);
}

// Every format the registry can write that holds translations (a template
// holds the texts only), under its first extension.
std::vector<std::pair<TFormat, std::string>> TranslationFormats()
{
    std::vector<std::pair<TFormat, std::string>> formats;
    for (const TFormatRow& row : Formats())
        if (row.writer != nullptr && row.format != TFormat::Pot)
            formats.emplace_back(row.format, FormatExtension(row.format));
    return formats;
}

INSTANTIATE_TEST_SUITE_P(Formats, RoundTrip, ::testing::ValuesIn(TranslationFormats()),
                         [](const auto& info) { return std::string(info.param.second); });

TEST(Convert, WritesPOAsGettextDoes)
{
    TMyItems items;
    // The text holds quotes, a tab and a backslash at its end; the translation has line breaks.
    // Each of these needs an escape in PO.
    TMyItem* a = items.Add("text\\menu.std", 12);
    a->SetItemValue("Say \"hi\"\tnow\\");
    a->SetItemTranslation("Dis\n\"salut\"\n");
    items.Add("my file.std", 0);
    std::string po;
    TWriteOptions options;
    options.targetLanguage = "fr";
    WritePO(po, items, options);
    EXPECT_NE(po.find("\"Content-Type: text/plain; charset=UTF-8\\n\"\n"), std::string::npos);
    EXPECT_NE(po.find("\"Language: fr\\n\"\n"), std::string::npos);
    // A text without a line break stays on the line of its keyword. The translation has breaks, so
    // it starts with an empty string and gets one string per line, each ending in its \n. The
    // backslash of the file name is doubled in msgctxt but stands as it is in the "#:" reference.
    EXPECT_NE(po.find("\n#: text\\menu.std:12\n"
                      "msgctxt \"text\\\\menu.std:12\"\n"
                      "msgid \"Say \\\"hi\\\"\\tnow\\\\\"\n"
                      "msgstr \"\"\n"
                      "\"Dis\\n\"\n"
                      "\"\\\"salut\\\"\\n\"\n"),
              std::string::npos)
        << po;
    // Spaces separate the references of a "#:" line, so the space in the name becomes %20 there,
    // while the quoted msgctxt keeps it. The empty text is written in full, too.
    EXPECT_NE(po.find("\n#: my%20file.std:0\nmsgctxt \"my file.std:0\"\nmsgid \"\"\nmsgstr \"\"\n"), std::string::npos)
        << po;
}

// The #: reference names the place as one word: blanks, control bytes and
// '%' as %XX wherever they stand, everything else (UTF-8 too) as it is.
TEST(Convert, POReferencesEscapeBlanksAnywhereInTheName)
{
    const std::pair<std::string, std::string> cases[] = {
        {"text\\plain.std", "text\\plain.std:0"},
        {" lead.std", "%20lead.std:0"},
        {"trail ", "trail%20:0"},
        {"a  b%c", "a%20%20b%25c:0"},
        {"tab\tdel\x7f.std", "tab%09del%7F.std:0"},
        {"\x01%", "%01%25:0"},
        {"\xc3\xbc" "ber.std", "\xc3\xbc" "ber.std:0"},
    };
    TMyItems items;
    for (const auto& [name, reference] : cases)
        items.Add(name, 0);
    std::string po;
    WritePO(po, items, TWriteOptions());
    for (const auto& [name, reference] : cases)
        EXPECT_NE(po.find("\n#: " + reference + "\nmsgctxt "), std::string::npos) << reference << "\n" << po;
}

// Messages and context lines quote texts on one line, cut at the limit's
// character (never inside one), wherever the escapes and the cut fall.
TEST(Convert, QuotedTextsEscapeAndCutAtTheLimit)
{
    const std::string a60(60, 'a'), a59(59, 'a');
    const struct {
        std::string text;
        std::size_t limit;
        std::string quoted;
    } cases[] = {
        {"", 60, "\"\""},
        {a60, 60, "\"" + a60 + "\""},
        {a60 + "b", 60, "\"" + a60 + "...\""},
        {a59 + "\xc3\xa9" + "z", 60, "\"" + a59 + "\xc3\xa9...\""},
        {"1234567\n89\t\"x\\y\r", 60, "\"1234567\\n89\\t\\\"x\\\\y\\r\""},
        {"abcdefgh\x01ijklmnop\x7fq", 60, "\"abcdefgh\\x01ijklmnop\\x7Fq\""},
        {"abcdefghijklmnopq", 10, "\"abcdefghij...\""},
        {"\xe2\x80\xa8" "abcdefghijkl", 5, "\"\xe2\x80\xa8" "abcd...\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QuoteText(c.text, c.limit), c.quoted) << c.text;
        std::string appended = "before ";
        AppendQuotedText(appended, c.text, c.limit);
        EXPECT_EQ(appended, "before " + c.quoted);
    }
}

TEST(Convert, WritesXLIFFWithOneFilePerRunOfADataFile)
{
    TMyItems items;
    // XML 1.0 cannot hold this control character, not even as a character reference, so a
    // placeholder element has to stand for it.
    items.Add("a.std", 0)->SetItemValue("one\x01");
    TMyItem* b = items.Add("a.std", 1);
    b->SetItemValue("two");
    b->SetItemTranslation("deux\r");
    items.Add("b.std", 0)->SetItemValue("three");
    // a.std comes back after b.std. To keep the order of the items it must open a second file
    // element instead of joining the first one.
    items.Add("a.std", 2)->SetItemValue("four");
    std::string xlf;
    WriteXLIFF(xlf, items, TWriteOptions{});
    EXPECT_NE(xlf.find("<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">"), std::string::npos);
    std::size_t files = 0;
    // Counts the file elements of a.std. Each search starts one character behind the last hit,
    // otherwise it would find the same place again.
    for (std::size_t at = xlf.find("<file original=\"a.std\""); at != std::string::npos;
         at = xlf.find("<file original=\"a.std\"", at + 1))
        ++files;
    EXPECT_EQ(files, 2u) << xlf;
    EXPECT_NE(xlf.find("<source>one<ph id=\"1\" ctype=\"x-control-char\">U+0001</ph></source>"), std::string::npos);
    EXPECT_NE(xlf.find("<trans-unit id=\"1\" resname=\"a.std:1\" approved=\"yes\" xml:space=\"preserve\">"),
              std::string::npos);
    // An XML reader turns a bare CR into LF, so the CR has to be written as a character reference
    // to come back as it was.
    EXPECT_NE(xlf.find("<target state=\"translated\">deux&#13;</target>"), std::string::npos);
    EXPECT_EQ(xlf.find("<target state=\"translated\"></target>"), std::string::npos) << "no empty targets";
    // The first and the last "<target" are the same place, so there is exactly one, the one of the
    // translated item.
    EXPECT_EQ(xlf.find("<target"), xlf.rfind("<target")) << "a target only where there is a translation";
}

TEST(Convert, WritesCSVWithBOMAndQuotedFields)
{
    TMyItems items;
    TMyItem* a = items.Add("text\\menu.std", 1);
    a->SetItemValue("say \"hi\",\r\nall");
    std::string csv;
    WriteCSV(csv, items, TWriteOptions{});
    EXPECT_EQ(csv, "\xEF\xBB\xBFlocation,source,target,state,note,base\r\n\"text\\menu.std:1\",\"say \"\"hi\"\",\r\nall\",\"\",\"\",\"\",\"" +
                       TranslationRecord("") + "\"\r\n");
}

// Gives each test an exchange file to convert into. The counts in the tests rest on these four
// items, of which "Yes" alone has no translation.
class IntoBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        Save({{"a.std", 0, "Yes", ""}, {"a.std", 1, "No", "Non"}, {"b.std", 0, "Maybe", "Peut-être"},
              {"b.std", 1, "Later", "Plus tard"}},
             dir / "export.xml");
    }
    TTempDir dir;
};

TEST_F(IntoBase, MatchesEntriesByIdentityNeverByPosition)
{
    WriteFile(dir.Path() / "fr.po", "msgctxt \"b.std:0\"\nmsgid \"Maybe\"\nmsgstr \"Peut-etre\"\n\n"
                                    "msgctxt \"a.std:0\"\nmsgid \"Yes\"\nmsgstr \"Oui\"\n\n"
                                    "msgctxt \"a.std:1\"\nmsgid \"No\"\nmsgstr \"\"\n");
    const TConvertResult r = Convert(dir / "fr.po", TFormat::Po, dir / "export.xml", TFormat::Exchange);
    EXPECT_EQ(r.matched, 3u);
    EXPECT_EQ(r.notInInput, 1u);
    // The empty msgstr of a.std:1 leaves "Non" as it was.
    EXPECT_EQ(Load(dir / "export.xml"), (std::vector<TRow>{{"a.std", 0, "Yes", "Oui"},
                                                          {"a.std", 1, "No", "Non"},
                                                          {"b.std", 0, "Maybe", "Peut-etre"},
                                                          {"b.std", 1, "Later", "Plus tard"}}));
}

TEST_F(IntoBase, AnExplicitBaseLeavesItUntouched)
{
    WriteFile(dir.Path() / "fr.csv", "location,source,target\nb.std:1,Later,Bientôt\n");
    const std::string before = ReadFile(dir.Path() / "export.xml");
    // With a base named, the base is read and the result goes to new.xml; without one, the output
    // file would be its own base and be changed.
    Convert(dir / "fr.csv", TFormat::Csv, dir / "new.xml", TFormat::Exchange, dir / "export.xml");
    EXPECT_EQ(ReadFile(dir.Path() / "export.xml"), before);
    EXPECT_EQ(Load(dir / "new.xml").back(), (TRow{"b.std", 1, "Later", "Bientôt"}));
}

TEST_F(IntoBase, FuzzyTranslationsAreKeptForReviewAndChangedTextsAreReported)
{
    WriteFile(dir.Path() / "fr.po", "#, fuzzy\nmsgctxt \"a.std:1\"\nmsgid \"No\"\nmsgstr \"Nan\"\n\n"
                                    "msgctxt \"b.std:1\"\nmsgid \"Later!\"\nmsgstr \"Plus tard !\"\n");
    TConvertOptions options;
    options.from = TFormat::Po;
    options.to = TFormat::Exchange;
    TRecordingReporter reporter;
    const TConvertResult r = ConvertFile(dir / "fr.po", dir / "export.xml", options, reporter);
    EXPECT_EQ(r.fuzzy, 1u);
    EXPECT_EQ(r.sourceChanged, 1u);
    EXPECT_TRUE(reporter.log.empty());
    ASSERT_EQ(reporter.warnings.size(), 3u);
    EXPECT_EQ(reporter.warnings[0], dir / "fr.po" + ":8: item b.std:1: the exchange file's text is now \"Later\", not "
                                                    "\"Later!\", and no other item free for it has that text; the "
                                                    "translation is not taken (glossmith-cli merge carries "
                                                    "translations over by their text; --take-changed takes it as it is)");
    EXPECT_EQ(reporter.warnings[2], "translations that replaced a different one of the exchange file: 1, at " +
                                        dir / "fr.po" + ":4 a.std:1 \"Nan\" for \"Non\"");
    EXPECT_EQ(reporter.warnings[1], "entries marked as not final (PO fuzzy, XLIFF state new or needs-...), taken as "
                                    "needing review (the import leaves them out of the game without --use-fuzzy): "
                                    "1, at " + dir / "fr.po" + ":4 a.std:1");
    std::vector<TRow> rows = Load(dir / "export.xml");
    EXPECT_EQ(rows[1], (TRow{"a.std", 1, "No", "Nan"})) << "a fuzzy translation is kept";
    TMyItems items;
    LoadItemsFromXML(items, reporter, dir / "export.xml");
    EXPECT_EQ(items.Items(1)->ItemState(), "needs-review");
    EXPECT_EQ(items.Items(3)->ItemState(), "");
    EXPECT_EQ(rows[3], (TRow{"b.std", 1, "Later", "Plus tard"})) << "a translation of another text is not taken";

    options.takeChanged = true;
    TRecordingReporter taking;
    EXPECT_EQ(ConvertFile(dir / "fr.po", dir / "export.xml", options, taking).sourceChanged, 1u);
    ASSERT_EQ(taking.warnings.size(), 3u);
    EXPECT_NE(taking.warnings[0].find("the translation is taken (--take-changed)"), std::string::npos);
    EXPECT_EQ(taking.warnings[2], "translations that replaced a different one of the exchange file: 1, at " +
                                      dir / "fr.po" + ":8 b.std:1 \"Plus tard !\" for \"Plus tard\"");
    rows = Load(dir / "export.xml");
    EXPECT_EQ(rows[3], (TRow{"b.std", 1, "Later", "Plus tard !"})) << "taken, and the text stays the exchange file's";
}

TEST_F(IntoBase, UnknownOrRepeatedEntriesAreErrorsNamingThemAndNothingIsWritten)
{
    const std::string before = ReadFile(dir.Path() / "export.xml");
    const struct {
        std::string po, message;
    } cases[] = {
        {"msgctxt \"a.std:0\"\nmsgid \"Yes\"\nmsgstr \"Oui\"\n\nmsgctxt \"c.std:5\"\nmsgid \"Hm\"\nmsgstr \"\"\n",
         ":7: entry c.std:5 is not in the exchange file '" + dir / "export.xml" +
             "'; nothing was written (--skip-missing leaves it out and converts the rest)"},
        {"msgctxt \"a.std:0\"\nmsgid \"Yes\"\nmsgstr \"Oui\"\n\nmsgctxt \"a.std:0\"\nmsgid \"Yes\"\nmsgstr \"Si\"\n",
         ":7: a second entry for item a.std:0 (the first is on line 3)"},
    };
    for (const auto& c : cases) {
        WriteFile(dir.Path() / "fr.po", c.po);
        try {
            Convert(dir / "fr.po", TFormat::Po, dir / "export.xml", TFormat::Exchange);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const TTranslationFileError& e) {
            EXPECT_EQ(e.what(), dir / "fr.po" + c.message);
        }
        // The good first entry must not have reached the file: an error anywhere leaves the
        // exchange file with its old bytes.
        EXPECT_EQ(ReadFile(dir.Path() / "export.xml"), before);
    }
}

// A spreadsheet saves every line break of a cell as LF (Calc turns CR LF and
// CR alike): such an entry is of its item's text and gives its translation,
// counted in one warning; check [newlines] then finds the lost CR.
TEST_F(IntoBase, AnEntryWhoseLineEndsASpreadsheetRewroteIsOfItsItemsText)
{
    // Replaces the fixture's file with texts that have the three kinds of line ends: CR LF, CR and
    // LF.
    Save({{"a.std", 0, "Two\r\nlines", ""}, {"a.std", 1, "Old\rMac", ""}, {"a.std", 2, "Two\nlines", ""}},
         dir / "export.xml");
    WriteFile(dir.Path() / "fr.csv", "location,source,target\na.std:0,\"Two\nlines\",\"Deux\nlignes\"\n"
                                     "a.std:1,\"Old\nMac\",\"Vieux\nMac\"\na.std:2,\"Two\nlines\",\"Deux lignes\"\n");
    TConvertOptions options;
    options.from = TFormat::Csv;
    options.to = TFormat::Exchange;
    TRecordingReporter reporter;
    const TConvertResult r = ConvertFile(dir / "fr.csv", dir / "export.xml", options, reporter);
    // The third item has LF in the exchange file already, so its entry matches exactly and does
    // not count. The first two match once line ends are treated alike.
    EXPECT_EQ(r.rewritten, 2u);
    EXPECT_EQ(r.sourceChanged, 0u);
    EXPECT_EQ(reporter.warnings,
              std::vector<std::string>{std::string(kRewrittenEntries) + ": 2, at " + dir / "fr.csv" +
                                       ": row 2 (line 2) a.std:0, " + dir / "fr.csv" + ": row 3 (line 5) a.std:1"});
    EXPECT_EQ(Load(dir / "export.xml"), (std::vector<TRow>{{"a.std", 0, "Two\r\nlines", "Deux\nlignes"},
                                                          {"a.std", 1, "Old\rMac", "Vieux\nMac"},
                                                          {"a.std", 2, "Two\nlines", "Deux lignes"}}))
        << "the item's text stays, the translation is taken as it is";
}

TEST(Convert, RefusesNothingToDoAndABaseThatIsNotUsed)
{
    TTempDir dir;
    Save({{"a.std", 0, "x", ""}}, dir / "export.xml");
    EXPECT_THROW(Convert(dir / "export.xml", TFormat::Exchange, dir / "a.po", TFormat::Po, dir / "export.xml"), TError);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "a.po"));
    ASSERT_NO_THROW(Convert(dir / "export.xml", TFormat::Exchange, dir / "a.po", TFormat::Po));
    EXPECT_THROW(Convert(dir / "a.po", TFormat::Po, dir / "b.po", TFormat::Po), TError);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "b.po"));
}

TEST(Convert, FormatsFollowFromNames)
{
    // The format in a row with known == false is a filler and is not compared. "po" has no dot, so
    // it is a name without an extension.
    const struct {
        const char* name;
        bool known;
        TFormat format;
    } cases[] = {
        {"export.xml", true, TFormat::Exchange}, {"fr.po", true, TFormat::Po},      {"FR.PO", true, TFormat::Po},
        {"fr.pot", true, TFormat::Pot},          {"a.xlf", true, TFormat::Xliff},   {"a.xliff", true, TFormat::Xliff},
        {"dir.d/a.csv", true, TFormat::Csv},     {"notes.txt", false, TFormat::Po}, {"po", false, TFormat::Po},
    };
    for (const auto& c : cases) {
        TFormat format = TFormat::Exchange;
        EXPECT_EQ(FormatFromFileName(c.name, format), c.known) << c.name;
        if (c.known) {
            EXPECT_EQ(format, c.format) << c.name;
        }
    }
    // A format's name is accepted in capitals too.
    TFormat format;
    EXPECT_TRUE(FormatFromName("XLIFF", format));
    EXPECT_EQ(format, TFormat::Xliff);
    EXPECT_FALSE(FormatFromName("tmx", format));
}

// A file's name gives the language only when its stem is a language tag.
TEST(Convert, LanguageOnlyFromALanguageTag)
{
    // The tag is returned as written, with "_" or "-". A region can be two capitals or three
    // digits, so "es-419" passes and "fr-BRA" does not. Capitals for the language, a separator
    // with nothing behind it, and words such as "out" or "items" give no language. The folder in
    // front does not matter.
    const std::pair<const char*, const char*> cases[] = {
        {"fr.po", "fr"},          {"dir.d/pt_BR.xlf", "pt_BR"}, {"pt-BR.po", "pt-BR"}, {"es-419.po", "es-419"},
        {"sr@latin.po", "sr@latin"},
        {"out.po", ""},           {"new.pot", ""},              {"pl-v2.po", ""},      {"items.po", ""},
        {"xx.po", ""},            {"FR.po", ""},                {"fr_.po", ""},        {"fr@.po", ""},
        {"fr-BRA.po", ""},        {"ne.po", "ne"},              {"new.po", ""},
    };
    for (const auto& [name, language] : cases)
        EXPECT_EQ(LanguageFromFileName(name), language) << name;
}

// A template holds the texts only: convert writes no translation and no
// language into a .pot, msgfmt and msgmerge take it, and --from pot reads it.
TEST(Convert, APotIsATemplate)
{
    TTempDir dir;
    Save({{"a.std", 0, "Yes", "Oui"}, {"a.std", 1, "No", ""}}, dir / "export.xml");
    TConvertOptions options;
    options.from = TFormat::Exchange;
    // The format comes from the extension alone; "fr" is a language tag, but a template must not
    // pick it up.
    ASSERT_TRUE(FormatFromFileName("fr.pot", options.to));
    options.write.targetLanguage.clear();
    TRecordingReporter reporter;
    ConvertFile(dir / "export.xml", dir / "fr.pot", options, reporter);
    EXPECT_EQ(reporter.warnings, std::vector<std::string>{}) << "a template names no language";
    const std::string pot = ReadFile(dir / "fr.pot");
    // The item "Yes" has the translation "Oui" in the exchange file, and the template must drop
    // it.
    EXPECT_EQ(pot.find("Oui"), std::string::npos) << pot;
    EXPECT_NE(pot.find("\"Language: \\n\"\n"), std::string::npos) << pot;
    EXPECT_NE(pot.find("msgid \"Yes\"\nmsgstr \"\"\n"), std::string::npos) << pot;
    const test::TRunResult r =
        test::Run(test::CliPath(), {"convert", "fr.pot", "back.xml", "--from", "pot"}, dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // back.xml is built from the template alone, so "Yes" comes back without the translation it
    // had in export.xml.
    EXPECT_EQ(Load(dir / "back.xml"), (std::vector<TRow>{{"a.std", 0, "Yes", ""}, {"a.std", 1, "No", ""}}));
}

// Every name and extension of a format's row is taken, by the core and by the
// command line's --from, and nothing else names a format.
TEST(Convert, FormatNamesComeFromTheTable)
{
    TTempDir dir;
    Save({{"a.std", 0, "x", "y"}}, dir / "export.xml");
    for (const TFormatRow& row : Formats()) {
        std::vector<std::string> names{row.name};
        // The aliases of a row are words separated by spaces. The inner test keeps an empty name
        // out of the list when the last read finds nothing more.
        for (std::istringstream aliases(row.aliases); aliases;) {
            std::string alias;
            if (aliases >> alias)
                names.push_back(alias);
        }
        for (const std::string& name : names) {
            // Set to a known value before each call, so the check does not depend on what the
            // previous name left behind.
            TFormat format = TFormat::Exchange;
            EXPECT_TRUE(FormatFromName(name, format)) << name;
            EXPECT_EQ(format, row.format) << name;
            EXPECT_NE(std::find(FormatNames().begin(), FormatNames().end(), name), FormatNames().end()) << name;
            // The command line takes it (reading export.xml as another
            // format fails, but not on the option).
            const test::TRunResult r =
                test::Run(test::CliPath(), {"stats", "export.xml", "--from", name}, dir.Path());
            // An option that was refused would be named in the error output. The exit code is of
            // no use here, since export.xml is not a valid file of most formats.
            EXPECT_EQ(r.err.find("--from"), std::string::npos) << name << ": " << r.err;
        }
        for (std::istringstream extensions(row.extensions); extensions;) {
            std::string extension;
            if (!(extensions >> extension))
                break;
            // Extensions must match whatever their case. The cast to unsigned char is required, as
            // toupper is undefined for negative values.
            for (char& c : extension)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            TFormat format = TFormat::Exchange;
            EXPECT_TRUE(FormatFromFileName("dir.d/f." + extension, format)) << extension;
            EXPECT_EQ(format, row.format) << extension;
        }
        EXPECT_EQ(std::string(FormatName(row.format)), row.title);
    }
    EXPECT_EQ(FormatNameList(), "exchange, po, xliff, csv, tsv or pot");
    // A name outside the table must be refused by the command line as well, with exit code 2.
    const test::TRunResult r = test::Run(test::CliPath(), {"stats", "export.xml", "--from", "tmx"}, dir.Path());
    EXPECT_EQ(r.exitCode, 2);
}

TEST(Convert, ItemIdentitySplitsAtTheLastColon)
{
    // The number must be a whole signed 32-bit value: 2147483647 is the largest that fits and one
    // more is refused. A colon within the name is fine and an empty name is allowed, but a missing
    // number, a space before it or a letter after it is not.
    const struct {
        const char* text;
        bool ok;
        const char* fileName;
        std::int32_t id;
    } cases[] = {
        {"text\\menu.std:12", true, "text\\menu.std", 12}, {"a:b.std:-3", true, "a:b.std", -3},
        {"x:2147483647", true, "x", 2147483647},           {"x:2147483648", false, "", 0},
        {"menu.std", false, "", 0},                        {":5", true, "", 5},
        {"menu.std:", false, "", 0},                       {"menu.std:1a", false, "", 0},
        {"menu.std: 1", false, "", 0},
    };
    for (const auto& c : cases) {
        std::string name;
        std::int32_t id = 0;
        EXPECT_EQ(ParseItemIdentity(c.text, name, id), c.ok) << c.text;
        // Name and number are compared after a success only; a refused text promises nothing about
        // them.
        if (c.ok) {
            EXPECT_EQ(name, c.fileName);
            EXPECT_EQ(id, c.id);
        }
    }
}

TEST(Convert, TSVIsCSVWithTabs)
{
    TTempDir dir;
    Save({{"a.std", 0, "Tab\there, \"quoted\"", "Tab\tici"}, {"a.std", 1, "Plain", ""}}, dir / "export.xml");
    EXPECT_EQ(Convert(dir / "export.xml", TFormat::Exchange, dir / "fr.tsv", TFormat::Tsv).items, 2u);
    EXPECT_EQ(ReadFile(dir.Path() / "fr.tsv"),
              "\xEF\xBB\xBFlocation\tsource\ttarget\tstate\tnote\tbase\r\n"
              "\"a.std:0\"\t\"Tab\there, \"\"quoted\"\"\"\t\"Tab\tici\"\t\"\"\t\"\"\t\"" + TranslationRecord("Tab\tici") + "\"\r\n"
              "\"a.std:1\"\t\"Plain\"\t\"\"\t\"\"\t\"\"\t\"" + TranslationRecord("") + "\"\r\n");
    Convert(dir / "fr.tsv", TFormat::Tsv, dir / "back.xml", TFormat::Exchange);
    EXPECT_EQ(Load(dir / "back.xml"), Load(dir / "export.xml"));
    TFormat format;
    ASSERT_TRUE(FormatFromFileName("fr.TSV", format));
    EXPECT_EQ(format, TFormat::Tsv);
}

// The loaders give each item's line, the same in both.
TEST(Convert, BothExchangeReadersGiveTheSameLines)
{
    TTempDir dir;
    // Items spread over lines as a hand-edited file has them, one without a
    // Translation element; the comment makes the fast reader give up.
    const std::string body = "<items>\n\n  <item><FileName>a.std</FileName><ID>0</ID>\n    <Value>x\ny</Value>\n"
                             "    <Translation>z</Translation></item>\n  <item>\n<FileName>a.std</FileName>"
                             "<ID>1</ID><Value/></item>\n  <item><FileName>a.std</FileName><ID>2</ID>\n\n<Translation>\n</Translation></item>\n"
                             "</items>\n";
    WriteFile(dir.Path() / "plain.xml", body);
    WriteFile(dir.Path() / "document.xml", "<!-- hand-edited -->\n" + body);
    TRecordingReporter reporter;
    TMyItems plain, document;
    std::vector<std::size_t> plainLines, documentLines;
    TExchangeReader(reporter, dir / "plain.xml").Load(plain, &plainLines);
    TExchangeReader(reporter, dir / "document.xml").Load(document, &documentLines);
    EXPECT_EQ(plainLines, (std::vector<std::size_t>{6, 7, 11}));
    EXPECT_EQ(documentLines, (std::vector<std::size_t>{7, 8, 12}));
    EXPECT_EQ(Rows(plain), Rows(document));
}

}  // namespace
}  // namespace glossmith

namespace glossmith {
namespace {

// The UTF-16 form of a UTF-8 text, with a byte-order mark unless told not.
std::string UTF16(std::string_view utf8, bool bigEndian, bool mark = true)
{
    std::u16string units;
    // Moves on by the length CodePointAt reports, as a character takes one to four bytes.
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t length = 0;
        const char32_t cp = CodePointAt(utf8, i, length);
        i += length;
        if (cp >= 0x10000) {
            // Characters above U+FFFF become two units. For U+1F600 the rest is 0xF600; its upper
            // bits give 0xD83D and its lower ten bits 0xDE00.
            units.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(cp));
        }
    }
    std::string out = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
    for (const char16_t u : units) {
        const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
        // The braces build a string from exactly two characters, so a zero byte, which each ASCII
        // letter has in UTF-16, is kept.
        out += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return out;
}

// Every reader takes a file saved as UTF-16 with a byte-order mark, in
// either byte order, as the same file in UTF-8, also when it is read a few
// bytes at a time.
TEST(Unicode, EveryReaderTakesUTF16WithAMark)
{
    TTempDir dir;
    // Has a character outside the 16-bit range, which needs two units, and a CR LF inside a text,
    // which affects the line numbers.
    const std::vector<TRow> rows = {{"text\\menu.std", 0, "Caf\u00E9 \U0001F600", "Caf\u00E9 \U0001F600 !"},
                                    {"a.std", 1, "two\r\nlines\t\"q\"", "deux\r\nlignes"},
                                    {"a.std", 2, "<b>&amp;</b>", ""}};
    Save(rows, dir / "export.xml");
    for (const char* name : {"fr.po", "fr.csv", "fr.tsv", "fr.xlf"}) {
        TFormat format;
        ASSERT_TRUE(FormatFromFileName(name, format));
        Convert(dir / "export.xml", TFormat::Exchange, dir / name, format);
        TRecordingReporter reporter;
        // The UTF-8 file read by the same reader is the measure for both UTF-16 versions.
        const std::vector<TUnit> expected = ReadUnits(dir / name, format, reporter);
        ASSERT_EQ(expected.size(), 3u) << name;
        std::string utf8 = ReadFile(dir / name);
        // UTF16 puts its own mark in front. A mark left from the UTF-8 file would be converted as
        // well and stand there as a second one.
        if (utf8.rfind("\xEF\xBB\xBF", 0) == 0)
            utf8.erase(0, 3);
        if (format == TFormat::Xliff)  // a UTF-16 writer says so
            utf8.replace(utf8.find("UTF-8"), 5, "UTF-16");
        for (const bool bigEndian : {false, true}) {
            const std::string path = dir / (std::string(bigEndian ? "be-" : "le-") + name);
            WriteFile(path, UTF16(utf8, bigEndian));
            const std::vector<TUnit> units = ReadUnits(path, format, reporter);
            ASSERT_EQ(units.size(), expected.size()) << path;
            for (std::size_t i = 0; i < units.size(); ++i) {
                EXPECT_EQ(units[i].value, expected[i].value) << path;
                EXPECT_EQ(units[i].translation, expected[i].translation) << path;
                // Lines have to be counted in characters after decoding, not in bytes, to come out
                // the same.
                EXPECT_EQ(units[i].line, expected[i].line) << path;
            }
            if (format == TFormat::Po || format == TFormat::Csv) {
                std::vector<std::string> small, whole;
                // Makes a sink that adds each unit to the given list. It holds the list by
                // reference, so the list must outlive the read.
                const auto collect = [](std::vector<std::string>& out) {
                    return TUnitSink([&out](TUnit& unit) { out.push_back(unit.value + "|" + unit.translation); });
                };
                const std::string bytes = ReadFile(path);
                if (format == TFormat::Po) {
                    // Five is odd, so pieces of that size end in the middle of a two-byte unit,
                    // and the reader has to carry the rest over to the next piece.
                    ReadPOFile(path, collect(small), 5);
                    ReadPO(bytes, path, collect(whole));
                } else {
                    ReadCSVFile(path, collect(small), 5);
                    ReadCSV(bytes, path, collect(whole));
                }
                EXPECT_EQ(small, whole) << path;
                // Two empty lists would be equal as well, so the count is checked too.
                EXPECT_EQ(whole.size(), 3u) << path;
            }
        }
    }
}

// Other encodings are refused by the name of what was found, with the way
// to save the file as UTF-8; a message never holds a zero byte.
TEST(Unicode, OtherEncodingsAreNamed)
{
    TTempDir dir;
    const std::string csv = "location,source,target\r\na.std:0,Yes,Oui\r\n";
    const std::string save = "save it as UTF-8 (in a spreadsheet: Save As, Text CSV, character set Unicode (UTF-8))";
    const struct {
        const char* name;
        std::string bytes, message;
    } cases[] = {
        {"nomark.csv", UTF16(csv, false, false),
         ": this file is UTF-16 without a byte-order mark: " + save + ", or as UTF-16 with one (\"Unicode Text\")"},
        {"nomark-be.po", UTF16("msgid \"\"\nmsgstr \"\"\n", true, false),
         ": this file is UTF-16 without a byte-order mark: " + save + ", or as UTF-16 with one (\"Unicode Text\")"},
        {"nomark.xlf", UTF16("<?xml version=\"1.0\"?><xliff/>", false, false),
         ": this file is UTF-16 without a byte-order mark: " + save + ", or as UTF-16 with one (\"Unicode Text\")"},
        {"wide.csv", std::string("\xFF\xFE\0\0", 4) + "l\0\0\0", ": this file is UTF-32: " + save},
        {"lone.csv", UTF16(csv, false) + std::string("\x00\xD8" "a\0", 4),
         ":3: not valid UTF-16 (a surrogate without its pair): " + save},
        {"cut.csv", UTF16(csv, false) + "a", ":3: the file ends inside a UTF-16 character; it may have been cut short"},
    };
    for (const auto& c : cases) {
        const std::string path = dir / c.name;
        WriteFile(path, c.bytes);
        TFormat format;
        ASSERT_TRUE(FormatFromFileName(c.name, format));
        TRecordingReporter reporter;
        try {
            ReadUnits(path, format, reporter);
            ADD_FAILURE() << "no error for " << c.name;
        } catch (const TError& e) {
            // Compares the full message instead of its start, so a stray zero byte or any extra
            // text would show.
            EXPECT_EQ(std::string(e.what()), path + c.message);
        }
    }
}

}  // namespace
}  // namespace glossmith
