// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <optional>

#include "batch/reference/reference.h"
#include "data/datafile.h"
#include "support/errors.h"
#include "support/fileio.h"
#include "support/textcodec.h"
#include "tests/process_helpers.h"
#include "tests/test_helpers.h"
#include "tools/corpus.h"

namespace glossmith {
namespace {

using test::DataFileBytes;
using test::TEntrySpec;
using test::TRecordingReporter;
using test::TTempDir;
using test::WellFormedDataFile;

// The four bytes that stand between the entry table and the texts, and again after the last text.
// Expected files are spelled out with this copy.
const std::string kMarker = "\x0A\x0B\x0C\x0D";

// Appends the zero byte that ends a text in the file. The explicit one-character string is needed
// because appending "\0" as a literal would add nothing.
std::string Text(const std::string& s)
{
    return s + std::string(1, '\0');
}

struct TDecodeCase {
    const char* name;
    std::string bytes;
    std::string text;
};

// Fixes how many U+FFFD a fault yields. A sequence that is merely cut short gives one: E5 AE at
// the end becomes a single U+FFFD. Where the second byte is already impossible after the lead,
// every byte is replaced by itself, so ED A0 80 gives three and F4 90 80 80 gives four.
TEST(TextCodec, DecodesWithReplacement)
{
    const std::string fffd = "\xEF\xBF\xBD";
    // Some literals are split, as in "\x80" "b", because a hex escape takes in every hex digit
    // that follows it: written together, the b would become part of the escape.
    const TDecodeCase cases[] = {
        {"ascii", "Hello", "Hello"},
        {"multi-byte", "\xC3\xA9p\xC3\xA9" "e \xD0\xBC \xE5\xAE\x9D \xF0\x9F\x92\xA8", "\xC3\xA9p\xC3\xA9" "e \xD0\xBC \xE5\xAE\x9D \xF0\x9F\x92\xA8"},
        {"lone continuation", "a\x80" "b", "a" + fffd + "b"},
        {"truncated sequence at end", "a\xE5\xAE", "a" + fffd},
        {"overlong", "\xC0\xAF", fffd + fffd},
        {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
        {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"invalid lead", "\xFF" "x", fffd + "x"},
    };
    for (const TDecodeCase& c : cases) {
        const std::string decoded = DecodeUTF8(c.bytes);
        EXPECT_EQ(decoded, c.text) << c.name;
        // Whatever went in, the decoded text must itself be valid UTF-8, since later steps rely on
        // decoding to repair it.
        EXPECT_EQ(FindInvalidUTF8(decoded), std::string_view::npos) << c.name;
    }
    // The position reported is that of the lead byte that lacks its continuation, 2, not that of
    // the "(" at 3 which reveals the fault.
    EXPECT_EQ(FindInvalidUTF8("ok\xC3("), 2u);
}

TEST(TextCodec, CountsUTF16Units)
{
    EXPECT_EQ(UTF16Length(""), 0u);
    EXPECT_EQ(UTF16Length("abc"), 3u);
    EXPECT_EQ(UTF16Length("\xC3\xA9\xD0\xBC\xE5\xAE\x9D"), 3u);  // é м 宝
    EXPECT_EQ(UTF16Length("\xF0\x9F\x92\xA8"), 2u);                  // outside the BMP: a pair
}

// The first ill-formed sequence by the well-formed sequences of the Unicode
// standard, byte by byte.
std::size_t ReferenceFirstFault(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
        std::size_t need = 1;
        unsigned lo = 0x80, hi = 0xBF;
        if (b(0) < 0x80)
            need = 1;
        else if (b(0) >= 0xC2 && b(0) <= 0xDF)
            need = 2;
        else if (b(0) >= 0xE0 && b(0) <= 0xEF)
            need = 3, lo = b(0) == 0xE0 ? 0xA0 : 0x80, hi = b(0) == 0xED ? 0x9F : 0xBF;
        else if (b(0) >= 0xF0 && b(0) <= 0xF4)
            need = 4, lo = b(0) == 0xF0 ? 0x90 : 0x80, hi = b(0) == 0xF4 ? 0x8F : 0xBF;
        else
            return i;
        for (std::size_t k = 1; k < need; ++k)
            if (i + k >= s.size() || b(k) < (k == 1 ? lo : 0x80) || b(k) > (k == 1 ? hi : 0xBF))
                return i;
        i += need;
    }
    return std::string::npos;
}

// Long texts go eight bytes at a time; every length and alignment must
// give what a byte-by-byte reading gives.
TEST(TextCodec, WordAtATimeAgreesWithBytes)
{
    const char* const pieces[] = {"a", "Z ", "\xC3\xA9", "\xE5\xAE\x9D", "\xF0\x9F\x92\xA8", "\x80", "\xC3", "\xF5",
                                  "\xED\xA0\x80", "\n", "\x01", "~"};
    const auto referenceLength = [](std::string_view s) {
        std::size_t units = 0;
        for (const char ch : s) {
            const auto c = static_cast<unsigned char>(ch);
            if ((c & 0xC0) != 0x80)
                units += c >= 0xF0 ? 2 : 1;
        }
        return units;
    };
    TCorpusRandom random(11);
    for (int n = 0; n < 3000; ++n) {
        std::string text;
        const std::size_t count = random.Below(30);
        const bool valid = random.Below(2) == 0;
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t pick = random.Below(valid ? 5 : std::size(pieces));
            text += pick == 5 && valid ? "a" : pieces[pick];
        }
        const std::string decoded = DecodeUTF8(text);
        ASSERT_EQ(FindInvalidUTF8(decoded), std::string_view::npos) << text;
        if (valid) {
            EXPECT_EQ(decoded, text);
            EXPECT_EQ(FindInvalidUTF8(text), std::string_view::npos) << text;
            EXPECT_EQ(UTF16Length(text), referenceLength(text)) << text;
        }
        EXPECT_EQ(FindInvalidUTF8(text), ReferenceFirstFault(text)) << text;
    }
}

// Texts from sixteen bytes on are checked thirty-two bytes at a time where
// the processor can: every sequence of four bytes drawn from the bytes that
// bound UTF-8's ranges, at the start, across the seam of two blocks, where
// the last block overlaps the one before, and at the end, in texts of
// lengths about those steps, must give what the byte-by-byte reading gives;
// and so must long texts of valid sequences with one byte changed anywhere.
TEST(TextCodec, BlockCheckAgreesWithBytesAtEveryPlace)
{
    const unsigned char bounds[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0,
                                    0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xF7, 0xF8, 0xFF};
    struct TPlace {
        std::size_t length, at;
    };
    const TPlace places[] = {{16, 0},  {20, 16}, {31, 27}, {33, 29}, {40, 30}, {62, 30}, {63, 30},
                              {64, 31}, {65, 61}, {70, 62}, {94, 61}, {95, 61}, {95, 91}};
    std::size_t faults = 0;
    for (const TPlace& place : places) {
        std::string text(place.length, 'a');
        for (const unsigned char a : bounds)
            for (const unsigned char b : bounds)
                for (const unsigned char c : bounds)
                    for (const unsigned char d : bounds) {
                        text[place.at] = static_cast<char>(a);
                        text[place.at + 1] = static_cast<char>(b);
                        text[place.at + 2] = static_cast<char>(c);
                        text[place.at + 3] = static_cast<char>(d);
                        const std::size_t expected = ReferenceFirstFault(text);
                        faults += expected != std::string::npos;
                        ASSERT_EQ(FindInvalidUTF8(text), expected)
                            << place.length << " at " << place.at << ": " << std::hex << +a << ' ' << +b << ' ' << +c
                            << ' ' << +d;
                    }
    }
    EXPECT_GT(faults, 0u);
    TCorpusRandom random(23);
    const char* const valid[] = {"a", "\n", "\xC3\xA9", "\xE5\xAE\x9D", "\xED\x9F\xBF", "\xEE\x80\x80", "\xF0\x9F\x92\xA8",
                                 "\xF4\x8F\xBF\xBF"};
    for (int n = 0; n < 2000; ++n) {
        std::string text;
        const std::size_t count = 5 + random.Below(200);
        for (std::size_t k = 0; k < count; ++k)
            text += valid[random.Below(std::size(valid))];
        ASSERT_EQ(FindInvalidUTF8(text), std::string::npos) << text;
        text[random.Below(text.size())] = static_cast<char>(bounds[random.Below(std::size(bounds))]);
        ASSERT_EQ(FindInvalidUTF8(text), ReferenceFirstFault(text)) << text;
    }
}

TEST(TextCodec, EncodesAndDecodesCodePoints)
{
    // Covers encodings of one to four bytes up to the largest code point. U+FFFD is included
    // because a genuine one must survive like any other character, although decoding also uses it
    // to mark faults.
    for (const char32_t cp : {U'A', U'\u00E9', U'\u043C', U'\u5B9D', U'\uFFFD', U'\U0001F4A8', U'\U0010FFFF'}) {
        std::string utf8;
        AppendUTF8(utf8, cp);
        EXPECT_EQ(FindInvalidUTF8(utf8), std::string_view::npos) << static_cast<unsigned>(cp);
        std::size_t length = 0;
        // The leading "x" makes the character start at index 1, so a function that ignored its
        // position argument would return 'x' here.
        EXPECT_EQ(CodePointAt("x" + utf8, 1, length), cp);
        EXPECT_EQ(length, utf8.size());
    }
}

TEST(ZeroTerminated, ReadsUpToTheZeroOrTheEnd)
{
    // The length 5 is given because the string would otherwise end at the zero inside it.
    const std::string data = std::string("ab\0cd", 5);
    std::string text;
    EXPECT_EQ(ReadZeroTerminatedUTF8(data, 0, text), 2u);
    EXPECT_EQ(text, "ab");
    EXPECT_EQ(ReadZeroTerminatedUTF8(data, 2, text), 0u);
    EXPECT_EQ(text, "");
    EXPECT_EQ(ReadZeroTerminatedUTF8(data, 3, text), 2u);  // no terminator: up to the end
    EXPECT_EQ(text, "cd");
    // Starting at the end, or far past it, is allowed and gives an empty text. The output string
    // still holds "cd" from the call before, so the result must replace the old content, not add
    // to it.
    EXPECT_EQ(ReadZeroTerminatedUTF8(data, 5, text), 0u);
    EXPECT_EQ(ReadZeroTerminatedUTF8(data, 500, text), 0u);
    EXPECT_EQ(text, "");
}

// Runs the reader on bytes written to a data file read as relativeName.
struct TReadResult {
    // The reader's own return value: false once it has met damage, in which case values and
    // entries hold what was read before that point.
    bool complete = false;
    std::vector<std::string> log;
    std::vector<std::string> values;
    std::vector<TFileItem> entries;
};

TReadResult ReadBytes(const std::string& bytes, TMyItems& items, const std::string& relativeName = test::kCaseFileName)
{
    TTempDir dir;
    const std::string path = dir / "menu.std";
    test::WriteFile(path, bytes);
    TRecordingReporter reporter;
    TReadResult r;
    r.complete = ReadDataFile(items, reporter, path, relativeName);
    r.log = reporter.log;
    EXPECT_EQ(reporter.itemPos, 0);
    for (std::size_t i = 0; i < items.Count(); ++i) {
        EXPECT_EQ(items.Items(i)->ItemFileName(), relativeName);
        EXPECT_EQ(items.Items(i)->ItemIDNum(), static_cast<int>(i));
        r.values.push_back(items.Items(i)->ItemValue());
        r.entries.push_back(items.Items(i)->FileItem());
    }
    // The reading without items (the export's) must hand on the same
    // texts in the same order, log the same lines and end the same way.
    TRecordingReporter textsReporter;
    std::vector<std::string> texts;
    const bool textsComplete =
        ReadDataFile(textsReporter, path, relativeName, [&](std::int32_t n, std::string_view text) {
            EXPECT_EQ(n, static_cast<std::int32_t>(texts.size()));
            texts.emplace_back(text);
        });
    EXPECT_EQ(textsComplete, r.complete);
    EXPECT_EQ(textsReporter.log, r.log);
    EXPECT_EQ(texts, r.values);
    EXPECT_EQ(textsReporter.itemPos, 0);
    return r;
}

TEST(ReadDataFile, ReadsEntriesAndTexts)
{
    const std::string bytes = WellFormedDataFile({"New Game", "", "\xC3\xA9p\xC3\xA9" "e\nline"});
    TMyItems items;
    const TReadResult r = ReadBytes(bytes, items, "text\\menu.std");
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.log, std::vector<std::string>{"text\\menu.std"});
    EXPECT_EQ(r.values, (std::vector<std::string>{"New Game", "", "\xC3\xA9p\xC3\xA9" "e\nline"}));
    ASSERT_EQ(r.entries.size(), 3u);
    // Interpreted fields in host order, the others as raw bytes.
    EXPECT_EQ(r.entries[0].ItemID, 1000);
    // Length counts UTF-16 units and LengthBlock counts UTF-8 bytes. The third text has 9
    // characters, two of which take two bytes each, hence 9 and 11.
    EXPECT_EQ(r.entries[2].Length, 9);
    EXPECT_EQ(r.entries[2].LengthBlock, 11);
    // The first text follows the 10-byte header, three entries of 36 bytes and the 4-byte marker:
    // 10 + 108 + 4 = 122.
    EXPECT_EQ(r.entries[0].Offset, 10 + 3 * 36 + 4);
    EXPECT_EQ(r.entries[1].Unk10, 0x4141);
    // Both values repeat a single byte, so they look the same in either byte order and fit fields
    // that are kept raw.
    EXPECT_EQ(r.entries[2].Unk33, 0x42424242);
}

