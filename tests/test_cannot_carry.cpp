// SPDX-License-Identifier: MIT
// What the exchange file cannot carry, through glossmith-cli on small trees
// built here: names that are not UTF-8 or hold control characters, bytes of
// a data file the rebuild does not keep, links that lead out of ROOT or
// nowhere, a NUL byte or an item without FileName or ID in the exchange
// file, and warnings that repeat.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/exitcodes.h"
#include "data/datafile.h"
#include "tests/process_helpers.h"
#include "tests/test_helpers.h"

namespace glossmith {
namespace {

namespace fs = std::filesystem;
using test::DataFileBytes;
using test::ReadFile;
using test::TOutcome;
using test::TRow;
using test::TTempDir;
using test::WellFormedDataFile;
using test::WriteFile;

const std::string kMarker = "\x0A\x0B\x0C\x0D";
// Where the texts of a file of n entries begin, behind the opening marker.
std::int32_t TextsAt(int n)
{
    return 10 + 36 * n + 4;
}

class CannotCarry : public ::testing::Test {
protected:
    void SetUp() override { GLOSSMITH_SKIP_FOR_WINDOWS_CLI("names, links and limits of POSIX"); }
    TOutcome Cli(const std::vector<std::string>& args, const std::function<bool()>& setup = {})
    {
        TOutcome r = test::RunChild(test::CliPath(), args, dir.Path(), setup, std::chrono::seconds(60));
        EXPECT_FALSE(r.timedOut) << "the command hung";
        return r;
    }
    std::map<std::string, std::string> Tree() const { return test::Snapshot(root); }

    TTempDir dir;
    fs::path root = dir.Path() / "root";
};

// --- Names ----------------------------------------------------------------

struct TNameCase {
    const char* name;
    std::string path;   // made below root: a data file, in a folder when it holds a '/'
    std::string shown;  // the file or folder as the error names it
    std::string why;
};

class OddNames : public CannotCarry, public ::testing::WithParamInterface<TNameCase> {};

// The export and the import end before anything is written, naming the file
// or folder with its odd bytes shown; the earlier exchange file and the data
// files stay as they were.
TEST_P(OddNames, EndExportAndImportBeforeAnythingIsWritten)
{
    const TNameCase& c = GetParam();
    WriteFile(root / "menu.std", WellFormedDataFile({"Yes"}));
    ASSERT_EQ(Cli({"export", "root"}).exitCode, kExitDone);
    WriteFile(root / c.path, WellFormedDataFile({"odd"}));
    WriteFile(dir.Path() / "earlier.xml", "earlier");
    const auto before = Tree();
    const std::string expected =
        "glossmith-cli: error: root/" + c.shown + ": " + c.why + "; rename it (nothing was changed)\n";

    const TOutcome exported = Cli({"export", "root", "--xml", "earlier.xml", "--replace"});
    EXPECT_EQ(exported.exitCode, kExitError);
    EXPECT_EQ(exported.err, expected);
    EXPECT_EQ(ReadFile(dir.Path() / "earlier.xml"), "earlier");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"import", "root"},
                                                 std::vector<std::string>{"import", "root", "--dry-run"}}) {
        const TOutcome imported = Cli(args);
        EXPECT_EQ(imported.exitCode, kExitError) << args.back();
        EXPECT_EQ(imported.err, expected) << args.back();
    }
    EXPECT_EQ(Tree(), before);
}

const std::string kNotUtf8 = "the name is not valid UTF-8, which the exchange file must be";
std::string Control(const char* code)
{
    return std::string("the name holds a control character (U+") + code + "), which the exchange file cannot carry";
}

