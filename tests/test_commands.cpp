// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <map>

#include "batch/export.h"
#include "batch/import.h"
#include "batch/merge.h"
#include "batch/reference/reference.h"
#include "support/errors.h"
#include "data/exchange.h"
#include "support/fileio.h"
#include "support/platform.h"
#include "tests/process_helpers.h"
#include "tests/test_helpers.h"

namespace glossmith {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TRecordingReporter;
using test::TTempDir;
using test::WellFormedDataFile;
using test::WriteFile;

// Export and import log this line just before their closing sentence, so its 47 dashes are part of
// the exact logs compared below.
const std::string kRule(47, '-');

// A small game tree: two files in the root's subfolders and one at the top.
class Commands : public ::testing::Test {
protected:
    // The tree holds 3 + 2 + 2 = 7 items, and the counts of 7 in the tests come from here. The
    // texts cover blanks, an empty text, CR LF, markup and letters outside ASCII.
    void SetUp() override
    {
        WriteFile(root / "menu.std", WellFormedDataFile({"New Game", "   ", ""}));
        WriteFile(root / "text" / "dialog.std", WellFormedDataFile({"Hi\r\nthere", "<b>&</b>"}));
        WriteFile(root / "text" / "sub" / "names.std", WellFormedDataFile({"Cartman", "\xD0\xBC\xD0\xB5\xD1\x87"}));
    }

    // Covers the root alone. The exchange file and its copies lie beside the root, so writing them
    // does not count as a change of the data files.
    std::map<std::string, std::string> Snapshot() const { return test::Snapshot(root); }

    // Holds after a successful command as well as after one that failed once it had gone busy:
    // progress is back at zero and the state keeps no collection. It wants exactly one busy/idle
    // pair, so the reporter must have served a single command.
    void ExpectIdle(const TRecordingReporter& r) const
    {
        EXPECT_EQ(r.status, "");
        EXPECT_EQ(r.itemPos, 0);
        EXPECT_EQ(r.filePos, 0);
        // Must be an ASSERT, as the next two lines index the list. It leaves this helper but not
        // the calling test.
        ASSERT_EQ(r.busy.size(), 2u);
        EXPECT_TRUE(r.busy[0]);
        EXPECT_FALSE(r.busy[1]);
        EXPECT_EQ(state.myCollection, nullptr);
        EXPECT_EQ(state.myCollectionTran, nullptr);
    }

    // Must stay the first member: root and xml are initialised from it, and members are
    // initialised in the order of their declaration.
    TTempDir dir;
    fs::path root = dir.Path() / "root";
    std::string xml = dir / "export.xml";
    TCommandState state;
};

// Edits the exchange file in memory and saves it back.
void Translate(const std::string& xml, const std::map<std::pair<std::string, int>, std::string>& translations)
{
    TMyItems items;
    TRecordingReporter r;
    LoadItemsFromXML(items, r, xml);
    // Each key has to name an item that is in the file already, because the pointer GetByID gives
    // is used without a check.
    for (const auto& [key, text] : translations)
        items.GetByID(key.first, key.second)->SetItemTranslation(text);
    SaveItemsToXML(items, r, xml);
}

TEST_F(Commands, ExportLogsEveryFileAndWritesTheExchangeFile)
{
    TRecordingReporter r;
    const TFolderResult result = ExportCommand(state, r, root.string(), xml);
    EXPECT_EQ(result.files, 3u);
    EXPECT_EQ(result.failed, 0u);
    // Log names are relative to the root and use backslashes, while the status checked below shows
    // the full path in the platform's own form. A folder's own file comes before those of its
    // subfolder.
    EXPECT_EQ(r.log, (std::vector<std::string>{"menu.std", "text\\dialog.std", "text\\sub\\names.std", "", kRule,
                                               "Text items were exported to file '" + xml + "'"}));
    EXPECT_EQ(r.fileSteps, 3);
    EXPECT_EQ(r.fileMax, 3);
    ExpectIdle(r);
    EXPECT_EQ(r.statuses.front(), (root / "menu.std").string());

    TMyItems items;
    TRecordingReporter load;
    LoadItemsFromXML(items, load, xml);
    // Items keep the order of the files: menu.std takes indexes 0 to 2, so index 3 is the first
    // text of dialog.std.
    ASSERT_EQ(items.Count(), 7u);
    EXPECT_EQ(items.Items(3)->ItemFileName(), "text\\dialog.std");
    EXPECT_EQ(items.Items(3)->ItemValue(), "Hi\r\nthere");
    EXPECT_EQ(items.Items(1)->ItemValue(), "   ");

    // A second export starts from an empty collection.
    TRecordingReporter again;
    // The same state object is used again. Were the first run's items still in it, the file would
    // hold 14 items instead of 7.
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
    // A damaged file is counted and its details are logged in indented lines below its name. The
    // run then goes on with dialog.std and still writes the closing lines.
    EXPECT_EQ(result.failed, 1u);
    EXPECT_EQ(r.log, (std::vector<std::string>{"menu.std", "text\\broken.std", "  I = 1",
                                               "  Data stream position: 46", "text\\dialog.std",
                                               "text\\sub\\names.std", "", kRule,
                                               "Text items were exported to file '" + xml + "'"}));
}

// Looks in the one folder without going deeper. The sort is needed because a directory iterator
// gives entries in no fixed order.
std::vector<fs::path> Copies(const fs::path& folder)
{
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".bak")
            found.push_back(e.path());
    std::sort(found.begin(), found.end());
    return found;
}