// The texts are checked for UTF-8 once for the whole file where they can be:
// an offset into the middle of a character, the header, the table or the
// marker, or past the end must still read as the bytes from there decode.
TEST(ReadDataFile, OffsetsAnywhereReadAsTheirBytesDecode)
{
    const std::string base = WellFormedDataFile({"\xC3\xA9t\xC3\xA9 \xF0\x9F\x92\xA8!", "abc", "z"});
    // Here this is 122, where the first text starts. Of the offsets below, texts + 1 falls inside
    // the first two-byte character, texts + 7 and texts + 8 inside the four-byte one, texts + 12
    // on "abc", and base.size() - 6 on "z", which is followed by its zero and the closing marker.
    const std::size_t texts = kHeaderSize + 3 * kEntrySize + sizeof kBlockMarker;
    const std::vector<std::size_t> offsets = {0, 3, kHeaderSize + 5, texts - 2, texts, texts + 1, texts + 2,
                                              texts + 7, texts + 8, texts + 10, texts + 12, base.size() - 6,
                                              base.size() - 1, base.size(), base.size() + 40};
    for (const std::size_t offset : offsets) {
        for (const bool brokenElsewhere : {false, true}) {
            std::string bytes = base;
            // The first entry points at offset; with brokenElsewhere the last
            // text is a lone continuation byte, so the file is not valid as a
            // whole.
            char* at = bytes.data() + kHeaderSize + kEntryOffsetOffset;
            // Offsets are stored with the high byte first: 122 is written as 00 00 00 7A.
            for (int k = 0; k < 4; ++k)
                at[k] = static_cast<char>((offset >> (24 - 8 * k)) & 0xFF);
            // One byte replaces one byte, so the offsets of the other entries stay right.
            if (brokenElsewhere)
                bytes[bytes.rfind('z')] = '\x80';  // before the closing marker
            // Worked out without the reader: the bytes from offset up to the next zero, or to the
            // end of the file if none follows. An offset at or past the end leaves it empty, and
            // the reading still has to count as complete.
            std::string expected;
            if (offset < bytes.size()) {
                const std::size_t zero = bytes.find('\0', offset);
                expected = DecodeUTF8(std::string_view(bytes).substr(offset, zero == std::string::npos
                                                                                  ? std::string::npos
                                                                                  : zero - offset));
            }
            TMyItems items;
            const TReadResult r = ReadBytes(bytes, items);
            ASSERT_TRUE(r.complete) << offset;
            ASSERT_EQ(r.values.size(), 3u);
            EXPECT_EQ(r.values[0], expected) << offset << (brokenElsewhere ? " broken elsewhere" : "");
            EXPECT_EQ(r.values[1], "abc");
            EXPECT_EQ(r.values[2], brokenElsewhere ? "\xEF\xBF\xBD" : "z");
        }
    }
}

