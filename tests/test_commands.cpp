#include <gtest/gtest.h>

#include <map>

#include "batch/commands.h"
#include "support/errors.h"
#include "data/exchange.h"
#include "support/fileio.h"
#include "tests/test_helpers.h"

namespace glossmith {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TRecordingReporter;
using test::TTempDir;
using test::WellFormedDataFile;
using test::WriteFile;

const std::string kRule(47, '-');

// A small game tree: two files in the root's subfolders and one at the top.
class Commands : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFile(root / "menu.std", WellFormedDataFile({"New Game", "   ", ""}));
        WriteFile(root / "text" / "dialog.std", WellFormedDataFile({"Hi\r\nthere", "<b>&</b>"}));
        WriteFile(root / "text" / "sub" / "names.std", WellFormedDataFile({"Cartman", "\xD0\xBC\xD0\xB5\xD1\x87"}));
    }

    std::map<std::string, std::string> Snapshot() const { return test::Snapshot(root); }

    void ExpectIdle(const TRecordingReporter& r) const
    {
        EXPECT_EQ(r.status, "");
        EXPECT_EQ(r.itemPos, 0);
        EXPECT_EQ(r.filePos, 0);
        ASSERT_EQ(r.busy.size(), 2u);
        EXPECT_TRUE(r.busy[0]);
        EXPECT_FALSE(r.busy[1]);
        EXPECT_EQ(state.myCollection, nullptr);
        EXPECT_EQ(state.myCollectionTran, nullptr);
    }

    TTempDir dir;
    fs::path root = dir.Path() / "root";
    std::string xml = dir / "export.xml";
    TCommandState state;
};

TEST_F(Commands, ExportLogsEveryFileAndWritesTheExchangeFile)
{
    TRecordingReporter r;
    const TFolderResult result = ExportCommand(state, r, root.string(), xml);
    EXPECT_EQ(result.files, 3u);
    EXPECT_EQ(result.failed, 0u);
    EXPECT_EQ(r.log, (std::vector<std::string>{"menu.std", "text\\dialog.std", "text\\sub\\names.std", "", kRule,
                                               "Text items were exported to file '" + xml + "'"}));
    EXPECT_EQ(r.fileSteps, 3);
    EXPECT_EQ(r.fileMax, 3);
    ExpectIdle(r);
    EXPECT_EQ(r.statuses.front(), (root / "menu.std").string());

    TMyItems items;
    TRecordingReporter load;
    LoadItemsFromXML(items, load, xml);
    ASSERT_EQ(items.Count(), 7u);
    EXPECT_EQ(items.Items(3)->ItemFileName(), "text\\dialog.std");
    EXPECT_EQ(items.Items(3)->ItemValue(), "Hi\r\nthere");
    EXPECT_EQ(items.Items(1)->ItemValue(), "   ");

    // A second export starts from an empty collection.
    TRecordingReporter again;
    ExportCommand(state, again, root.string(), xml);
    TMyItems second;
    LoadItemsFromXML(second, load, xml);
    EXPECT_EQ(second.Count(), 7u);
}

TEST_F(Commands, ExportGoesOnAfterADamagedFile)
{
    WriteFile(root / "text" / "broken.std", test::DataFileBytes(5, {{1, 0, 0, 0}}, ""));
    TRecordingReporter r;
    const TFolderResult result = ExportCommand(state, r, root.string(), xml);
    EXPECT_EQ(result.failed, 1u);
    EXPECT_EQ(r.log, (std::vector<std::string>{"menu.std", "text\\broken.std", "  I = 1",
                                               "  Data stream position: 46", "text\\dialog.std",
                                               "text\\sub\\names.std", "", kRule,
                                               "Text items were exported to file '" + xml + "'"}));
}

TEST_F(Commands, ExportOfAnEmptyFolderWritesAnEmptyFile)
{
    TRecordingReporter r;
    fs::create_directories(dir.Path() / "empty");
    ExportCommand(state, r, (dir.Path() / "empty").string(), xml);
    EXPECT_EQ(r.log, (std::vector<std::string>{"", kRule, "Text items were exported to file '" + xml + "'"}));
    TMyItems items;
    LoadItemsFromXML(items, r, xml);
    EXPECT_EQ(items.Count(), 0u);
}

