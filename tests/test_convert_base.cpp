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
                                        ": item a.std:20: its text differs from the exchange file's; the translation "
                                        "is not taken (--take-changed takes it)");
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
        const std::string where = dir / "fr.po" + ":" + std::to_string(lines[c.at]) + ": ";
        EXPECT_EQ(error, c.first == SIZE_MAX
                             ? where + "entry " + c.identity + " is not in the exchange file '" + dir / "base.xml" + "'"
                             : where + "a second entry for item " + c.identity + " (the first is on line " +
                                   std::to_string(lines[c.first]) + ")");
        EXPECT_EQ(ReadFile(dir.Path() / "out.xml"), "what was there");
        EXPECT_EQ(test::FilesEndingIn(dir.Path(), {".tmp"}), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace glossmith
