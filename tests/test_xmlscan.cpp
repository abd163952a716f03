// SPDX-License-Identifier: MIT
// The XML scanner's own rules: references, the faults parsers pass over, and
// the lenient walk the damage scanners and item lines stand on, in memory and
// from a file a block at a time.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/fileio.h"
#include "support/xmlscan.h"
#include "tests/test_helpers.h"

namespace glossmith {
namespace {

using xml::TReference;

// ReadReference looks at one reference at the start of the text and reports its kind, its length
// and, for a good one, its character. What follows the reference is left alone: "&amp;x" has size
// 5.
TEST(XMLScan, OneRuleForReferences)
{
    const struct {
        std::string text;
        TReference::TKind kind;
        // Counts from the ampersand through the semicolon, or for a stray one up to where the name
        // stops: 4 for "&amp FR", 1 for "& Jerry".
        std::size_t size;
        // Compared only for the two good kinds; the 0 in the other rows is a filler.
        char32_t code;
    } cases[] = {
        {"&amp;x", TReference::kEntity, 5, '&'},
        {"&apos;", TReference::kEntity, 6, '\''},
        {"&#65;", TReference::kCharacter, 5, 'A'},
        {"&#x1F600;", TReference::kCharacter, 9, 0x1F600},
        {"&#x10FFFF;", TReference::kCharacter, 10, 0x10FFFF},
        {"&#00000000065;", TReference::kCharacter, 14, 'A'},
        {"&#0;", TReference::kBadCharacter, 4, 0},
        {"&#xD800;", TReference::kBadCharacter, 8, 0},
        {"&#x110000;", TReference::kBadCharacter, 10, 0},
        {"&#X41;", TReference::kBadCharacter, 6, 0},
        {"&#x;", TReference::kBadCharacter, 4, 0},
        {"&#99999999999999999999;", TReference::kBadCharacter, 23, 0},
        {"&nbsp;", TReference::kUndefined, 6, 0},
        {"&#;", TReference::kUndefined, 3, 0},
        {"&;", TReference::kStray, 2, 0},
        {"&amp FR", TReference::kStray, 4, 0},
        {"& Jerry", TReference::kStray, 1, 0},
        {"&am", TReference::kStray, 3, 0},  // cut by the end of what is read
    };
    // The row of twenty nines is larger than 64 bits can hold, so a value that wrapped round while
    // being summed could pass for a valid character. Leading zeros, however many, do no harm:
    // eleven digits ending in 65 still give A.
    for (const auto& c : cases) {
        const TReference r = xml::ReadReference(c.text);
        EXPECT_EQ(r.kind, c.kind) << c.text;
        EXPECT_EQ(r.size, c.size) << c.text;
        if (c.kind == TReference::kEntity || c.kind == TReference::kCharacter) {
            EXPECT_EQ(r.code, c.code) << c.text;
        }
    }
}

// FindFault reports the first fault as a byte offset and a message. Offsets count the bytes as
// given, in UTF-16 too: a 2 byte mark and three 2 byte characters put the ampersand at 8.
TEST(XMLScan, FindsTheFaultsParsersPassOver)
{
    const struct {
        const char* name;
        std::string xml;
        std::size_t offset;  // npos: none
        std::string what;
    } cases[] = {
        {"clean", "<?xml version='1.0'?>\n<a x=\"&amp;\">t &lt; &#9;<b/></a>\n<!-- c --><?pi x?>\n", std::string::npos, ""},
        {"undefined entity", "<a>x&nbsp;</a>", 4,
         "undefined entity '&nbsp;' (only &amp; &lt; &gt; &quot; &apos; and character references are defined)"},
        {"in an attribute", "<a t=\"&eacute;\"/>", 6,
         "undefined entity '&eacute;' (only &amp; &lt; &gt; &quot; &apos; and character references are defined)"},
        {"stray ampersand", "<a>Tom & Jerry</a>", 7,
         "'&' that starts no entity or character reference: '& Jerry' (write & as &amp;)"},
        {"inside comments and CDATA it is text", "<a><!-- &x --><![CDATA[&y]]></a>", std::string::npos, ""},
        {"text after the root", "<a></a>\n  tail", 10, "text after the end of the root element"},
        {"an element after the root", "<a/><b/>", 4, "text after the end of the root element"},
        {"after a comment after the root", "<a></a><!-- c -->x", 17, "text after the end of the root element"},
        {"an entity after the root is text after it", "<a></a>&nbsp;", 7, "text after the end of the root element"},
        {"blanks after the root", "<a><b>x</b></a>\r\n\t \n", std::string::npos, ""},
        {"a document type declaration stops the look", "<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>", std::string::npos, ""},
        {"UTF-16", std::string("\xFF\xFE<\0a\0>\0&\0x\0;\0<\0/\0a\0>\0", 22), 8,
         "undefined entity '&x;' (only &amp; &lt; &gt; &quot; &apos; and character references are defined)"},
    };
    for (const auto& c : cases) {
        std::size_t offset = 0;
        std::string what;
        const bool found = xml::FindFault(c.xml, offset, what);
        EXPECT_EQ(found, c.offset != std::string::npos) << c.name;
        // Offset and message are compared only when a fault is reported, as the rows without one
        // have nothing to compare.
        if (found) {
            EXPECT_EQ(offset, c.offset) << c.name;
            EXPECT_EQ(what, c.what) << c.name;
        }
    }
}

// The lenient walk over a file, whose markup runs across the blocks it is
// read in, sees what it sees in memory.
TEST(XMLScan, TheWalkOfAFileIsTheWalkOfItsText)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<root>\n";
    // The quoted a>b has a > that must not end the tag. Attribute and comment lengths vary with i,
    // up to 96 and 12 characters, so the markup keeps shifting against any fixed block size.
    for (int i = 0; i < 40000; ++i)
        xml += "<e n=\"a>b\" m='" + std::string(i % 97, 'q') + "'>t" + std::to_string(i) + "</e><!-- " +
               std::string(i % 13, '-') + " --><f/>\n";
    xml += "<![CDATA[" + std::string(3 << 20, 'c') + "]]></root>\n";
    // Turns the markup into strings, one for each piece, so that two walks can be compared. A text
    // is listed only once the next markup arrives, so the line break after the closing root tag is
    // not in the list.
    const auto walk = [](xml::TScanner& scanner) {
        std::vector<std::string> seen;
        xml::TMarkup m;
        std::string text;
        while (scanner.Next(m)) {
            if (m.kind == xml::TMarkup::kText) {
                // Without joining the pieces, the walk of the file could differ from the one in
                // memory merely by where a block ended.
                text += m.body;  // a text may come in pieces from a file
                continue;
            }
            if (!text.empty())
                seen.push_back("text " + text);
            text.clear();
            const bool tag = m.kind == xml::TMarkup::kStartTag || m.kind == xml::TMarkup::kEndTag;
            const std::string line = tag ? " line " + std::to_string(scanner.LineOf(m.at)) : "";
            seen.push_back(std::to_string(m.kind) + " " + std::string(m.name) + " " + std::string(m.body) + " " +
                           std::to_string(m.empty) + std::to_string(m.cut) + line + " at " +
                           std::to_string(m.offset));
        }
        return seen;
    };
    xml::TScanner inMemory(xml);
    const std::vector<std::string> expected = walk(inMemory);
    // Each pass of the loop gives six entries: start tag, text, end tag, comment, empty element
    // and line break. The other six are the declaration, the root's two tags, the line breaks
    // after the declaration and the root's start tag, and the CDATA.
    ASSERT_EQ(expected.size(), 40000u * 6 + 6);
    EXPECT_EQ(expected[0], "5   00 at 0");
    // The declaration is 21 characters and a line break, which puts the root tag at 22.
    EXPECT_EQ(expected[2], "1 root  00 line 2 at 22");
    EXPECT_EQ(expected.back(), "2 root  00 line 40003 at " + std::to_string(xml.size() - 8));