TEST_F(Commands, ExportFromNothingWritesNothing)
{
    // Even a replacing export leaves a translated file as it was.
    test::Save({{"menu.std", 0, "New Game", "Neues Spiel"}}, xml);
    const std::string earlier = ReadFile(xml);
    fs::create_directories(dir.Path() / "empty");
    const std::string empty = (dir.Path() / "empty").string();
    TRecordingReporter r;
    try {
        // Replace would allow dropping the translation in the file, yet with nothing to export
        // neither the file is replaced nor a copy made.
        ExportCommand(state, r, empty, xml, {TExistingTranslations::Replace});
        ADD_FAILURE() << "no error";
    } catch (const TError& e) {
        EXPECT_EQ(std::string(e.what()), "no data file (*.std) under " + empty + "; '" + xml + "' was left as it was");
    }
    EXPECT_TRUE(r.log.empty());
    // This failure comes after the command went busy, so the pair of busy changes must be complete
    // even though an error left the command.
    ExpectIdle(r);
    // An empty path is no folder: never the top of the file system.
    TRecordingReporter none;
    EXPECT_THROW(ExportCommand(state, none, "", xml), TError);
    EXPECT_TRUE(none.log.empty());
    EXPECT_EQ(ReadFile(xml), earlier);
    EXPECT_TRUE(Copies(dir.Path()).empty());
}

// ---- a second export over a translated exchange file ----

