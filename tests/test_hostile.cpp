// SPDX-License-Identifier: MIT
// Hostile and malformed input through glossmith-cli: damaged data files and
// exchange files that are broken, oversized or try to make the reader expand
// entities or read other files. Each ends with its exit code and message;
// none crashes, hangs or takes unbounded memory, and nothing is changed where
// the command fails.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <map>

#include "cli/exitcodes.h"
#include "tests/process_helpers.h"
#include "tests/test_helpers.h"

namespace glossmith {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TOutcome;
using test::TTempDir;
using test::WellFormedDataFile;
using test::WriteFile;

// Peak memory allowed to a run on small input. A run takes about 10 MB (more
// under the sanitizers); expanding the entities of the nested-entity case
// below (230 MB of text) takes some 500 MB in libxml2's xmllint --noent, so
// a reader that expanded them would cross this bound several times over.
constexpr long kSmallRunKb = 128 * 1024;

// AddressSanitizer keeps up to 256 MB of freed blocks in its quarantine, so
// a run that frees large texts holds that much more under the sanitizers.
#ifdef GLOSSMITH_SANITIZED
constexpr long kFreedBlocksKb = 256 * 1024;
#else
constexpr long kFreedBlocksKb = 0;
#endif

class Hostile : public ::testing::Test {
protected:
    TOutcome Cli(const std::vector<std::string>& args)
    {
        TOutcome r = test::RunChild(test::CliPath(), args, dir.Path(), {}, std::chrono::seconds(60));
        EXPECT_FALSE(r.timedOut) << "the command hung";
        EXPECT_LT(r.exitCode, 4) << "the command crashed: " << r.err;
        return r;
    }
    std::map<std::string, std::string> Snapshot() const
    {
        std::map<std::string, std::string> files;
        for (auto& [name, bytes] : test::TreeFiles(dir.Path()))
            files[name] = bytes;
        return files;
    }
    TTempDir dir;
    fs::path root = dir.Path() / "root";
};

// --- Data files -----------------------------------------------------------

// Each case of the shared table exported beside a sound data file, then that
// export imported: the program logs what the reader logs, exits 3 on damage,
// keeps the other file, and the import fails without changing anything
// where the rebuild fails.
class HostileDataFiles : public Hostile, public ::testing::WithParamInterface<test::TDataFileCase> {};

TEST_P(HostileDataFiles, ExportAndImportEndAsExpected)
{
    const test::TDataFileCase& c = GetParam();
    WriteFile(root / test::kCaseFileName, c.bytes);
    WriteFile(root / "good.std", WellFormedDataFile({"fine"}));

    const TOutcome exported = Cli({"export", "root"});
    EXPECT_EQ(exported.exitCode, c.failureLines.empty() ? kExitDone : kExitIncomplete) << exported.err;
    std::string expectedLog = std::string(test::kCaseFileName) + "\n";
    for (const std::string& line : c.failureLines)
        expectedLog += line + "\n";
    EXPECT_EQ(exported.out.substr(0, expectedLog.size()), expectedLog);
    std::vector<std::string> values, others;
    for (const test::TRow& row : test::Load(dir / "export.xml"))
        (row.fileName == test::kCaseFileName ? values : others).push_back(row.value);
    EXPECT_EQ(values, c.values);
    EXPECT_EQ(others, std::vector<std::string>{"fine"}) << "the other data file was not exported";
    EXPECT_LT(exported.peakRssKb, kSmallRunKb);

    const auto before = Snapshot();
    const TOutcome imported = Cli({"import", "root"});
    if (c.rebuildError.empty()) {
        EXPECT_EQ(imported.exitCode, kExitDone) << imported.err;
    } else {
        EXPECT_EQ(imported.exitCode, kExitError);
        EXPECT_NE(imported.err.find(std::string(test::kCaseFileName) + ": " + c.rebuildError), std::string::npos)
            << imported.err;
        EXPECT_EQ(Snapshot(), before) << "a failed import changed files";
    }
    EXPECT_TRUE(test::FilesEndingIn(root, {".tran", ".tmp"}).empty());
    EXPECT_LT(imported.peakRssKb, kSmallRunKb);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileDataFiles, ::testing::ValuesIn(test::DataFileCases()),
                         [](const auto& info) { return test::CaseName(info.param.name); });

// --- Exchange files -------------------------------------------------------

std::string Doc(const std::string& items)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\r\n<items>\r\n" + items + "</items>\r\n";
}

