// SPDX-License-Identifier: MIT
// What the check decides only at the end of a file: duplicates and glyphs
// among the other findings of their items, with the file read again, and
// the temporary files the check keeps its findings in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/check.h"
#include "batch/check_store.h"
#include "support/errors.h"

namespace glossmith {
namespace {

struct TRun {
    std::vector<std::string> lines;
    TCheckSummary summary;
    std::size_t readAgain = 0;  // times the file was read again
};

TRun Check(const std::vector<TUnit>& units, const TCheckOptions& options, std::vector<std::string> files = {})
{
    TRun run;
    TChecker checker("x.xml", options, std::move(files));
    for (const TUnit& u : units)
        checker.Add(u);
    run.summary = checker.Finish([&](std::string_view l) { run.lines.emplace_back(l); },
                                 [&](const TUnitSink& sink) {
                                     ++run.readAgain;
                                     TUnit copy;
                                     for (const TUnit& u : units)
                                         sink(copy = u);
                                 });
    return run;
}

TUnit Unit(std::string fileName, std::int32_t id, std::string value, std::string translation, std::size_t line,
           std::size_t file = 0)
{
    TUnit u;
    u.fileName = std::move(fileName);
    u.id = id;
    u.value = std::move(value);
    u.translation = std::move(translation);
    u.line = line;
    u.file = file;
    return u;
}

std::string Again(const std::string& prefix, const std::string& first)
{
    return prefix + "[duplicates] the item appears again (first on " + first + "); the import uses the first";
}

// An identity seen before is named with the line of its first item, before
// the item's other findings, and a glyph lacking after them; IDs that share
// a word of seen bits, negative ones and far ones are told apart.
TEST(CheckLate, DuplicatesComeFirstAndNameTheFirstPlace)
{
    const std::vector<TUnit> units = {
        Unit("a.std", 63, "Yes", "Oui", 10),
        Unit("a.std", 64, "No", "Non", 11),
        Unit("a.std", -1, "Hi", "Salut", 12),
        Unit("a.std", 2000000000, "Far", "Loin", 13),
        Unit("b.std", 63, "Yes", "Oui", 14),         // another file name: no duplicate
        Unit("a.std", 64, "No", "<b>Non ő</b>", 20),  // tags and a glyph too
        Unit("a.std", -1, "Hi", "", 21),              // untranslated: still a duplicate
        Unit("a.std", 2000000000, "Far", "Loin", 22),
        Unit("a.std", 64, "No", "Non", 23),  // a third time: the first still named
        Unit("a.std", -65, "Hi", "Salut", 24),
    };
    TCheckOptions options;
    options.enabled[static_cast<std::size_t>(TCheck::Consistency)] = false;
    const TRun run = Check(units, options);
    EXPECT_EQ(run.lines, (std::vector<std::string>{
                             Again("x.xml:20: item a.std:64: ", "line 11"),
                             "x.xml:20: item a.std:64: [tags] tag </b>: 0 in the source, 1 in the translation",
                             "x.xml:20: item a.std:64: [tags] tag <b>: 0 in the source, 1 in the translation",
                             "x.xml:20: item a.std:64: [glyphs] characters no text of the game uses (its fonts may "
                             "lack them): 'ő' U+0151",
                             Again("x.xml:21: item a.std:-1: ", "line 12"),
                             Again("x.xml:22: item a.std:2000000000: ", "line 13"),
                             Again("x.xml:23: item a.std:64: ", "line 11"),
                         }));
    EXPECT_EQ(run.readAgain, 1u);
    EXPECT_EQ(CheckSummaryLine(run.summary, "x.xml"),
              "x.xml: 7 problems in 4 of 9 translated items (tags 2, duplicates 4, glyphs 1)");

    // With consistency on as well, the file is still read again once.
    const std::vector<TUnit> twoWays = {Unit("a.std", 0, "Yes", "Oui", 5), Unit("a.std", 1, "Yes", "Si", 6),
                                        Unit("a.std", 0, "Yes", "Oui", 7)};
    const TRun both = Check(twoWays, TCheckOptions{});
    EXPECT_EQ(both.lines, (std::vector<std::string>{
                              Again("x.xml:7: item a.std:0: ", "line 5"),
                              "x.xml:5: item a.std:0: [consistency] \"Yes\" is translated 2 ways: \"Oui\" at a.std:0 "
                              "(line 5), a.std:0 (line 7); \"Si\" at a.std:1 (line 6)",
                          }));
    EXPECT_EQ(both.readAgain, 1u);
    EXPECT_EQ(both.summary.itemsWithFindings, 3u);

    // A file without duplicates or texts translated two ways is read once.
    EXPECT_EQ(Check({units.begin(), units.begin() + 5}, TCheckOptions{}).readAgain, 0u);
}

// In a folder read as one, the first place of a duplicate in another file
// is named by its file.
TEST(CheckLate, DuplicateInAnotherFileOfAFolder)
{
    const std::vector<TUnit> units = {Unit("a.std", 1, "Yes", "Oui", 4, 0), Unit("a.std", 1, "Yes", "Oui", 9, 1),
                                      Unit("a.std", 1, "Yes", "Oui", 12, 1)};
    TCheckOptions options;
    options.enabled.fill(false);
    options.enabled[static_cast<std::size_t>(TCheck::Duplicates)] = true;
    const TRun run = Check(units, options, {"po/a.po", "po/b.po"});
    EXPECT_EQ(run.lines, (std::vector<std::string>{Again("po/b.po:9: item a.std:1: ", "po/a.po:4"),
                                                   Again("po/b.po:12: item a.std:1: ", "po/a.po:4")}));
}

// A file whose items changed before it was read again for the first place
// of a duplicate is an error, and no finding comes before it.
TEST(CheckLate, DuplicatesOfAFileThatChangedAreAnError)
{
    const std::vector<TUnit> units = {Unit("a.std", 1, "Yes", "Oui", 4), Unit("a.std", 1, "Yes", "Oui", 9)};
    TCheckOptions options;
    options.enabled.fill(false);
    options.enabled[static_cast<std::size_t>(TCheck::Duplicates)] = true;
    options.enabled[static_cast<std::size_t>(TCheck::Tags)] = true;
    TChecker checker("x.xml", options);
    for (const TUnit& u : units)
        checker.Add(u);
    std::vector<std::string> lines;
    try {
        checker.Finish([&](std::string_view l) { lines.emplace_back(l); },
                       [&](const TUnitSink& sink) {
                           TUnit copy = units[0];
                           sink(copy);
                       });
        ADD_FAILURE() << "no error";
    } catch (const TError& e) {
        EXPECT_EQ(std::string(e.what()), "x.xml: the file changed while it was checked (it held 2 items, now another "
                                         "number); check it again");
    }
    EXPECT_TRUE(lines.empty());

    // As many items, but none of the identity before the one that repeated it.
    TChecker same("x.xml", options);
    for (const TUnit& u : units)
        same.Add(u);
    try {
        same.Finish([&](std::string_view l) { lines.emplace_back(l); },
                    [&](const TUnitSink& sink) {
                        for (TUnit copy : {Unit("b.std", 1, "Yes", "Oui", 4), Unit("a.std", 1, "Yes", "Oui", 12)})
                            sink(copy);
                    });
        ADD_FAILURE() << "no error";
    } catch (const TError& e) {
        EXPECT_EQ(std::string(e.what()), "x.xml: the file changed while it was checked (an item it held is not there "
                                         "now); check it again");
    }
    EXPECT_TRUE(lines.empty());
}

// The check's temporary files give back what was written, in order and by
// where it starts, whether the pieces are smaller or larger than the
// buffer.
TEST(CheckLate, SpoolGivesBackPiecesOfEverySize)
{
    const std::size_t chunk = 64;
    const std::vector<std::size_t> sizes = {1, 63, 64, 65, 0, 200, 3, 1000, 64, 5};
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < sizes.size(); ++i)
        pieces.push_back(std::string(sizes[i], static_cast<char>('a' + i)) + (i % 2 ? "" : "\n"));
    TSpool spool(chunk);
    std::vector<std::uint64_t> at;
    for (const std::string& p : pieces) {
        at.push_back(spool.Size());
        spool.Append(p);
    }
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        spool.Rewind();
        for (const std::string& p : pieces) {
            std::string got(p.size(), '\0');
            ASSERT_TRUE(spool.Read(got.data(), got.size()));
            EXPECT_EQ(got, p);
        }
        char extra;
        EXPECT_FALSE(spool.Read(&extra, 1)) << "nothing after the end";
    }
    // Larger than the buffer at once, after part of a piece was read.
    spool.Rewind();
    std::string all;
    for (const std::string& p : pieces)
        all += p;
    std::string head(10, '\0'), rest(all.size() - 10, '\0');
    ASSERT_TRUE(spool.Read(head.data(), head.size()));
    ASSERT_TRUE(spool.Read(rest.data(), rest.size()));
    EXPECT_EQ(head + rest, all);
    // By where each starts, out of order.
    for (std::size_t i = pieces.size(); i-- > 0;) {
        std::string got(pieces[i].size(), '\0');
        spool.ReadAt(at[i], got.data(), got.size());
        EXPECT_EQ(got, pieces[i]) << i;
    }
    EXPECT_EQ(spool.Size(), all.size());
}

}  // namespace
}  // namespace glossmith