// Each case of the shared table through the reader, then through the
// rebuild with the items the reader made, as an export and an import would.
class DataFileCases : public ::testing::TestWithParam<test::TDataFileCase> {};

// The items from the reading go on to the rebuild unchanged, so after damage the rebuild sees only
// the entries that were read. The log must be the file name followed by exactly the failure lines
// of the case.
TEST_P(DataFileCases, ReadAndRebuild)
{
    const test::TDataFileCase& c = GetParam();
    TMyItems items;
    const TReadResult r = ReadBytes(c.bytes, items);
    EXPECT_EQ(r.complete, c.failureLines.empty());
    std::vector<std::string> log{test::kCaseFileName};
    log.insert(log.end(), c.failureLines.begin(), c.failureLines.end());
    EXPECT_EQ(r.log, log);
    EXPECT_EQ(r.values, c.values);

    TRecordingReporter reporter;
    try {
        // The two names serve different ends: the first opens any error message, the second is the
        // file name under which the entries' items are looked up.
        const std::string rebuilt = BuildDataFile(c.bytes, "data/bad.std", test::kCaseFileName, items, reporter);
        // Reached only if the rebuild did not throw, so a case that expects an error fails here.
        EXPECT_EQ(c.rebuildError, "") << "the rebuild did not fail";
        TMyItems back;
        EXPECT_EQ(ReadBytes(rebuilt, back).values, c.values) << "the rebuilt file reads back with other texts";
    } catch (const TDataFileError& e) {
        EXPECT_EQ(std::string(e.what()), "data/bad.std: " + c.rebuildError);
        EXPECT_EQ(e.Path(), "data/bad.std");
    }
    EXPECT_EQ(reporter.itemPos, 0);
}