    test::TTempDir dir;
    test::WriteFile(dir / "x.xml", xml);
    TInputFile in(dir / "x.xml");
    xml::TScanner fromFile(in);
    const std::vector<std::string> read = walk(fromFile);
    // Finds the first difference, so a failure prints one pair of entries and not two lists of
    // 240,006. With both ends given, lists of unequal length are handled as well.
    const auto differ = std::mismatch(read.begin(), read.end(), expected.begin(), expected.end());
    EXPECT_TRUE(differ.first == read.end() && differ.second == expected.end())
        << (differ.first != read.end() ? *differ.first : "(end)") << " where the text gives "
        << (differ.second != expected.end() ? *differ.second : "(end)");

    // Cut short: the tag the text ends in says so.
    xml::TScanner cut(std::string_view(xml).substr(0, 40));
    // The first 40 characters hold the declaration line (22), the root line (7) and 11 characters
    // of the first e tag, which therefore breaks off after its first attribute.
    std::vector<std::string> seen;
    xml::TMarkup m;
    while (cut.Next(m))
        seen.push_back(std::string(m.name) + (m.cut ? " cut" : ""));
    EXPECT_EQ(seen.back(), "e cut");
}

// The strict reading of a start tag's attribute values, which are scanned
// many bytes at a time: the value ends at its own quote wherever it stands,
// the other quote and references are taken in, and a '<', a line break or
// a NUL anywhere in it is a form the plain reader gives up on.
TEST(XMLScan, AttributeValuesEndWhereverTheirQuoteStands)
{
    for (std::size_t n = 0; n <= 40; ++n) {
        SCOPED_TRACE(n);
        const std::string run(n, 'v');
        const std::string text = "<a x=\"" + run + "\" y='" + run + "\"&amp;" + run + "'/>";
        xml::TScanner scanner(text);
        xml::TScanner::TTag tag;
        scanner.StartTag(tag);
        ASSERT_EQ(tag.count, 2);
        EXPECT_EQ(std::string_view(tag.attributes[0].value, tag.attributes[0].valueSize), run);
        EXPECT_EQ(std::string_view(tag.attributes[1].value, tag.attributes[1].valueSize), run + "\"&amp;" + run);
        EXPECT_TRUE(tag.empty);
        EXPECT_EQ(scanner.Here(), text.data() + text.size());
        for (const char stop : {'<', '\n', '\0'}) {
            const std::string bad = "<a x=\"" + run + stop + run + "\">";
            xml::TScanner strict(bad);
            EXPECT_THROW(strict.StartTag(tag), xml::TScanner::TGiveUp) << static_cast<int>(stop);
        }
    }
}

// Line feeds are counted exactly over any span: every length up to past
// several of the counters' summing rounds, from any start, beside bytes
// that differ from a line feed in one bit.
TEST(XMLScan, LinesAreCountedOverEverySpan)
{
    std::string text;
    for (std::size_t i = 0; i < 12000; ++i)
        text.push_back(i % 3 == 0 ? '\n' : i % 7 == 0 ? '\x8A' : i % 5 == 0 ? '\x0B' : 'x');
    text.replace(1000, 9000, 9000, '\n');  // more than 255 words of nothing else
    for (const std::size_t from : {0, 1, 7, 15, 16, 17}) {
        for (std::size_t to = from; to <= text.size(); to += (to < 100 ? 1 : 97)) {
            const auto expected = static_cast<std::size_t>(std::count(text.begin() + from, text.begin() + to, '\n'));
            ASSERT_EQ(xml::CountLines(text.data() + from, text.data() + to), expected) << from << " " << to;
        }
    }
}

}  // namespace
}  // namespace glossmith