std::string Item(const std::string& id, const std::string& value, const std::string& translation = "",
                 const std::string& fileName = "menu.std", const char* tag = "item")
{
    return std::string("  <") + tag + "><FileName>" + fileName + "</FileName><ID>" + id + "</ID><Value>" + value +
           "</Value><Translation>" + translation + "</Translation></" + tag + ">\r\n";
}

struct TExchangeCase {
    const char* name;
    std::string xml;
    int exitCode;
    std::string message;  // part of standard error, or of the data file when the import succeeds
};

std::vector<TExchangeCase> ExchangeCases()
{
    const std::string good = Doc(Item("0", "Start", "Commencer") + Item("1", "Quit", "Quitter"));
    std::string nested;
    for (int i = 0; i < 100000; ++i)
        nested += "<b>";
    for (int i = 0; i < 100000; ++i)
        nested += "</b>";
    const std::string laughs =
        "<!DOCTYPE items [\n<!ENTITY a \"laugh laugh laugh laugh\">\n"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">\n<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">\n"
        "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">\n<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">\n"
        "<!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">\n]>\n";
    const std::string external = "<!DOCTYPE items [\n<!ENTITY secret SYSTEM \"secret.txt\">\n]>\n";
    return {
        {"empty", "", 1, "x.xml:1: not well-formed XML: No document element found"},
        {"not XML", "FileName;ID;Value\nmenu.std;0;Start\n", 1, "x.xml:2: not well-formed XML: No document element found"},
        {"truncated", good.substr(0, good.size() / 2), 1,
         "x.xml:3: the file ends before the element 'Translation' (opened on line 3) is closed"},
        {"nested entity expansion", laughs + Doc(Item("0", "&h;") + Item("1", "Quit")), 1,
         "x.xml:1: a document type declaration is not allowed"},
        {"external entity", external + Doc(Item("0", "&secret;") + Item("1", "Quit")), 1,
         "x.xml:1: a document type declaration is not allowed"},
        {"deeply nested in a text", Doc(Item("0", nested) + Item("1", "Quit")), 1,
         "item 0 (menu.std:0): element 'Value' does not contain a single text node"},
        {"deeply nested instead of items", nested, 1, "x.xml: no top-level element 'items'"},
        // IDs out of range, markup, comments and other nodes among the items
        // are the loader's cases (test_exchange); here only what takes the
        // whole program: the import ends and writes the texts it reads.
        {"undefined HTML entity", Doc(Item("0", "Start", "Cartman&nbsp;FR") + Item("1", "Quit")), 1,
         "x.xml:3: not well-formed XML: undefined entity '&nbsp;'"},
        {"undefined entity in a value", Doc(Item("0", "Start") + Item("1", "Qu&eacute;t")), 1,
         "x.xml:4: not well-formed XML: undefined entity '&eacute;'"},
        {"ampersand without a reference", Doc(Item("0", "Start", "&amp FR") + Item("1", "Quit")), 1,
         "x.xml:3: not well-formed XML: '&' that starts no entity or character reference: '&amp FR'"},
        {"escaped markup and CDATA are text",
         Doc(Item("0", "Start", "a &lt;b&gt; &amp; c") + Item("1", "Quit", "<![CDATA[<i>x</i>]]>")), 0,
         std::string("a <b> & c") + '\0' + "<i>x</i>"},
        {"other element names are items", Doc(Item("0", "Start", "Go", "menu.std", "entry") + Item("1", "Quit")),
         0, std::string("Go") + '\0' + "Quit"},
    };
}

class HostileExchangeFiles : public Hostile, public ::testing::WithParamInterface<TExchangeCase> {};