// googletest accepts only letters, digits and underscores in a test's name, so the free-form case
// name is converted first.
INSTANTIATE_TEST_SUITE_P(Table, DataFileCases, ::testing::ValuesIn(test::DataFileCases()),
                         [](const auto& info) { return test::CaseName(info.param.name); });

// Running out of memory, or any other failure that is not damage, is not
// reported as a damaged file: it is passed on as it is.
TEST(ReadDataFile, FailuresThatAreNotDamagePassThrough)
{
    class TFailingReporter : public TRecordingReporter {
    protected:
        void DoStep(TProgress) override { throw std::bad_alloc(); }
    };
    TMyItems items;
    TFailingReporter reporter;
    const std::string bytes = WellFormedDataFile({"a", "b"});
    EXPECT_THROW(TDataFileReader::FromBytes(bytes).Read(items, reporter, "menu.std"), std::bad_alloc);
    EXPECT_TRUE(reporter.log.empty()) << reporter.log.front();
    EXPECT_EQ(reporter.itemPos, 0);
}

// A file that does not exist counts as completely read, with no items: true is returned and no
// failure line follows the name.
TEST(ReadDataFile, MissingFileOnlyLogsItsName)
{
    TTempDir dir;
    TMyItems items;
    TRecordingReporter reporter;
    EXPECT_TRUE(ReadDataFile(items, reporter, dir / "gone.std", "gone.std"));
    EXPECT_EQ(reporter.log, std::vector<std::string>{"gone.std"});
    EXPECT_EQ(items.Count(), 0u);
}

