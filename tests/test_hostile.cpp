// Hostile and malformed input through glossmith-cli: damaged data files and
// exchange files that are broken, oversized or try to make the reader expand
// entities or read other files. Each ends with its exit code and message;
// none crashes, hangs or takes unbounded memory, and nothing is changed where
// the command fails.
#include <gtest/gtest.h>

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

// A single text of 100 MB goes through in memory bounded by a few times its
// size (the file, the item, the new string block and the new file; more
// under the sanitizers), and comes out whole in the data file.
TEST_F(Hostile, HundredMegabyteTextIsImportedWithBoundedMemory)
{
    constexpr std::size_t kSize = 100u << 20;
    WriteFile(root / "menu.std", WellFormedDataFile({"Start"}));
    {
        std::string xml = Doc(Item("0", "Start", "@"));
        xml.replace(xml.find("@"), 1, std::string(kSize, 'x'));
        WriteFile(dir.Path() / "x.xml", xml);
    }
    const TOutcome r = Cli({"import", "root", "--xml", "x.xml"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(fs::file_size(root / "menu.std"), 10 + 36 + 4 + kSize + 1 + 4);
    std::printf("peak memory of the import: %ld MB\n", r.peakRssKb / 1024);
    EXPECT_LT(r.peakRssKb, 8 * static_cast<long>(kSize >> 10));
}

}  // namespace
}  // namespace glossmith
