// SPDX-License-Identifier: MIT
// What an XML tool changes in a text without meaning to: the one rule the
// import, the dry run and the merge share.
#include <gtest/gtest.h>

#include "support/layout.h"

namespace glossmith {
namespace {

struct TLayoutCase {
    const char* a;
    const char* b;
    bool differsOnlyInLayout;
};

const TLayoutCase kCases[] = {
    {"Hi\r\nthere", "Hi\nthere", true},                // ElementTree: CR LF read back as LF
    {"Old\rMac", "Old\nMac", true},                    // a lone CR
    {"Two\r\n\r\nlines", "Two\n\nlines", true},        // each break on its own
    {"Hello", "\n    Hello\n  ", true},                // a pretty-printer's lines around the text
    {"a\n  b", "a\nb", true},                          // indentation after a break
    {"Hello", "Hello", false},                         // the same text is no rewrite
    {"Hello ", "Hello", false},                        // a lost space is a change
    {"a b", "a\nb", false},                            // re-wrapped: a space became a break
    {"Hello", "Hallo", false},
    {"  ", "\n", true},                                // blanks only, a break in one
};

TEST(Layout, TheRuleAndTheKeyAgree)
{
    for (const TLayoutCase& c : kCases) {
        SCOPED_TRACE(::testing::Message() << '"' << c.a << "\" / \"" << c.b << '"');
        EXPECT_EQ(DiffersOnlyInLayout(c.a, c.b), c.differsOnlyInLayout);
        EXPECT_EQ(DiffersOnlyInLayout(c.b, c.a), c.differsOnlyInLayout) << "the rule is symmetric";
        if (c.differsOnlyInLayout) {
            EXPECT_EQ(LayoutKey(c.a), LayoutKey(c.b)) << "texts the rule joins share a key";
        }
        for (const char* text : {c.a, c.b})
            EXPECT_EQ(InLayoutForm(text), LayoutKey(text) == text) << '"' << text << '"';
    }
    for (const char* text : {"", "x", "a\nb", "a\n\nb", "a \nb", "a\tb", " x", "x\t", "a\r\nb", "a\n b", "a\nb\nc",
                             "a\nb \nc", "a\nb\n\tc", "a b\nc d\ne", "a\nb\rc"})
        EXPECT_EQ(InLayoutForm(text), LayoutKey(text) == text) << '"' << text << '"';
}

}  // namespace
}  // namespace glossmith
