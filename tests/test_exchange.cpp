// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <thread>
#include <chrono>

#include "support/errors.h"
#include "data/exchange.h"
#include "data/exchange_internal.h"
#include "support/fileio.h"
#include "tests/process_helpers.h"
#include "tests/test_helpers.h"
#include "tools/corpus.h"

namespace glossmith {
namespace {

using test::Texts;
using test::TItemText;
using test::TRecordingReporter;
using test::TTempDir;


// Saves the texts through one collection and loads them into a fresh one, so nothing can survive
// except through the file. The file stays at path, and several tests call this just to have one
// written.
std::vector<TItemText> RoundTrip(const std::vector<TItemText>& texts, const std::string& path)
{
    TMyItems items;
    for (const TItemText& t : texts) {
        TMyItem* item = items.Add(t.fileName, t.id);
        item->SetItemValue(t.value);
        item->SetItemTranslation(t.translation);
    }
    TRecordingReporter reporter;
    SaveItemsToXML(items, reporter, path);
    TMyItems loaded;
    LoadItemsFromXML(loaded, reporter, path);
    return Texts(loaded);
}

TEST(ExchangeFile, WritesTheDocumentLayout)
{
    TTempDir dir;
    TMyItems items;
    // Added before menu.std and expected first in the file: items are written in the order of
    // adding, not sorted.
    TMyItem* item = items.Add("text\\menu.std", 3);
    item->SetItemValue("Fish & <chips>");
    items.Add("menu.std", 0)->SetItemTranslation("Ja");
    TRecordingReporter reporter;
    SaveItemsToXML(items, reporter, dir / "export.xml");
    EXPECT_EQ(test::ReadFile(dir / "export.xml"),
              "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\r\n"
              "<items>\r\n"
              "  <item>\r\n"
              "    <FileName>text\\menu.std</FileName>\r\n"
              "    <ID>3</ID>\r\n"
              "    <Value>Fish &amp; &lt;chips&gt;</Value>\r\n"
              "    <Translation/>\r\n"
              "  </item>\r\n"
              "  <item>\r\n"
              "    <FileName>menu.std</FileName>\r\n"
              "    <ID>0</ID>\r\n"
              "    <Value/>\r\n"
              "    <Translation>Ja</Translation>\r\n"
              "  </item>\r\n"
              "</items>\r\n");
    // The closing empty status clears the message.
    EXPECT_EQ(reporter.statuses, (std::vector<std::string>{"Exporting data to XML...", ""}));
    EXPECT_EQ(reporter.itemMax, 2);
    EXPECT_EQ(reporter.itemSteps, 2);
    // The position goes back to 0 at the end, so the steps are counted apart from it.
    EXPECT_EQ(reporter.itemPos, 0);
    EXPECT_EQ(test::FilesEndingIn(dir.Path(), {".tmp"}), std::vector<std::string>{});
}

TEST(ExchangeFile, RoundTripIsExact)
{
    TTempDir dir;
    // These are texts a careless writer or parser would alter. A parser turns a raw CR into LF, so
    // CR has to travel as a character reference, as do the control characters. Texts of blanks
    // alone must not be taken for indentation, and the last item has nothing in it at all.
    const std::vector<TItemText> texts{
        {"text\\menu.std", 0, "plain", ""},
        {"text\\menu.std", 1, "   ", "\t"},                                   // only blanks
        {"text\\menu.std", 2, "  lead and trail  ", " x "},
        {"a\\b.std", -7, "CR\rLF\nCRLF\r\nend", "\r\n"},
        {"a\\b.std", 2147483647, "ctrl \x01\x02\x1F\x7F bell", "\x0B\x0C"},
        {"c.std", 5, "<b>&amp;</b> \"q\" 'a' ]]>", "&lt;"},
        {"c.std", 6, "\xC3\xA9\xD0\xBC\xE5\xAE\x9D\xF0\x9F\x92\xA8", "\xF0\x9F\x97\xA1\xEF\xB8\x8F"},
        {"", 0, "", ""},
    };
    EXPECT_EQ(RoundTrip(texts, dir / "x.xml"), texts);
}

TEST(ExchangeFile, EmptyCollection)
{
    TTempDir dir;
    TRecordingReporter reporter;
    // RoundTrip keeps its reporter to itself, so the file is loaded once more below to look at the
    // progress of an empty load.
    EXPECT_TRUE(RoundTrip({}, dir / "x.xml").empty());
    TMyItems loaded;
    LoadItemsFromXML(loaded, reporter, dir / "x.xml");
    EXPECT_EQ(reporter.itemMax, 0);
}

TEST(ExchangeFile, LoadReportsAndResets)
{
    TTempDir dir;
    // Used only to write a file with two items; the result is dropped.
    RoundTrip({{"a.std", 0, "x", ""}, {"a.std", 1, "y", ""}}, dir / "x.xml");
    TMyItems items;
    TRecordingReporter reporter;
    LoadItemsFromXML(items, reporter, dir / "x.xml");
    EXPECT_EQ(reporter.statuses, (std::vector<std::string>{"Importing data from XML...", ""}));
    EXPECT_EQ(reporter.itemMax, 2);
    EXPECT_EQ(reporter.itemSteps, 2);
    EXPECT_EQ(reporter.events, 3);  // once after counting the items, once per item
    EXPECT_EQ(reporter.itemPos, 0);
}

// The items are counted first (a pass over the whole file) only for an item
// bar somebody sees: a console without a terminal, or no reporter at all,
// reads the file once.
TEST(ExchangeFile, CountsItemsOnlyForAProgressBarSomebodySees)
{
    TTempDir dir;
    RoundTrip({{"a.std", 0, "x", "X"}, {"a.std", 1, "y", ""}, {"b.std", 0, "z", "Z"}}, dir / "x.xml");
    for (const bool shows : {true, false}) {
        SCOPED_TRACE(shows ? "shown" : "not shown");
        TRecordingReporter reporter, progress;
        reporter.showsProgress = progress.showsProgress = shows;
        std::vector<std::string> inPlace, ahead;
        TExchangeReader(reporter, dir / "x.xml").Read([&](const TItemView& item) { inPlace.emplace_back(item.value); });
        {
            TExchangeReader reader(progress, dir / "x.xml", {.lines = false});
            while (const TItemView* item = reader.Next())
                ahead.emplace_back(item->value);
        }
        const std::vector<std::string> all{"x", "y", "z"};
        EXPECT_EQ(inPlace, all);
        EXPECT_EQ(ahead, all);
        EXPECT_EQ(reporter.itemMax, shows ? 3 : 0);
        EXPECT_EQ(progress.itemMax, shows ? 3 : 0);
        EXPECT_EQ(reporter.itemSteps, 3);
        EXPECT_EQ(progress.itemSteps, 3);
    }
}

// A caller that sizes its tables by the count gets it whether or not a
// progress bar shows it, without the count changing what is read or shown.
TEST(ExchangeFile, ReadingAheadCountsForACallerThatSizesItsTables)
{
    TTempDir dir;
    RoundTrip({{"a.std", 0, "x", "X"}, {"a.std", 1, "y", ""}, {"b.std", 0, "z", "Z"}}, dir / "x.xml");
    RoundTrip({}, dir / "empty.xml");
    struct TCase {
        const char* name;
        long long itemCount;
        int progress;  // 0: none, 1: a reporter that shows none, 2: one that shows it
        const char* file;
        long long counted, shownMax;
    };
    const TCase cases[] = {
        {"always, no reporter", kCountAlways, 0, "x.xml", 3, 100},  // 100: never set
        {"always, progress not shown", kCountAlways, 1, "x.xml", 3, 3},
        {"always, progress shown", kCountAlways, 2, "x.xml", 3, 3},
        {"always, no items", kCountAlways, 1, "empty.xml", 0, 0},
        {"for a bar nobody sees", kCountItems, 1, "x.xml", 0, 0},
        {"for a bar shown", kCountItems, 2, "x.xml", 3, 3},
        {"uncounted", kUncounted, 2, "x.xml", 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TRecordingReporter progress;
        progress.showsProgress = c.progress == 2;
        std::vector<std::string> values;
        TNullReporter none;
        TExchangeReader reader(c.progress == 0 ? static_cast<TReporter&>(none) : progress, dir / c.file,
                               {.lines = false, .itemCount = c.itemCount});
        while (const TItemView* item = reader.Next())
            values.emplace_back(item->value);
        EXPECT_EQ(reader.Counted(), c.counted);
        EXPECT_EQ(values.size(), static_cast<std::size_t>(c.counted == 0 && c.itemCount == kCountAlways ? 0 : 3));
        EXPECT_EQ(progress.itemMax, c.shownMax);
        EXPECT_EQ(progress.itemSteps, c.progress == 0 ? 0 : static_cast<long long>(values.size()));
    }
}

// xml is the complete content of the file, and items is the complete expected collection in file
// order.
struct TLoadCase {
    const char* name;
    std::string xml;
    std::vector<TItemText> items;
};

TEST(ExchangeFile, ReadsWhatTranslatorsAndTheirEditorsWrite)
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
    const TLoadCase cases[] = {
        {"crlf in text becomes lf", head + "<items><item><FileName>a</FileName><ID>1</ID><Value>x\r\ny</Value>"
                                           "<Translation>p\r\nq</Translation></item></items>",
         {{"a", 1, "x\ny", "p\nq"}}},
        {"cdata and escaped markup", head + "<items><item><FileName>a</FileName><ID>1</ID><Value>&lt;b&gt;</Value>"
                                            "<Translation><![CDATA[<i>&</i>]]></Translation></item></items>",
         {{"a", 1, "<b>", "<i>&</i>"}}},
        {"missing Value and Translation read as empty", head + "<items><item><FileName>a</FileName><ID>2</ID></item></items>",
         {{"a", 2, "", ""}}},
        {"an empty FileName is read as it is", head + "<items><item><FileName/><ID>2</ID></item></items>", {{"", 2, "", ""}}},
        {"first of two same children", head + "<items><item><FileName>a</FileName><FileName>b</FileName>"
                                               "<ID>0</ID></item></items>",
         {{"a", 0, "", ""}}},
        {"other element names count as items", head + "<items><entry><FileName>a</FileName><ID>4</ID></entry></items>",
         {{"a", 4, "", ""}}},
        {"id forms", head + "<items><item><FileName/><ID>  -12</ID></item><item><FileName/><ID>$1F</ID></item>"
                            "<item><FileName/><ID>0x10</ID></item><item><FileName/><ID>x10</ID></item>"
                            "<item><FileName/><ID>+3</ID></item><item><FileName/><ID>-2147483648</ID></item></items>",
         {{"", -12, "", ""}, {"", 31, "", ""}, {"", 16, "", ""}, {"", 16, "", ""}, {"", 3, "", ""},
          {"", INT32_MIN, "", ""}}},
        {"byte order mark and no declaration",
         "\xEF\xBB\xBF<items><item><FileName>a</FileName><ID>1</ID><Value>v</Value></item></items>",
         {{"a", 1, "v", ""}}},
        {"empty items element", head + "<items>\r\n</items>", {}},
        {"UTF-16 as Notepad saves it",
         [] {
             const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<items><item><FileName>a</FileName>"
                                      "<ID>1</ID><Value>Tom &amp; Jerry</Value></item></items>";
             std::string utf16 = "\xFF\xFE";
             for (const char c : text)
                 utf16 += std::string{c, '\0'};
             return utf16;
         }(),
         {{"a", 1, "Tom & Jerry", ""}}},
    };
    for (const TLoadCase& c : cases) {
        TTempDir dir;
        test::WriteFile(dir / "x.xml", c.xml);
        TMyItems items;
        TRecordingReporter reporter;
        ASSERT_NO_THROW(LoadItemsFromXML(items, reporter, dir / "x.xml")) << c.name;
        EXPECT_EQ(Texts(items), c.items) << c.name;
    }
}

// A message that begins with a number names a line; one that begins with a blank belongs to an
// error with no line.
struct TLoadErrorCase {
    const char* name;
    std::string xml;
    std::string message;  // after "<path>:"
};

TEST(ExchangeFile, BadFilesAreErrorsNamingFileLineAndItem)
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<items>\n";
    const std::string item0 = "<item><FileName>a.std</FileName><ID>0</ID></item>\n";
    const TLoadErrorCase cases[] = {
        {"empty file", "", "1: not well-formed XML: No document element found"},
        {"not xml", "hello", "1: not well-formed XML: No document element found"},
        {"truncated", head + item0 + "<item><FileName>a", "4: the file ends before the element 'FileName' (opened on line 4) is closed; it may have been cut short"},
        {"no items element", "<?xml version=\"1.0\"?>\n<things/>", " no top-level element 'items'"},
        {"id not a number", head + item0 + "<item><FileName>a.std</FileName>\n<ID>12a</ID></item></items>",
         "5: item 1 (a.std): ID '12a' is not a valid integer"},
        {"id empty", head + "<item><FileName/><ID/></item></items>", "3: item 0 (): ID '' is not a valid integer"},
        {"id out of range", head + "<item><FileName/><ID>2147483648</ID></item></items>",
         "3: item 0 (): ID '2147483648' is not a valid integer"},
        {"id below range", head + "<item><FileName/><ID>-2147483649</ID></item></items>",
         "3: item 0 (): ID '-2147483649' is not a valid integer"},
        {"id trailing blank", head + "<item><FileName/><ID>1 </ID></item></items>",
         "3: item 0 (): ID '1 ' is not a valid integer"},
        // An item must say which entry it is: a misspelled element is not
        // taken for an empty one.
        {"no FileName", head + item0 + "<item><ID>1</ID><Value>v</Value></item></items>",
         "4: item 1: the item has no element 'FileName'; every item needs FileName and ID, written as here (names "
         "are case-sensitive)"},
        {"FileName misspelled", head + item0 + "<item><filename>a.std</filename><ID>1</ID></item></items>",
         "4: item 1: the item has no element 'FileName', only 'filename'; every item needs FileName and ID, written "
         "as here (names are case-sensitive)"},
        {"no ID", head + item0 + "\n<item><FileName>a.std</FileName><Value>v</Value></item></items>",
         "5: item 1: the item has no element 'ID'; every item needs FileName and ID, written as here (names are "
         "case-sensitive)"},
        {"markup in translation", head + item0 + "<item><FileName>b.std</FileName><ID>5</ID>\n<Translation>a <b>x</b></Translation></item></items>",
         "5: item 1 (b.std:5): element 'Translation' does not contain a single text node"},
        {"comment in value", head + "<item><FileName/><ID>1</ID><Value><!-- c -->x</Value></item></items>",
         "3: item 0 (:1): element 'Value' does not contain a single text node"},
        {"text mixed with cdata", head + "<item><FileName/><ID>1</ID><Value>a<![CDATA[b]]></Value></item></items>",
         "3: item 0 (:1): element 'Value' does not contain a single text node"},
        {"comment among items", head + item0 + "<!-- note -->\n</items>", "4: item 1: a comment is not an item"},
        {"text among items", head + "stray text\n" + item0 + "</items>", "2: item 0: a text is not an item"},
        {"processing instruction among items", head + item0 + "<?pi x?>\n</items>",
         "4: item 1: a processing instruction is not an item"},
        {"invalid utf-8", head + "<item><FileName/><ID>1</ID><Value>a\xFF</Value></item></items>",
         "3: item 0 (:1): element 'Value' is not valid UTF-8"},
        // References XML does not define are not passed on as text.
        {"undefined entity", head + item0 + "<item><ID>1</ID>\n<Translation>Cartman&nbsp;FR</Translation></item></items>",
         "5: not well-formed XML: undefined entity '&nbsp;' (only &amp; &lt; &gt; &quot; &apos; and character "
         "references are defined)"},
        {"html entity in value", head + "<item><ID>1</ID><Value>caf&eacute;</Value></item></items>",
         "3: not well-formed XML: undefined entity '&eacute;' (only &amp; &lt; &gt; &quot; &apos; and character "
         "references are defined)"},
        {"ampersand without semicolon", head + "<item><ID>1</ID><Translation>&amp FR</Translation></item></items>",
         "3: not well-formed XML: '&' that starts no entity or character reference: '&amp FR' (write & as &amp;)"},
        {"lone ampersand", head + "<item><ID>1</ID><Translation>Tom & Jerry</Translation></item></items>",
         "3: not well-formed XML: '&' that starts no entity or character reference: '& Jerry' (write & as &amp;)"},
        {"character reference to nothing", head + "<item><ID>1</ID><Value>&#0;x</Value></item></items>",
         "3: not well-formed XML: invalid character reference '&#0;'"},
        {"surrogate reference", head + "<item><ID>1</ID><Value>&#xD800;</Value></item></items>",
         "3: not well-formed XML: invalid character reference '&#xD800;'"},
        {"entity in an attribute", head + "<item note=\"&nbsp;\"><ID>1</ID></item></items>",
         "3: not well-formed XML: undefined entity '&nbsp;' (only &amp; &lt; &gt; &quot; &apos; and character "
         "references are defined)"},
        // What follows the root element is not dropped in silence.
        {"text after the root", head + item0 + "</items>\n\n  a note", "6: not well-formed XML: text after the end of the root element"},
        {"items after the root", head + item0 + "</items>\n" + item0,
         "5: not well-formed XML: text after the end of the root element"},
        {"text after a comment after the root", head + item0 + "</items><!-- c -->\nx",
         "5: not well-formed XML: text after the end of the root element"},
    };
    for (const TLoadErrorCase& c : cases) {
        TTempDir dir;
        const std::string path = dir / "x.xml";
        test::WriteFile(path, c.xml);
        TMyItems items;
        TRecordingReporter reporter;
        try {
            LoadItemsFromXML(items, reporter, path);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const TExchangeError& e) {
            EXPECT_EQ(std::string(e.what()), path + ":" + c.message) << c.name;
            EXPECT_EQ(e.Path(), path) << c.name;
            EXPECT_EQ(e.Line(), std::isdigit(static_cast<unsigned char>(c.message[0])) ? std::stoul(c.message) : 0u)
                << c.name;
        }
        EXPECT_EQ(reporter.status, "") << c.name;
        EXPECT_EQ(reporter.itemPos, 0) << c.name;
    }
}

// Files in the writer's own form are read without a document; whatever the
// form, the items must be those the document reader gives.
TEST(ExchangeFile, PlainFormReadsLikeTheDocumentReader)
{
    const std::string decl = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\r\n";
    // Every item names its data file (one without is an error of its own).
    const auto item = [](const std::string& inner) {
        return "  <item>\r\n" + std::string(inner.find("<FileName>") == std::string::npos ? "<FileName>f</FileName>" : "") +
               inner + "  </item>\r\n";
    };
    const std::string plain = item("    <FileName>a\\b.std</FileName>\r\n    <ID>3</ID>\r\n"
                                   "    <Value>x</Value>\r\n    <Translation/>\r\n");
    const std::string big(3 << 20, 'w');  // larger than the reader's buffer
    // Whether the plain reader reads a file itself or hands it to the document.
    enum TReader { kPlain, kDocument };
    const struct {
        TReader reader;
        const char* name;
        std::string xml;
    } cases[] = {
        {kPlain, "as written", decl + "<items>\r\n" + plain + plain + "</items>\r\n"},
        {kPlain, "entities and references",
         decl + "<items>" + item("<ID>1</ID><Value>&lt;b&gt; &amp; &quot;q&quot; &apos;a&apos; &#13;&#x1F600;&#233;</Value>"
                                 "<Translation>&#10;&#9;</Translation>") + "</items>"},
        {kPlain, "raw line breaks", decl + "<items>" + item("<ID>1</ID><Value>a\r\nb\rc\nd</Value>") + "</items>"},
        {kPlain, "blank texts", decl + "<items>" + item("<ID>1</ID><Value>   </Value><Translation>\r\n</Translation>") +
                            "</items>"},
        {kPlain, "any order, missing children",
         decl + "<items>" + item("<Translation>t</Translation><ID>-4</ID><FileName>f</FileName>") + "</items>"},
        {kPlain, "the writer's layout left in an item",
         decl + "<items>" + item("    <FileName>f</FileName>\r\n    <ID>1</ID>\n    <Value>&lt;&gt;&amp;</Value>\r\n"
                                 "    <Translation>t</Translation>\r\n") +
             item("    <FileName>g</FileName>\r\n    <Value>v</Value>\r\n    <ID>2</ID>\r\n    <Translation/>\r\n") +
             "</items>"},
        {kPlain, "other declarations", "<?xml version='1.0' encoding='UTF-8'?><items>" + item("<ID>$1F</ID>") + "</items>"},
        {kPlain, "byte order mark", "\xEF\xBB\xBF<items>" + item("<ID>1</ID><Value>\xC3\xA9</Value>") + "</items>"},
        {kPlain, "no items", decl + "<items>\r\n</items>\r\n"},
        {kPlain, "a text larger than the buffer",
         decl + "<items>" + plain + item("<ID>2</ID><Value>" + big + "&amp;</Value>") + plain + "</items>"},
        // Not in the plain form: read through the document all the same.
        {kDocument, "comment after the root", decl + "<items>" + plain + "</items><!-- done -->"},
        {kDocument, "cdata", decl + "<items>" + item("<ID>1</ID><Value><![CDATA[<i>]]></Value>") + "</items>"},
        {kDocument, "attributes", decl + "<items>" + item("<ID kind=\"n\">1</ID>") + "</items>"},
        {kDocument, "duplicate child", decl + "<items>" + item("<ID>1</ID><Value>a</Value><Value>b</Value>") + "</items>"},
        {kDocument, "latin-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><items>" +
                                 item("<ID>1</ID><Value>\xE9</Value>") + "</items>"},
    };
    for (const auto& [reader, name, xml] : cases) {
        TTempDir dir;
        test::WriteFile(dir / "x.xml", xml);
        TMyItems plainItems, documentItems;
        TRecordingReporter plainReporter, documentReporter;
        // The plain reader opens the file twice (to count, to read); a file
        // it hands on is opened once more for the document.
        int opens = 0;
        {
            TFaultScope countOpens([&](TFileOp op, const std::string&) {
                opens += op == TFileOp::Open;
                return false;
            });
            LoadItemsFromXML(plainItems, plainReporter, dir / "x.xml");
        }
        EXPECT_EQ(opens, reader == kPlain ? 2 : 3) << name;
        TExchangeReader(documentReporter, dir / "x.xml", {.document = true}).Load(documentItems);
        EXPECT_EQ(Texts(plainItems), Texts(documentItems)) << name;
        EXPECT_EQ(plainReporter.itemMax, documentReporter.itemMax) << name;
        EXPECT_EQ(plainReporter.itemPos, 0) << name;
        EXPECT_EQ(plainReporter.status, "") << name;
    }
}

// A fault found late in the file, after the plain reader has read many
// items, must leave the collection as the document reader leaves it.
TEST(ExchangeFile, LateFaultsLeaveTheCollectionAsTheDocumentReaderDoes)
{
    const std::string items = test::ManyItems(5000);
    const std::string head = test::kExchangeHead;
    const std::pair<const char*, std::string> cases[] = {
        {"not well-formed at the end", head + items + "</items>\n<oops"},
        {"bad id at the end", head + items + "<item><ID>1z</ID></item></items>"},
        {"invalid utf-8 at the end", head + items + "<item><ID>1</ID><Value>\xC3</Value></item></items>"},
    };
    for (const auto& [name, xml] : cases) {
        TTempDir dir;
        test::WriteFile(dir / "x.xml", xml);
        TMyItems plainItems, documentItems;
        plainItems.Add("kept.std", 1);
        documentItems.Add("kept.std", 1);
        TRecordingReporter reporter;
        std::string plainError, documentError;
        try {
            LoadItemsFromXML(plainItems, reporter, dir / "x.xml");
        } catch (const TExchangeError& e) {
            plainError = e.what();
        }
        try {
            TExchangeReader(reporter, dir / "x.xml", {.document = true}).Load(documentItems);
        } catch (const TExchangeError& e) {
            documentError = e.what();
        }
        EXPECT_FALSE(plainError.empty()) << name;
        EXPECT_EQ(plainError, documentError) << name;
        EXPECT_EQ(Texts(plainItems), Texts(documentItems)) << name;
        // The index knows nothing of items taken back.
        const TMyItem* last = plainItems.GetByID("a.std", 4999);
        EXPECT_EQ(last, documentItems.GetByID("a.std", 4999) ? plainItems.Items(5000) : nullptr) << name;
    }
}

// When the plain reader gives up late, the document reader reads the file
// again from the start; the item progress stays where it was until the
// document reader passes it, rather than dropping to 0 and filling again.
TEST(ExchangeFile, HandOverKeepsTheItemProgress)
{
    // Every position the item progress takes, in order.
    class TPositions : public TRecordingReporter {
    public:
        std::vector<long long> positions;

    protected:
        void DoSetPosition(TProgress bar, long long pos) override
        {
            TRecordingReporter::DoSetPosition(bar, pos);
            if (bar == TProgress::Item)
                positions.push_back(pos);
        }
        void DoStep(TProgress bar) override
        {
            TRecordingReporter::DoStep(bar);
            if (bar == TProgress::Item)
                positions.push_back(itemPos);
        }
    };
    const std::string items = test::ManyItems(5000);
    const std::string head = test::kExchangeHead;
    const std::pair<const char*, std::string> cases[] = {
        {"cdata in the last item", head + items + "<item><FileName>a.std</FileName><ID>5000</ID><Value><![CDATA[x]]></Value></item></items>"},
        {"comment after the root", head + items + "</items><!-- done -->"},
    };
    for (const auto& [name, xml] : cases) {
        TTempDir dir;
        test::WriteFile(dir / "x.xml", xml);
        TMyItems loaded;
        TPositions reporter;
        LoadItemsFromXML(loaded, reporter, dir / "x.xml");
        ASSERT_GE(reporter.positions.size(), 2u) << name;
        // Up from 0 to every item, then the reset at the end.
        EXPECT_EQ(reporter.positions.back(), 0) << name;
        const std::vector<long long> pass(reporter.positions.begin(), reporter.positions.end() - 1);
        EXPECT_TRUE(std::is_sorted(pass.begin(), pass.end())) << name;
        EXPECT_EQ(pass.back(), static_cast<long long>(loaded.Count())) << name;
        EXPECT_EQ(reporter.itemMax, static_cast<long long>(loaded.Count())) << name;
    }
}

// Text another program appends while the file is read (a second run writing
// into it, a log redirected onto it) is found where it starts, without
// reading the file as a whole, and nothing read is kept.
// The items read ahead on a second thread are those of the reading in
// place, lines included, across many blocks; its error comes after the
// items before it; a caller may stop at any time; the progress ends as the
// reading in place leaves it.
TEST(ExchangeFile, ItemsReadAheadAreTheItemsReadInPlace)
{
    struct TRead {
        std::vector<TItemText> items;
        std::vector<std::size_t> lines;
        std::string error;
    };
    const auto text = [](int i) {
        return i % 7 == 0 ? std::string() : "text " + std::to_string(i) + std::string(i % 300, 'x') + " &amp; &#13;";
    };
    std::string body;
    for (int i = 0; i < 9000; ++i)
        body += "  <item>\r\n    <FileName>f" + std::to_string(i / 1000) + ".std</FileName>\r\n    <ID>" +
                std::to_string(i % 1000) + "</ID>\r\n    <Value>" + text(i) + "</Value>\r\n" +
                (i % 3 == 0 ? "    <Translation/>\r\n" : "    <Translation>" + text(i + 1) + "</Translation>\r\n") +
                "  </item>\r\n";
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\r\n<items>\r\n";
    const std::string good = head + body + "</items>\r\n";
    // The same with item 6000 broken: an ID that is no number.
    std::string bad = good;
    const std::size_t at = bad.find("<ID>0</ID>", bad.find("<FileName>f6.std"));
    bad.replace(at, 10, "<ID>zero</ID>");

    for (const std::string* xml : {&good, static_cast<const std::string*>(&bad)}) {
        TTempDir dir;
        test::WriteFile(dir / "x.xml", *xml);
        TRead inPlace, ahead;
        TRecordingReporter reporter;
        try {
            TExchangeReader(reporter, dir / "x.xml").Read([&](const TItemView& item) {
                inPlace.items.push_back({std::string(item.fileName), item.id, std::string(item.value),
                                         std::string(item.translation)});
                inPlace.lines.push_back(item.line);
            });
        } catch (const TError& e) {
            inPlace.error = e.what();
        }
        TRecordingReporter progress;
        try {
            TExchangeReader reader(progress, dir / "x.xml");
            while (const TItemView* item = reader.Next()) {
                ahead.items.push_back({std::string(item->fileName), item->id, std::string(item->value),
                                       std::string(item->translation)});
                ahead.lines.push_back(item->line);
            }
            EXPECT_EQ(reader.Next(), nullptr);
        } catch (const TError& e) {
            ahead.error = e.what();
        }
        EXPECT_EQ(ahead.items.size(), inPlace.items.size());
        for (std::size_t i = 0; i < std::min(ahead.items.size(), inPlace.items.size()); ++i)
            if (!(ahead.items[i] == inPlace.items[i])) {
                ADD_FAILURE() << i << ": " << ahead.items[i] << " / " << inPlace.items[i];
                break;
            }
        EXPECT_EQ(ahead.items, inPlace.items);
        EXPECT_EQ(ahead.lines, inPlace.lines);
        EXPECT_EQ(ahead.error, inPlace.error);
        EXPECT_EQ(inPlace.items.size(), xml == &good ? 9000u : 6000u);
        EXPECT_EQ(progress.itemMax, reporter.itemMax);
        EXPECT_EQ(progress.itemPos, 0);
        EXPECT_EQ(progress.status, "");
    }

    // Stopped after a few items, with the reading blocks ahead: it ends.
    TTempDir dir;
    test::WriteFile(dir / "x.xml", good);
    TNullReporter none;
    TExchangeReader reader(none, dir / "x.xml", {.lines = false, .itemCount = kUncounted});
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(reader.Next(), nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// A whole game's file read in two halves at once gives the items of the
// reading in one piece, split where the second half starts; any file it
// cannot read so, however little is off, is left to that reading.
TEST(ExchangeFile, LargeFilesReadInHalvesGiveTheSameItems)
{
    std::string body;
    int count = 0;
    while (body.size() < (std::size_t(40) << 20)) {
        body += "  <item>\r\n    <FileName>text\\f" + std::to_string(count / 2500) + ".std</FileName>\r\n    <ID>" +
                std::to_string(count % 2500) + "</ID>\r\n    <Value>line " + std::to_string(count) +
                std::string(count % 500, 'v') + " &lt;i&gt;</Value>\r\n" +
                (count % 2 == 0 ? "    <Translation/>\r\n"
                                : "    <Translation>ligne " + std::to_string(count) + "</Translation>\r\n") +
                "  </item>\r\n";
        ++count;
    }
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\r\n<items>\r\n";
    const std::string good = head + body + "</items>\r\n";
    const std::size_t late = good.find("<item>", good.size() * 3 / 4);
    const std::size_t early = good.find("<item>", good.size() / 4);
    const struct {
        const char* name;
        std::string xml;
        bool halves;
    } cases[] = {
        {"as written", good, true},
        {"a comment in the second half", std::string(good).insert(late, "<!-- note -->\r\n  "), false},
        {"an ID that is no number in the first half",
         std::string(good).replace(good.find("<ID>", early), 5, "<ID>z"), false},
        {"text after the end", good + "tail", false},
        {"small", head + body.substr(0, body.find("<item>", 1000)) + "</items>", false},
    };
    for (const auto& c : cases) {
        TTempDir dir;
        test::WriteFile(dir / "x.xml", c.xml);
        std::vector<TItemText> inOnePiece, first, second;
        std::string error;
        try {
            TRecordingReporter reporter;
            TExchangeReader(reporter, dir / "x.xml", {.lines = false}).Read([&](const TItemView& item) {
                inOnePiece.push_back({std::string(item.fileName), item.id, std::string(item.value),
                                      std::string(item.translation)});
            });
        } catch (const TError& e) {
            error = e.what();
        }
        TRecordingReporter reporter;
        const auto keep = [](std::vector<TItemText>& into) {
            return [&into](const TItemView& item) {
                into.push_back({std::string(item.fileName), item.id, std::string(item.value),
                                std::string(item.translation)});
            };
        };
        // Without the count first, the same.
        std::vector<TItemText> uncountedFirst, uncountedSecond;
        TNullReporter quiet;
        const long long uncounted = TExchangeReader(quiet, dir / "x.xml", {.lines = false, .itemCount = kUncounted})
                                        .ReadHalves(keep(uncountedFirst), keep(uncountedSecond));
        const long long split = TExchangeReader(reporter, dir / "x.xml").ReadHalves(keep(first), keep(second));
        EXPECT_EQ(split >= 0, c.halves) << c.name << " " << error;
        EXPECT_EQ(uncounted, split) << c.name;
        if (uncounted >= 0) {
            EXPECT_TRUE(uncountedFirst == first) << c.name;
            EXPECT_TRUE(uncountedSecond == second) << c.name;
        }
        EXPECT_EQ(reporter.itemPos, 0) << c.name;
        EXPECT_EQ(reporter.status, "") << c.name;
        if (split < 0)
            continue;
        EXPECT_EQ(error, "") << c.name;
        EXPECT_EQ(static_cast<std::size_t>(split), first.size()) << c.name;
        EXPECT_GT(first.size(), inOnePiece.size() / 3) << c.name;
        EXPECT_GT(second.size(), inOnePiece.size() / 3) << c.name;
        EXPECT_EQ(reporter.itemMax, static_cast<long long>(inOnePiece.size())) << c.name;
        first.insert(first.end(), second.begin(), second.end());
        EXPECT_TRUE(first == inOnePiece) << c.name;
    }
}

TEST(ExchangeFile, TextAppendedWhileTheFileIsReadIsRefused)
{
    TTempDir dir;
    const std::string path = dir / "x.xml";
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<items>\n";
    for (int i = 0; i < 3; ++i)
        xml += "<item><FileName>a.std</FileName><ID>" + std::to_string(i) + "</ID><Value>v</Value></item>\n";
    xml += "</items>\n";
    test::WriteFile(path, xml);
    const auto append = [&] {
        std::FILE* f = std::fopen(path.c_str(), "ab");
        ASSERT_NE(f, nullptr);
        std::fputs("\nglossmith-cli: 12 files\n", f);
        std::fclose(f);
    };
    const std::string error = path + ":8: not well-formed XML: text after the end of the root element";
    TRecordingReporter reporter;
    int handed = 0;
    try {
        TExchangeReader(reporter, path).Read([&](const TItemView&) {
            if (handed++ == 0)
                append();
        });
        ADD_FAILURE() << "no error";
    } catch (const TExchangeError& e) {
        EXPECT_EQ(std::string(e.what()), error);
    }
    EXPECT_EQ(handed, 3);
    TMyItems items;
    items.Add("kept.std", 1);
    try {
        LoadItemsFromXML(items, reporter, path);
        ADD_FAILURE() << "no error";
    } catch (const TExchangeError& e) {
        EXPECT_EQ(std::string(e.what()), error);
    }
    EXPECT_EQ(items.Count(), 1u);
    EXPECT_EQ(reporter.status, "");
    EXPECT_EQ(reporter.itemPos, 0);
}

// The block reader says why it leaves a file to the document reader.
TEST(ExchangeFile, ThePlainReaderSaysWhyItGivesUp)
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<items>\n";
    const std::string item = "<item><FileName>a.std</FileName><ID>1</ID></item>\n";
    // The second text is the beginning of the expected reason. It is empty for the one file that
    // the plain reader should read to the end.
    const std::pair<std::string, std::string> cases[] = {
        {head + item + "</items>\n", ""},
        {head + item + "<!-- c -->\n</items>", "line 4: something other than an item in <items>"},
        {head + "<item><Value>a<![CDATA[b]]></Value></item></items>", "line 3: a comment, CDATA section"},
        {head + "<item><ID n=\"1\">1</ID></item></items>", "line 3: a tag of a form the plain reader does not know"},
        {head + "<item><ID>1</ID><ID>2</ID></item></items>", "line 3: an element twice in one item"},
        {head + "<item><ID>x</ID></item></items>", "line 3: an ID that is not a 32-bit number"},
        {head + "<item><Value>&nbsp;</Value></item></items>", "line 3: a reference that is neither"},
        {head + "<item><Value>\xC3</Value></item></items>", "line 3: text that is not UTF-8"},
        {"<?xml version=\"1.0\" encoding=\"latin1\"?><items/>", "line 1: a declaration of an encoding other than UTF-8"},
        {head + item + "</items>\n<?pi?>", "line 5: markup after the end of <items>"},
    };
    for (const auto& [xml, why] : cases) {
        TTempDir dir;
        test::WriteFile(dir / "x.xml", xml);
        TRecordingReporter reporter;
        std::string whyNot;
        int handed = 0;
        const bool plain = exchange_detail::ReadPlainItems(reporter, dir / "x.xml", [&](const TItemView&) { ++handed; }, whyNot);
        EXPECT_EQ(plain, why.empty()) << xml;
        // Only the beginning is compared, so the rest of a reason may be reworded without touching
        // this list.
        EXPECT_EQ(whyNot.substr(0, why.size()), why) << xml;
    }
}

TEST(ExchangeFile, MissingFileIsAnErrorNamingIt)
{
    TTempDir dir;
    TMyItems items;
    TRecordingReporter reporter;
    try {
        LoadItemsFromXML(items, reporter, dir / "none.xml");
        ADD_FAILURE() << "no error";
    } catch (const TFileError& e) {
        // Only the start of the message is fixed here; what follows it is left open.
        EXPECT_EQ(std::string(e.what()).rfind(dir / "none.xml" + ": cannot open file", 0), 0u) << e.what();
    }
}

TEST(ExchangeFile, FailedSaveKeepsTheEarlierFile)
{
    TTempDir dir;
    const std::string path = dir / "export.xml";
    test::WriteFile(path, "earlier");
    TMyItems items;
    items.Add("a.std", 0)->SetItemValue(std::string(300000, 'v'));  // more than one buffer
    // Goes through the stages of a save in order: creating the temporary file, writing, flushing
    // and renaming it over the old one. A failure at any of them must leave the old file whole.
    for (const TFileOp failing : {TFileOp::Create, TFileOp::Write, TFileOp::Flush, TFileOp::Rename}) {
        TRecordingReporter reporter;
        {
            // Fails operations of the chosen kind only, and ends with the block, before the files
            // are looked at.
            TFaultScope fail([&](TFileOp op, const std::string&) { return op == failing; });
            EXPECT_THROW(SaveItemsToXML(items, reporter, path), TFileError) << static_cast<int>(failing);
        }
        // As the file is still the earlier one, the next stage can start from it without writing
        // it again.
        EXPECT_EQ(test::ReadFile(path), "earlier");
        EXPECT_EQ(test::FilesEndingIn(std::filesystem::path(path).parent_path(), {".tmp"}), std::vector<std::string>{});
        EXPECT_EQ(reporter.status, "");
        EXPECT_EQ(reporter.itemPos, 0);
    }
}

// Saving next to what is there: a link stays a link and its file is
// replaced beside itself; the mode is kept; a read-only file (even for an
// administrator) is an error and stays as it was.
TEST(ExchangeFile, SaveKeepsLinksAndModesAndRefusesReadOnlyFiles)
{
    namespace fs = std::filesystem;
    TTempDir dir;
    TMyItems items;
    items.Add("a.std", 0)->SetItemValue("v");
    TRecordingReporter reporter;

    const fs::path shared = dir.Path() / "shared" / "team.xml";
    test::WriteFile(shared, "earlier");
    // The mode is 640, unlike the usual default, so a newly created file that did not take it over
    // would show.
    fs::permissions(shared, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_directories(dir.Path() / "work");
    // A relative link target is resolved from the folder of the link, so work/export.xml leads to
    // shared/team.xml whatever the current folder is.
    fs::create_symlink("../shared/team.xml", dir.Path() / "work" / "export.xml");
    SaveItemsToXML(items, reporter, dir / "work/export.xml");
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "work" / "export.xml"));
    // The new text must arrive in the file behind the link; replacing the link itself would leave
    // the shared file out of date.
    EXPECT_NE(test::ReadFile(shared).find("<Value>v</Value>"), std::string::npos);
    EXPECT_EQ(fs::status(shared).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(test::FilesEndingIn(dir.Path(), {".tmp"}), std::vector<std::string>{});

    const std::string path = dir / "export.xml";
    test::WriteFile(path, "earlier");
    // Replacing a file by renaming needs write permission on the folder and not on the file, so
    // the system alone would let this save go through. The saving code has to look at the mode
    // itself.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
    try {
        SaveItemsToXML(items, reporter, path);
        ADD_FAILURE() << "a read-only file was replaced";
    } catch (const TFileError& e) {
        EXPECT_EQ(std::string(e.what()), path + ": the file is read-only; it was left as it was");
    }
    EXPECT_EQ(test::ReadFile(path), "earlier");
    EXPECT_EQ(test::FilesEndingIn(dir.Path(), {".tmp"}), std::vector<std::string>{});
}

TEST(ExchangeFile, AppendEscapedXMLEscapesOnlyWhatItMust)
{
    std::string out;
    // The length 20 is given because the text contains a zero byte, at which a constructor taking
    // only the pointer would stop.
    AppendEscapedXML(out, std::string("a<b>&c\"d'e\tf\ng\rh\x01i\0j", 20));
    // Quotes, tab and line feed pass unchanged in element text. CR is written as a reference,
    // since a parser would otherwise read it as a line feed.
    EXPECT_EQ(out, "a&lt;b&gt;&amp;c\"d'e\tf\ng&#13;h&#1;i&#0;j");
}

// Plain runs are skipped sixteen bytes at a time, the last few through the
// sixteen that end the text: every length and position of the characters
// that need escaping must give the byte-by-byte result.
TEST(ExchangeFile, EscapingAgreesWithBytes)
{
    // A slow but obvious version of the same rules, which the fast one is compared with. A change
    // to the set of escaped characters has to be made here as well.
    const auto reference = [](std::string_view text) {
        std::string out;
        for (const char ch : text) {
            // Where char is signed, the byte C3 would be -61, fall below 0x20 and be escaped by
            // mistake; as unsigned it is 195.
            const auto c = static_cast<unsigned char>(ch);
            if (c == '&')
                out += "&amp;";
            else if (c == '<')
                out += "&lt;";
            else if (c == '>')
                out += "&gt;";
            else if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F)
                out += "&#" + std::to_string(c) + ";";
            else
                out += ch;
        }
        return out;
    };
    // Includes bytes next to the limits of the rules, such as 7F, which is escaped, and 80, which
    // is not, along with the zero byte.
    const char pool[] = {'a', 'b', ' ', '&', '<', '>', '\t', '\n', '\r', '\x01', '\x7F', '\x80', '\xC3', '\0', '"'};
    // The fixed seed gives the same texts in every run, so a failure can be repeated.
    TCorpusRandom random(9);
    for (int n = 0; n < 3000; ++n) {
        // Lengths from 0 to 69 cover texts shorter than one block of sixteen, exact multiples, and
        // up to four blocks with five bytes left over.
        std::string text(random.Below(70), 'x');
        // About one character in four comes from the pool and the rest are plain, which gives
        // plain runs of many lengths between the characters to escape.
        for (char& c : text)
            c = random.Below(4) == 0 ? pool[random.Below(sizeof pool)] : 'p';
        // The text already there shows that the function appends and does not overwrite.
        std::string out = "keep:";
        AppendEscapedXML(out, text);
        EXPECT_EQ(out, "keep:" + reference(text)) << ::testing::PrintToString(text);
    }
}

}  // namespace
}  // namespace glossmith