TEST(ReadDataFile, FileThatCannotBeOpenedThrowsNamingIt)
{
    TTempDir dir;
    const std::string path = dir / "menu.std";
    test::WriteFile(path, WellFormedDataFile({"a"}));
    // Makes every open fail until the end of the test. It starts only after the file has been
    // written, so the file does exist and the failure must throw instead of passing for a missing
    // file.
    TFaultScope fail([](TFileOp op, const std::string&) { return op == TFileOp::Open; });
    TMyItems items;
    TRecordingReporter reporter;
    try {
        ReadDataFile(items, reporter, path, "menu.std");
        ADD_FAILURE() << "no error";
    } catch (const TFileError& e) {
        EXPECT_NE(std::string(e.what()).find(path + ": cannot open file"), std::string::npos) << e.what();
    }
    EXPECT_EQ(items.Count(), 0u);
}

TEST(ReadDataFile, FolderNamedLikeADataFileCountsAsMissing)
{
    TTempDir dir;
    std::filesystem::create_directories(dir.Path() / "folder.std");
    TMyItems items;
    TRecordingReporter reporter;
    EXPECT_TRUE(ReadDataFile(items, reporter, dir / "folder.std", "folder.std"));
    EXPECT_EQ(items.Count(), 0u);
}

// ---- rebuild ----

std::string Build(const std::string& source, TMyItems& items, TRecordingReporter& reporter)
{
    return BuildDataFile(source, "data/menu.std", "menu.std", items, reporter);
}

// Each pair is a Value and its translation, where an empty translation means untranslated. The
// position in the list becomes the item's number, which is how an entry finds its item. Returns
// the same object it was given.
TMyItems& ItemsFor(TMyItems& items, const std::vector<std::pair<std::string, std::string>>& texts)
{
    for (std::size_t i = 0; i < texts.size(); ++i) {
        TMyItem* item = items.Add("menu.std", static_cast<std::int32_t>(i));
        item->SetItemValue(texts[i].first);
        item->SetItemTranslation(texts[i].second);
    }
    return items;
}

TEST(BuildDataFile, WellFormedFileComesBackByteForByte)
{
    // Empty and blank texts, a surrogate pair, CR LF and a control character: none of them may be
    // trimmed or normalised on the way through.
    const std::vector<std::string> texts{"Attack", "", "   ", "\xE5\xAE\x9D\xF0\x9F\x92\xA8", "a\r\nb\tc\x01"};
    const std::string source = WellFormedDataFile(texts);
    TMyItems items;
    for (std::size_t i = 0; i < texts.size(); ++i)
        items.Add("menu.std", static_cast<std::int32_t>(i))->SetItemValue(texts[i]);
    TRecordingReporter reporter;
    EXPECT_EQ(Build(source, items, reporter), source);
    EXPECT_EQ(reporter.itemPos, 0);
    // One progress step per entry, also for the empty text.
    EXPECT_EQ(reporter.itemSteps, 5);
}