TEST_P(HostileExchangeFiles, ImportEndsAsExpected)
{
    const TExchangeCase& c = GetParam();
    WriteFile(root / "menu.std", WellFormedDataFile({"Start", "Quit"}));
    WriteFile(dir.Path() / "secret.txt", "TOP-SECRET");
    WriteFile(dir.Path() / "x.xml", c.xml);
    const auto before = Snapshot();

    const TOutcome r = Cli({"import", "root", "--xml", "x.xml"});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    if (c.exitCode != 0) {
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(Snapshot(), before) << "a failed import changed files";
    } else {
        EXPECT_NE(ReadFile(root / "menu.std").find(c.message), std::string::npos);
    }
    for (const auto& [name, bytes] : Snapshot())
        EXPECT_EQ(bytes.find("TOP-SECRET"), name == "secret.txt" ? 0 : std::string::npos) << name;
    EXPECT_EQ(r.out.find("TOP-SECRET"), std::string::npos);
    EXPECT_EQ(r.err.find("TOP-SECRET"), std::string::npos);
    EXPECT_EQ(r.err.find("laugh laugh"), std::string::npos);
    EXPECT_LT(r.peakRssKb, kSmallRunKb);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileExchangeFiles, ::testing::ValuesIn(ExchangeCases()),
                         [](const auto& info) { return test::CaseName(info.param.name); });