INSTANTIATE_TEST_SUITE_P(Table, OddNames,
                         ::testing::Values(TNameCase{"FileNotUtf8", "caf\xE9.std", "caf\\xE9.std", kNotUtf8},
                                           TNameCase{"FolderNotUtf8", "d\xFF/a.std", "d\\xFF/", kNotUtf8},
                                           TNameCase{"FileWithU0001", "a\x01.std", "a\\x01.std", Control("0001")},
                                           TNameCase{"FolderWithTab", "t\tb/a.std", "t\\x09b/", Control("0009")},
                                           TNameCase{"FolderWithC1", "n\xC2\x85/a.std", "n\\xC2\\x85/",
                                                     Control("0085")}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Bytes the rebuild does not keep ----------------------------------------

struct TBytesCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> values;  // the texts the export reads
    std::string warning;              // after "warning: x.std: "
};

std::string WithCount(std::string bytes, std::uint32_t count)
{
    for (int i = 0; i < 4; ++i)
        bytes[6 + i] = static_cast<char>(count >> (24 - 8 * i));
    return bytes;
}

std::vector<TBytesCase> BytesCases()
{
    const std::int32_t at = TextsAt(2);
    return {
        {"AfterTheEndMarker", WellFormedDataFile({"one", "two"}) + std::string(28, 'x'), {"one", "two"},
         "28 bytes after the string block, which the import does not keep"},
        {"WithoutEndMarker", DataFileBytes(1, {{1, 3, 3, TextsAt(1)}}, kMarker + std::string("one\0tail", 8)), {"one"},
         "4 bytes after the string block, which the import does not keep"},
        {"BetweenTexts", DataFileBytes(2, {{1, 3, 3, at}, {2, 3, 3, at + 10}}, kMarker + std::string("one\0GAPGAPtwo\0", 14) + kMarker),
         {"one", "two"},
         "6 bytes between the texts of the string block, where no entry points, which the import does not keep"},
        {"OverlappingTexts", DataFileBytes(2, {{1, 5, 5, at}, {2, 2, 2, at + 3}}, kMarker + std::string("Hello\0", 6) + kMarker),
         {"Hello", "lo"},
         "1 entry whose text shares bytes with another entry's text, a sharing which the import does not keep (it "
         "writes each text apart)"},
        {"CountLowerThanEntries", WithCount(WellFormedDataFile({"a", "b", "c", "d", "e"}), 3), {"a", "b", "c"},
         "2 entries beyond the 3 its header counts (76 bytes with their texts), which the import does not keep"},
    };
}

class UnkeptBytes : public CannotCarry, public ::testing::WithParamInterface<TBytesCase> {};

// Named by the export, the dry run and the import; --strict makes it an
// error that writes nothing; the import drops those bytes and nothing else,
// so that the rebuilt file exports the same texts without a word.
TEST_P(UnkeptBytes, AreNamedAtExportAndImportAndRefusedWhenStrict)
{
    const TBytesCase& c = GetParam();
    WriteFile(root / "x.std", c.bytes);
    WriteFile(root / "good.std", WellFormedDataFile({"fine"}));
    const std::string warning = "warning: x.std: " + c.warning + "\n";

    const TOutcome exported = Cli({"export", "root"});
    EXPECT_EQ(exported.exitCode, kExitDone);
    EXPECT_EQ(exported.err, warning);
    std::vector<std::string> values;
    for (const TRow& row : test::Load(dir / "export.xml"))
        if (row.fileName == "x.std")
            values.push_back(row.value);
    EXPECT_EQ(values, c.values);

    const std::string exchange = ReadFile(dir.Path() / "export.xml");
    const TOutcome strictExport = Cli({"export", "root", "--strict", "--replace"});
    EXPECT_EQ(strictExport.exitCode, kExitError);
    EXPECT_EQ(strictExport.err, warning + "glossmith-cli: error: data files hold bytes the import would not keep "
                                          "(see the warnings); strict export: 'export.xml' was left as it was\n");
    EXPECT_EQ(ReadFile(dir.Path() / "export.xml"), exchange);
    EXPECT_TRUE(test::FilesEndingIn(dir.Path(), {".tmp", ".bak"}).empty());

    const TOutcome dry = Cli({"import", "root", "--dry-run"});
    EXPECT_EQ(dry.exitCode, kExitDone);
    EXPECT_EQ(dry.err, warning);
    EXPECT_NE(dry.out.find("x.std\n  would change: "), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find(" " + std::to_string(c.bytes.size()) + " -> "), std::string::npos) << dry.out;

    const auto before = Tree();
    const TOutcome strictImport = Cli({"import", "root", "--strict"});
    EXPECT_EQ(strictImport.exitCode, kExitError);
    EXPECT_EQ(strictImport.err, warning + "glossmith-cli: error: data files hold bytes the import does not keep (see "
                                          "the warnings); strict import: no data file was changed\n");
    EXPECT_EQ(Tree(), before);

    const TOutcome imported = Cli({"import", "root"});
    EXPECT_EQ(imported.exitCode, kExitDone);
    EXPECT_EQ(imported.err, warning);
    EXPECT_EQ(ReadFile(root / "good.std"), WellFormedDataFile({"fine"}));
    const TOutcome again = Cli({"export", "root", "--xml", "again.xml"});
    EXPECT_EQ(again.exitCode, kExitDone);
    EXPECT_EQ(again.err, "") << "the rebuilt file still holds bytes the import drops";
    EXPECT_EQ(test::Load(dir / "again.xml"), test::Load(dir / "export.xml"));
}

INSTANTIATE_TEST_SUITE_P(Table, UnkeptBytes, ::testing::ValuesIn(BytesCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A data file read only as far as its texts lead gives the items the whole
// file gives, for every data file of the shared table and of the table
// above; a rebuilt one holds nothing the next rebuild would drop.
TEST(ReadAsFarAsTheTexts, GivesWhatTheWholeFileGives)
{
    struct TFile {
        std::string name, bytes;
        std::size_t readTo = 0;  // how far it is read, where that is told
    };
    std::vector<TFile> files;
    for (const test::TDataFileCase& c : test::DataFileCases())
        files.push_back({c.name, c.bytes});
    for (const TBytesCase& c : BytesCases())
        files.push_back({c.name, c.bytes});
    // Larger than the first read: a text that runs to the end of the file,
    // and one far behind a gap, with more behind it.
    files.push_back({"a text running to the end",
                     WellFormedDataFile({"a"}).substr(0, 10 + 36) + std::string(4, '\0') + std::string(3 << 20, 'g')});
    const std::int32_t far = TextsAt(1) + (2 << 20);
    files.push_back({"a text behind a gap",
                     DataFileBytes(1, {{1, 3, 3, far}},
                                   kMarker + std::string(2 << 20, 'j') + std::string("far\0", 4) + kMarker +
                                       std::string(2 << 20, 'z')),
                     static_cast<std::size_t>(far) + 8});
    TTempDir dir;
    for (const auto& [name, bytes, readTo] : files) {
        SCOPED_TRACE(name);
        WriteFile(dir.Path() / "x.std", bytes);
        const TDataFileReader reader = TDataFileReader::FromFile(dir / "x.std");
        const std::size_t size = reader.FileSize();
        const std::string read(reader.Bytes());
        EXPECT_EQ(size, bytes.size());
        EXPECT_EQ(read, bytes.substr(0, read.size())) << "not the file's start";
        if (readTo != 0) {
            EXPECT_EQ(read.size(), readTo) << "read beyond the closing marker";
        }
        test::TRecordingReporter whole, part;
        TMyItems fromWhole, fromPart;
        const bool complete = TDataFileReader::FromBytes(bytes).Read(fromWhole, whole, test::kCaseFileName);
        EXPECT_EQ(reader.Read(fromPart, part, test::kCaseFileName), complete);
        EXPECT_EQ(test::Texts(fromPart), test::Texts(fromWhole));
        EXPECT_EQ(part.log, whole.log);
        if (!complete)
            continue;
        TNullReporter quiet;
        const std::string rebuilt = BuildDataFile(read, dir / "x.std", test::kCaseFileName, fromPart, quiet, nullptr, size);
        EXPECT_FALSE(TDataFileReader::FromBytes(rebuilt).Unkept().Any());
    }
}

// Many data files of one kind: one line, counted, with the first five.
TEST_F(CannotCarry, UnkeptBytesOfManyDataFilesAreOneCountedLine)
{
    for (int i = 0; i < 7; ++i) {
        // Appended piece by piece: GCC 12 takes "a" + std::to_string() for
        // an overlapping copy (-Wrestrict).
        std::string name = "a";
        name += std::to_string(i);
        name += ".std";
        WriteFile(root / name, WellFormedDataFile({"t"}) + std::string(i + 1, 'x'));
    }
    const TOutcome r = Cli({"export", "root"});
    EXPECT_EQ(r.exitCode, kExitDone);
    EXPECT_EQ(r.err, "warning: bytes after the string block, which the import does not keep, in 7 data files: "
                     "a0.std (1 byte), a1.std (2 bytes), a2.std (3 bytes), a3.std (4 bytes), a4.std (5 bytes), and 2 "
                     "more\n");
}

#ifndef GLOSSMITH_SANITIZED
// An address-space limit for the child (the sanitizers reserve terabytes of
// it, so these tests are left to the plain build).
std::function<bool()> AddressSpace(rlim_t bytes)
{
    return [bytes] {
        const rlimit limit{bytes, bytes};
        return ::setrlimit(RLIMIT_AS, &limit) == 0;
    };
}

// A sparse data file of 4.6 GB whose texts take a hundred bytes is read,
// warned about and rebuilt within 512 MB of address space.
TEST_F(CannotCarry, ASparseDataFileIsReadWithinItsStringBlock)
{
    const std::string texts = WellFormedDataFile({"one", "two"});
    WriteFile(root / "big.std", texts);
    constexpr std::uintmax_t kSize = std::uintmax_t{4600} << 20;
    fs::resize_file(root / "big.std", kSize);
    const std::string warning = "warning: big.std: " + std::to_string(kSize - texts.size()) +
                                " bytes after the string block, which the import does not keep\n";
    const auto limit = AddressSpace(rlim_t{512} << 20);

    const TOutcome exported = Cli({"export", "root"}, limit);
    EXPECT_EQ(exported.exitCode, kExitDone) << exported.err;
    EXPECT_EQ(exported.err, warning);
    EXPECT_EQ(test::Load(dir / "export.xml"), (std::vector<TRow>{{"big.std", 0, "one", ""}, {"big.std", 1, "two", ""}}));
    const TOutcome dry = Cli({"import", "root", "--dry-run"}, limit);
    EXPECT_EQ(dry.exitCode, kExitDone) << dry.err;
    EXPECT_NE(dry.out.find(std::to_string(kSize) + " -> " + std::to_string(texts.size()) + " bytes"), std::string::npos)
        << dry.out;
    const TOutcome imported = Cli({"import", "root"}, limit);
    EXPECT_EQ(imported.exitCode, kExitDone) << imported.err;
    EXPECT_EQ(imported.err, warning);
    EXPECT_EQ(ReadFile(root / "big.std"), texts);
}

// A data file whose entry table alone is more than the memory there is: the
// error names it, and nothing is written.
TEST_F(CannotCarry, NoMemoryForADataFileNamesIt)
{
    constexpr std::uint32_t kCount = 10'000'000;  // a table of 360 MB, sparse
    WriteFile(root / "menu.std", WellFormedDataFile({"Yes"}));
    WriteFile(root / "huge.std", WithCount(WellFormedDataFile({}), kCount));
    const std::uintmax_t size = 10 + std::uintmax_t{36} * kCount + 8;
    fs::resize_file(root / "huge.std", size);
    const auto limit = AddressSpace(rlim_t{256} << 20);
    test::Save({{"menu.std", 0, "Yes", "Oui"}}, dir / "export.xml");
    const std::string exchange = ReadFile(dir.Path() / "export.xml");
    const auto before = Tree();
    const std::string expected = "glossmith-cli: error: root/huge.std: not enough memory to read the data file (" +
                                 std::to_string(size) + " bytes); nothing was changed\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"export", "root", "--replace"}, std::vector<std::string>{"import", "root"}}) {
        const TOutcome r = Cli(args, limit);
        EXPECT_EQ(r.exitCode, kExitError) << args[0];
        EXPECT_EQ(r.err, expected) << args[0];
    }
    EXPECT_EQ(ReadFile(dir.Path() / "export.xml"), exchange);
    EXPECT_EQ(Tree(), before);
}
#endif

// --- Links ------------------------------------------------------------------

struct TLinkCase {
    const char* name;
    // Makes the link below root (dir is the test's folder); returns the
    // warning after "warning: ".
    std::function<std::string(const fs::path& dir)> make;
    // The data file outside root the link leads to, rebuilt by the import
    // with a translation; empty for a link that leads nowhere.
    std::string outside;
};

class Links : public CannotCarry, public ::testing::WithParamInterface<TLinkCase> {};

// Each named by the export, the dry run and the import, which all go on;
// a link out of ROOT is followed, and the file there rebuilt.
TEST_P(Links, AreNamedByExportDryRunAndImport)
{
    const TLinkCase& c = GetParam();
    WriteFile(root / "menu.std", WellFormedDataFile({"Yes"}));
    const std::string warning = "warning: " + c.make(dir.Path()) + "\n";

    const TOutcome exported = Cli({"export", "root"});
    EXPECT_EQ(exported.exitCode, kExitDone);
    EXPECT_EQ(exported.err, warning);
    std::vector<TRow> rows = test::Load(dir / "export.xml");
    for (TRow& row : rows)
        row.translation = "T " + row.value;
    test::Save(rows, dir / "export.xml");
    EXPECT_EQ(rows.size(), c.outside.empty() ? 1u : 2u);

    for (const std::vector<std::string>& args : {std::vector<std::string>{"import", "root", "--dry-run"},
                                                 std::vector<std::string>{"import", "root"}}) {
        const TOutcome r = Cli(args);
        EXPECT_EQ(r.exitCode, kExitDone) << args.back() << ": " << r.err;
        EXPECT_EQ(r.err, warning) << args.back();
    }
    EXPECT_EQ(ReadFile(root / "menu.std"), WellFormedDataFile({"T Yes"}));
    if (!c.outside.empty()) {
        EXPECT_EQ(ReadFile(dir.Path() / c.outside), WellFormedDataFile({"T out"}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Links,
    ::testing::Values(
        TLinkCase{"FolderOutsideRoot",
                  [](const fs::path& dir) {
                      WriteFile(dir / "elsewhere" / "o.std", WellFormedDataFile({"out"}));
                      fs::create_directory_symlink("../elsewhere", dir / "root" / "linked");
                      return "root/linked: a link to a folder outside ROOT (" +
                             fs::canonical(dir / "elsewhere").string() +
                             "); its data files are read and rebuilt there";
                  },
                  "elsewhere/o.std"},
        TLinkCase{"FileOutsideRoot",
                  [](const fs::path& dir) {
                      WriteFile(dir / "o.std", WellFormedDataFile({"out"}));
                      fs::create_symlink(dir / "o.std", dir / "root" / "o.std");
                      return "root/o.std: a link to a file outside ROOT (" + fs::canonical(dir / "o.std").string() +
                             "); it is read and rebuilt there";
                  },
                  "o.std"},
        TLinkCase{"Dangling",
                  [](const fs::path& dir) {
                      fs::create_symlink(dir / "gone.std", dir / "root" / "x.std");
                      return "root/x.std: a link to " + (dir / "gone.std").string() +
                             ", which does not exist; it was not read";
                  },
                  ""},
        TLinkCase{"Looping",
                  [](const fs::path& dir) {
                      fs::create_symlink("y", dir / "root" / "x.std");
                      fs::create_symlink("x.std", dir / "root" / "y");
                      return std::string("root/x.std: a link that leads round in a loop of links; it was not read");
                  },
                  ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Links of one kind, many of them: one line, counted, with the first five.
TEST_F(CannotCarry, ManyLinksOfOneKindAreOneCountedLine)
{
    WriteFile(root / "menu.std", WellFormedDataFile({"Yes"}));
    std::string places;
    for (int i = 0; i < 7; ++i) {
        std::string name = "gone";
        name += std::to_string(i);
        name += ".std";
        fs::create_symlink(dir.Path() / name, root / name);
        if (i < 5)
            places += (i == 0 ? "" : ", ") + ("root/" + name) + " (" + (dir.Path() / name).string() + ")";
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"export", "root"}, std::vector<std::string>{"import", "root", "--dry-run"}}) {
        const TOutcome r = Cli(args);
        EXPECT_EQ(r.exitCode, kExitDone) << args[0];
        EXPECT_EQ(r.err, "warning: links named like data files whose target does not exist, which were not read: 7, "
                         "at " + places + ", and 2 more\n")
            << args[0];
    }
}

// --- The exchange file ----------------------------------------------------

struct TExchangeFault {
    const char* name;
    // Spoils the exchange file the export wrote; returns the error after
    // "glossmith-cli: error: bad.xml".
    std::function<std::string(std::string& xml)> spoil;
};

std::size_t LineOf(const std::string& text, std::size_t offset)
{
    return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

std::string Replaced(std::string& xml, const std::string& from, const std::string& to, std::size_t nth = 0)
{
    std::size_t at = xml.find(from);
    while (nth-- > 0)
        at = xml.find(from, at + 1);
    xml.replace(at, from.size(), to);
    return xml;
}

const std::string kNeeds = "; every item needs FileName and ID, written as here (names are case-sensitive)";

class ExchangeFaults : public CannotCarry, public ::testing::WithParamInterface<TExchangeFault> {};

// Every reader ends with the one error naming the place, and writes nothing.
TEST_P(ExchangeFaults, EndEveryReaderNamingTheLine)
{
    WriteFile(root / "menu.std", WellFormedDataFile({"Yes", "No", "Back"}));
    ASSERT_EQ(Cli({"export", "root"}).exitCode, kExitDone);
    ASSERT_EQ(Cli({"convert", "export.xml", "fr.po"}).exitCode, kExitDone);
    std::string xml = ReadFile(dir.Path() / "export.xml");
    const std::string expected = "glossmith-cli: error: bad.xml" + GetParam().spoil(xml) + "\n";
    WriteFile(dir.Path() / "bad.xml", xml);
    const auto before = test::Snapshot(dir.Path());

    const std::vector<std::pair<std::vector<std::string>, int>> readers = {
        {{"import", "root", "--xml", "bad.xml"}, kExitError},
        {{"import", "root", "--xml", "bad.xml", "--dry-run"}, kExitError},
        {{"convert", "bad.xml", "out.po"}, kExitError},
        {{"convert", "fr.po", "bad.xml"}, kExitError},
        {{"merge", "bad.xml", "export.xml", "--output", "out.xml"}, kExitError},
        {{"merge", "export.xml", "bad.xml", "--output", "out.xml"}, kExitError},
        {{"check", "bad.xml"}, kExitUsage},
        {{"stats", "bad.xml"}, kExitError},
    };
    for (const auto& [args, code] : readers) {
        const TOutcome r = Cli(args);
        EXPECT_EQ(r.exitCode, code) << args[0] << " " << args[1];
        EXPECT_EQ(r.err, expected) << args[0] << " " << args[1];
    }
    EXPECT_EQ(test::Snapshot(dir.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExchangeFaults,
    ::testing::Values(
        TExchangeFault{"NulByte",
                       [](std::string& xml) {
                           const std::size_t at = xml.find("No</Value>");
                           xml.insert(at + 1, 1, '\0');
                           return ":" + std::to_string(LineOf(xml, at)) +
                                  ": a NUL byte, which an XML file cannot hold: the file is damaged (a crash or a "
                                  "disk fault may leave zeros behind) or is not a text file";
                       }},
        TExchangeFault{"MisspelledFileName",
                       [](std::string& xml) {
                           Replaced(xml, "<FileName>", "<filename>", 1);
                           Replaced(xml, "</FileName>", "</filename>", 1);
                           return ":" + std::to_string(LineOf(xml, xml.find("<filename>")) - 1) +
                                  ": item 1: the item has no element 'FileName', only 'filename'" + kNeeds;
                       }},
        TExchangeFault{"NoID", [](std::string& xml) {
                           Replaced(xml, "<ID>2</ID>", "<Id>2</Id>");
                           return ":" + std::to_string(LineOf(xml, xml.find("<Id>")) - 2) +
                                  ": item 2: the item has no element 'ID', only 'Id'" + kNeeds;
                       }}),
    [](const auto& info) { return std::string(info.param.name); });

// Repeated items in an exchange file converted: one line however many.
TEST_F(CannotCarry, RepeatedItemsAreCountedInOneLine)
{
    constexpr int kRepeats = 100'000;
    std::string body;
    body += "<item><FileName>a.std</FileName><ID>0</ID><Value>v</Value></item>\n";
    for (int i = 0; i < kRepeats; ++i)
        body += "<item><FileName>a.std</FileName><ID>0</ID><Value>again</Value></item>\n";
    WriteFile(dir.Path() / "dup.xml", test::kExchangeHead + body + "</items>\n");
    const TOutcome r = Cli({"convert", "dup.xml", "fr.po"});
    EXPECT_EQ(r.exitCode, kExitDone) << r.err;
    std::string places;
    for (int line = 4; line < 9; ++line)
        places += (line == 4 ? "" : ", ") + std::string("dup.xml:") + std::to_string(line) + " a.std:0 (first on line 3)";
    EXPECT_EQ(r.err, "warning: items that appear again (only the first of each is written, as the import uses the "
                     "first): " + std::to_string(kRepeats) + ", at " + places + ", and " +
                         std::to_string(kRepeats - 5) + " more\n");
    EXPECT_NE(r.out.find(std::to_string(kRepeats) + " repetitions of an item seen before were not written"),
              std::string::npos)
        << r.out;
}

}  // namespace
}  // namespace glossmith
