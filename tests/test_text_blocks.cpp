// SPDX-License-Identifier: MIT
// PO and CSV files read a block at a time give exactly what the readers of
// the whole text give: the same units, lines, errors and conflict markers,
// wherever the blocks happen to end. And the convert command that takes
// these units one at a time.
#include <gtest/gtest.h>

#include "batch/convert.h"
#include "formats/csv.h"
#include "formats/po.h"
#include "support/fileio.h"
#include "tests/test_helpers.h"

namespace glossmith {
namespace {

using test::ReadFile;
using test::TRecordingReporter;
using test::TTempDir;
using test::WriteFile;

// What a reader gave: every unit, field by field, then its error if any.
std::string Describe(const std::vector<TUnit>& units, const std::string& error)
{
    std::string out;
    for (const TUnit& u : units)
        out += ItemIdentity(u.fileName, u.id) + " [" + u.value + "] [" + u.translation + "] fuzzy=" +
               std::to_string(u.fuzzy) + " line=" + std::to_string(u.line) + "\n";
    return out + (error.empty() ? "" : "error: " + error);
}

template <typename Read>
std::string Outcome(Read&& read)
{
    std::vector<TUnit> units;
    std::string error;
    try {
        // Copied, not moved: the reader's reused unit must be whole each time.
        read([&units](TUnit& unit) { units.push_back(unit); });
    } catch (const TError& e) {
        error = e.what();
    }
    return Describe(units, error);
}

struct TCase {
    const char* name;
    std::string text;
};

const std::string kLong(700, 'L');

std::vector<TCase> POCases()
{
    const std::string ok = "msgctxt \"a.std:1\"\nmsgid \"x\"\n";
    return {
        {"gettext", "# comment\nmsgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                    "#: a.std:0\nmsgctxt \"a.std:0\"\nmsgid \"Yes\"\nmsgstr \"Oui\"\n\n"
                    "#, fuzzy\nmsgctxt \"a.std:1\"\nmsgid \"\"\n\"two\\n\"\n\"lines\"\nmsgstr \"deux\"\n"},
        {"byte order mark and CR LF", "\xEF\xBB\xBFmsgctxt \"a.std:0\"\r\nmsgid \"a\\tb\"\r\nmsgstr \"\\x41\\101\"\r\n"},
        {"no line end at the end", "msgctxt \"a.std:0\"\nmsgid \"a\"\nmsgstr \"b\""},
        {"references and extracted comments",
         "#. text\\menu.std:9\n#: other.c text%5Cmenu.std:3\nmsgid \"r\"\nmsgstr \"\"\n\n"
         "#. b.std:2\nmsgid \"e\"\nmsgstr \"f\"\n\n#~ msgid \"old\"\n#~ msgstr \"vieux\"\n"},
        {"lines longer than a block", "#: " + kLong + " c.std:4\nmsgid \"" + kLong + "\"\nmsgstr \"" + kLong + "\\\"\"\n"},
        {"only a byte order mark", "\xEF\xBB\xBF"},
        {"empty", ""},
        {"no identity", "msgid \"x\"\nmsgstr \"y\"\n"},
        {"bad escape late", ok + "msgstr \"y\"\n\nmsgctxt \"a.std:2\"\nmsgid \"x\"\nmsgstr \"\\q\"\n"},
        {"unescaped quote", ok + "msgstr \"a\"b\"\n"},
        {"lone backslash", ok + "msgstr \"\\\"\n"},
        {"not UTF-8", ok + "msgstr \"\xC3\x28\"\n"},
        {"zero character", ok + "msgstr \"a\\000b\"\n"},
        {"plural forms", ok + "msgid_plural \"xs\"\nmsgstr[0] \"y\"\nmsgstr[1] \"ys\"\n"},
        {"second msgstr", ok + "msgstr \"y\"\nmsgstr \"z\"\n"},
        {"without msgstr", ok},
        {"unexpected text", "hello\n"},
        {"another charset", "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=ISO-8859-1\\n\"\n"},
        {"conflict markers", "msgctxt \"a.std:0\"\nmsgid \"Hi\"\n<<<<<<< HEAD\nmsgstr \"Salut\"\n=======\n"
                             "msgstr \"Coucou\"\n>>>>>>> theirs\n"},
    };
}

std::vector<TCase> CSVCases()
{
    const std::string head = "location,source,target\r\n";
    return {
        {"as written", "\xEF\xBB\xBFlocation,source,target\r\n\"a.std:0\",\"Yes\",\"Oui\"\r\n"
                       "\"a.std:1\",\"two\r\nlines \"\"quoted\"\"\",\"\"\r\n"},
        {"semicolons, LF, unquoted, blank lines", "Location;Source;Target\na.std:1;\"x;y\"\"\";z\n\nb.std:2;plain;\n\n"},
        {"tabs", "location\tsource\ttarget\na.std:0\t\"Tab\there\"\t\"\"\n"},
        {"no line end at the end", head + "a.std:0,x,y"},
        {"CR LF split", head + "a.std:0,x,y\r\na.std:1,\"\",\"\"\r\n"},
        {"fields longer than a block", head + "a.std:0,\"" + kLong + "\n" + kLong + "\"\"\"," + kLong + "\r\n"},
        {"a header longer than a block", "\"" + kLong + "\",source,target\r\na.std:0,x,y\r\n"},
        {"empty", ""},
        {"only a byte order mark", "\xEF\xBB\xBF"},
        {"no header", "a.std:0,Hi,Salut\n"},
        {"other header", "id\ttext\ttranslation\na.std:0\tHi\tSalut\n"},
        {"one field", "just text"},
        {"two fields", head + "a.std:1,x\r\n"},
        {"not an identity", head + "a.std,x,y\r\n"},
        {"quote not closed", head + "a.std:1,\"x\r\n\r\n"},
        {"text after the quote", head + "a.std:1,\"x\"y,z\r\n"},
        {"quote in an unquoted field", head + "a.std:1,x\"y,z\r\n"},
        {"not UTF-8 late", head + "a.std:1,\"a\nb\",c\r\na.std:2,\xE9t\xE9,\r\n"},
        {"zero character", head + "a.std:1,\"a" + std::string(1, '\0') + "b\",c\r\n"},
        {"conflict markers", "location,source,target\n<<<<<<< HEAD\na.std:0,Hi,Salut\n=======\na.std:0,Hi,Coucou\n"
                             ">>>>>>> theirs\n"},
    };
}

TEST(TextBlocks, FilesReadInBlocksGiveWhatTheWholeTextGives)
{
    TTempDir dir;
    const std::size_t blockSizes[] = {1, 2, 3, 7, 64, kTextBlockSize};
    for (const bool po : {true, false}) {
        const std::string path = dir / (po ? "fr.po" : "fr.csv");
        for (const TCase& c : po ? POCases() : CSVCases()) {
            WriteFile(path, c.text);
            const std::string whole = Outcome([&](const TUnitSink& sink) {
                po ? ReadPO(c.text, path, sink) : ReadCSV(c.text, path, sink);
            });
            // The collected form moves the units out of the reader's one.
            if (whole.find("error: ") == std::string::npos) {
                EXPECT_EQ(Describe(po ? ReadPO(c.text, path) : ReadCSV(c.text, path), ""), whole) << c.name;
            }
            for (const std::size_t size : blockSizes) {
                const std::string blocks = Outcome([&](const TUnitSink& sink) {
                    po ? ReadPOFile(path, sink, size) : ReadCSVFile(path, sink, size);
                });
                EXPECT_EQ(blocks, whole) << c.name << ", blocks of " << size;
            }
        }
    }
}

// The table above holds what it should: good files give units, damaged ones
// the reader's message (a few spot checks, so that agreement on nothing
// cannot pass).
TEST(TextBlocks, TheTableCoversUnitsErrorsAndMarkers)
{
    const auto whole = [](bool po, const std::string& text) {
        return Outcome([&](const TUnitSink& sink) { po ? ReadPO(text, "fr", sink) : ReadCSV(text, "fr", sink); });
    };
    const std::vector<TCase> poCases = POCases(), csvCases = CSVCases();
    EXPECT_EQ(whole(true, poCases[0].text), "a.std:0 [Yes] [Oui] fuzzy=0 line=8\n"
                                            "a.std:1 [two\nlines] [deux] fuzzy=1 line=15\n");
    EXPECT_EQ(whole(true, poCases[3].text), "text\\menu.std:3 [r] [] fuzzy=0 line=4\nb.std:2 [e] [f] fuzzy=0 line=8\n");
    EXPECT_EQ(whole(true, poCases.back().text),
              "error: fr:3: git conflict marker '<<<<<<< HEAD' (a merge left unresolved): keep one side of each "
              "conflict, delete the marker lines (<<<<<<<, =======, >>>>>>>) and try again");
    EXPECT_EQ(whole(false, csvCases[0].text), "a.std:0 [Yes] [Oui] fuzzy=0 line=2\n"
                                              "a.std:1 [two\r\nlines \"quoted\"] [] fuzzy=0 line=3\n");
    EXPECT_EQ(whole(false, csvCases[17].text), "a.std:1 [a\nb] [c] fuzzy=0 line=2\nerror: fr: row 3 (line 4): row a.std:2 is not valid UTF-8: the file may be "
              "in Windows-1252 or another 8-bit encoding; save it as UTF-8");
}

// The readers' check of every text: a zero byte or a broken UTF-8 sequence
// anywhere in a text, in the part read eight bytes at a time or in the rest;
// a broken sequence is named before a zero byte.
TEST(TextBlocks, TextFaultsAreFoundAtEveryPosition)
{
    const std::string plain = "plain text, long enough for words";
    EXPECT_EQ(FindTextFault(plain), TTextFault::None);
    EXPECT_EQ(FindTextFault(""), TTextFault::None);
    EXPECT_EQ(FindTextFault("\xC3\xA9t\xC3\xA9 \xF0\x9F\x92\xA9 and more"), TTextFault::None);
    EXPECT_EQ(FindTextFault(std::string("\xC3\xA9t\xC3\xA9 and more\0", 15)), TTextFault::Zero);
    for (std::size_t at = 0; at <= plain.size(); ++at) {
        std::string zero = plain;
        zero.insert(at, 1, '\0');
        EXPECT_EQ(FindTextFault(zero), TTextFault::Zero) << at;
        std::string broken = plain;
        broken.insert(at, 1, '\xE9');
        EXPECT_EQ(FindTextFault(broken), TTextFault::NotUTF8) << at;
        EXPECT_EQ(FindTextFault(broken + '\0'), TTextFault::NotUTF8) << at;
        // The PO reader's test that lets it skip the check: any zero or
        // byte above 0x7F, wherever it stands, needs the check.
        EXPECT_TRUE(IsPlainASCII(std::string_view(plain).substr(0, at))) << at;
        EXPECT_FALSE(IsPlainASCII(zero)) << at;
        EXPECT_FALSE(IsPlainASCII(broken)) << at;
        std::string accented = plain;
        accented.insert(at, "\xC3\xA9");
        EXPECT_FALSE(IsPlainASCII(accented)) << at;
    }
}

// The readers' search for either of two bytes, at every place in and
// after the sixteen- and eight-byte words, past bytes that differ from the
// ones sought only in their top bit; a later match never wins.
TEST(TextBlocks, EitherOfTwoBytesIsFoundAtEveryPosition)
{
    for (std::size_t n = 0; n <= 40; ++n) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i)
            text.push_back(i % 2 == 0 ? '\xA2' : '\xDC');  // '"' and '\\' with the top bit set
        const char* begin = text.data();
        EXPECT_EQ(FindEither(begin, begin + n, '"', '\\'), begin + n) << n;
        for (std::size_t at = 0; at < n; ++at) {
            for (const char c : {'"', '\\'}) {
                std::string marked = text;
                marked[at] = c;
                if (at + 1 < n)
                    marked[n - 1] = c == '"' ? '\\' : '"';
                EXPECT_EQ(FindEither(marked.data(), marked.data() + n, '"', '\\') - marked.data(),
                          static_cast<std::ptrdiff_t>(at))
                    << n << " " << at << " " << c;
            }
        }
    }
}