TEST_F(Commands, SecondExportOverTranslationsRefusesCarriesOrReplaces)
{
    TRecordingReporter r;
    ExportCommand(state, r, root.string(), xml);
    const std::string untranslated = ReadFile(xml);
    Translate(xml, {{{"menu.std", 0}, "Neues Spiel"}, {{"text\\dialog.std", 1}, "<i>&</i>"}});
    const std::string translated = ReadFile(xml);

    // Refused: nothing read, nothing written.
    TRecordingReporter refused;
    try {
        ExportCommand(state, refused, root.string(), xml);
        ADD_FAILURE() << "no error";
    } catch (const TExistingTranslationsError& e) {
        EXPECT_EQ(e.Count(), 2u);
        EXPECT_EQ(std::string(e.what()), xml + ": the file holds 2 translations, which a new export would drop; "
                                               "nothing was changed: carry them over into the new export, or replace "
                                               "the file keeping the earlier one beside it as a dated copy");
    }
    EXPECT_TRUE(refused.log.empty());
    ExpectIdle(refused);
    EXPECT_EQ(ReadFile(xml), translated);
    EXPECT_EQ(CountTranslations(xml), 2u);

    // Carried over: the same file again, no copy needed.
    TRecordingReporter carried;
    ExportCommand(state, carried, root.string(), xml, {TExistingTranslations::Carry});
    EXPECT_EQ(ReadFile(xml), translated);
    ASSERT_GE(carried.log.size(), 2u);
    EXPECT_EQ(carried.log[carried.log.size() - 2], "Translations carried over from the earlier '" + xml +
                                                       "', which held 2: 2 items of the new export took one");
    EXPECT_EQ(carried.log.back(), "Of these, 2 kept their own (same item, same text), 0 followed their text to "
                                  "another place in its data file, 0 took the translation of the same text at "
                                  "another item; 5 untranslated items whose text did not change stayed untranslated");
    EXPECT_TRUE(carried.warnings.empty());
    EXPECT_TRUE(Copies(dir.Path()).empty());

    // Replaced, twice within a second: each earlier file kept under its own name.
    for (int round = 1; round <= 2; ++round) {
        TRecordingReporter replaced;
        ExportCommand(state, replaced, root.string(), xml, {TExistingTranslations::Replace});
        EXPECT_EQ(ReadFile(xml), untranslated);
        const std::vector<fs::path> copies = Copies(dir.Path());
        ASSERT_EQ(copies.size(), 1u) << "round " << round;
        EXPECT_EQ(ReadFile(copies[0]), translated);
        EXPECT_EQ(replaced.log.back(), "The earlier file was kept as '" + copies[0].string() + "'");
        const std::string name = copies[0].filename().string();
        // export.xml.YYYY-MM-DDTHH-MM-SS.bak
        EXPECT_EQ(name.size(), std::string("export.xml.2026-12-15T16-59-03.bak").size()) << name;
        EXPECT_EQ(name.substr(0, 11), "export.xml.");
        EXPECT_EQ(name[21], 'T') << name;
        if (round == 1) {
            // Copies already named for this second and the next ones stay as
            // they are: the new one gets "-2".
            fs::remove(copies[0]);
            std::vector<fs::path> taken;
            for (int ahead = 0; ahead < 3; ++ahead) {
                std::tm local {};
                ASSERT_TRUE(platform::LocalTime(std::time(nullptr) + ahead, local));
                char stamp[32];
                std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H-%M-%S", &local);
                taken.push_back(xml + "." + stamp + ".bak");
                WriteFile(taken.back(), "an earlier copy");
            }
            WriteFile(xml, translated);
            TRecordingReporter again;
            ExportCommand(state, again, root.string(), xml, {TExistingTranslations::Replace});
            const std::string made = again.log.back().substr(std::string("The earlier file was kept as '").size());
            const fs::path second = made.substr(0, made.size() - 1);
            EXPECT_EQ(second.string().substr(second.string().size() - 6), "-2.bak");
            EXPECT_EQ(ReadFile(second), translated);
            for (const fs::path& p : taken)
                EXPECT_EQ(ReadFile(p), "an earlier copy");
            EXPECT_EQ(Copies(dir.Path()).size(), 4u);
            for (const fs::path& p : Copies(dir.Path()))
                fs::remove(p);
            WriteFile(xml, translated);
        }
    }

    // Without translations the file is replaced as it is, with no copy.
    for (const fs::path& p : Copies(dir.Path()))
        fs::remove(p);
    WriteFile(xml, untranslated);
    TRecordingReporter plain;
    ExportCommand(state, plain, root.string(), xml);
    EXPECT_EQ(ReadFile(xml), untranslated);
    EXPECT_TRUE(Copies(dir.Path()).empty());
}

