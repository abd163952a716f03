// SPDX-License-Identifier: MIT
// Reading a translation file one unit at a time, and the check and the
// statistics that work on the units so, without holding the file.
#include <gtest/gtest.h>

#include "batch/check.h"
#include "batch/reference/reference.h"
#include "batch/stats.h"
#include "batch/units.h"
#include "data/exchange.h"
#include "formats/registry.h"
#include "support/errors.h"
#include "tests/test_helpers.h"

namespace glossmith {
namespace {

using test::Texts;
using test::TItemText;
using test::TRecordingReporter;
using test::TRunResult;
using test::TTempDir;
using test::WriteFile;


// Item by item, the reader hands on what the collecting loader appends, with
// the same lines, reporting and errors; where the block reader gives up
// after some items, the document reader hands on only the items after them.
TEST(Units, ExchangeFileItemByItemGivesWhatLoadingGives)
{
    const auto item = [](int id, const std::string& inner = "<Value>v</Value>") {
        return "  <item>\n    <FileName>a.std</FileName>\n    <ID>" + std::to_string(id) + "</ID>\n    " + inner +
               "\n  </item>\n";
    };
    const auto badID = "  <item><FileName>a.std</FileName><ID>x</ID></item>\n";
    std::string plain;  // more than the block reader's buffer
    for (int i = 0; i < 20000; ++i)
        plain += item(i, "<Value>value " + std::to_string(i) + "</Value>\n    <Translation>t&amp;" +
                             std::to_string(i) + "</Translation>");
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<items>\n";
    constexpr std::size_t kNoError = SIZE_MAX;
    const struct {
        const char* name;
        std::string xml;
        std::size_t handedOnBeforeError;  // kNoError: read without error
    } cases[] = {
        {"plain", head + plain + "</items>\n", kNoError},
        {"no items", head + "</items>\n", kNoError},
        {"not plain from the start", "<!-- x -->\n" + head + plain + "</items>\n", kNoError},
        {"cdata after many items",
         head + plain + item(20000, "<Value><![CDATA[<b>]]></Value>") + item(20001) + "</items>\n", kNoError},
        {"comment after the root", head + plain + "</items>\n<!-- end -->\n", kNoError},
        {"comment between items", head + item(0) + item(1) + "<!-- note -->\n" + item(2) + "</items>\n", 2},
        {"bad id after many items", head + plain + badID + "</items>\n", 20000},
        {"markup in a value after many items", head + plain + item(20000, "<Value>a<b/>c</Value>") + "</items>\n",
         20000},
        // Refused as a whole only once the document reader parses it: the
        // loader keeps no item then, while those handed on stand.
        {"not well-formed at the end", head + plain + "</items>\n<oops", 20000},
    };
    for (const auto& c : cases) {
        TTempDir dir;
        test::WriteFile(dir / "x.xml", c.xml);
        TMyItems loaded;
        std::vector<std::size_t> loadedLines;
        TRecordingReporter loadReporter, readReporter;
        std::string loadError, readError;
        try {
            TExchangeReader(loadReporter, dir / "x.xml").Load(loaded, &loadedLines);
        } catch (const TError& e) {
            loadError = e.what();
        }
        std::vector<TItemText> read;
        std::vector<std::size_t> readLines;
        try {
            TExchangeReader(readReporter, dir / "x.xml").Read([&](const TItemView& v) {
                read.push_back({std::string(v.fileName), v.id, std::string(v.value), std::string(v.translation)});
                readLines.push_back(v.line);
            });
        } catch (const TError& e) {
            readError = e.what();
        }
        const bool fails = c.handedOnBeforeError != kNoError;
        EXPECT_EQ(!loadError.empty(), fails) << c.name << ": " << loadError;
        EXPECT_EQ(readError, loadError) << c.name;
        EXPECT_EQ(readReporter.itemMax, loadReporter.itemMax) << c.name;
        EXPECT_EQ(readReporter.itemPos, 0) << c.name;
        EXPECT_EQ(readReporter.status, "") << c.name;
        // Each item once, in order: ids run 0, 1, 2, ... in every case.
        for (std::size_t i = 0; i < read.size() && i < 20002; ++i)
            ASSERT_EQ(read[i].id, static_cast<std::int32_t>(i)) << c.name;
        if (!fails) {
            EXPECT_EQ(read, Texts(loaded)) << c.name;
            EXPECT_EQ(readLines, loadedLines) << c.name;
            continue;
        }
        EXPECT_EQ(read.size(), c.handedOnBeforeError) << c.name;
        // The loader keeps the items before a bad one, none of a file that
        // is not well-formed.
        EXPECT_EQ(loaded.Count(), loadError.find("well-formed") == std::string::npos ? read.size() : 0u) << c.name;
        EXPECT_EQ(std::vector<TItemText>(read.begin(), read.begin() + static_cast<std::ptrdiff_t>(loaded.Count())),
                  Texts(loaded))
            << c.name;
    }
}

// The exchange file as units: one unit reused for every item, each handed
// on with its item's texts and line, whichever reader reads the file.
TEST(Units, ExchangeFileUnitsCarryTheItemsAndTheirLines)
{
    const std::string body = "<items>\n  <item><FileName>a.std</FileName><ID>0</ID>\n    <Value>x\ny</Value>\n"
                             "    <Translation>z</Translation></item>\n  <item>\n<FileName>b.std</FileName>"
                             "<ID>1</ID><Value/></item>\n</items>\n";
    for (const std::string& xml : {body, "<!-- hand-edited -->\n" + body}) {
        TTempDir dir;
        WriteFile(dir.Path() / "x.xml", xml);
        TRecordingReporter reporter;
        TMyItems items;
        std::vector<std::size_t> lines;
        TExchangeReader(reporter, dir / "x.xml").Load(items, &lines);
        std::vector<TUnit> units;
        const TUnit* reused = nullptr;
        ReadUnits(dir / "x.xml", TFormat::Exchange, reporter, [&](TUnit& unit) {
            EXPECT_TRUE(reused == nullptr || reused == &unit);
            reused = &unit;
            EXPECT_FALSE(unit.fuzzy) << "a sink may change the unit; the next one comes whole again";
            units.push_back(unit);
            unit.fuzzy = true;
            unit.translation += "changed";
        });
        ASSERT_EQ(units.size(), items.Count());
        for (std::size_t i = 0; i < units.size(); ++i) {
            EXPECT_EQ(units[i].fileName, items.Items(i)->ItemFileName());
            EXPECT_EQ(units[i].id, items.Items(i)->ItemIDNum());
            EXPECT_EQ(units[i].value, items.Items(i)->ItemValue());
            EXPECT_EQ(units[i].translation, items.Items(i)->ItemTranslation());
            EXPECT_EQ(units[i].line, lines[i]);
        }
        EXPECT_EQ(ReadUnits(dir / "x.xml", TFormat::Exchange, reporter).size(), units.size());
    }
}

// Read on a second thread, the units come as ReadUnits gives them, with or
// without a bound on how many wait; a reading error comes after the units
// before it; a taker that gives up stops the reading, also one that waits
// for room.
TEST(Units, ReadAheadGivesWhatReadingGives)
{
    TTempDir dir;
    std::string po = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n";
    for (int i = 0; i < 5000; ++i)  // several batches
        po += "\nmsgctxt \"a.std:" + std::to_string(i) + "\"\nmsgid \"v" + std::to_string(i) + "\"\nmsgstr \"" +
              (i % 3 == 0 ? "" : "t" + std::to_string(i)) + "\"\n";
    WriteFile(dir.Path() / "good.po", po);
    WriteFile(dir.Path() / "bad.po", po + "\nmsgid \"late\"\nbroken\n");
    TNullReporter quiet;
    const std::vector<TUnit> expected = ReadUnits(dir / "good.po", TFormat::Po, quiet);
    ASSERT_EQ(expected.size(), 5000u);
    const auto same = [](const TUnit& a, const TUnit& b) {
        return a.fileName == b.fileName && a.id == b.id && a.value == b.value && a.translation == b.translation &&
               a.fuzzy == b.fuzzy && a.line == b.line;
    };

    for (const std::size_t ahead : {std::size_t{0}, std::size_t{1}, std::size_t{3000}}) {
        SCOPED_TRACE("ahead " + std::to_string(ahead));
        std::vector<TUnit> got;
        TUnitsAhead units(dir / "good.po", TFormat::Po, quiet, ahead);
        units.Take([&](TUnit& unit) { got.push_back(std::move(unit)); });
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_TRUE(same(got[i], expected[i])) << i;

        std::size_t before = 0;
        std::string error;
        try {
            TUnitsAhead bad(dir / "bad.po", TFormat::Po, quiet, ahead);
            bad.Take([&](TUnit&) { ++before; });
        } catch (const TTranslationFileError& e) {
            error = e.what();
        }
        EXPECT_EQ(before, 5000u);
        EXPECT_NE(error.find("bad.po:"), std::string::npos) << error;

        std::size_t taken = 0;
        EXPECT_THROW(
            {
                TUnitsAhead stopped(dir / "good.po", TFormat::Po, quiet, ahead);
                stopped.Take([&](TUnit&) {
                    if (++taken == 10)
                        throw std::runtime_error("the taker gives up");
                });
            },
            std::runtime_error);
        EXPECT_EQ(taken, 10u);
    }
}

// Every field of every unit comes through the second thread as the reader
// gave it, in each format, over batches that are used again: a field not
// handed on, or one left over from an earlier unit of the batch (a note, a
// state), shows here.
class UnitsAheadFormats : public ::testing::TestWithParam<TFormat> {};

TEST_P(UnitsAheadFormats, EveryFieldComesThroughTheBatches)
{
    const TFormat format = GetParam();
    TWriteOptions options;
    options.targetLanguage = "fr";
    options.date = "2027-01-04 17:00+0000";
    std::string text;
    const auto writer = FormatRow(format).writer(text, options);
    // Ten batches, at most two waiting, so that the later ones are read into
    // the earlier ones' room; each kind of field comes and goes in a period
    // that a batch's 1,024 units are no multiple of.
    constexpr std::size_t kUnits = 10000;
    for (int i = 0; i < static_cast<int>(kUnits); ++i) {
        const std::string translation = i % 5 == 0 ? std::string() : "t" + std::to_string(i);
        const char* states[] = {"", "needs-review", "translated", "reviewed"};
        std::vector<std::string> notes;
        for (int n = 0; n < i % 3; ++n)
            notes.push_back("note " + std::to_string(n) + " of " + std::to_string(i));
        writer->Item(i % 7 == 0 ? "menu.std" : "text\\quests.std", i, "Text " + std::to_string(i % 400), translation,
                     TReview{translation.empty() ? "" : states[i % 3 + i % 2], notes, std::nullopt});
    }
    writer->End();
    TTempDir dir;
    const std::string path = dir / (std::string("units.") + FormatRow(format).name);
    WriteFile(path, text);

    TNullReporter quiet;
    const std::vector<TUnit> expected = ReadUnits(path, format, quiet);
    ASSERT_EQ(expected.size(), kUnits);
    std::vector<TUnit> got;
    TUnitsAhead ahead(path, format, quiet, 1024);
    while (const TUnit* unit = ahead.Next())
        got.push_back(*unit);
    ASSERT_EQ(got.size(), expected.size());
    std::size_t noted = 0, notFinal = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const TUnit& a = got[i];
        const TUnit& b = expected[i];
        SCOPED_TRACE("unit " + std::to_string(i));
        ASSERT_EQ(a.fileName, b.fileName);
        ASSERT_EQ(a.id, b.id);
        ASSERT_EQ(a.value, b.value);
        ASSERT_EQ(a.translation, b.translation);
        ASSERT_EQ(a.fuzzy, b.fuzzy);
        ASSERT_EQ(a.line, b.line);
        ASSERT_EQ(a.row, b.row);
        ASSERT_EQ(a.state, b.state);
        ASSERT_EQ(a.stateGiven, b.stateGiven);
        ASSERT_EQ(a.notes, b.notes);
        ASSERT_EQ(a.base, b.base);
        noted += !a.notes.empty();
        notFinal += a.state == kStateNeedsReview;
    }
    // The file gave the fields that can be left over something to leave.
    EXPECT_GT(noted, kUnits / 2);
    EXPECT_GT(notFinal, kUnits / 10);
}

INSTANTIATE_TEST_SUITE_P(Each, UnitsAheadFormats,
                         ::testing::Values(TFormat::Po, TFormat::Xliff, TFormat::Csv, TFormat::Tsv),
                         [](const ::testing::TestParamInfo<TFormat>& info) {
                             return std::string(FormatRow(info.param).name);
                         });

// A character is lacking only if no source of the whole file uses it, also
// one that comes after the translation; its finding stands after the item's
// other findings, in file order.
TEST(Units, CheckJudgesGlyphsAgainstEverySourceOfTheFile)
{
    const std::vector<TUnit> units = {
        {"a.std", 0, "Hi %s", "Salut é ß", false, 5},  // é: a later source has it; ß: none
        {"a.std", 1, "Tab\there", "Tab ici ß", false, 10},
        {"a.std", 2, "Café", "", false, 15},
    };
    TCheckOptions options;
    options.enabled[static_cast<std::size_t>(TCheck::Consistency)] = false;
    std::vector<std::string> lines;
    const TCheckSummary summary = CheckUnits(units, "x.xml", options, [&](const std::string& l) { lines.push_back(l); });
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "x.xml:5: item a.std:0: [printf] placeholder %s: 1 in the source, 0 in the translation",
                         "x.xml:5: item a.std:0: [glyphs] characters no text of the game uses (its fonts may lack "
                         "them): 'ß' U+00DF",
                         "x.xml:10: item a.std:1: [tabs] tabs: 1 in the source, 0 in the translation",
                         "x.xml:10: item a.std:1: [glyphs] characters no text of the game uses (its fonts may lack "
                         "them): 'ß' U+00DF",
                     }));
    EXPECT_EQ(MissingGlyphsLine(summary),
              "Characters no text of the game uses (its fonts may lack them): 'ß' U+00DF in 2 items");
    EXPECT_EQ(summary.itemsWithFindings, 2u);
}

