// SPDX-License-Identifier: MIT
// The merge finds an older item by its identity (its file name and number)
// and by its text: identities repeated in the older file, texts that first
// came without a translation, and many identities that differ only in their
// file name.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "data/exchange.h"
#include "data/items.h"
#include "support/report.h"
#include "tests/test_helpers.h"

namespace glossmith {
namespace {

using test::TRunResult;
using test::TTempDir;
using test::WriteFile;

const std::string kHead = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\r\n<items>\r\n";

std::string Item(const std::string& file, int id, const std::string& value, const std::string& translation,
                 const std::string& extra = "")
{
    return "  <item>\r\n    <FileName>" + file + "</FileName>\r\n    <ID>" + std::to_string(id) +
           "</ID>\r\n    <Value>" + value + "</Value>\r\n    <Translation>" + translation + "</Translation>\r\n" +
           extra + "  </item>\r\n";
}

TRunResult Cli(const std::filesystem::path& dir, const std::vector<std::string>& args)
{
    return test::Run(test::CliPath(), args, dir);
}

// Each merged item as "translation|state/note/...".
std::vector<std::string> Merged(const std::filesystem::path& file)
{
    TMyItems items;
    TNullReporter quiet;
    LoadItemsFromXML(items, quiet, file.string());
    std::vector<std::string> out;
    items.ForEach([&](const TMyItem& i) {
        std::string notes;
        for (const std::string& note : i.ItemNotes())
            notes += "/" + note;
        out.push_back(i.ItemTranslation() + "|" + i.ItemState() + notes);
    });
    return out;
}

struct TIdentityCase {
    const char* name;
    std::string old, fresh;
    std::vector<std::string> merged;
    std::string err;  // standard error, exactly
};

const TIdentityCase kCases[] = {
    {"a repeated identity keeps its own second translation",
     Item("a.std", 1, "Quit", "Beenden") + Item("a.std", 1, "Quit", "Verlassen") + Item("a.std", 2, "Quit", ""),
     Item("a.std", 1, "Quit", "") + Item("a.std", 2, "Quit", "") + Item("b.std", 1, "Quit", ""),
     {"Verlassen|", "Beenden|", "Beenden|"},
     ""},
    {"a text that first came untranslated",
     Item("a.std", 0, "Options", "") + Item("a.std", 1, "Options", "Optionen"),
     Item("a.std", 0, "Options", "") + Item("a.std", 1, "Options", "") + Item("b.std", 0, "Options", "Opzioni"),
     {"|", "Optionen|", "Opzioni|"},
     "warning: items of fresh.xml that kept their translation where the item of old.xml with their text has none "
     "(--clear-untranslated clears them): 1, at fresh.xml:19 b.std:0\n"},
    {"a changed text quoted from the item that gave it a second translation",
     Item("a.std", 0, "Options", "") + Item("a.std", 1, "Options", "Optionen"),
     Item("a.std", 0, "Options", "") + Item("a.std", 1, "Settings", ""),
     {"|", "|"},
     "warning: items of fresh.xml left untranslated whose text changed since old.xml translated it: 1, at "
     "fresh.xml:13 a.std:1 \"Settings\" was \"Options\"\n"},
    {"the review of the item of its identity and text",
     Item("a.std", 2, "Load", "Laden", "    <Note>first</Note>\r\n") +
         Item("a.std", 2, "Save", "Speichern", "    <State>reviewed</State>\r\n") +
         Item("a.std", 3, "Save", "Sichern", "    <State>needs-review</State>\r\n"),
     Item("a.std", 2, "Save", "") + Item("a.std", 3, "Load", "") + Item("a.std", 3, "Save", ""),
     {"Speichern|reviewed", "Laden|", "Sichern|needs-review"},
     ""},
};

class MergeIdentity : public ::testing::TestWithParam<TIdentityCase> {};

TEST_P(MergeIdentity, GivesEachItemWhatItsIdentityAndTextHad)
{
    TTempDir dir;
    WriteFile(dir.Path() / "old.xml", kHead + GetParam().old + "</items>\r\n");
    WriteFile(dir.Path() / "fresh.xml", kHead + GetParam().fresh + "</items>\r\n");
    const TRunResult run = Cli(dir.Path(), {"merge", "fresh.xml", "old.xml", "--output", "out.xml"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Merged(dir.Path() / "out.xml"), GetParam().merged);
    EXPECT_EQ(run.err, GetParam().err);
}

INSTANTIATE_TEST_SUITE_P(Cases, MergeIdentity, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (c == ' ')
            c = '_';
    return name;
});

// Thousands of identities that differ only in their file name: the fresh
// texts of one file changed, so that each of its items is reported once,
// and the other file's items keep their translations, or, where they had
// none, are not taken for the first file's.
TEST(MergeIdentity, TellsIdentitiesApartByTheirFileName)
{
    constexpr int kIds = 3000;
    std::string old = kHead, fresh = kHead;
    for (const std::string file : {"x.std", "y.std"})
        for (int id = 0; id < kIds; ++id)
            old += Item(file, id, file + " text " + std::to_string(id),
                        file == "y.std" && id % 2 == 1 ? "" : "T" + std::to_string(id));
    for (int id = 0; id < kIds; ++id)
        fresh += Item("x.std", id, "changed " + std::to_string(id), "");
    for (int id = 0; id < kIds; ++id)
        fresh += Item("y.std", id, "y.std text " + std::to_string(id), "");
    TTempDir dir;
    WriteFile(dir.Path() / "old.xml", old + "</items>\r\n");
    WriteFile(dir.Path() / "fresh.xml", fresh + "</items>\r\n");
    const TRunResult run = Cli(dir.Path(), {"merge", "fresh.xml", "old.xml", "--output", "out.xml"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("1500 of 6000 items got a translation"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("left untranslated whose text changed since old.xml translated it: 3000, at "
                           "fresh.xml:7 x.std:0 \"changed 0\" was \"x.std text 0\""),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("3000 translations of old.xml found no item with the same text"), std::string::npos)
        << run.err;
    const std::vector<std::string> merged = Merged(dir.Path() / "out.xml");
    ASSERT_EQ(merged.size(), 2u * kIds);
    for (int id = 0; id < kIds; ++id) {
        EXPECT_EQ(merged[static_cast<std::size_t>(id)], "|") << id;
        EXPECT_EQ(merged[static_cast<std::size_t>(kIds + id)], id % 2 == 1 ? "|" : "T" + std::to_string(id) + "|")
            << id;
    }
}

// The older texts and translations are read back from a scratch file beside
// the output: past what it buffers, in the fresh file's order (here the
// older one's turned round), quoted in a report, and the file is gone
// however the merge ends.
TEST(MergeIdentity, ReadsTranslationsBackAndLeavesNoScratchFile)
{
    constexpr int kItems = 20000;
    const auto translation = [](int i) { return std::string("T").append(std::to_string(i)).append(80, 'x'); };
    std::string old = kHead, fresh = kHead;
    for (int i = 0; i < kItems; ++i)
        old += Item("a.std", i, "text " + std::to_string(i), translation(i));
    for (int i = kItems - 1; i >= 0; --i)
        fresh += Item("a.std", i, "text " + std::to_string(i), i == 0 ? "mine" : "");
    struct TCase {
        const char* name;
        std::string old, fresh;
        int exitCode;
        std::vector<std::string> files;  // in the folder afterwards
    };
    const TCase cases[] = {
        {"merged", old + "</items>\r\n", fresh + "</items>\r\n", 0, {"fresh.xml", "old.xml", "out.xml"}},
        {"the fresh file cut short", old + "</items>\r\n", fresh.substr(0, fresh.size() / 2), 1,
         {"fresh.xml", "old.xml"}},
        {"the older file cut short", old.substr(0, old.size() / 2), fresh + "</items>\r\n", 1,
         {"fresh.xml", "old.xml"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        WriteFile(dir.Path() / "old.xml", c.old);
        WriteFile(dir.Path() / "fresh.xml", c.fresh);
        const TRunResult run = Cli(dir.Path(), {"merge", "fresh.xml", "old.xml", "--output", "out.xml"});
        ASSERT_EQ(run.exitCode, c.exitCode) << run.err;
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, c.files);
        if (c.exitCode != 0)
            continue;
        EXPECT_EQ(run.err, "warning: items of fresh.xml whose translation was replaced by a different one of "
                           "old.xml: 1, at fresh.xml:" +
                               std::to_string(7 + 6 * (kItems - 1)) + " a.std:0 \"" + translation(0).substr(0, 30) +
                               "...\" for \"mine\"\n");
        const std::vector<std::string> merged = Merged(dir.Path() / "out.xml");
        ASSERT_EQ(merged.size(), static_cast<std::size_t>(kItems));
        for (int i = 0; i < kItems; ++i)
            ASSERT_EQ(merged[static_cast<std::size_t>(kItems - 1 - i)], translation(i) + "|") << i;
    }
}

}  // namespace
}  // namespace glossmith