TEST(BuildDataFile, TakesTranslationsAndLaysOutTextsAnew)
{
    // Two entries share one text in the old file; the new file writes each once.
    const std::string source = DataFileBytes(2, {{7, 9, 9, 82, 0x11}, {8, 9, 9, 82, 0x22}}, Text("Old"));
    TMyItems items;
    ItemsFor(items, {{"Old", "Neu \xE5\xAE\x9D\xF0\x9F\x92\xA8"}, {"Old", ""}});
    TRecordingReporter reporter;
    const std::string out = Build(source, items, reporter);

    // 4 + 1 + 2 = 7 UTF-16 units but 4 + 3 + 4 = 11 bytes. The first text starts at 10 + 72 + 4 =
    // 86, the second at 86 + 11 + 1 = 98. The old lengths of 9 are dropped and computed anew,
    // while the item IDs and the 0x11 and 0x22 fields are carried over.
    const std::string t0 = "Neu \xE5\xAE\x9D\xF0\x9F\x92\xA8";
    std::vector<TEntrySpec> entries{
        {7, static_cast<std::uint16_t>(4 + 1 + 2), static_cast<std::uint16_t>(t0.size()), 86, 0x11},
        {8, 3, 3, static_cast<std::int32_t>(86 + t0.size() + 1), 0x22}};
    const std::string expected = DataFileBytes(2, entries, kMarker + Text(t0) + Text("Old") + kMarker);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(out.size(), 10u + 2 * 36 + 4 + (t0.size() + 3 + 2) + 4);
}

TEST(BuildDataFile, ZeroCountGivesHeaderAndTwoMarkers)
{
    const std::string source = DataFileBytes(0, {}, "anything at all");
    TMyItems items;
    TRecordingReporter reporter;
    // With no entries only the 10 header bytes are taken over; whatever followed them in the
    // source is dropped.
    EXPECT_EQ(Build(source, items, reporter), source.substr(0, 10) + kMarker + kMarker);
}

// Length and LengthBlock are 16 bits: a text they cannot say is refused,
// one that just fits is written with its lengths.
TEST(BuildDataFile, RefusesTextsLongerThanItsLengthsCanSay)
{
    // The text sits at 46, directly behind the single entry: the source needs no marker there,
    // because texts are found by offset alone.
    const std::string source = DataFileBytes(1, {{1, 0, 0, 46}}, Text("x"));
    TRecordingReporter reporter;
    {
        TMyItems items;
        ItemsFor(items, {{"x", std::string(70000, 'x')}});
        try {
            Build(source, items, reporter);
            ADD_FAILURE() << "no error";
        } catch (const TDataFileError& e) {
            EXPECT_EQ(std::string(e.what()), "data/menu.std: entry 0: the text of item menu.std:0 is 70000 UTF-8 bytes "
                                             "and 70000 UTF-16 units long; an entry of a data file holds at most 65535 "
                                             "of each; nothing was changed");
        }
    }
    TMyItems items;
    // 0xFFFF is the largest 16-bit value. The text is plain ASCII, so both its lengths reach the
    // limit together.
    ItemsFor(items, {{"x", std::string(0xFFFF, 'x')}});
    const std::string out = Build(source, items, reporter);
    // Reads two bytes, high byte first. The casts matter: where char is signed, a byte of FF would
    // otherwise count as -1.
    const auto u16 = [&](std::size_t at) {
        return (static_cast<unsigned char>(out[at]) << 8) | static_cast<unsigned char>(out[at + 1]);
    };
    EXPECT_EQ(u16(10 + 4), 0xFFFF);
    EXPECT_EQ(u16(10 + 12), 0xFFFF);
}

// An entry without translation whose Value is the text the reader took
// from the data file keeps its bytes, valid UTF-8 or not; what disagrees is
// noted with its item.
TEST(BuildDataFile, UntouchedEntriesKeepTheirBytesAndDisagreementsAreNoted)
{
    // "a\xF0": a 4-byte lead cut short reads as "a" U+FFFD: 2 UTF-16 units.
    const std::vector<std::string> texts{"a\xF0", "Caf\xE9", "same", "old", "old", "x"};
    std::string source = WellFormedDataFile(texts);
    TMyItems items;
    ItemsFor(items, {{"a\xEF\xBF\xBD", ""},
                     {"Caf\xEF\xBF\xBD", ""},
                     {"same", ""},
                     {"edited", ""},
                     {"older", "translated"},
                     {"x", " \t"}});
    items.Add("menu.std", 9);  // not taken by any entry
    TBuildNotes notes;
    notes.used.assign(items.Count(), 0);
    std::vector<std::pair<TDisagreement, std::int32_t>> noted;
    notes.disagreement = [&](TDisagreement kind, const TMyItem& item) { noted.emplace_back(kind, item.ItemIDNum()); };
    TRecordingReporter reporter;
    const std::string out = BuildDataFile(source, "data/menu.std", "menu.std", items, reporter, &notes);

    const auto u16 = [&](std::size_t entry, std::size_t field) {
        const std::size_t at = 10 + 36 * entry + field;
        return (static_cast<unsigned char>(out[at]) << 8) | static_cast<unsigned char>(out[at + 1]);
    };
    EXPECT_EQ(TDataFileReader::FromBytes(out).EntryText(0), "a\xF0");
    EXPECT_EQ(u16(0, 4), 2) << "Length: the UTF-16 units of the decoding";
    EXPECT_EQ(u16(0, 12), 2) << "LengthBlock: the bytes";
    EXPECT_EQ(TDataFileReader::FromBytes(out).EntryText(1), "Caf\xE9");
    EXPECT_EQ(TDataFileReader::FromBytes(out).EntryText(3), "edited");
    EXPECT_EQ(TDataFileReader::FromBytes(out).EntryText(4), "translated");
    EXPECT_EQ(TDataFileReader::FromBytes(out).EntryText(5), " \t");
    EXPECT_EQ(noted, (std::vector<std::pair<TDisagreement, std::int32_t>>{
                         {TDisagreement::UntranslatedValueDiffers, 3},
                         {TDisagreement::TranslatedValueDiffers, 4},
                         {TDisagreement::BlankTranslation, 5}}));
    EXPECT_EQ(notes.used, (std::vector<std::uint8_t>{1, 1, 1, 1, 1, 1, 0}));

    // Nothing edited: a file whose lengths agree with its texts comes back
    // byte for byte, odd bytes and all.
    source[10 + 4 + 1] = 2;
    TMyItems read;
    ASSERT_TRUE(TDataFileReader::FromBytes(source).Read(read, reporter, "menu.std"));
    EXPECT_EQ(BuildDataFile(source, "data/menu.std", "menu.std", read, reporter), source);
}