// A file that cannot be read on is an error naming it, wherever it fails.
TEST(TextBlocks, ReadFaultsAreErrorsNamingTheFile)
{
    TTempDir dir;
    const std::string path = dir / "fr.po";
    WriteFile(path, POCases()[0].text);
    for (int failAt = 1; failAt <= 3; ++failAt) {
        int reads = 0;
        TFaultScope fail([&](TFileOp op, const std::string&) { return op == TFileOp::Read && ++reads == failAt; });
        try {
            ReadPOFile(path, [](TUnit&) {}, 16);
            ADD_FAILURE() << "no error at read " << failAt;
        } catch (const TFileError& e) {
            EXPECT_EQ(e.Path(), path);
            EXPECT_NE(std::string(e.what()).find("cannot read file"), std::string::npos) << e.what();
        }
    }
}

// Without a base the items are made from the entries as they come; an item
// named twice is an error naming both places (in a CSV file their rows),
// and nothing is written.
TEST(ConvertStream, ASecondEntryForAnItemNamesTheFirstAndWritesNothing)
{
    TTempDir dir;
    const struct {
        const char* name;
        std::string text, message;
    } cases[] = {
        {"fr.po", "msgctxt \"a.std:0\"\nmsgid \"Yes\"\nmsgstr \"Oui\"\n\nmsgctxt \"a.std:1\"\nmsgid \"No\"\nmsgstr \"\"\n\n"
                  "msgctxt \"a.std:0\"\nmsgid \"Yes\"\nmsgstr \"Si\"\n",
         ":11: a second entry for item a.std:0 (the first is on line 3)"},
        {"fr.csv", "location,source,target\r\na.std:0,Yes,Oui\r\na.std:1,No,\r\na.std:1,No,Non\r\n",
         ": row 4 (line 4): a second entry for item a.std:1 (the first is on row 3 (line 3))"},
    };
    for (const auto& c : cases) {
        WriteFile(dir / c.name, c.text);
        TConvertOptions options;
        ASSERT_TRUE(FormatFromFileName(c.name, options.from));
        options.to = TFormat::Exchange;
        TRecordingReporter reporter;
        try {
            ConvertFile(dir / c.name, dir / "back.xml", options, reporter);
            ADD_FAILURE() << "no error for " << c.name;
        } catch (const TTranslationFileError& e) {
            EXPECT_EQ(e.what(), dir / c.name + c.message);
        }
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / "back.xml")) << c.name;
    }
}

}  // namespace
}  // namespace glossmith