// The export writes each data file's items as soon as that file is read;
// the file is the one a save of the whole collection writes.
TEST_F(Commands, ExportWritesEachDataFileAsReadInTheBytesOfAWholeSave)
{
    WriteFile(root / "text" / "broken.std", test::DataFileBytes(5, {{1, 0, 0, 0}}, ""));
    TMyItems all;
    test::TRecordingReporter quiet;
    ExportFolder(all, quiet, root.string());
    SaveItemsToXML(all, quiet, dir / "whole.xml");

    TRecordingReporter r;
    ExportCommand(state, r, root.string(), xml);
    EXPECT_EQ(ReadFile(xml), ReadFile(dir / "whole.xml"));
    EXPECT_EQ(r.statuses.back(), "");
    EXPECT_EQ(r.statuses[r.statuses.size() - 2], "Exporting data to XML...");
    ExpectIdle(r);

    // Each item passes the hook before it is written; nothing stays held.
    TMyItems scratch;
    std::size_t seen = 0;
    ExportFolderToXML(scratch, r, root.string(), dir / "hooked.xml", [&](TMyItem& item) {
        ++seen;
        item.SetItemTranslation("[" + item.ItemValue() + "]");
    });
    EXPECT_EQ(scratch.Count(), 0u);
    TMyItems hooked;
    LoadItemsFromXML(hooked, quiet, dir / "hooked.xml");
    ASSERT_EQ(hooked.Count(), all.Count());
    EXPECT_EQ(seen, all.Count());
    for (std::size_t i = 0; i < all.Count(); ++i)
        EXPECT_EQ(hooked.Items(i)->ItemTranslation(), "[" + all.Items(i)->ItemValue() + "]");
}

TEST_F(Commands, FailingExportRestoresEverythingAndWritesNoClosingLines)
{
    TRecordingReporter r;
    EXPECT_THROW(ExportCommand(state, r, root.string(), dir / "no-such-folder/export.xml"), TFileError);
    EXPECT_EQ(r.log.back(), "text\\sub\\names.std");
    ExpectIdle(r);
}

TEST_F(Commands, ImportWithoutEditsLeavesEveryFileByteForByte)
{
    const auto before = Snapshot();
    TRecordingReporter r;
    ExportCommand(state, r, root.string(), xml);
    TRecordingReporter imp;
    const TFolderResult result = ImportCommand(state, imp, root.string(), xml);
    EXPECT_EQ(result.failed, 0u);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(imp.log, (std::vector<std::string>{"menu.std", "text\\dialog.std", "text\\sub\\names.std", "", kRule,
                                                 "Data files were updated."}));
    ExpectIdle(imp);
}

// Edits the exchange file in memory and saves it back.
void Translate(const std::string& xml, const std::map<std::pair<std::string, int>, std::string>& translations)
{
    TMyItems items;
    TRecordingReporter r;
    LoadItemsFromXML(items, r, xml);
    for (const auto& [key, text] : translations)
        items.GetByID(key.first, key.second)->SetItemTranslation(text);
    SaveItemsToXML(items, r, xml);
}

TEST_F(Commands, ImportWritesTranslations)
{
    TRecordingReporter r;
    ExportCommand(state, r, root.string(), xml);
    Translate(xml, {{{"menu.std", 0}, "Neues Spiel"}, {{"text\\sub\\names.std", 1}, "\xE5\xAE\x9D"}});
    ImportCommand(state, r, root.string(), xml);
    EXPECT_EQ(ReadFile(root / "menu.std"), WellFormedDataFile({"Neues Spiel", "   ", ""}));
    EXPECT_EQ(ReadFile(root / "text" / "sub" / "names.std"), WellFormedDataFile({"Cartman", "\xE5\xAE\x9D"}));
    EXPECT_FALSE(fs::exists(root / "menu.tran"));
}

TEST_F(Commands, FailingImportChangesNoDataFile)
{
    TRecordingReporter r;
    ExportCommand(state, r, root.string(), xml);
    Translate(xml, {{{"menu.std", 0}, "Neues Spiel"}});
    // A file the exchange file does not know fully, after one that it does.
    WriteFile(root / "text" / "sub" / "names.std", WellFormedDataFile({"Cartman", "x", "new entry"}));
    const auto before = Snapshot();
    TRecordingReporter imp;
    try {
        ImportCommand(state, imp, root.string(), xml);
        ADD_FAILURE() << "no error";
    } catch (const TDataFileError& e) {
        EXPECT_EQ(std::string(e.what()), (root / "text/sub/names.std").string() +
                                             ": entry 2: the exchange file has no item text\\sub\\names.std:2");
    }
    EXPECT_EQ(Snapshot(), before);  // no data file changed, no .tran left
    EXPECT_NE(imp.log.back(), "Data files were updated.");
    ExpectIdle(imp);
}