// After a game update: an entry inserted in front of others moves them to
// new IDs; each translation follows its text to the nearest place in its
// data file, a changed text takes none, and the translation that found no
// place is named and kept in the copy.
TEST_F(Commands, CarriedTranslationsFollowTheirTextAfterAGameUpdate)
{
    WriteFile(root / "menu.std", WellFormedDataFile({"New Game", "Load", "Quit", "Load"}));
    TRecordingReporter r;
    ExportCommand(state, r, root.string(), xml);
    Translate(xml, {{{"menu.std", 0}, "Neues Spiel"},
                    {{"menu.std", 1}, "Laden"},
                    {{"menu.std", 2}, "Beenden"},
                    {{"menu.std", 3}, "Spielstand laden"},
                    {{"text\\dialog.std", 0}, "Hallo"}});
    const std::string translated = ReadFile(xml);
    WriteFile(root / "menu.std", WellFormedDataFile({"Continue", "New Game", "Load", "Quit", "Load", "Load"}));
    WriteFile(root / "text" / "dialog.std", WellFormedDataFile({"Hi there!", "<b>&</b>"}));

    TRecordingReporter carried;
    ExportCommand(state, carried, root.string(), xml, {TExistingTranslations::Carry});
    const std::vector<test::TRow> rows = test::Load(xml);
    const std::vector<test::TRow> expected = {
        {"menu.std", 0, "Continue", ""},
        {"menu.std", 1, "New Game", "Neues Spiel"},
        {"menu.std", 2, "Load", "Laden"},             // followed: its ID was "Quit"'s, "Load" was at 1
        {"menu.std", 3, "Quit", "Beenden"},
        {"menu.std", 4, "Load", "Spielstand laden"},  // followed from 3, not the first "Load" of the file
        {"menu.std", 5, "Load", "Spielstand laden"},  // new: the nearest "Load" is at 3
        {"text\\dialog.std", 0, "Hi there!", ""},    // the text changed: nothing taken
        {"text\\dialog.std", 1, "<b>&</b>", ""},
        {"text\\sub\\names.std", 0, "Cartman", ""},
        {"text\\sub\\names.std", 1, "\xD0\xBC\xD0\xB5\xD1\x87", ""},
    };
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(carried.log.back(), "The earlier file was kept as '" + Copies(dir.Path()).at(0).string() + "'");
    EXPECT_EQ(ReadFile(Copies(dir.Path()).at(0)), translated);
    // "Hallo" found no place; it is named with its line.
    ASSERT_EQ(carried.warnings.size(), 1u);
    EXPECT_EQ(carried.warnings[0].substr(0, carried.warnings[0].find(" (line")),
              "1 of the 5 translations in the earlier '" + xml +
                  "' found no item with their text in the new export, the first text\\dialog.std:0");
    const auto kinds = std::find_if(carried.log.begin(), carried.log.end(),
                                    [](const std::string& l) { return l.rfind("Of these, ", 0) == 0; });
    ASSERT_NE(kinds, carried.log.end());
    EXPECT_EQ(*kinds, "Of these, 0 kept their own (same item, same text), 5 followed their text to another place in "
                      "its data file, 0 took the translation of the same text at another item; 3 untranslated "
                      "items whose text did not change stayed untranslated");

    // Identity wins over text: the same identity with the same text keeps its own translation.
    Translate(xml, {{{"menu.std", 4}, "Laden (2)"}});
    TRecordingReporter again;
    ExportCommand(state, again, root.string(), xml, {TExistingTranslations::Carry});
    EXPECT_EQ(test::Load(xml)[4].translation, "Laden (2)");
    EXPECT_EQ(test::Load(xml)[5].translation, "Spielstand laden");
}

// The export writes each data file's items as soon as that file is read;
// the file is the one a save of the whole collection writes.
TEST_F(Commands, ExportWritesEachDataFileAsReadInTheBytesOfAWholeSave)
{
    // The damaged file makes sure that both ways of exporting treat its items alike.
    WriteFile(root / "text" / "broken.std", test::DataFileBytes(5, {{1, 0, 0, 0}}, ""));
    TMyItems all;
    test::TRecordingReporter quiet;
    // The reference result: read the whole tree into one collection, then save it in one go.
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
    // The hook gets the item by reference before it is written, so what it changes ends up in the
    // file.
    ExportFolderToXML(scratch, r, root.string(), dir / "hooked.xml", [&](TMyItem& item) {
        ++seen;
        item.SetItemTranslation("[" + item.ItemValue() + "]");
    });
    // The collection passed in is just working space: each file's items are gone from it once
    // written.
    EXPECT_EQ(scratch.Count(), 0u);
    TMyItems hooked;
    LoadItemsFromXML(hooked, quiet, dir / "hooked.xml");
    ASSERT_EQ(hooked.Count(), all.Count());
    // The hook ran once for each item, those of a damaged file not being counted on either side.
    EXPECT_EQ(seen, all.Count());
    for (std::size_t i = 0; i < all.Count(); ++i)
        EXPECT_EQ(hooked.Items(i)->ItemTranslation(), "[" + all.Items(i)->ItemValue() + "]");
}

TEST_F(Commands, FailingExportRestoresEverythingAndWritesNoClosingLines)
{
    TRecordingReporter r;
    // The folder that cannot take the exchange file is found before any
    // data file is read.
    EXPECT_THROW(ExportCommand(state, r, root.string(), dir / "no-such-folder/export.xml"), TFileError);
    // ExpectIdle would not fit here, since it requires a busy/idle pair and this error comes
    // before the command goes busy.
    EXPECT_EQ(r.log, std::vector<std::string>());
    EXPECT_TRUE(r.busy.empty());  // the window never went busy
}