// What an XML tool does to a Value without meaning to (its line ends, a
// formatter's indentation) leaves the data file's text as it was; any other
// change of the Value is written, as before.
TEST(BuildDataFile, ValuesAnXmlToolRewroteKeepTheDataFileText)
{
    struct TCase {
        std::string data, value, translation;
        std::optional<TDisagreement> noted;
        std::string written;
    };
    const auto rewritten = TDisagreement::RewrittenByXmlTool;
    const auto differs = TDisagreement::UntranslatedValueDiffers;
    const TCase cases[] = {
        {"Hi\r\nthere", "Hi\nthere", "", rewritten, "Hi\r\nthere"},
        {"Old\rMac", "Old\nMac", "", rewritten, "Old\rMac"},
        {"Two\r\n\r\nlines\r\n", "\n      Two\n      \n      \n\n      lines\n    ", "", rewritten,
         "Two\r\n\r\nlines\r\n"},
        {"Caf\xE9\r\nTweek", "Caf\xEF\xBF\xBD\nTweek", "", rewritten, "Caf\xE9\r\nTweek"},
        {"Hi\r\nthere", "Hi\nthere", "Salut\nla", rewritten, "Salut\nla"},
        {"column width", "column\n      width", "", differs, "column\n      width"},
        {"a\nb", "ab", "", differs, "ab"},
        {"keep ", "keep", "", differs, "keep"},
        {"  lead", "\n  lead", "", rewritten, "  lead"},
        {"Hi\nthere", "Hi\nthere", "", std::nullopt, "Hi\nthere"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.value));
        const std::string source = WellFormedDataFile({c.data});
        TMyItems items;
        ItemsFor(items, {{c.value, c.translation}});
        TBuildNotes notes;
        notes.used.assign(1, 0);
        std::vector<TDisagreement> noted;
        notes.disagreement = [&](TDisagreement kind, const TMyItem&) { noted.push_back(kind); };
        TRecordingReporter reporter;
        const std::string out = BuildDataFile(source, "data/menu.std", "menu.std", items, reporter, &notes);
        EXPECT_EQ(noted, c.noted ? std::vector<TDisagreement>{*c.noted} : std::vector<TDisagreement>{});
        EXPECT_EQ(TDataFileReader::FromBytes(out).EntryText(0), c.written);
        if (c.written == c.data) {
            EXPECT_EQ(out, source) << "the data file keeps its bytes";
        }
        EXPECT_EQ(BuildDataFile(source, "data/menu.std", "menu.std", items, reporter), out)
            << "the same without notes";
    }
}

struct TBuildErrorCase {
    const char* name;
    std::string source;
    int items;  // items menu.std:0 .. items-1
    // The complete message, including the path in front.
    std::string message;
};