TEST_F(Commands, FailedReplaceIsLoggedAndTheImportGoesOn)
{
    TRecordingReporter r;
    ExportCommand(state, r, root.string(), xml);
    Translate(xml, {{{"menu.std", 0}, "A"}, {{"text\\dialog.std", 0}, "B"}});
    const std::string dialogTran = (root / "text" / "dialog.tran").string();
    TRecordingReporter imp;
    TFolderResult result;
    {
        TFaultScope fail([&](TFileOp op, const std::string& path) { return op == TFileOp::Rename && path == dialogTran; });
        result = ImportCommand(state, imp, root.string(), xml);
    }
    EXPECT_EQ(result.failed, 1u);
    EXPECT_EQ(imp.log, (std::vector<std::string>{"menu.std", "text\\dialog.std", "text\\sub\\names.std",
                                                 ">> Unable to rename file " + dialogTran,
                                                 "  " + dialogTran + ": cannot rename to " +
                                                     (root / "text" / "dialog.std").string() + ": Input/output error",
                                                 "", kRule,
                                                 "Data files were updated."}));
    EXPECT_EQ(ReadFile(root / "menu.std"), WellFormedDataFile({"A", "   ", ""}));
    EXPECT_EQ(ReadFile(root / "text" / "dialog.std"), WellFormedDataFile({"Hi\r\nthere", "<b>&</b>"}));
    EXPECT_EQ(ReadFile(dialogTran), WellFormedDataFile({"B", "<b>&</b>"}));  // the new version is kept
}

TEST_F(Commands, ImportAcceptsItemsOfVanishedFilesAndEmptyRoots)
{
    TRecordingReporter r;
    ExportCommand(state, r, root.string(), xml);
    fs::remove(root / "menu.std");
    const auto before = Snapshot();
    TRecordingReporter imp;
    ImportCommand(state, imp, root.string(), xml);
    EXPECT_EQ(Snapshot(), before);

    fs::create_directories(dir.Path() / "empty");
    TRecordingReporter none;
    ImportCommand(state, none, (dir.Path() / "empty").string(), xml);
    EXPECT_EQ(none.log, (std::vector<std::string>{"", kRule, "Data files were updated."}));
    EXPECT_EQ(none.warnings, (std::vector<std::string>{
                                 "no data file (*.std) under ROOT, but the exchange file has 7 items: nothing was rebuilt"}));
}

TEST_F(Commands, NamesDifferingOnlyInCaseAreSeparateDataFiles)
{
    WriteFile(root / "MENU.STD", WellFormedDataFile({"other"}));
    TRecordingReporter r;
    ExportCommand(state, r, root.string(), xml);
    Translate(xml, {{{"MENU.STD", 0}, "upper"}, {{"menu.std", 0}, "lower"}});
    ImportCommand(state, r, root.string(), xml);
    EXPECT_EQ(ReadFile(root / "MENU.STD"), WellFormedDataFile({"upper"}));
    EXPECT_EQ(ReadFile(root / "menu.std"), WellFormedDataFile({"lower", "   ", ""}));
}

TEST_F(Commands, ImportOfAMissingExchangeFileTouchesNothing)
{
    const auto before = Snapshot();
    TRecordingReporter r;
    EXPECT_THROW(ImportCommand(state, r, root.string(), dir / "none.xml"), TFileError);
    EXPECT_TRUE(r.log.empty());
    EXPECT_EQ(Snapshot(), before);
    ExpectIdle(r);
}

TEST(ReporterSurface, NegativeMaximumIsRefused)
{
    TRecordingReporter r;
    EXPECT_THROW(r.SetMax(TProgress::Item, -1), TError);
    EXPECT_THROW(r.SetMax(TProgress::File, -5), TError);
    EXPECT_EQ(r.itemMax, 100);
    r.SetMax(TProgress::Item, 0);
    EXPECT_EQ(r.itemMax, 0);
}

// ---- merge ----

struct TEntry {
    std::string value, translation;
};

TMyItems& Fill(TMyItems& items, const std::vector<TEntry>& entries)
{
    for (std::size_t i = 0; i < entries.size(); ++i) {
        TMyItem* item = items.Add("f.std", static_cast<std::int32_t>(i));
        item->SetItemValue(entries[i].value);
        item->SetItemTranslation(entries[i].translation);
    }
    return items;
}

std::vector<std::string> Translations(const TMyItems& items)
{
    std::vector<std::string> out;
    items.ForEach([&](const TMyItem& i) { out.push_back(i.ItemTranslation()); });
    return out;
}

TEST(Merge, FirstSourceItemWithTheSameTextWins)
{
    TMyItems target, source;
    Fill(target, {{"keep", "mine"}, {"clear", "old"}, {"dup", ""}, {"", ""}, {"Case", "c"}});
    Fill(source, {{"clear", ""}, {"dup", ""}, {"dup", "later"}, {"", "empty text"}, {"case", "x"}, {"none", "n"}});
    TRecordingReporter r;
    MergeTranslations(target, source, r);
    EXPECT_EQ(Translations(target), (std::vector<std::string>{"mine", "", "", "empty text", "c"}));
    EXPECT_EQ(r.statuses, (std::vector<std::string>{"Translating...", ""}));
    EXPECT_EQ(r.itemMax, 5);
    EXPECT_EQ(r.itemSteps, 5);
    EXPECT_EQ(r.itemPos, 0);
}