TEST(Units, GrowthNamesTheLargestFirstAndTheEarlierOfEqualOnes)
{
    const std::vector<TUnit> units = {
        {"a.std", 0, "ab", "abcd", false, 0}, {"a.std", 1, "ab", "abcd", false, 0},
        {"a.std", 2, "abcd", "ab", false, 0}, {"a.std", 3, "x", "", false, 0},       // untranslated: left out
        {"a.std", 4, "é", "éé", false, 0},    {"a.std", 5, "a", "abcdef", true, 0},  // fuzzy: left out
        {"a.std", 6, "", "abc", false, 0},                                         // no source: no ratio
    };
    EXPECT_EQ(FormatGrowth(units, 2), "Growth of 4 translations over their sources, in characters: median 2.00, "
                                      "90% 2.00, 99% 2.00, largest 2.00\n"
                                      "  2.00 a.std:0: 4 characters for 2\n"
                                      "  2.00 a.std:1: 4 characters for 2\n");
    EXPECT_EQ(FormatGrowth({}), "");
}

// The units are checked as they are read, but a file that fails to read
// late reports no finding: the error alone, exit 2.
TEST(Units, CheckOfAFileThatFailsLateReportsOnlyTheError)
{
    const std::string items = test::ManyItems(5000, "<Value>Hi %s</Value><Translation>Salut</Translation>");
    TTempDir dir;
    WriteFile(dir.Path() / "late.xml", test::kExchangeHead + items + "</items>\n<x");
    const TRunResult r = test::Run(test::CliPath(), {"check", "late.xml"}, dir.Path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("glossmith-cli: error: late.xml"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace glossmith
