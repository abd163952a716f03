// SPDX-License-Identifier: MIT
// The exchange file into PO, XLIFF and CSV item by item: the streamed
// conversion writes what the writers write for the loaded items (the first
// of each identity only) with the same warnings, leaves its output as it was
// on any error of the exchange file, and the PO escaping finds its
// characters at every position, as do the reference, the XLIFF escaping
// and the quotes of neighbouring texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "batch/convert.h"
#include "batch/convert_context.h"
#include "batch/convert_report.h"
#include "formats/csv.h"
#include "formats/po.h"
#include "formats/xliff.h"
#include "data/exchange.h"
#include "tests/process_helpers.h"
#include "tests/test_helpers.h"

namespace glossmith {
namespace {

using test::Save;
using test::TRecordingReporter;
using test::TRow;
using test::TTempDir;

constexpr const char* kDate = "2026-12-15 07:40+0000";

struct TFormatCase {
    TFormat format;
    const char* extension;
};
const TFormatCase kFormats[] = {
    {TFormat::Po, "po"}, {TFormat::Xliff, "xlf"}, {TFormat::Csv, "csv"}, {TFormat::Tsv, "tsv"}};

// What the conversion is to give: the exchange file loaded whole, the later
// items of an identity left out (each warned of with the lines of both), and
// the rest through the writer of a whole collection.
struct TExpected {
    std::string content;
    std::vector<std::string> warnings;
};
TExpected LoadAndWrite(const std::string& in, [[maybe_unused]] const std::string& out, TFormat format)
{
    TMyItems items;
    std::vector<std::size_t> lines;
    TRecordingReporter reporter;
    TExchangeReader(reporter, in).Load(items, &lines);
    TExpected expected;
    std::vector<bool> skip(items.Count(), false);
    // Each kind in one line: a single item in full, several counted with
    // the first five places.
    std::vector<std::string> repeated, reserved;
    std::string oneRepeated;
    items.ForEach([&](const TMyItem& item) {
        const TMyItem* first = items.GetByID(item.ItemFileName(), item.ItemIDNum());
        const std::string identity = ItemIdentity(item.ItemFileName(), item.ItemIDNum());
        const std::string place = in + ":" + std::to_string(lines[item.Index()]) + " " + identity;
        if (first != &item) {
            skip[item.Index()] = true;
            if (repeated.empty())
                oneRepeated = in + ":" + std::to_string(lines[item.Index()]) + ": item " + identity +
                              " appears again (first on line " + std::to_string(lines[first->Index()]) +
                              "); only the first is written, as the import uses the first";
            repeated.push_back(place + " (first on line " + std::to_string(lines[first->Index()]) + ")");
        } else if (format == TFormat::Po && (item.ItemValue().find('\x04') != std::string::npos ||
                                             item.ItemTranslation().find('\x04') != std::string::npos)) {
            reserved.push_back(place);
        }
    });
    const auto counted = [](const std::string& what, const std::vector<std::string>& places) {
        std::string line = what + ": " + std::to_string(places.size()) + ", at ";
        for (std::size_t i = 0; i < places.size() && i < 5; ++i)
            line += (i == 0 ? "" : ", ") + places[i];
        if (places.size() > 5)
            line += ", and " + std::to_string(places.size() - 5) + " more";
        return line;
    };
    if (repeated.size() == 1)
        expected.warnings.push_back(oneRepeated);
    else if (repeated.size() > 1)
        expected.warnings.push_back(
            counted("items that appear again (only the first of each is written, as the import uses the first)", repeated));
    if (!reserved.empty())
        expected.warnings.push_back(counted(kGettextReservedTexts, reserved));
    TWriteOptions options;
    options.targetLanguage = "fr";
    options.date = kDate;
    options.skip = &skip;
    // PO and XLIFF entries carry their place in the game, as convert writes
    // them.
    const auto withContext = [&](std::unique_ptr<TItemWriter> writer) {
        TContextWriter context(std::move(writer));
        items.ForEach([&](const TMyItem& item) {
            if (!options.Skipped(item.Index()))
                context.Item(item.ItemFileName(), item.ItemIDNum(), item.ItemValue(), item.ItemTranslation(),
                             TReview{item.ItemState(), item.ItemNotes(), std::nullopt});
        });
        context.End();
    };
    switch (format) {
    case TFormat::Po: withContext(std::make_unique<TPOWriter>(expected.content, options)); break;
    case TFormat::Xliff: withContext(std::make_unique<TXLIFFWriter>(expected.content, options)); break;
    case TFormat::Csv: WriteCSV(expected.content, items, options, ','); break;
    case TFormat::Tsv: WriteCSV(expected.content, items, options, '\t'); break;
    case TFormat::Pot:
    case TFormat::Exchange: break;
    }
    return expected;
}

TConvertOptions Options(TFormat to)
{
    TConvertOptions options;
    options.from = TFormat::Exchange;
    options.to = to;
    options.write.targetLanguage = "fr";
    options.write.date = kDate;
    return options;
}

// Many items in runs of three data files, each run of a file coming back
// later, with every 97th item repeating an identity seen before.
std::vector<TRow> ManyRows()
{
    std::vector<TRow> rows;
    const char* names[] = {"text\\a.std", "text\\b.std", "npc\\c.std"};
    for (int run = 0; run < 12; ++run)
        for (int i = 0; i < 700; ++i) {
            const int n = rows.size() % 97 == 96 ? i / 2 : run / 3 * 700 + i;
            rows.push_back({names[run % 3], n, "Text " + std::to_string(n), n % 2 ? "Texte" : ""});
        }
    return rows;
}

struct TStreamCase {
    const char* name;
    std::vector<TRow> rows;
    std::size_t duplicates;
};

std::vector<TStreamCase> StreamCases()
{
    return {
        {"NoItems", {}, 0},
        {"Hard",
         {{"text\\menu.std", 0, "", ""},
          {"text\\menu.std", 1, "Say \"hi\"\t\\ now, <b>&amp;</b>", "Dis \"salut\"\r\n"},
          {"text\\menu.std", 2, "line one\nline two\n", "ligne\x01un\n\x7F"},
          {"", -1, "empty file name", ""},
          {"my file.std", INT32_MIN, "lowest", "plus bas"},
          {"my file.std", INT32_MAX, "highest", ""}},
         0},
        {"RepeatedInARun",
         {{"a.std", 0, "Yes", "Oui"}, {"a.std", 1, "No", "Non"}, {"a.std", 0, "Yes again", "Encore"},
          {"a.std", 0, "Yes thrice", ""}},
         2},
        {"RepeatedInALaterRun",
         {{"a.std", 0, "Yes", "Oui"}, {"b.std", 0, "No", ""}, {"a.std", 1, "Maybe", ""}, {"b.std", 0, "Again", "x"},
          {"a.std", 0, "Again", ""}},
         2},
        {"SameIDOtherFile", {{"a.std", 7, "A", ""}, {"b.std", 7, "B", ""}, {"A.STD", 7, "C", ""}}, 0},
        {"GettextSeparator",
         {{"a.std", 0, "one\x04two", ""}, {"a.std", 1, "ok", "x\x04y"}, {"a.std", 0, "again\x04", ""}},
         1},
        {"Many", ManyRows(), 83},  // some repeats name an ID its file has not had yet
    };
}

void PrintTo(const TStreamCase& c, std::ostream* os) { *os << c.name; }

class Streamed : public ::testing::TestWithParam<TStreamCase> {};

TEST_P(Streamed, WritesWhatTheWritersWriteForTheLoadedItems)
{
    TTempDir dir;
    const std::string in = (dir.Path() / "in.xml").string();
    Save(GetParam().rows, in);
    for (const TFormatCase& f : kFormats) {
        SCOPED_TRACE(f.extension);
        const std::string out = (dir.Path() / (std::string("out.") + f.extension)).string();
        const TExpected expected = LoadAndWrite(in, out, f.format);
        TRecordingReporter reporter;
        const TConvertResult r = ConvertFile(in, out, Options(f.format), reporter);
        // Compared whole, the first difference shown: a diff of large texts
        // takes the test framework minutes.
        const std::string written = test::ReadFile(out);
        const auto [w, e] = std::mismatch(written.begin(), written.end(), expected.content.begin(),
                                          expected.content.end());
        EXPECT_TRUE(written == expected.content)
            << "first difference at byte " << (w - written.begin()) << ": written \""
            << written.substr(w - written.begin(), 80) << "\", wanted \""
            << expected.content.substr(e - expected.content.begin(), 80) << "\"";
        std::vector<std::string> warnings = reporter.warnings;
        std::vector<std::string> wanted = expected.warnings;
        std::sort(warnings.begin(), warnings.end());
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(warnings, wanted);
        EXPECT_EQ(r.duplicates, GetParam().duplicates);
        EXPECT_EQ(r.items, GetParam().rows.size() - GetParam().duplicates);
        EXPECT_EQ(test::FilesEndingIn(std::filesystem::path(out).parent_path(), {".tmp"}), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Streamed, ::testing::ValuesIn(StreamCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Streamed, TheLanguageWarningComesOnceWhenNeitherOptionNorNameGivesOne)
{
    TTempDir dir;
    const std::string in = (dir.Path() / "in.xml").string();
    Save({{"a.std", 0, "Yes", "Oui"}, {"a.std", 0, "Again", ""}}, in);
    for (const auto& [name, warned] : {std::pair{"items.po", true}, {"pt_BR.po", false}, {"items.xlf", true},
                                       {"items.csv", false}}) {
        TConvertOptions options = Options(TFormat::Po);
        FormatFromFileName(name, options.to);
        options.write.targetLanguage.clear();
        TRecordingReporter reporter;
        const std::string out = (dir.Path() / name).string();
        ConvertFile(in, out, options, reporter);
        const std::string warning =
            out + ": no language given and none in the file name; the header names none (give --language LANG)";
        EXPECT_EQ(std::count(reporter.warnings.begin(), reporter.warnings.end(), warning), warned ? 1 : 0) << name;
        EXPECT_EQ(reporter.warnings.size(), warned ? 2u : 1u) << name;
    }
}

// An exchange file that fails midway, after items have been written: the
// error is the loader's, and the output stays as it was, with no temporary
// file left beside it.
TEST(Streamed, AnErrorOfTheExchangeFileLeavesTheOutputAsItWas)
{
    TTempDir dir;
    std::vector<TRow> rows;
    for (int i = 0; i < 20000; ++i)
        rows.push_back({"a.std", i, "Some text to make the file long enough " + std::to_string(i), ""});
    const std::string good = (dir.Path() / "good.xml").string();
    Save(rows, good);
    const std::string text = test::ReadFile(good);
    const std::size_t late = text.find("<ID>19000</ID>");
    ASSERT_NE(late, std::string::npos);
    struct TDamage {
        const char* name;
        std::string bytes;
    };
    const TDamage damages[] = {
        {"BadIDLate", text.substr(0, late) + "<ID>nineteen</ID>" + text.substr(late + 14)},
        {"CutShort", text.substr(0, late)},
        {"ConflictMarkers", text.substr(0, late) + "<<<<<<< HEAD\n" + text.substr(late)},
        {"NotXML", "this is no exchange file"},
    };
    for (const TDamage& d : damages) {
        const std::string in = (dir.Path() / (std::string(d.name) + ".xml")).string();
        test::WriteFile(in, d.bytes);
        std::string loadError;
        try {
            TMyItems items;
            TRecordingReporter reporter;
            LoadItemsFromXML(items, reporter, in);
        } catch (const TError& e) {
            loadError = e.what();
        }
        ASSERT_NE(loadError, "") << d.name;
        for (const TFormatCase& f : kFormats) {
            SCOPED_TRACE(std::string(d.name) + " to " + f.extension);
            const std::string out = (dir.Path() / (std::string("out.") + f.extension)).string();
            test::WriteFile(out, "the translators' file");
            TRecordingReporter reporter;
            // Allowed to replace it (keeping a copy): the input's error still
            // leaves it, and no copy stays behind.
            TConvertOptions options = Options(f.format);
            options.replace = true;
            try {
                ConvertFile(in, out, options, reporter);
                ADD_FAILURE() << "no error";
            } catch (const TError& e) {
                EXPECT_EQ(std::string(e.what()), loadError);
            }
            EXPECT_EQ(test::ReadFile(out), "the translators' file");
            EXPECT_EQ(test::FilesEndingIn(std::filesystem::path(out).parent_path(), {".tmp", ".bak"}),
                      std::vector<std::string>{});
        }
    }
    // An input that is not there is named before the output is touched.
    const std::string out = (dir.Path() / "kept.po").string();
    test::WriteFile(out, "kept");
    TRecordingReporter reporter;
    EXPECT_THROW(ConvertFile((dir.Path() / "missing.xml").string(), out, Options(TFormat::Po), reporter),
                 TFileError);
    EXPECT_EQ(test::ReadFile(out), "kept");
    EXPECT_EQ(test::FilesEndingIn(std::filesystem::path(out).parent_path(), {".tmp"}), std::vector<std::string>{});
}

// The PO escaping skips eight bytes at a time: each character it escapes, at
// every position of texts of every length around a word, comes out escaped
// exactly there and reads back.
TEST(POWriter, EscapesEachCharacterAtEveryPosition)
{
    const std::pair<char, const char*> escapes[] = {
        {'\\', "\\\\"}, {'"', "\\\""}, {'\t', "\\t"}, {'\r', "\\r"}, {'\x01', "\x01"}, {'\x1F', "\x1F"}};
    for (const std::string filler : {"a", "\xC3\xA9"})
        for (std::size_t length = 1; length <= 19; ++length)
            for (std::size_t at = 0; at < length; at += filler.size())
                for (const auto& [c, escaped] : escapes) {
                    std::string text;
                    while (text.size() < length)
                        text += filler;
                    text.replace(at, filler.size(), 1, c);
                    std::string want = text;
                    want.replace(at, 1, escaped);
                    std::string po;
                    TWriteOptions options;
                    options.date = kDate;
                    TPOWriter writer(po, options);
                    writer.Item("a.std", 0, text, "");
                    writer.End();
                    EXPECT_NE(po.find("msgid \"" + want + "\"\n"), std::string::npos)
                        << "length " << length << ", at " << at << ", char " << int(c);
                    const std::vector<TUnit> units = ReadPO(po, "x.po");
                    ASSERT_EQ(units.size(), 1u);
                    EXPECT_EQ(units[0].value, text);
                }
}

// Items out of the export's order after others in it: the repeats are
// found among the wanted items only (--files), each naming the line of its
// identity's first item, whether that came before the order broke or after.
TEST(Streamed, RepeatsAfterTheOrderBreaksNameTheirFirstAmongTheWantedItems)
{
    TTempDir dir;
    const std::string in = (dir.Path() / "in.xml").string();
    // The Translation line of the k-th item is 7 + 6k.
    Save({{"a.std", 0, "A0", ""},
          {"x.std", 1, "X1", ""},   // not wanted: neither a first nor a repeat
          {"a.std", 1, "A1", ""},
          {"b.std", 0, "B0", ""},
          {"x.std", 1, "X1 again", ""},
          {"a.std", 1, "A1 again", ""},  // the order breaks here
          {"b.std", 1, "B1", ""},
          {"a.std", 0, "A0 again", ""},
          {"b.std", 1, "B1 again", ""},
          {"b.std", 0, "B0 again", ""}},  // the last of the firsts before the break
         in);
    for (const TFormatCase& f : kFormats) {
        SCOPED_TRACE(f.extension);
        TConvertOptions options = Options(f.format);
        options.files.Add("a.std");
        options.files.Add("b.std");
        const std::string out = (dir.Path() / (std::string("out.") + f.extension)).string();
        TRecordingReporter reporter;
        const TConvertResult r = ConvertFile(in, out, options, reporter);
        EXPECT_EQ(r.duplicates, 4u);
        EXPECT_EQ(r.items, 4u);
        EXPECT_EQ(reporter.warnings,
                  std::vector<std::string>{"items that appear again (only the first of each is written, as the "
                                           "import uses the first): 4, at " + in + ":37 a.std:1 (first on line 19), " +
                                           in + ":49 a.std:0 (first on line 7), " + in +
                                           ":55 b.std:1 (first on line 43), " + in + ":61 b.std:0 (first on line 25)"});
        const std::string written = test::ReadFile(out);
        for (const char* text : {"A0", "A1", "B0", "B1"})
            EXPECT_NE(written.find(text), std::string::npos) << text;
        for (const char* text : {"X1", "again"})
            EXPECT_EQ(written.find(text), std::string::npos) << text;
    }
}

// A text as a naive escaper writes it, byte by byte, for the writers that
// skip eight bytes at a time to be held to.
std::string Naively(std::string_view text, const std::function<std::string(std::string_view, std::size_t&)>& one)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();)
        out += one(text, i);
    return out;
}

// Texts of every length around a word with one special character at every
// position, in plain ASCII and in two-byte characters.
template <typename F>
void ForEachPlacedCharacter(const std::vector<std::string>& specials, F check)
{
    for (const std::string filler : {"a", "\xC3\xA9"})
        for (std::size_t length = 1; length <= 19; ++length)
            for (std::size_t at = 0; at < length; at += filler.size())
                for (const std::string& special : specials) {
                    std::string text;
                    while (text.size() < length)
                        text += filler;
                    text.replace(at, filler.size(), special);
                    check(text);
                }
}

// The PO reference and msgctxt name the item's data file: its blanks,
// control characters and '%' as %XX in the reference, its escapes in the
// msgctxt, wherever they stand in the name, for each of several data files
// in turn and back.
TEST(POWriter, NamesEachDataFileInReferenceAndContext)
{
    const auto reference = [](std::string_view text, std::size_t& i) {
        const auto u = static_cast<unsigned char>(text[i++]);
        char code[4];
        std::snprintf(code, sizeof code, "%%%02X", u);
        return u <= 0x20 || u == 0x7F || u == '%' ? std::string(code) : std::string(1, static_cast<char>(u));
    };
    const auto quoted = [](std::string_view text, std::size_t& i) {
        const char c = text[i++];
        switch (c) {
        case '\\': return std::string("\\\\");
        case '"': return std::string("\\\"");
        case '\t': return std::string("\\t");
        case '\r': return std::string("\\r");
        default: return std::string(1, c);
        }
    };
    ForEachPlacedCharacter({" ", "%", "\x7F", "\x01", "\\", "\"", "\t", "!"}, [&](const std::string& name) {
        std::string po;
        TWriteOptions options;
        options.date = kDate;
        TPOWriter writer(po, options);
        for (const std::string& file : {name, std::string("b.std"), name}) {
            writer.Item(file, 12, "text", "");
            const std::string identity = file + ":12";
            const std::string entry = "\n#: " + Naively(identity, reference) + "\nmsgctxt \"" +
                                      Naively(identity, quoted) + "\"\nmsgid \"text\"\n";
            EXPECT_TRUE(po.ends_with(entry + "msgstr \"\"\n")) << "name '" << file << "': " << po.substr(po.size() - 120);
        }
        writer.End();
        const std::vector<TUnit> units = ReadPO(po, "x.po");
        ASSERT_EQ(units.size(), 3u);
        EXPECT_EQ(units[0].fileName, name);
        EXPECT_EQ(units[2].fileName, name);
    });
    // A name with a line break gives a msgctxt of several lines.
    std::string po;
    TWriteOptions options;
    options.date = kDate;
    TPOWriter writer(po, options);
    writer.Item("two\nlines.std", -3, "text", "");
    EXPECT_NE(po.find("\n#: two%0Alines.std:-3\nmsgctxt \"\"\n\"two\\n\"\n\"lines.std:-3\"\nmsgid"), std::string::npos)
        << po;
}

// XLIFF text escapes markup and CR and puts placeholders for what XML cannot
// hold, wherever it stands; what XML holds ('=' and '?' beside '<' and '>',
// line feeds, tabs, U+FE0F and U+FFFD beside U+FFFE and U+FFFF) stays as it is.
TEST(XLIFFWriter, EscapesEachCharacterAtEveryPosition)
{
    const auto escaped = [](std::string_view text, std::size_t& i) {
        const auto u = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        const char32_t cp = CodePointAt(text, i, length);
        const std::string_view bytes = text.substr(i, length);
        i += length;
        switch (cp) {
        case '&': return std::string("&amp;");
        case '<': return std::string("&lt;");
        case '>': return std::string("&gt;");
        case '\r': return std::string("&#13;");
        default:
            if ((u < 0x20 && u != '\n' && u != '\t') || cp == 0xFFFE || cp == 0xFFFF) {
                char code[16];
                std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
                return std::string("<ph id=\"1\" ctype=\"x-control-char\">") + code + "</ph>";
            }
            return std::string(bytes);
        }
    };
    ForEachPlacedCharacter({"&", "<", ">", "\r", "\x01", "\x1F", "\xEF\xBF\xBE", "\xEF\xBF\xBF", "=", "?", "\n",
                            "\t", "\xEF\xB8\x8F", "\xEF\xBF\xBD"},
                           [&](const std::string& text) {
                               std::string xliff;
                               TWriteOptions options;
                               TXLIFFWriter writer(xliff, options);
                               writer.Item("a.std", 0, text, "");
                               writer.End();
                               EXPECT_NE(xliff.find("<source>" + Naively(text, escaped) + "</source>"),
                                         std::string::npos)
                                   << xliff;
                               const std::vector<TUnit> units = ReadXLIFF(xliff, "x.xlf");
                               ASSERT_EQ(units.size(), 1u);
                               EXPECT_EQ(units[0].value, text);
                           });
}

// A neighbour's quote stops after its limit of characters, counted as
// characters however many bytes each takes, and escapes what it shows.
TEST(QuotedText, CutsAfterTheLimitOfCharactersWhateverTheirBytes)
{
    const auto quote = [](std::string_view text, std::size_t limit) {
        std::string out = "\"";
        std::size_t characters = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if ((c & 0xC0) != 0x80 && characters++ == limit)
                return out + "...\"";
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default: out += c < 0x20 || c == 0x7F ? std::string(hex) : std::string(1, text[i]);
            }
        }
        return out + "\"";
    };
    for (const std::string piece : {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x97\xA1", "\xEF\xB8\x8F"})
        for (const std::string special : {"", "\n", "\t", "\"", "\\", "\x7F", "\x01"})
            for (std::size_t count = 0; count <= 30; ++count)
                for (const std::size_t limit : {std::size_t{8}, std::size_t{13}, std::size_t{20}}) {
                    std::string text;
                    for (std::size_t i = 0; i < count; ++i)
                        text += i == count / 2 ? special + piece : piece;
                    EXPECT_EQ(QuoteText(text, limit), quote(text, limit))
                        << count << " of '" << piece << "' with '" << special << "', limit " << limit;
                }
}

}  // namespace
}  // namespace glossmith