// Beyond the shared table: a source that lost entries since the export (the
// items are all there), and a sound source whose item is missing.
TEST(BuildDataFile, ShortTableAndMissingItemsAreErrorsNamingTheFile)
{
    // The header and one entry end at 46 and two more bytes follow, so the read of entry 1 runs
    // out at 10 + 36 + 2 = 48. The error names that end of the data, not the 46 where the entry
    // starts.
    const std::string shortAt = std::to_string(kHeaderSize + kEntrySize + 2);
    // A count of 2147483647 must fail at entry 1 just as a count of 2 does, so the count cannot be
    // trusted for the size of the table. In the case with a single item, entry 1 lacks both its
    // bytes and its item, and the short read is what gets reported.
    const TBuildErrorCase cases[] = {
        {"truncated table", DataFileBytes(2, {{1, 0, 0, 0}}, "ab"), 2, "data/menu.std: entry 1: short read at offset " + shortAt},
        {"largest count", DataFileBytes(2147483647, {{1, 0, 0, 0}}, "ab"), 5,
         "data/menu.std: entry 1: short read at offset " + shortAt},
        // An export of the damaged file has items only for the entries it read.
        {"truncated table, exported", DataFileBytes(2, {{1, 0, 0, 0}}, "ab"), 1,
         "data/menu.std: entry 1: short read at offset " + shortAt},
        {"missing item", WellFormedDataFile({"a", "b", "c"}), 2,
         "data/menu.std: entry 2: the exchange file has no item menu.std:2"},
    };
    for (const TBuildErrorCase& c : cases) {
        TMyItems items;
        for (int i = 0; i < c.items; ++i)
            items.Add("menu.std", i);
        TRecordingReporter reporter;
        try {
            Build(c.source, items, reporter);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const TDataFileError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.name;
        }
        EXPECT_EQ(reporter.itemPos, 0) << c.name;
    }
}

TEST(RebuildDataFile, WritesTranBesideAndReplaceSwapsItIn)
{
    TTempDir dir;
    const std::string path = dir / "menu.std";
    const std::string old = WellFormedDataFile({"Old"});
    test::WriteFile(path, old);
    test::WriteFile(dir / "menu.tran", "another run's");  // never written over
    TMyItems items;
    ItemsFor(items, {{"Old", "New"}});
    TRecordingReporter reporter;
    const std::string tran = RebuildDataFile(items, reporter, path, "menu.std");
    EXPECT_TRUE(IsTemporaryName(std::filesystem::path(tran).filename().string(), "menu.std", ".tran")) << tran;
    EXPECT_EQ(std::filesystem::path(tran).parent_path(), dir.Path());
    // This second rebuild leaves its own file in the folder and adds the second "menu.std" line to
    // the log checked at the end. The later replace logs nothing when it succeeds.
    EXPECT_NE(RebuildDataFile(items, reporter, path, "menu.std"), tran) << "each run has a name of its own";
    EXPECT_EQ(test::ReadFile(dir / "menu.tran"), "another run's");
    EXPECT_EQ(test::ReadFile(path), old);  // untouched until replaced
    EXPECT_EQ(test::ReadFile(tran), WellFormedDataFile({"New"}));
    EXPECT_TRUE(ReplaceDataFile(reporter, tran, path));
    EXPECT_EQ(test::ReadFile(path), WellFormedDataFile({"New"}));
    EXPECT_FALSE(std::filesystem::exists(tran));
    EXPECT_EQ(reporter.log, (std::vector<std::string>{"menu.std", "menu.std"}));
}

TEST(RebuildDataFile, ErrorLeavesNoTranAndMissingFileIsSkipped)
{
    TTempDir dir;
    const std::string path = dir / "menu.std";
    test::WriteFile(path, WellFormedDataFile({"a", "b"}));
    TMyItems items;
    // One item for two entries: the build fails at entry 1, and no new file may remain.
    ItemsFor(items, {{"a", ""}});
    TRecordingReporter reporter;
    EXPECT_THROW(RebuildDataFile(items, reporter, path, "menu.std"), TDataFileError);
    EXPECT_EQ(test::FilesEndingIn(dir.Path(), {".tran"}), std::vector<std::string>{});
    // An empty name tells the caller that there was no data file, hence nothing to replace. The
    // file's name is logged all the same, as it is for the rebuild that failed.
    EXPECT_EQ(RebuildDataFile(items, reporter, dir / "gone.std", "gone.std"), "");
    EXPECT_EQ(reporter.log, (std::vector<std::string>{"menu.std", "gone.std"}));
}

TEST(RebuildDataFile, FailedReplaceIsLoggedAndChangesNothing)
{
    TTempDir dir;
    const std::string path = dir / "menu.std";
    test::WriteFile(path, "old");
    TRecordingReporter reporter;
    // The new version is gone: the rename fails.
    EXPECT_FALSE(ReplaceDataFile(reporter, dir / "menu.tran", path));
    // A failed rename returns false instead of throwing, and logs a headline followed by an
    // indented line with both paths and the system's reason.
    EXPECT_EQ(reporter.log, (std::vector<std::string>{">> Unable to rename file " + (dir / "menu.tran"),
                                                      "  " + (dir / "menu.tran") + ": cannot rename to " + path +
                                                          ": No such file or directory"}));
    EXPECT_EQ(test::ReadFile(path), "old");
}

}  // namespace
}  // namespace glossmith