// Texts longer than an entry's 16-bit Length and LengthBlock can say end
// the import and its dry run before anything is written, naming the item
// and its length (a 100 MB one in bounded memory); check finds them
// without --max-growth. One byte less is written as it is.
TEST_F(Hostile, TranslationsLongerThanAnEntryCanHoldAreRefused)
{
    WriteFile(root / "menu.std", WellFormedDataFile({"Start", "Quit"}));
    const std::string menu = ReadFile(root / "menu.std");
    struct TCase {
        const char* name;
        std::size_t bytes;
        std::string unit;  // repeated to make the text
        std::string length;  // as the message gives it; empty: accepted
    };
    const TCase cases[] = {
        {"70,000 characters", 70000, "x", "70000 UTF-8 bytes and 70000 UTF-16 units long"},
        {"65,535 bytes", 65535, "x", ""},
        {"40,000 emoji: 160,000 bytes, 80,000 units", 40000, "\xF0\x9F\x98\x80",
         "160000 UTF-8 bytes and 80000 UTF-16 units long"},
        {"100 MB", 100u << 20, "x", std::to_string(100u << 20) + " UTF-8 bytes and " + std::to_string(100u << 20) +
                                        " UTF-16 units long"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(root / "menu.std", menu);
        std::string text;
        text.reserve(c.bytes * c.unit.size());
        for (std::size_t i = 0; i < c.bytes; ++i)
            text += c.unit;
        WriteFile(dir.Path() / "x.xml", Doc(Item("0", "Start") + Item("1", "Quit", text)));
        text.clear();
        text.shrink_to_fit();
        const std::string message = "glossmith-cli: error: x.xml:4: item menu.std:1: the translation is " + c.length +
                                    "; an entry of a data file holds at most 65535 of each; shorten it (nothing was "
                                    "changed)\n";
        for (const bool dryRun : {true, false}) {
            std::vector<std::string> args = {"import", "root", "--xml", "x.xml"};
            if (dryRun)
                args.push_back("--dry-run");
            const TOutcome r = Cli(args);
            if (c.length.empty()) {
                EXPECT_EQ(r.exitCode, 0) << r.err;
            } else {
                EXPECT_EQ(r.exitCode, 1) << r.err;
                EXPECT_EQ(r.err, message);
                EXPECT_EQ(ReadFile(root / "menu.std"), menu);
            }
            // The file, the item and the text's copies: a few times its size.
            EXPECT_LT(r.peakRssKb, kSmallRunKb + kFreedBlocksKb + 4 * static_cast<long>(c.bytes * c.unit.size() >> 10));
        }
        if (c.length.empty()) {
            EXPECT_EQ(fs::file_size(root / "menu.std"), 10 + 2 * 36 + 4 + 6 + c.bytes + 1 + 4);
        }
        const TOutcome checked = Cli({"check", "x.xml", "--only", "length"});
        EXPECT_EQ(checked.exitCode, c.length.empty() ? 0 : 1) << checked.err;
        if (!c.length.empty()) {
            EXPECT_NE(checked.out.find("x.xml:4: item menu.std:1: [length] the translation is " + c.length),
                      std::string::npos)
                << checked.out.substr(0, 300);
        }
    }
}

// The import and its dry run name the first translation too long for an
// entry in the exchange file's order, whether the file is read a data file
// at a time (the export's order) or held whole (another order); one marked
// needs-review counts only where --use-fuzzy would write it.
TEST_F(Hostile, TheFirstTooLongTranslationIsNamedOnEitherReading)
{
    WriteFile(root / "menu.std", WellFormedDataFile({"Start", "Quit", "Load", "Save"}));
    const std::string menu = ReadFile(root / "menu.std");
    const std::string longer(70000, 'x');
    std::string emoji;
    for (int i = 0; i < 20000; ++i)
        emoji += "\xF0\x9F\x98\x80";
    std::string forReview = Item("0", "Start", longer);
    forReview.replace(forReview.find("</Translation>"), 14, "</Translation><State>needs-review</State>");
    const std::string first = Item("1", "Quit", longer), later = Item("3", "Save", emoji);
    const std::string fine = Item("2", "Load", "Charger"), elsewhere = Item("0", "Other", "", "other.std");
    const std::string inOrder = Doc(forReview + first + fine + later);
    const std::string otherOrder = Doc(forReview + first + elsewhere + fine + later);  // menu.std's items apart

    const std::string tooLong = "70000 UTF-8 bytes and 70000 UTF-16 units long";
    for (const auto& [name, xml] : {std::pair{"export's order", inOrder}, std::pair{"another order", otherOrder}})
        for (const bool useFuzzy : {false, true})
            for (const bool dryRun : {false, true}) {
                SCOPED_TRACE(std::string(name) + (useFuzzy ? ", --use-fuzzy" : "") + (dryRun ? ", --dry-run" : ""));
                WriteFile(dir.Path() / "x.xml", xml);
                std::vector<std::string> args = {"import", "root", "--xml", "x.xml"};
                if (useFuzzy)
                    args.push_back("--use-fuzzy");
                if (dryRun)
                    args.push_back("--dry-run");
                const TOutcome r = Cli(args);
                EXPECT_EQ(r.exitCode, 1) << r.err;
                EXPECT_EQ(r.err, "glossmith-cli: error: x.xml:" + std::string(useFuzzy ? "3: item menu.std:0" : "4: item menu.std:1") +
                                     ": the translation is " + tooLong +
                                     "; an entry of a data file holds at most 65535 of each; shorten it (nothing was "
                                     "changed)\n");
                EXPECT_EQ(ReadFile(root / "menu.std"), menu);
                EXPECT_TRUE(test::FilesEndingIn(root, {".tran", ".tmp"}).empty());
            }
}

// A FIFO, a character device and a link to one below ROOT, named like data
// files: named in a warning and never opened, by the export, the import and
// the dry run, each under a time limit (opening a FIFO waits for a writer,
// /dev/zero never ends).
TEST_F(Hostile, FifosAndDevicesBelowRootAreNamedAndSkipped)
{
    GLOSSMITH_SKIP_FOR_WINDOWS_CLI("FIFOs and /dev/zero are POSIX");
    WriteFile(root / "good.std", WellFormedDataFile({"fine"}));
    fs::create_directories(root / "sub");
    ASSERT_EQ(::mkfifo((root / "fifo.std").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", root / "sub" / "zero.std");
    fs::create_symlink("../fifo.std", root / "sub" / "to-fifo.std");
    const std::string warnings = "warning: root/fifo.std: not a regular file (a FIFO, device or socket); it was not read\n"
                                 "warning: root/sub/to-fifo.std: not a regular file (a FIFO, device or socket); it was "
                                 "not read\n"
                                 "warning: root/sub/zero.std: not a regular file (a FIFO, device or socket); it was "
                                 "not read\n";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"export", "root"},
                                                 {"import", "root", "--dry-run"}, {"import", "root"}}) {
        const auto start = std::chrono::steady_clock::now();
        const TOutcome r = test::RunChild(test::CliPath(), args, dir.Path(), {}, std::chrono::seconds(20));
        EXPECT_FALSE(r.timedOut) << args.back();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_EQ(r.exitCode, 0) << args.back() << ": " << r.err;
        EXPECT_EQ(r.err, warnings) << args.back();
        EXPECT_LT(r.peakRssKb, kSmallRunKb);
    }
    EXPECT_EQ(test::Load(dir / "export.xml"), (std::vector<test::TRow>{{"good.std", 0, "fine", ""}}));
    EXPECT_TRUE(test::FilesEndingIn(root, {".tran", ".tmp"}).empty());
}

