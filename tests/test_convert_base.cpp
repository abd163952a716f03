// SPDX-License-Identifier: MIT
// Converting a translation file into a base exchange file: the entries meet
// the base items as both files are read, in whatever order the entries come;
// what no item takes is an error that leaves the output as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "batch/convert.h"
#include "data/exchange.h"
#include "tests/process_helpers.h"
#include "tests/test_helpers.h"

namespace glossmith {
namespace {

using test::ReadFile;
using test::TRecordingReporter;
using test::TTempDir;
using test::WriteFile;

constexpr int kItems = 3000;  // entries read in several batches

struct TEntry {
    std::string fileName;
    int id;
    std::string value, translation;
};

// The base: kItems items over two data files, and whatever edit adds.
void WriteBase(const std::string& path, const std::function<void(TMyItems&)>& edit = {})
{
    TMyItems items;
    for (int i = 0; i < kItems; ++i) {
        TMyItem* item = items.Add(i < kItems / 2 ? "a.std" : "text\\b.std", i % (kItems / 2));
        item->SetItemValue("text " + std::to_string(i));
    }
    if (edit)
        edit(items);
    TNullReporter quiet;
    SaveItemsToXML(items, quiet, path);
}

std::vector<TEntry> Entries()
{
    std::vector<TEntry> entries;
    for (int i = 0; i < kItems; ++i)
        entries.push_back({i < kItems / 2 ? "a.std" : "text\\b.std", i % (kItems / 2), "text " + std::to_string(i),
                           "texte " + std::to_string(i)});
    return entries;
}

// A PO file of the entries in the order given; the line of each msgstr.
std::string PO(const std::vector<TEntry>& entries, std::vector<std::size_t>* lines = nullptr)
{
    const auto quoted = [](const std::string& text) {
        std::string out = "\"";
        for (char c : text)
            out += c == '\\' ? std::string("\\\\") : std::string(1, c);
        return out + "\"";
    };
    std::string po = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n";
    std::size_t line = 2;
    for (const TEntry& e : entries) {
        po += "\nmsgctxt " + quoted(e.fileName + ":" + std::to_string(e.id)) + "\nmsgid " + quoted(e.value) +
              "\nmsgstr " + quoted(e.translation) + "\n";
        line += 4;
        if (lines != nullptr)
            lines->push_back(line);
    }
    return po;
}

// The base with each entry's translation, written by the collection's own
// writer: what the conversion must give.
std::string Expected(const std::vector<TEntry>& taken, const std::function<void(TMyItems&)>& edit = {})
{
    TTempDir dir;
    TMyItems items;
    WriteBase(dir / "base.xml", edit);
    TNullReporter quiet;
    LoadItemsFromXML(items, quiet, dir / "base.xml");
    for (const TEntry& e : taken)
        items.GetByID(e.fileName, e.id)->SetItemTranslation(e.translation);
    SaveItemsToXML(items, quiet, dir / "out.xml");
    return ReadFile(dir.Path() / "out.xml");
}

TConvertResult Convert(const TTempDir& dir, TRecordingReporter& reporter)
{
    TConvertOptions options;
    options.from = TFormat::Po;
    options.to = TFormat::Exchange;
    options.base = dir / "base.xml";
    return ConvertFile(dir / "fr.po", dir / "out.xml", options, reporter);
}

TEST(ConvertIntoBase, EntriesInAnyOrderGiveTheSameFile)
{
    const std::vector<TEntry> all = Entries();
    std::vector<TEntry> reversed(all.rbegin(), all.rend());
    std::vector<TEntry> rotated = all;  // the second data file first
    std::rotate(rotated.begin(), rotated.begin() + kItems / 2, rotated.end());
    std::vector<TEntry> gap = all;  // an item no entry names: it keeps its translation
    gap.erase(gap.begin() + 1234);
    const struct {
        const char* name;
        std::vector<TEntry> entries;
        std::size_t notInInput;
    } cases[] = {{"in the base's order", all, 0}, {"reversed", reversed, 0}, {"rotated", rotated, 0}, {"with a gap", gap, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        WriteBase(dir / "base.xml");
        WriteFile(dir.Path() / "fr.po", PO(c.entries));
        TRecordingReporter reporter;
        const TConvertResult r = Convert(dir, reporter);
        EXPECT_EQ(r.items, static_cast<std::size_t>(kItems));
        EXPECT_EQ(r.matched, c.entries.size());
        EXPECT_EQ(r.notInInput, c.notInInput);
        EXPECT_TRUE(reporter.warnings.empty());
        EXPECT_EQ(ReadFile(dir.Path() / "out.xml"), Expected(c.entries));
    }
}

// Only the first base item of an identity takes its entry (the one the
// import uses); a changed source is reported and not taken, in any order.
TEST(ConvertIntoBase, FirstItemOfAnIdentityTakesTheEntryAndChangedTextsAreReported)
{
    const auto twice = [](TMyItems& items) {
        TMyItem* again = items.Add("a.std", 7);
        again->SetItemValue("text 7");
        again->SetItemTranslation("its own");
    };
    std::vector<TEntry> entries = Entries();
    entries[20].value = "another text";
    std::reverse(entries.begin(), entries.end());
    std::vector<std::size_t> lines;
    TTempDir dir;
    WriteBase(dir / "base.xml", twice);
    WriteFile(dir.Path() / "fr.po", PO(entries, &lines));
    TRecordingReporter reporter;
    const TConvertResult r = Convert(dir, reporter);
    EXPECT_EQ(r.items, static_cast<std::size_t>(kItems) + 1);
    EXPECT_EQ(r.notInInput, 1u);
    EXPECT_EQ(r.sourceChanged, 1u);
    ASSERT_EQ(reporter.warnings.size(), 1u);
    EXPECT_EQ(reporter.warnings[0], dir / "fr.po" + ":" + std::to_string(lines[kItems - 1 - 20]) +
                                        ": item a.std:20: the exchange file's text is now \"text 20\", not \"another "
                                        "text\", and no other item free for it has that text; the translation is not "
                                        "taken (glossmith-cli merge carries translations over by their text; "
                                        "--take-changed takes it as it is)");
    std::vector<TEntry> taken = Entries();
    taken.erase(taken.begin() + 20);
    EXPECT_EQ(ReadFile(dir.Path() / "out.xml"), Expected(taken, twice));
}

// An entry no item takes ends the conversion with an error naming the first
// such entry of the file; the output stays as it was.
TEST(ConvertIntoBase, EntriesNoItemTakesAreAnErrorAndNothingIsWritten)
{
    const auto moved = [](std::vector<TEntry> e, std::size_t from, std::size_t to) {
        const TEntry entry = e[from];
        e.erase(e.begin() + static_cast<std::ptrdiff_t>(from));
        e.insert(e.begin() + static_cast<std::ptrdiff_t>(to), entry);
        return e;
    };
    const std::vector<TEntry> all = Entries();
    std::vector<TEntry> foreign = all;
    foreign.insert(foreign.begin() + 100, {"a.std", 9999, "x", "y"});
    foreign.push_back({"c.std", 1, "x", "y"});  // a later problem, not the one reported
    std::vector<TEntry> secondAfter = all;  // the second comes after the item took the first
    secondAfter.insert(secondAfter.begin() + 2500, all[10]);
    std::vector<TEntry> bothEarly = moved(all, 2000, 0);  // both come before their item
    bothEarly.insert(bothEarly.begin() + 5, all[2000]);
    std::vector<TEntry> foreignLast = all;
    foreignLast.push_back({"z.std", 0, "x", "y"});
    const struct {
        const char* name;
        std::vector<TEntry> entries;
        std::size_t at;     // the entry reported
        std::size_t first;  // the entry of the same item before it, or SIZE_MAX
        std::string identity;
    } cases[] = {
        {"an entry of no item", foreign, 100, SIZE_MAX, "a.std:9999"},
        {"a second entry after the item took the first", secondAfter, 2500, 10, "a.std:10"},
        {"two entries before their item", bothEarly, 5, 0, "text\\b.std:500"},
        {"an entry of no item at the end", foreignLast, kItems, SIZE_MAX, "z.std:0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        WriteBase(dir / "base.xml");
        std::vector<std::size_t> lines;
        WriteFile(dir.Path() / "fr.po", PO(c.entries, &lines));
        WriteFile(dir.Path() / "out.xml", "what was there");
        TRecordingReporter reporter;
        std::string error;
        try {
            Convert(dir, reporter);
        } catch (const TTranslationFileError& e) {
            error = e.what();
        }
        const std::string po = dir / "fr.po";
        const std::string where = po + ":" + std::to_string(lines[c.at]) + ": ";
        if (c.first != SIZE_MAX)
            EXPECT_EQ(error, where + "a second entry for item " + c.identity + " (the first is on line " +
                                 std::to_string(lines[c.first]) + ")");
        else if (c.entries.size() == all.size() + 1)
            EXPECT_EQ(error, where + "entry " + c.identity + " is not in the exchange file '" + dir / "base.xml" +
                                 "'; nothing was written (--skip-missing leaves it out and converts the rest)");
        else  // every entry of no item is counted, the first ones named
            EXPECT_EQ(error, where + "2 entries name items the exchange file '" + dir / "base.xml" +
                                 "' does not have, at " + po + ":" + std::to_string(lines[c.at]) + " " + c.identity +
                                 ", " + po + ":" + std::to_string(lines.back()) +
                                 " c.std:1; nothing was written (--skip-missing leaves them out and converts the rest)");
        EXPECT_EQ(ReadFile(dir.Path() / "out.xml"), "what was there");
        EXPECT_EQ(test::FilesEndingIn(dir.Path(), {".tmp"}), std::vector<std::string>{});
    }
}

// A game update moved texts to other items: each translation goes to the
// first item that has its text and whose own entry is not of that text, in
// the order of the entries; what has no such item stays out, named.
TEST(ConvertIntoBase, TranslationsFollowTheirTextToAnotherItem)
{
    using test::TRow;
    const struct {
        const char* name;
        std::vector<TRow> base;    // the new export
        std::vector<TEntry> po;    // the old translations
        bool skipMissing;
        std::vector<std::string> translations;  // of the base items, after
        std::size_t moved, changed, missing;
        std::vector<std::string> warnings;  // each begins so, in this order
    } cases[] = {
        {"an entry inserted: the later ones shift up",
         {{"a.std", 0, "Yes", ""}, {"a.std", 1, "New", ""}, {"a.std", 2, "No", ""}, {"a.std", 3, "Later", ""}},
         {{"a.std", 0, "Yes", "Oui"}, {"a.std", 1, "No", "Non"}, {"a.std", 2, "Later", "Plus tard"}},
         false, {"Oui", "", "Non", "Plus tard"}, 2, 0, 0,
         {":10: item a.std:1: its text is now at item a.std:2; the translation went there",
          ":14: item a.std:2: its text is now at item a.std:3; the translation went there"}},
        {"an entry removed: the last identity is gone, its text one up",
         {{"a.std", 0, "No", ""}, {"a.std", 1, "Later", ""}},
         {{"a.std", 0, "Yes", "Oui"}, {"a.std", 1, "No", "Non"}, {"a.std", 2, "Later", "Plus tard"}},
         false, {"Non", "Plus tard"}, 2, 1, 0,
         {":6: item a.std:0: the exchange file's text is now \"No\", not \"Yes\", and no other item free for it",
          ":10: item a.std:1: its text is now at item a.std:0;", ":14: item a.std:2: its text is now at item a.std:1;"}},
        {"one text twice: the entries take its items in order, and an item whose entry has its text keeps it",
         {{"a.std", 0, "Go", ""}, {"a.std", 1, "Ok", ""}, {"a.std", 2, "Ok", ""}, {"a.std", 3, "Ok", ""}},
         {{"a.std", 0, "Ok", "D'accord"}, {"a.std", 1, "Ok", "Bien"}, {"a.std", 2, "Ok", "Entendu"}},
         false, {"", "Bien", "Entendu", "D'accord"}, 1, 0, 0,
         {":6: item a.std:0: its text is now at item a.std:3;"}},
        {"an entry of a data file gone: its text found elsewhere, or left out with --skip-missing",
         {{"a.std", 0, "Yes", ""}, {"a.std", 1, "Bye", ""}},
         {{"gone.std", 0, "Bye", "Salut"}, {"a.std", 0, "Yes", "Oui"}, {"gone.std", 1, "Nowhere", "Nulle part"}},
         true, {"Oui", "Salut"}, 1, 0, 1,
         {":6: item gone.std:0: its text is now at item a.std:1;",
          "entries of items the exchange file '"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        test::Save(c.base, dir / "base.xml");
        WriteFile(dir.Path() / "fr.po", PO(c.po));
        TConvertOptions options;
        options.from = TFormat::Po;
        options.to = TFormat::Exchange;
        options.base = dir / "base.xml";
        options.skipMissing = c.skipMissing;
        TRecordingReporter reporter;
        const TConvertResult r = ConvertFile(dir / "fr.po", dir / "out.xml", options, reporter);
        EXPECT_EQ(r.moved, c.moved);
        EXPECT_EQ(r.sourceChanged, c.changed);
        EXPECT_EQ(r.missing, c.missing);
        std::vector<std::string> translations;
        for (const TRow& row : test::Load(dir / "out.xml"))
            translations.push_back(row.translation);
        EXPECT_EQ(translations, c.translations);
        ASSERT_EQ(reporter.warnings.size(), c.warnings.size()) << ::testing::PrintToString(reporter.warnings);
        for (std::size_t i = 0; i < c.warnings.size(); ++i) {
            const std::string expected = c.warnings[i][0] == ':' ? dir / "fr.po" + c.warnings[i] : c.warnings[i];
            EXPECT_EQ(reporter.warnings[i].substr(0, expected.size()), expected);
        }
    }
}

// After a shift in a whole game's file, read in the opposite order: the
// entries are read twice and every translation lands on its text.
TEST(ConvertIntoBase, AShiftedFileInAnyOrderMovesEveryTranslation)
{
    std::vector<TEntry> entries = Entries();
    std::reverse(entries.begin(), entries.end());
    TTempDir dir;
    // The new export: "inserted" before a.std:0, every ID of a.std one up.
    const auto shifted = [](TMyItems& items) {
        TMyItems moved;
        moved.Add("a.std", 0)->SetItemValue("inserted");
        items.ForEach([&](const TMyItem& item) {
            const bool first = item.ItemFileName() == "a.std";
            moved.Add(item.ItemFileName(), item.ItemIDNum() + (first ? 1 : 0))->SetItemValue(item.ItemValue());
        });
        items.Truncate(0);
        moved.ForEach([&](const TMyItem& item) {
            items.Add(item.ItemFileName(), item.ItemIDNum())->SetItemValue(item.ItemValue());
        });
    };
    WriteBase(dir / "base.xml", shifted);
    WriteFile(dir.Path() / "fr.po", PO(entries));
    TRecordingReporter reporter;
    const TConvertResult r = Convert(dir, reporter);
    EXPECT_EQ(r.moved, static_cast<std::size_t>(kItems / 2));
    EXPECT_EQ(r.sourceChanged, 0u);
    std::vector<TEntry> taken = Entries();
    for (TEntry& e : taken)
        if (e.fileName == "a.std")
            ++e.id;
    EXPECT_EQ(ReadFile(dir.Path() / "out.xml"), Expected(taken, shifted));
    ASSERT_EQ(reporter.warnings.size(), static_cast<std::size_t>(kItems / 2));
    EXPECT_NE(reporter.warnings[0].find(": item a.std:1499: its text is now at item a.std:1500;"), std::string::npos)
        << "named in the order of the entries";
}

}  // namespace
}  // namespace glossmith
