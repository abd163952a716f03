// The merge as a team meets it: an older translated file that Python's XML
// modules rewrote, texts gone since, and what the merge says about them.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/test_helpers.h"

namespace glossmith {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TRunResult;
using test::TTempDir;
using test::WellFormedDataFile;
using test::WriteFile;

bool HavePython()
{
    return fs::exists("/usr/bin/python3");
}

struct TMergeCase {
    const char* name;
    std::string script;  // makes old.xml from fresh.xml
    std::string out, err;
};

const std::string kRewritten = "warning: items of fresh.xml whose text differs from one of old.xml only in its line "
                               "ends or indentation, as an XML tool rewrites them, and which took its translation "
                               "all the same: ";
const std::string kGone = "warning: 1 translation of old.xml found no item with the same text, first at ";

const TMergeCase kCases[] = {
    {"ElementTree",
     "import xml.etree.ElementTree as ET\n"
     "t = ET.parse('fresh.xml')\n"
     "for it in t.getroot():\n"
     "    v = it.find('Value')\n"
     "    it.find('Translation').text = 'FR ' + v.text\n"
     "    if v.text == 'Options': v.text = 'Settings'\n"
     "t.write('old.xml', encoding='utf-8', xml_declaration=True)\n",
     "5 of 6 items got a translation\n",
     kRewritten + "3, at fresh.xml:26 text\\dialog.std:0, fresh.xml:32 text\\dialog.std:1, fresh.xml:40 "
                  "text\\dialog.std:2\n" +
         kGone + "old.xml:19 menu.std:2\n"},
    {"minidom toprettyxml",
     "import xml.dom.minidom as m, xml.sax\n"
     "d = m.parse('fresh.xml', parser=xml.sax.make_parser())\n"
     "for it in d.getElementsByTagName('item'):\n"
     "    v = it.getElementsByTagName('Value')[0]\n"
     "    v.normalize()\n"
     "    text = v.firstChild.data\n"
     "    it.getElementsByTagName('Translation')[0].appendChild(d.createTextNode('FR ' + text))\n"
     "    if text == 'Options': v.firstChild.data = 'Settings'\n"
     "open('old.xml', 'w', encoding='utf-8').write(d.toprettyxml(indent='  '))\n",
     "5 of 6 items got a translation\n",
     kRewritten + "3, at fresh.xml:26 text\\dialog.std:0, fresh.xml:32 text\\dialog.std:1, fresh.xml:40 "
                  "text\\dialog.std:2\n" +
         kGone + "old.xml:70 menu.std:2\n"},
    {"nothing translated", "import shutil\nshutil.copy('fresh.xml', 'old.xml')\n", "0 of 6 items got a translation\n",
     ""},
};

class MergeReport : public ::testing::TestWithParam<TMergeCase> {};

TEST_P(MergeReport, SaysWhatItDidAndTakesTextsAnXmlToolRewrote)
{
    const TMergeCase& c = GetParam();
    if (!HavePython())
        GTEST_SKIP() << "python3 is not installed";
    TTempDir dir;
    WriteFile(dir.Path() / "root" / "menu.std", WellFormedDataFile({"New Game", "Quit", "Options"}));
    WriteFile(dir.Path() / "root" / "text" / "dialog.std", WellFormedDataFile({"Hi\r\nthere", "Old\rMac", "Two\r\n\r\nlines"}));
    ASSERT_EQ(test::Run(test::CliPath(), {"export", "root", "--xml", "fresh.xml"}, dir.Path()).exitCode, 0);
    const TRunResult made = test::Run("/usr/bin/python3", {"-c", c.script}, dir.Path());
    ASSERT_EQ(made.exitCode, 0) << made.err;

    const TRunResult r = test::Run(test::CliPath(), {"merge", "fresh.xml", "old.xml", "--output", "out.xml"}, dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    const std::vector<test::TRow> out = test::Load((dir.Path() / "out.xml").string());
    ASSERT_EQ(out.size(), 6u);
    const std::vector<test::TRow> fresh = test::Load((dir.Path() / "fresh.xml").string());
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].value, fresh[i].value) << "the fresh texts, CRs and all";
        if (c.out.front() != '0' && out[i].value != "Options")
            EXPECT_EQ(out[i].translation.substr(0, 3), "FR ") << out[i];
    }
    if (c.out.front() != '0') {
        EXPECT_EQ(out[3].translation, "FR Hi\nthere") << "the translation as the old file has it";
        EXPECT_EQ(out[2].translation, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MergeReport, ::testing::ValuesIn(kCases), [](const auto& info) {
    return test::CaseName(info.param.name);
});

}  // namespace
}  // namespace glossmith