// A FIFO or a device where an exchange file (or another file a command
// reads) should be: every command ends at once with the error that names
// it, under a time limit (opening a FIFO waits for a writer, /dev/zero never
// ends), and the FIFO is still there.
TEST_F(Hostile, FifosAndDevicesWhereAFileToReadShouldBeAreRefusedAtOnce)
{
    GLOSSMITH_SKIP_FOR_WINDOWS_CLI("FIFOs and /dev/zero are POSIX");
    WriteFile(root / "good.std", WellFormedDataFile({"fine"}));
    ASSERT_EQ(test::RunChild(test::CliPath(), {"export", "root", "--xml", "x.xml"}, dir.Path()).exitCode, 0);
    ASSERT_EQ(::mkfifo((dir / "fifo.xml").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", dir / "zero.xml");
    const std::vector<std::vector<std::string>> commands = {
        {"export", "root", "--xml", "fifo.xml"},
        {"export", "root", "--xml", "zero.xml"},
        {"import", "root", "--xml", "fifo.xml"},
        {"import", "root", "--dry-run", "--xml", "zero.xml"},
        {"merge", "fifo.xml", "x.xml", "--output", "m.xml"},
        {"merge", "x.xml", "fifo.xml", "--output", "m.xml"},
        {"convert", "fifo.xml", "out.po"},
        {"check", "zero.xml"},
        {"stats", "fifo.xml"},
    };
    for (const std::vector<std::string>& args : commands) {
        std::string line;
        for (const std::string& a : args)
            line += a + ' ';
        SCOPED_TRACE(line);
        const TOutcome r = test::RunChild(test::CliPath(), args, dir.Path(), {}, std::chrono::seconds(20));
        EXPECT_FALSE(r.timedOut);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.err.find(": not a regular file (a FIFO, device or socket); it was not read"), std::string::npos)
            << r.err;
        EXPECT_TRUE(fs::is_fifo(dir / "fifo.xml"));
        EXPECT_FALSE(fs::exists(dir / "m.xml") || fs::exists(dir / "out.po"));
    }
    EXPECT_EQ(test::FilesEndingIn(dir.Path(), {".tmp", ".bak", ".tran"}), std::vector<std::string>{});
}

// A sparse 3 GB file whose count says 2^31 - 1 entries (77 GB of table):
// damage at once, before anything is sized from the count.
TEST_F(Hostile, HugeCountInASparseFileIsDamageAtOnce)
{
    const fs::path file = root / "huge.std";
    WriteFile(file, test::DataFileBytes(0x7FFFFFFF, {}, ""));
    const std::uintmax_t size = std::uintmax_t{3} << 30;
    fs::resize_file(file, size);
    WriteFile(root / "good.std", WellFormedDataFile({"fine"}));
    const TOutcome exported = Cli({"export", "root"});
    EXPECT_EQ(exported.exitCode, 3) << exported.err;
    EXPECT_EQ(exported.out.substr(0, exported.out.find("\n\n")),
              "good.std\nhuge.std\n  I = " + std::to_string((size - 10) / 36) + "\n  Data stream position: " +
                  std::to_string(size));
    EXPECT_EQ(test::Load(dir / "export.xml"), (std::vector<test::TRow>{{"good.std", 0, "fine", ""}}));
    EXPECT_LT(exported.peakRssKb, kSmallRunKb);
    const TOutcome imported = Cli({"import", "root"});
    EXPECT_EQ(imported.exitCode, 1);
    EXPECT_NE(imported.err.find("huge.std: entry " + std::to_string((size - 10) / 36) + ": short read at offset " +
                                std::to_string(size)),
              std::string::npos)
        << imported.err;
    EXPECT_LT(imported.peakRssKb, kSmallRunKb);
    EXPECT_EQ(fs::file_size(file), size);
}

}  // namespace
}  // namespace glossmith