TEST_F(Commands, ImportWithoutEditsLeavesEveryFileByteForByte)
{
    // Taken before the export, so the comparison covers the export as well as the import.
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

TEST_F(Commands, ImportWritesTranslations)
{
    TRecordingReporter r;
    ExportCommand(state, r, root.string(), xml);
    // The two edits differ in length from the texts they replace, and the second puts one
    // three-byte character where six bytes stood, so the files must be rebuilt and not patched in
    // place.
    Translate(xml, {{{"menu.std", 0}, "Neues Spiel"}, {{"text\\sub\\names.std", 1}, "\xE5\xAE\x9D"}});
    ImportCommand(state, r, root.string(), xml);
    EXPECT_EQ(ReadFile(root / "menu.std"), WellFormedDataFile({"Neues Spiel", "   ", ""}));
    EXPECT_EQ(ReadFile(root / "text" / "sub" / "names.std"), WellFormedDataFile({"Cartman", "\xE5\xAE\x9D"}));
    // The rebuilt versions are written under temporary names first; after a good import none of
    // them may remain.
    EXPECT_EQ(test::FilesEndingIn(root, {".tran", ".tmp"}), std::vector<std::string>{});
}

TEST_F(Commands, FailingImportChangesNoDataFile)
{
    TRecordingReporter r;
    ExportCommand(state, r, root.string(), xml);
    Translate(xml, {{{"menu.std", 0}, "Neues Spiel"}});
    // A file the exchange file does not know fully, after one that it does.
    WriteFile(root / "text" / "sub" / "names.std", WellFormedDataFile({"Cartman", "x", "new entry"}));
    // Taken after names.std was rewritten. The exchange file knows its entries 0 and 1, so entry 2
    // is the one that stops the import. menu.std, which does have a new translation, comes
    // earlier, so data files may be replaced only after all of them were rebuilt.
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
    std::string dialogTran;  // its name is the run's own
    TRecordingReporter imp;
    TFolderResult result;
    {
        // Makes the rename of one file fail. The dot at the end of "dialog.std." matches the
        // temporary name, which goes on after the data file's name. The block ends the scope
        // before the files are read back.
        TFaultScope fail([&](TFileOp op, const std::string& path) {
            if (op != TFileOp::Rename || path.find("dialog.std.") == std::string::npos)
                return false;
            dialogTran = path;
            return true;
        });
        result = ImportCommand(state, imp, root.string(), xml);
    }
    EXPECT_EQ(result.failed, 1u);
    // The three names come first and the rename error after them: renaming starts when all files
    // have been rebuilt. The error does not hold back the closing lines.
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
    // The exchange file still has the items of menu.std. Items without a data file are passed
    // over, and the file is not created again.
    fs::remove(root / "menu.std");
    const auto before = Snapshot();
    TRecordingReporter imp;
    ImportCommand(state, imp, root.string(), xml);
    EXPECT_EQ(Snapshot(), before);

    fs::create_directories(dir.Path() / "empty");
    TRecordingReporter none;
    // Where an export from an empty folder is an error, an import into one ends normally, with a
    // warning that gives the number of items left unused.
    ImportCommand(state, none, (dir.Path() / "empty").string(), xml);
    EXPECT_EQ(none.log, (std::vector<std::string>{"", kRule, "Data files were updated."}));
    EXPECT_EQ(none.warnings, (std::vector<std::string>{
                                 "no data file (*.std) under ROOT, but the exchange file has 7 items: nothing was rebuilt"}));
}

TEST_F(Commands, NamesDifferingOnlyInCaseAreSeparateDataFiles)
{
    // This needs a file system that tells upper from lower case; elsewhere this write would
    // overwrite menu.std.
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
    // A refused maximum must leave the earlier one, here 100, in place. Zero, tried next, is a
    // valid maximum.
    EXPECT_EQ(r.itemMax, 100);
    r.SetMax(TProgress::Item, 0);
    EXPECT_EQ(r.itemMax, 0);
}

// ---- merge ----

struct TEntry {
    // The source text and its translation. An entry's place in a list becomes its item ID in Fill.
    std::string value, translation;
};

// Adds the entries as items of one file with IDs 0, 1, 2 and so on, so the collection should be
// empty. It returns the same collection to let a call stand inside another one.
TMyItems& Fill(TMyItems& items, const std::vector<TEntry>& entries)
{
    for (std::size_t i = 0; i < entries.size(); ++i) {
        TMyItem* item = items.Add("f.std", static_cast<std::int32_t>(i));
        item->SetItemValue(entries[i].value);
        item->SetItemTranslation(entries[i].translation);
    }
    return items;
}

// Lists the translations in collection order, which lets a test compare them all at once.
std::vector<std::string> Translations(const TMyItems& items)
{
    std::vector<std::string> out;
    items.ForEach([&](const TMyItem& i) { out.push_back(i.ItemTranslation()); });
    return out;
}

// Items of one data file, numbered in order: f.std:0, f.std:1, ...
TEST(Merge, FirstSourceItemWithTheSameTextWinsButNeverErasesOrTakesAnItemsOwn)
{
    TMyItems target, source;
    Fill(target, {{"keep", "mine"}, {"clear", "old"}, {"dup", ""}, {"", ""}, {"Case", "c"}, {"dup", ""}});
    Fill(source, {{"clear", ""}, {"dup", ""}, {"dup", "later"}, {"", "empty text"}, {"case", "x"}, {"none", "n"}});
    TRecordingReporter r;
    MergeTranslations(target, source, r);
    // f.std:1 keeps "old" (a blank never erases); f.std:2 takes its own
    // "later", f.std:5 the first of "dup", which is none.
    EXPECT_EQ(Translations(target), (std::vector<std::string>{"mine", "old", "later", "empty text", "c", ""}));
    MergeTranslations(target, source, r, true);
    EXPECT_EQ(Translations(target)[1], "") << "cleared on purpose";
    EXPECT_EQ(r.statuses, (std::vector<std::string>{"Translating...", "", "Translating...", ""}));
    EXPECT_EQ(r.itemMax, 6);
    EXPECT_EQ(r.itemSteps, 12);
    EXPECT_EQ(r.itemPos, 0);
}

TEST(Merge, WithItselfKeepsEveryTranslationAndFillsTheBlanksOfARepeatedText)
{
    TMyItems items;
    Fill(items, {{"a", "1"}, {"b", "2"}, {"a", "3"}, {"a", ""}, {"b", "4"}});
    TRecordingReporter r;
    MergeTranslations(items, items, r);
    EXPECT_EQ(Translations(items), (std::vector<std::string>{"1", "2", "3", "1", "4"}));
}

TEST(Merge, CommandKeepsTheFreshItemsAndChangesOnlyTranslations)
{
    TTempDir dir;
    TRecordingReporter r;
    TMyItems fresh, old;
    Fill(fresh, {{"Attack", ""}, {"Defend", ""}, {"New", "kept"}});
    // The order is turned round against the fresh file, so matching by position would swap the two
    // translations.
    Fill(old, {{"Defend", "Verteidigen"}, {"Attack", "Angriff"}});
    SaveItemsToXML(fresh, r, dir / "fresh.xml");
    SaveItemsToXML(old, r, dir / "old.xml");
    TCommandState state;
    TRecordingReporter m;
    MergeCommand(state, m, dir / "fresh.xml", dir / "old.xml", dir / "out.xml");
    // The third item keeps a translation of its own, yet it is not counted: the number covers what
    // came from the older file.
    EXPECT_EQ(m.log, (std::vector<std::string>{"2 of 3 items got a translation"}));
    EXPECT_EQ(m.warnings, std::vector<std::string>());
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
    // Without this the output of the first merge would still be there, and the check below could
    // not tell whether the failed one wrote it.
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
    // Expected result: both "a" get "1", both "b" get the empty translation of the first old "b"
    // (so "y" goes), the empty text gets "empty", "new" keeps "kept" and "c & <d>" gets CR LF.
    Fill(fresh, {{"a", "mine"}, {"b", ""}, {"", ""}, {"a", ""}, {"new", "kept"}, {"c & <d>", "x"}, {"b", "y"}});
    Fill(old, {{"b", ""}, {"a", "1"}, {"a", "2"}, {"", "empty"}, {"c & <d>", "\r\n"}, {"b", "later"}});
    SaveItemsToXML(fresh, r, dir / "fresh.xml");
    SaveItemsToXML(old, r, dir / "old.xml");
    // Has to come after fresh.xml was saved, because it changes the collection in memory and the
    // command must start from the unmerged file.
    MergeTranslations(fresh, old, r);
    SaveItemsToXML(fresh, r, dir / "expected.xml");

    TCommandState state;
    MergeCommand(state, r, dir / "fresh.xml", dir / "old.xml", dir / "out.xml");
    EXPECT_EQ(ReadFile(dir / "out.xml"), ReadFile(dir / "expected.xml"));
    // Merged with itself, in place.
    MergeCommand(state, r, dir / "old.xml", dir / "old.xml", dir / "old.xml");
    // The merge above changed only its target, so this collection still equals old.xml as it was
    // before the command replaced it.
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

// The merge looks for each fresh text first where the older file's order
// leads: whatever that order, with texts repeated, moved, turned round or
// gone, the output is what merging the loaded collections gives.
TEST(Merge, CommandGivesTheSameWhateverTheOlderFilesOrder)
{
    TTempDir dir;
    TRecordingReporter r;
    std::uint32_t seed = 12345;
    const auto next = [&seed](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    // 3,000 fresh items over 900 texts: many repeat.
    std::vector<TEntry> fresh;
    for (int i = 0; i < 3000; ++i)
        fresh.push_back({"text " + std::to_string(next(900)), ""});
    std::vector<TEntry> inOrder;
    for (std::size_t i = 0; i < fresh.size(); ++i)
        if (next(10) != 0)  // a tenth gone
            inOrder.push_back({fresh[i].value, next(3) == 0 ? "" : "T" + std::to_string(i)});
    const auto withNew = [&](std::vector<TEntry> old) {
        for (int i = 0; i < 40; ++i)
            old.insert(old.begin() + next(static_cast<std::uint32_t>(old.size())), {"gone " + std::to_string(i), "x"});
        return old;
    };
    std::vector<TEntry> moved = inOrder;  // the last third first, a run in the middle turned round
    std::rotate(moved.begin(), moved.begin() + 2 * moved.size() / 3, moved.end());
    std::reverse(moved.begin() + 1000, moved.begin() + 1400);
    std::vector<TEntry> reversed(inOrder.rbegin(), inOrder.rend());
    const std::pair<const char*, std::vector<TEntry>> olds[] = {
        {"the same order", inOrder}, {"texts added", withNew(inOrder)}, {"parts moved", moved},
        {"turned round", reversed}};
    TMyItems freshItems;
    SaveItemsToXML(Fill(freshItems, fresh), r, dir / "fresh.xml");
    for (const auto& [name, old] : olds) {
        SCOPED_TRACE(name);
        TMyItems expected, oldItems;
        Fill(expected, fresh);
        Fill(oldItems, old);
        SaveItemsToXML(oldItems, r, dir / "old.xml");
        MergeTranslations(expected, oldItems, r);
        SaveItemsToXML(expected, r, dir / "expected.xml");
        TCommandState state;
        TRecordingReporter m;
        MergeCommand(state, m, dir / "fresh.xml", dir / "old.xml", dir / "out.xml");
        EXPECT_EQ(ReadFile(dir / "out.xml"), ReadFile(dir / "expected.xml"));
        std::size_t translated = 0;
        expected.ForEach([&](const TMyItem& item) { translated += !item.ItemTranslation().empty(); });
        ASSERT_FALSE(m.log.empty());
        EXPECT_EQ(m.log.back(), std::to_string(translated) + " of 3000 items got a translation");
        // Each text an item took is marked, wherever it was found: only the
        // texts no fresh item has are named.
        const bool added = std::string(name) == "texts added";
        const auto unplaced = std::find_if(m.warnings.begin(), m.warnings.end(), [](const std::string& w) {
            return w.find("found no item") != std::string::npos;
        });
        ASSERT_EQ(unplaced != m.warnings.end(), added);
        if (added) {
            EXPECT_EQ(unplaced->rfind("40 translations of " + (dir / "old.xml") + " found no item", 0), 0u)
                << *unplaced;
        }
    }
}

}  // namespace
}  // namespace glossmith
