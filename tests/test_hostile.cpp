// Hostile and malformed input through glossmith-cli: damaged data files and
// exchange files that are broken, oversized or try to make the reader expand
// entities or read other files. Each ends with its exit code and message;
// none crashes, hangs or takes unbounded memory, and nothing is changed where
// the command fails.
#include <gtest/gtest.h>

#include <map>

#include "tests/process_helpers.h"
#include "tests/test_helpers.h"

namespace glossmith {
namespace {

namespace fs = std::filesystem;
using test::DataFileBytes;
using test::ReadFile;
using test::TEntrySpec;
using test::TOutcome;
using test::TTempDir;
using test::WellFormedDataFile;
using test::WriteFile;

constexpr long kSmallRunKb = 300 * 1024;  // peak memory of a run on small input, sanitizers included

const std::string kMarker = "\x0A\x0B\x0C\x0D";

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

struct TDataCase {
    const char* name;
    std::string bytes;
    int exportExit;
    std::vector<std::string> logLines;  // after the line "bad.std"
    std::string exportedValue;          // a <Value> the exchange file must hold ("" for none)
    int importExit;                     // importing that exchange file back
    std::string importError;            // part of the message when the import fails
};

std::string Entry0(std::int32_t offset)
{
    TEntrySpec e;
    e.offset = offset;
    return DataFileBytes(1, {e}, kMarker + "text" + std::string(1, '\0') + kMarker).substr(0);
}

std::vector<TDataCase> DataCases()
{
    const std::string three = WellFormedDataFile({"one", "two", "three"});
    const std::string one = WellFormedDataFile({"alone"});
    auto withCount = [](std::string bytes, std::uint32_t count) {
        for (int i = 0; i < 4; ++i)
            bytes[6 + i] = static_cast<char>(count >> (24 - 8 * i));
        return bytes;
    };
    const std::size_t textAt = 10 + 36 + 4;
    return {
        {"empty", "", 3, {"  I = 0", "  Data stream position: 0"}, "", 1, "bad.std: "},
        {"shorter than the header", "HDR1\x12", 3, {"  I = 0", "  Data stream position: 5"}, "", 1, "bad.std: "},
        {"count -1", withCount(three, 0xFFFFFFFFu), 3, {"  I = 0", "  Data stream position: 10"}, "", 1,
         "bad.std: "},
        {"count 0", withCount(DataFileBytes(0, {}, kMarker + kMarker), 0), 0, {}, "", 0, ""},
        {"count 2147483647", withCount(one, 0x7FFFFFFFu), 3,
         {"  I = 1", "  Data stream position: " + std::to_string(one.size())}, "", 1, "bad.std: "},
        {"ends inside the entry table", three.substr(0, 10 + 36 + 20), 3,
         {"  I = 1", "  Data stream position: 66"}, "", 1, "bad.std: "},
        {"negative offset", Entry0(-5), 0, {}, "<Value/>", 0, ""},
        {"offset past the end", Entry0(1 << 30), 0, {}, "<Value/>", 0, ""},
        {"text without a terminator", DataFileBytes(1, {TEntrySpec{0, 0, 0, static_cast<std::int32_t>(textAt)}},
                                                    kMarker + "no end"),
         0, {}, "<Value>no end</Value>", 0, ""},
        {"invalid UTF-8", DataFileBytes(1, {TEntrySpec{0, 0, 0, static_cast<std::int32_t>(textAt)}},
                                        kMarker + "a\xFF" "b\xC0\x80" + std::string(1, '\0') + kMarker),
         0, {}, "<Value>a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD</Value>", 0, ""},
    };
}

class HostileDataFiles : public Hostile, public ::testing::WithParamInterface<TDataCase> {};

TEST_P(HostileDataFiles, ExportAndImportEndAsExpected)
{
    const TDataCase& c = GetParam();
    WriteFile(root / "bad.std", c.bytes);
    WriteFile(root / "good.std", WellFormedDataFile({"fine"}));

    const TOutcome exported = Cli({"export", "root"});
    EXPECT_EQ(exported.exitCode, c.exportExit) << exported.err;
    std::string expectedLog = "bad.std\n";
    for (const std::string& line : c.logLines)
        expectedLog += line + "\n";
    EXPECT_EQ(exported.out.substr(0, expectedLog.size()), expectedLog);
    const std::string xml = ReadFile(dir.Path() / "export.xml");
    EXPECT_NE(xml.find("<Value>fine</Value>"), std::string::npos) << "the other data file was not exported";
    if (!c.exportedValue.empty()) {
        EXPECT_NE(xml.find(c.exportedValue), std::string::npos) << xml;
    }
    EXPECT_LT(exported.peakRssKb, kSmallRunKb);

    const auto before = Snapshot();
    const TOutcome imported = Cli({"import", "root"});
    EXPECT_EQ(imported.exitCode, c.importExit) << imported.err;
    if (c.importExit != 0) {
        EXPECT_NE(imported.err.find(c.importError), std::string::npos) << imported.err;
        EXPECT_EQ(Snapshot(), before) << "a failed import changed files";
    }
    EXPECT_TRUE(test::FilesEndingIn(root, {".tran", ".tmp"}).empty());
    EXPECT_LT(imported.peakRssKb, kSmallRunKb);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileDataFiles, ::testing::ValuesIn(DataCases()), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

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
        "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">\n<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">\n]>\n";
    const std::string external = "<!DOCTYPE items [\n<!ENTITY secret SYSTEM \"secret.txt\">\n]>\n";
    return {
        {"empty", "", 1, "x.xml:1: not well-formed XML: No document element found"},
        {"not XML", "FileName;ID;Value\nmenu.std;0;Start\n", 1, "x.xml:2: not well-formed XML: No document element found"},
        {"truncated", good.substr(0, good.size() / 2), 1,
         "x.xml:3: the file ends before the element 'Translation' (opened on line 3) is closed"},
        {"nested entity expansion", laughs + Doc(Item("0", "&g;") + Item("1", "Quit")), 1,
         "x.xml:1: a document type declaration is not allowed"},
        {"external entity", external + Doc(Item("0", "&secret;") + Item("1", "Quit")), 1,
         "x.xml:1: a document type declaration is not allowed"},
        {"deeply nested in a text", Doc(Item("0", nested) + Item("1", "Quit")), 1,
         "item 0 (menu.std:0): element 'Value' does not contain a single text node"},
        {"deeply nested instead of items", nested, 1, "x.xml: no top-level element 'items'"},
        {"ID above 32 bits", Doc(Item("2147483648", "Start") + Item("1", "Quit")), 1,
         "item 0 (menu.std): ID '2147483648' is not a valid integer"},
        {"ID below 32 bits", Doc(Item("-2147483649", "Start") + Item("1", "Quit")), 1,
         "ID '-2147483649' is not a valid integer"},
        {"ID not a number", Doc(Item("zero", "Start") + Item("1", "Quit")), 1, "ID 'zero' is not a valid integer"},
        {"ID empty", Doc(Item("", "Start") + Item("1", "Quit")), 1, "ID '' is not a valid integer"},
        {"markup in a translation", Doc(Item("0", "Start", "a <b>bold</b> move") + Item("1", "Quit")), 1,
         "x.xml:3: item 0 (menu.std:0): element 'Translation' does not contain a single text node"},
        {"comment in a value", Doc(Item("0", "Sta<!-- x -->rt") + Item("1", "Quit")), 1,
         "element 'Value' does not contain a single text node"},
        {"comment among the items", Doc(Item("0", "Start") + "<!-- note -->" + Item("1", "Quit")), 1,
         "x.xml:4: item 1: a comment is not an item"},
        {"text among the items", Doc(Item("0", "Start") + "stray" + Item("1", "Quit")), 1,
         "item 1: a text is not an item"},
        {"processing instruction among the items", Doc("<?pi x?>" + Item("0", "Start") + Item("1", "Quit")), 1,
         "item 0: a processing instruction is not an item"},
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

INSTANTIATE_TEST_SUITE_P(Cases, HostileExchangeFiles, ::testing::ValuesIn(ExchangeCases()), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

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
