// SPDX-License-Identifier: MIT
// Converting into a base exchange file where the window asks: whether to
// leave out entries of items the base does not have, and whether to take the
// translations of changed texts as they are. Each answer decides what is
// written; a conversion that starts over leaves no temporary file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "batch/convert.h"
#include "support/errors.h"
#include "tests/test_helpers.h"

namespace glossmith {
namespace {

using test::TRecordingReporter;
using test::TRow;
using test::TTempDir;
using test::WriteFile;

std::set<std::string> FilesIn(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A game update changed a.std:1's text, moved a.std:2's to a.std:3 and
// dropped gone.std; the returned file has all four entries.
TEST(ConvertAnswers, EachAnswerDecidesWhatIsWritten)
{
    const std::string po = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n"
                           "\nmsgctxt \"a.std:0\"\nmsgid \"Yes\"\nmsgstr \"Oui\"\n"
                           "\nmsgctxt \"a.std:1\"\nmsgid \"Nope\"\nmsgstr \"Nan\"\n"
                           "\nmsgctxt \"a.std:2\"\nmsgid \"Maybe\"\nmsgstr \"Peut-être\"\n"
                           "\nmsgctxt \"gone.std:0\"\nmsgid \"Hm\"\nmsgstr \"Hum\"\n";
    const struct {
        const char* name;
        bool takeChanged, skipMissing;        // the answers
        int askedChanged, askedMissing;       // how often each was asked
        std::vector<std::string> translations;  // of the base items after; none: nothing written
        std::size_t moved, sourceChanged, missing;
    } cases[] = {
        {"both taken: started over, the changed texts taken at their own items, none moved", true, true, 1, 1,
         {"Oui", "Nan", "Peut-être", ""}, 0, 2, 1},
        {"changed texts not taken: the text that moved goes to its new item", false, true, 1, 1,
         {"Oui", "", "", "Peut-être"}, 1, 1, 1},
        {"entries of no item not left out: nothing is written, nothing else asked", true, false, 0, 1, {}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        test::Save({{"a.std", 0, "Yes", ""}, {"a.std", 1, "No", ""}, {"a.std", 2, "Later", ""},
                    {"a.std", 3, "Maybe", ""}},
                   dir / "base.xml");
        WriteFile(dir / "fr.po", po);
        int askedChanged = 0, askedMissing = 0;
        TConvertOptions options;
        options.from = TFormat::Po;
        options.to = TFormat::Exchange;
        options.base = dir / "base.xml";
        options.askTakeChanged = [&](std::size_t count, const std::string& first) {
            ++askedChanged;
            EXPECT_EQ(count, 1u);
            EXPECT_EQ(first, dir / "fr.po" + ":10 a.std:1");
            return c.takeChanged;
        };
        options.askSkipMissing = [&](std::size_t count, const std::string& first) {
            ++askedMissing;
            EXPECT_EQ(count, 1u);
            EXPECT_EQ(first, dir / "fr.po" + ":18 gone.std:0");
            return c.skipMissing;
        };
        TRecordingReporter reporter;
        TConvertResult r;
        bool failed = false;
        try {
            r = ConvertFile(dir / "fr.po", dir / "out.xml", options, reporter);
        } catch (const TTranslationFileError& e) {
            failed = true;
            EXPECT_NE(std::string(e.what()).find("entry gone.std:0 is not in the exchange file"), std::string::npos)
                << e.what();
        }
        EXPECT_EQ(askedChanged, c.askedChanged);
        EXPECT_EQ(askedMissing, c.askedMissing);
        if (c.translations.empty()) {
            EXPECT_TRUE(failed);
            EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::string>{"base.xml", "fr.po"}));
            continue;
        }
        ASSERT_FALSE(failed);
        EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::string>{"base.xml", "fr.po", "out.xml"}));
        std::vector<std::string> translations;
        for (const TRow& row : test::Load(dir / "out.xml"))
            translations.push_back(row.translation);
        EXPECT_EQ(translations, c.translations);
        EXPECT_EQ(r.moved, c.moved);
        EXPECT_EQ(r.sourceChanged, c.sourceChanged);
        EXPECT_EQ(r.missing, c.missing);
        EXPECT_EQ(r.tookChanged, c.takeChanged);
    }
}

}  // namespace
}  // namespace glossmith
