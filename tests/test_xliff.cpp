// SPDX-License-Identifier: MIT
// The XLIFF reader's two paths: the plain reader of WriteXLIFF's own form,
// which reads without a document (from memory or a block at a time from a
// file), and the document reader it hands anything else to. Both must give
// the same units, or the same error.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "formats/xliff.h"
#include "support/fileio.h"
#include "tests/test_helpers.h"

namespace glossmith {
namespace {

using test::TTempDir;

// A unit as compared and printed: identity, line, not final, texts, the
// record of its translation.
using TSeen = std::tuple<std::string, std::int32_t, std::size_t, bool, std::string, std::string, std::string>;

TSeen Seen(const TUnit& u)
{
    return {u.fileName, u.id, u.line, u.fuzzy, u.value, u.translation, u.base};
}

// Keeps the order and any duplicates, so comparing two results also compares the order in which
// the units were handed on.
std::vector<TSeen> Seen(const std::vector<TUnit>& units)
{
    std::vector<TSeen> out;
    for (const TUnit& u : units)
        out.push_back(Seen(u));
    return out;
}

// What a reader made of a file: its units, and the error it ended with.
struct TOutcome {
    // Units handed on before a fault stay here beside the error, so after an error the list may
    // hold just a part of the file.
    std::vector<TSeen> units;
    // Stays empty when the read threw no TError; the tests take an empty error to mean that the
    // file was read to its end.
    std::string error;
};

// Runs read with a sink that records into the outcome. Only TError is turned into text; another
// exception leaves the function and fails the calling test. The recording lambda refers to the
// local outcome, so read must not keep the sink beyond its call.
template <typename F>
TOutcome Outcome(F&& read)
{
    TOutcome out;
    try {
        read([&](TUnit& unit) { out.units.push_back(Seen(unit)); });
    } catch (const TError& e) {
        out.error = e.what();
    }
    return out;
}

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
const std::string kRoot = "<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">\n";
// The original attribute names the file for units that carry no location of their own: the unit
// with id 1 is then reported as a.std:1.
const std::string kFile = "<file original=\"a.std\" source-language=\"en\" datatype=\"plaintext\"><body>\n";
const std::string kEnd = "</body></file>\n</xliff>\n";

std::string Doc(const std::string& units)
{
    return kDecl + kRoot + kFile + units + kEnd;
}

std::string Unit(const std::string& id, const std::string& inner)
{
    return "<trans-unit id=\"" + id + "\">\n" + inner + "\n</trans-unit>\n";
}

// Adds no separator, so thousands of repeated tags stay on one line and an error about them names
// that line.
std::string Repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

enum TReader { kPlain, kDocument };

struct TCase {
    TReader reader;  // which reader reads it in the end
    const char* name;
    // A std::string rather than a literal's pointer, because some cases hold zero bytes, at which
    // a C string would end.
    std::string xlf;
};

std::vector<TCase> Cases()
{
    const std::string big(3 << 20, 'w');  // larger than the plain reader's block
    const std::string ok = Unit("1", "<source>x</source>");
    return {
        // WriteXLIFF's own form and what editors and converters keep of it.
        {kPlain, "one unit", Doc(Unit("1", "<source>a &amp; b</source><target state=\"translated\">c</target>"))},
        {kPlain, "location context written before",
         Doc("<trans-unit id=\"0\" resname=\"x.std:9\" xml:space=\"preserve\">\n<source>s</source>\n"
             "<context-group name=\"po-reference\" purpose=\"location\"><context context-type=\"sourcefile\">"
             "text\\m.std</context><context context-type=\"linenumber\">7</context></context-group>\n"
             "<note from=\"developer\">n.std:3</note>\n</trans-unit>\n")},
        // Developer's notes are read to their end without a copy unless a
        // reference needs decoding: the record, the identity and the long
        // note about the text's place, with and without references.
        {kPlain, "developer's notes with and without references",
         Doc("<trans-unit id=\"1\"><source>a</source>"
             "<note from=\"developer\">entry 1 of 2 in n&amp;m.std\nlength in the game: 1 byte</note>"
             "<note from=\"developer\">glossmith-base: g0123456789abcd&#x65;</note>"
             "<note from=\"developer\">glossmith-base: g111111111111111</note>"
             "<note from=\"developer\">n&amp;m.std:8</note></trans-unit>\n"
             "<trans-unit id=\"2\"><source>b</source><target>c</target>"
             "<note from=\"developer\">entry 2 of 2: 2 bytes</note>"
             "<note from=\"developer\">glossmith-base: g222222222222222</note>"
             "<note from=\"developer\">p.std:9</note></trans-unit>\n")},
        {kPlain, "identity from a resname, then a developer note, then the file",
         Doc("<trans-unit id=\"1\" resname=\"r.std:4\"><source>a</source></trans-unit>\n"
             "<trans-unit id=\"2\" resname=\"r\"><note from=\"translator\">t.std:1</note><note>z.std:2</note>"
             "<note from=\"developer\">no</note><note from=\"developer\">n.std:5</note><source>b</source>"
             "</trans-unit>\n<trans-unit id=\"-3\"><source>c</source></trans-unit>\n"
             "<trans-unit id=\"7\"><context-group><context context-type=\"sourcefile\">c.std</context>"
             "</context-group><context-group><context context-type=\"linenumber\">8</context>"
             "<context context-type=\"sourcefile\">d.std</context></context-group><source>d</source>"
             "</trans-unit>\n")},
        {kPlain, "states",
         Doc(Unit("1", "<source>a</source><target state=\"needs-review-translation\">b</target>") +
             Unit("2", "<source>a</source><target state=\"needs-l10n\">b</target>") +
             Unit("3", "<source>a</source><target state=\"new\"></target>") +
             Unit("4", "<source>a</source><target state=\"final\">b</target>") +
             Unit("5", "<source>a</source><target>b</target>"))},
        {kPlain, "entities, references and line ends",
         Doc("<trans-unit id=\"1\" resname=\"a&amp;b&#233;&quot;.std:2\"><source>x</source></trans-unit>" +
             Unit("1", "<source>&lt;b&gt; &quot;&apos; &#13;&#x1F600;&#233;\r\nx\ry</source>"
                       "<target>\xC3\xA9t\xC3\xA9&#10;&#9;</target>"))},
        {kPlain, "control characters, segments, empty elements",
         Doc(Unit("1", "<source>a<ph id=\"1\" ctype=\"x-control-char\">U+0001</ph>b</source>"
                       "<target><mrk mtype=\"seg\" mid=\"1\">c<mrk mtype=\"seg\">d</mrk></mrk>e</target>") +
             Unit("2", "<source/><target/>"))},
        {kPlain, "groups, headers, other elements and a second source",
         kDecl + kRoot + "<file original=\"a.std\" source-language=\"en\"><header><tool tool-id=\"t\"/><x:y "
                         "xmlns:x=\"u\">z</x:y></header><body><group id=\"g\"><group>" +
             Unit("1", "<source>a</source><source>b<g>c</g></source><alt-trans><target>no</target></alt-trans>") +
             "</group></group><bin-unit id=\"b\"/>" + ok + "</body></file>\n<file original=\"b.std\"><body/></file>" +
             "</xliff>\n"},
        {kPlain, "a PO header carried over",
         Doc("<trans-unit id=\"0\" restype=\"x-gettext-domain-header\"><source/><target>Language: fr\\n</target>"
             "<g/></trans-unit>\n" +
             ok)},
        {kPlain, "other quoting, blanks and declarations",
         "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?>\n\n<xliff version='1.1'>\r\n<file original='a.std' >"
         "<body\n>\r\n<trans-unit\tid='1'\r\n><source\n>a</source ></trans-unit ></body></file></xliff>\r\n \n"},
        {kPlain, "no units", kDecl + kRoot + "</xliff>"},
        {kPlain, "a text larger than a block", Doc(ok + Unit("2", "<source>" + big + "&amp;</source>") + ok)},
        {kPlain, "a duplicate attribute", Doc(Unit("1", "<source>a</source><target state=\"new\" state=\"final\">b</target>"))},
        // Faults: the document reader names them.
        {kDocument, "a unit that is no item", Doc(ok + Unit("one", "<source>x</source>"))},
        {kDocument, "no source", Doc(ok + Unit("1", "<target>x</target>"))},
        {kDocument, "other inline markup", Doc(ok + Unit("2", "<source>a<x id=\"1\"/></source>"))},
        {kDocument, "a bad placeholder", Doc(ok + Unit("2", "<source><ph ctype=\"x-control-char\">U+D800</ph></source>"))},
        {kDocument, "not UTF-8", Doc(ok + Unit("2", "<source>\xE9t\xE9</source>"))},
        {kDocument, "cut short", Doc(ok).substr(0, Doc(ok).find("</source>") + 3)},
        {kDocument, "no xliff", kDecl + "<items/>\n"},
        {kDocument, "another namespace", kDecl + "<xliff xmlns=\"urn:oasis:names:tc:xliff:document:2.0\"/>"},
        {kDocument, "groups nested deeper than any tool nests them",
         Doc(Repeat("<group>", 5000) + ok + Repeat("</group>", 5000))},
        {kDocument, "segments nested deeper than any tool nests them",
         Doc(Unit("1", "<source>" + Repeat("<mrk mtype=\"seg\">", 5000) + "x" + Repeat("</mrk>", 5000) +
                           "</source>"))},
        // Not in the plain form: the document reader reads them all the same.
        {kDocument, "prefixes",
         kDecl + "<x:xliff xmlns:x=\"urn:oasis:names:tc:xliff:document:1.2\"><x:file original=\"a.std\"><x:body>" +
             "<x:trans-unit id=\"1\"><x:source>a</x:source></x:trans-unit></x:body></x:file></x:xliff>"},
        {kDocument, "a namespace declared on a file",
         kDecl + "<xliff><file xmlns=\"urn:oasis:names:tc:xliff:document:1.2\" original=\"a.std\"><body>" + ok +
             "</body></file></xliff>"},
        {kDocument, "comments and CDATA late in the file",
         Doc(ok + ok + Unit("3", "<source>a<!-- c -->b</source><target><![CDATA[<i>]]></target>"))},
        {kDocument, "a latin-1 declaration",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + kRoot + kFile + Unit("1", "<source>\xE9</source>") + kEnd},
        {kDocument, "entities XML does not have", Doc(ok + Unit("2", "<source>&nbsp;&#0;&#X41;</source>"))},
        {kDocument, "blanks in attributes", Doc(Unit("1", "<source>a</source>") + "<trans-unit id = \"2\" resname=\"a\tb.std:2\">"
                                                "<source>b</source></trans-unit>")},
        {kDocument, "a zero byte", Doc(ok + Unit("2", std::string("<source>a\0b</source>", 20)))},
        {kDocument, "a git conflict", Doc(ok + "<<<<<<< HEAD\n" + ok + "=======\n" + ok + ">>>>>>> theirs\n")},
        {kDocument, "more after the root", Doc(ok) + "<xliff/>"},
        {kDocument, "a stray & in an attribute nobody reads", Doc("<trans-unit id=\"1\" extradata=\"a & b\">"
                                                                 "<source>x</source></trans-unit>")},
        {kDocument, "UTF-16", std::string("\xFF\xFE<\0x\0/\0>\0", 10)},
    };
}

// Takes the document reader's result as the yardstick, reads the same bytes through ReadXLIFF and
// ReadXLIFFFile, and last calls the plain reader alone. That last call is needed because a file
// the plain reader needlessly refuses would still come out right by way of the document reader.
TEST(XLIFFReaders, PlainAndDocumentReadersAgree)
{
    TTempDir dir;
    for (const TCase& c : Cases()) {
        // Names the case in each failure below, as the same checks run for all of them.
        SCOPED_TRACE(c.name);
        const TOutcome document =
            Outcome([&](const TUnitSink& sink) { xliff_detail::ReadXLIFFDocument(c.xlf, "fr.xlf", sink); });
        // The same units, or the same error (after which units may have
        // been handed on or not: a file is read as it goes).
        const TOutcome inMemory = Outcome([&](const TUnitSink& sink) { ReadXLIFF(c.xlf, "fr.xlf", sink); });
        EXPECT_EQ(inMemory.error, document.error);
        // Units are compared only for a file that reads without error; with an error, how many
        // were handed on first is left open.
        if (document.error.empty()) {
            EXPECT_EQ(inMemory.units, document.units);
        }
        test::WriteFile(dir / "fr.xlf", c.xlf);
        const TOutcome fromFile = Outcome([&](const TUnitSink& sink) { ReadXLIFFFile(dir / "fr.xlf", sink); });
        const std::string name = "fr.xlf";
        // The file reader's errors start with the path it was given, the others with the bare
        // name. The name's 6 characters are cut off and the path put in their place, so "fr.xlf:4:
        // ..." is expected as the path and ":4: ...". It relies on the document reader's errors
        // starting with the name.
        EXPECT_EQ(fromFile.error, document.error.empty() ? "" : (dir / name) + document.error.substr(name.size()));
        if (document.error.empty()) {
            EXPECT_EQ(fromFile.units, document.units);
        }

        // Which reader had the last word; what the plain one read before it
        // gave up is where the document reader goes on from.
        std::string whyNot;
        std::vector<TUnit> plainUnits;
        const bool plain = xliff_detail::ReadPlainXLIFF(
            c.xlf, [&](TUnit& unit) { plainUnits.push_back(unit); }, whyNot);
        EXPECT_EQ(plain, c.reader == kPlain) << whyNot;
        if (c.reader == kPlain) {
            // What the plain reader accepts, the document reader must accept too; otherwise the
            // result would depend on which of them read the file.
            EXPECT_EQ(document.error, "");
        } else {
            // Searching backwards from position 0 can match only at the very start, so the reason
            // has to begin with "line ".
            EXPECT_EQ(whyNot.rfind("line ", 0), 0u) << whyNot;
        }
        // Units from a plain reader that gave up must be the first ones of the full list, in the
        // same order. Otherwise going on from there would skip, repeat or change a unit.
        if (document.error.empty()) {
            const std::vector<TSeen> seen = Seen(plainUnits);
            // Has to come before the comparison: std::equal with three iterators reads as many
            // elements from document.units as seen holds, and would run past the end if seen were
            // longer. Being an ASSERT, it ends the whole test, later cases included.
            ASSERT_LE(seen.size(), document.units.size());
            EXPECT_TRUE(std::equal(seen.begin(), seen.end(), document.units.begin()));
        }
    }
}

// What the plain reader takes from developer's notes, references decoded.
TEST(XLIFFReaders, DevelopersNotesGiveTheIdentityAndTheRecord)
{
    const std::vector<TCase> cases = Cases();
    const auto c = std::find_if(cases.begin(), cases.end(), [](const TCase& c) {
        return std::string_view(c.name) == "developer's notes with and without references";
    });
    ASSERT_NE(c, cases.end());
    std::string whyNot;
    std::vector<TUnit> units;
    ASSERT_TRUE(xliff_detail::ReadPlainXLIFF(c->xlf, [&](TUnit& unit) { units.push_back(unit); }, whyNot)) << whyNot;
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(ItemIdentity(units[0].fileName, units[0].id), "n&m.std:8");
    EXPECT_EQ(units[0].base, "g0123456789abcde");
    EXPECT_EQ(ItemIdentity(units[1].fileName, units[1].id), "p.std:9");
    EXPECT_EQ(units[1].base, "g222222222222222");
}

// The writer's own form is always the plain reader's: every text comes back
// exactly, in memory and a block at a time, whatever size the units have.
TEST(XLIFFReaders, WhatWriteXLIFFWritesTheyReadWithoutADocument)
{
    TMyItems items;
    // The third text mixes markup characters, blanks at both ends, line ends, control characters,
    // U+FFFF and characters of two to four UTF-8 bytes. The fourth has 70,000 + 1 + 3,145,728
    // bytes.
    const std::string texts[] = {"",
                                 "plain",
                                 " a & <b> \"c\" 'd' \t\r\n\r \x01\x1F\x7F \xC3\xA9 \xEF\xBF\xBF \xF0\x9F\x98\x80 ",
                                 std::string(70000, 'l') + "\n" + std::string(3 << 20, 'x'),
                                 "%s {0} &amp; ]]>"};
    for (int i = 0; i < 20000; ++i) {
        // The names put an ampersand, a backslash, a blank and a non-ASCII letter into the
        // identity, so that has to survive writing and reading as well. The counter is the id,
        // which keeps each identity unique.
        TMyItem* item = items.Add(i % 3 == 0 ? "text\\m&n.std" : "sub dir\\\xC3\xA9.std", i);
        // Each text once early on, the tricky one now and then after.
        const std::string& text = texts[i < 5 ? i : 2];
        std::string value = "v";
        value += std::to_string(i);
        // Item 3 gets the long text, item 7 gets "v7", and item 1003 the tricky text at index 2,
        // as do 2003 and so on up to 19003.
        item->SetItemValue(i < 5 || i % 1000 == 3 ? text : value);
        // Only odd items are translated: item 1 gets "plain!", item 5 gets "t". The even ones
        // cover units without a translation. Item 3 holds the long text on both sides.
        if (i % 2 == 1)
            item->SetItemTranslation(i < 5 ? text + "!" : "t");
    }
    std::string xlf;
    TWriteOptions options;
    options.targetLanguage = "fr";
    WriteXLIFF(xlf, items, options);
    // 3 << 21 is 6,291,456 bytes. Item 3 alone brings 2 * 3,215,729 + 1 = 6,431,459 bytes of text,
    // so shortening the long text can make this fail.
    ASSERT_GT(xlf.size(), std::size_t{3} << 21) << "spans several blocks";

    std::string whyNot;
    std::vector<TUnit> units;
    // Calls the plain reader directly, so the document reader can't step in and hide a refusal.
    // The checks after it need the units, hence an ASSERT.
    ASSERT_TRUE(xliff_detail::ReadPlainXLIFF(xlf, [&](TUnit& unit) { units.push_back(unit); }, whyNot)) << whyNot;
    // Guards the loop below, which looks up an item for each unit by the same index.
    ASSERT_EQ(units.size(), items.Count());
    // Compares with the items themselves and not with another reading, so an error that writer and
    // reader made alike would show. Units must come in the order of the items.
    for (std::size_t i = 0; i < units.size(); ++i) {
        const TMyItem& item = *items.Items(i);
        ASSERT_EQ(units[i].fileName, item.ItemFileName()) << i;
        ASSERT_EQ(units[i].id, item.ItemIDNum()) << i;
        ASSERT_EQ(units[i].value, item.ItemValue()) << i;
        ASSERT_EQ(units[i].translation, item.ItemTranslation()) << i;
        ASSERT_FALSE(units[i].fuzzy) << i;
    }
    // Adds the line numbers, which the items can't vouch for.
    EXPECT_EQ(Seen(units), Seen(ReadXLIFF(xlf, "fr.xlf")));

    TTempDir dir;
    test::WriteFile(dir / "fr.xlf", xlf);
    std::vector<TUnit> fromFile;
    // Moves the strings out of the unit it is handed, so the check also shows that the units after
    // it still come whole.
    ReadXLIFFFile(dir / "fr.xlf", [&](TUnit& unit) { fromFile.push_back(std::move(unit)); });
    EXPECT_EQ(Seen(fromFile), Seen(units));

    // Given up on late, a block at a time: the document reader hands on the
    // rest, and no unit comes twice.
    const std::string late = xlf.substr(0, xlf.rfind("<trans-unit")) + "<!-- late -->" + xlf.substr(xlf.rfind("<trans-unit"));
    // The comment stands before the last of 20,000 units, so 19,999 units precede the place where
    // the plain reader gives up.
    test::WriteFile(dir / "late.xlf", late);
    std::vector<TUnit> lateUnits;
    ReadXLIFFFile(dir / "late.xlf", [&](TUnit& unit) { lateUnits.push_back(std::move(unit)); });
    // The inserted comment holds no line break, so even the line numbers must match those of the
    // unchanged text.
    EXPECT_EQ(Seen(lateUnits), Seen(units));
    // Shows that the plain reader does refuse this text; without it the check above would also
    // pass if no hand-over took place.
    EXPECT_FALSE(xliff_detail::ReadPlainXLIFF(late, [](TUnit&) {}, whyNot));
    EXPECT_NE(whyNot.find("comment"), std::string::npos) << whyNot;
}

// Nesting is read by recursion: too deep a file is an error, not a crash.
TEST(XLIFFReaders, NestingDeeperThanAnyToolIsAnError)
{
    const std::string deep = Doc(Repeat("<group>", 1002) + Unit("1", "<source>x</source>") + Repeat("</group>", 1002));
    EXPECT_EQ(Outcome([&](const TUnitSink& sink) { ReadXLIFF(deep, "fr.xlf", sink); }).error,
              "fr.xlf:4: <group> elements nested more than 1000 deep");
    // Exactly 1000 groups must still be read, so the limit can't be lowered unnoticed.
    const std::string fine = Doc(Repeat("<group>", 1000) + Unit("1", "<source>x</source>") + Repeat("</group>", 1000));
    EXPECT_EQ(Outcome([&](const TUnitSink& sink) { ReadXLIFF(fine, "fr.xlf", sink); }).units.size(), 1u);
    // Here the nesting sits in a unit's source, one line further down, and the error also names
    // the unit by file name and id.
    const std::string segments = Doc(Unit("1", "<source>" + Repeat("<mrk mtype=\"seg\">", 1002) + "x" +
                                                   Repeat("</mrk>", 1002) + "</source>"));
    EXPECT_EQ(Outcome([&](const TUnitSink& sink) { ReadXLIFF(segments, "fr.xlf", sink); }).error,
              "fr.xlf:5: trans-unit a.std:1: <mrk> elements in its source nested more than 1000 deep");
}

// XLIFF is held to what the exchange file is held to: no entity but XML's
// own five, no document type declaration, nothing after the root; and a
// file of the next version is named as such.
TEST(XLIFFReaders, AsStrictAsTheExchangeFile)
{
    const std::string ok = Unit("1", "<source>x</source>");
    const std::pair<std::string, std::string> cases[] = {
        {Doc(ok + Unit("2", "<source>Cartman&nbsp;FR</source>")),
         "8: not well-formed XML: undefined entity '&nbsp;' (only &amp; &lt; &gt; &quot; &apos; and character "
         "references are defined)"},
        {Doc(Unit("1", "<source>Tom & Jerry</source>")),
         "5: not well-formed XML: '&' that starts no entity or character reference: '& Jerry' (write & as &amp;)"},
        {Doc(Unit("1", "<source>x</source><target>&#0;</target>")), "5: not well-formed XML: invalid character reference '&#0;'"},
        {kDecl + "<!DOCTYPE xliff [\n<!ENTITY team \"Fan team\">\n]>\n" + kRoot + kFile +
             Unit("1", "<source>&team;</source>") + kEnd,
         "2: a document type declaration is not allowed in an XLIFF file"},
        {Doc(ok) + "x", "9: not well-formed XML: text after the end of the root element"},
        {kDecl + "<xliff xmlns=\"urn:oasis:names:tc:xliff:document:2.0\" version=\"2.0\" srcLang=\"en\">\n"
                 "<file id=\"f1\"><unit id=\"u1\"><segment><source>Hi</source></segment></unit></file></xliff>\n",
         "2: XLIFF 2.0 is not read: save or export the file as XLIFF 1.2"},
    };
    TTempDir dir;
    for (const auto& [xlf, error] : cases) {
        EXPECT_EQ(Outcome([&](const TUnitSink& sink) { ReadXLIFF(xlf, "fr.xlf", sink); }).error, "fr.xlf:" + error);
        test::WriteFile(dir / "fr.xlf", xlf);
        // Line and wording must be the same as from memory; only the path replaces the bare name.
        EXPECT_EQ(Outcome([&](const TUnitSink& sink) { ReadXLIFFFile(dir / "fr.xlf", sink); }).error,
                  (dir / "fr.xlf") + ":" + error);
    }
}

// Checks the type of the exception, which Outcome would reduce to its text. Nothing is written to
// the new directory, so the path names no file.
TEST(XLIFFReaders, AFileThatCannotBeReadIsAFileError)
{
    TTempDir dir;
    EXPECT_THROW(ReadXLIFFFile(dir / "missing.xlf", [](TUnit&) {}), TFileError);
}

}  // namespace
}  // namespace glossmith