TEST(Merge, WithItselfGivesEveryRepeatedTextItsFirstTranslation)
{
    TMyItems items;
    Fill(items, {{"a", "1"}, {"b", "2"}, {"a", "3"}, {"a", ""}, {"b", "4"}});
    TRecordingReporter r;
    MergeTranslations(items, items, r);
    EXPECT_EQ(Translations(items), (std::vector<std::string>{"1", "2", "1", "1", "2"}));
}

TEST(Merge, CommandKeepsTheFreshItemsAndChangesOnlyTranslations)
{
    TTempDir dir;
    TRecordingReporter r;
    TMyItems fresh, old;
    Fill(fresh, {{"Attack", ""}, {"Defend", ""}, {"New", "kept"}});
    Fill(old, {{"Defend", "Verteidigen"}, {"Attack", "Angriff"}});
    SaveItemsToXML(fresh, r, dir / "fresh.xml");
    SaveItemsToXML(old, r, dir / "old.xml");
    TCommandState state;
    TRecordingReporter m;
    MergeCommand(state, m, dir / "fresh.xml", dir / "old.xml", dir / "out.xml");
    EXPECT_TRUE(m.log.empty());
    EXPECT_EQ(m.busy, (std::vector<bool>{true, false}));
    EXPECT_EQ(state.myCollectionTran, nullptr);
    TMyItems out;
    LoadItemsFromXML(out, r, dir / "out.xml");
    ASSERT_EQ(out.Count(), 3u);
    EXPECT_EQ(out.Items(2)->ItemIDNum(), 2);
    EXPECT_EQ(out.Items(0)->ItemValue(), "Attack");
    EXPECT_EQ(Translations(out), (std::vector<std::string>{"Angriff", "Verteidigen", "kept"}));

    // A bad second file ends the command without writing the output.
    test::WriteFile(dir / "bad.xml", "<items><item><ID>x</ID></item></items>");
    fs::remove(dir / "out.xml");
    EXPECT_THROW(MergeCommand(state, m, dir / "fresh.xml", dir / "bad.xml", dir / "out.xml"), TExchangeError);
    EXPECT_FALSE(fs::exists(dir / "out.xml"));
    EXPECT_EQ(state.myCollection, nullptr);
}

// The merge keeps only the older file's first translation of each text and
// streams the fresh file: the output is what merging the loaded collections
// and saving them gives.
TEST(Merge, CommandWritesWhatMergingTheLoadedCollectionsWrites)
{
    TTempDir dir;
    TRecordingReporter r;
    TMyItems fresh, old;
    Fill(fresh, {{"a", "mine"}, {"b", ""}, {"", ""}, {"a", ""}, {"new", "kept"}, {"c & <d>", "x"}, {"b", "y"}});
    Fill(old, {{"b", ""}, {"a", "1"}, {"a", "2"}, {"", "empty"}, {"c & <d>", "\r\n"}, {"b", "later"}});
    SaveItemsToXML(fresh, r, dir / "fresh.xml");
    SaveItemsToXML(old, r, dir / "old.xml");
    MergeTranslations(fresh, old, r);
    SaveItemsToXML(fresh, r, dir / "expected.xml");

    TCommandState state;
    MergeCommand(state, r, dir / "fresh.xml", dir / "old.xml", dir / "out.xml");
    EXPECT_EQ(ReadFile(dir / "out.xml"), ReadFile(dir / "expected.xml"));
    // Merged with itself, in place.
    MergeCommand(state, r, dir / "old.xml", dir / "old.xml", dir / "old.xml");
    MergeTranslations(old, old, r);
    SaveItemsToXML(old, r, dir / "expected.xml");
    EXPECT_EQ(ReadFile(dir / "old.xml"), ReadFile(dir / "expected.xml"));
    EXPECT_EQ(r.status, "");
    EXPECT_EQ(r.itemPos, 0);

    const std::string merged = ReadFile(dir / "out.xml");
    // With both files bad, the fresh file's error is the one reported, as
    // when it was read first.
    test::WriteFile(dir / "bad1.xml", "<items><item><ID>x</ID></item></items>");
    test::WriteFile(dir / "bad2.xml", "<items><item><ID>y</ID></item></items>");
    try {
        MergeCommand(state, r, dir / "bad1.xml", dir / "bad2.xml", dir / "out.xml");
        ADD_FAILURE() << "no error";
    } catch (const TExchangeError& e) {
        EXPECT_NE(std::string(e.what()).find("bad1.xml"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadFile(dir / "out.xml"), merged) << "a failed merge leaves the output as it was";
}

}  // namespace
}  // namespace glossmith
