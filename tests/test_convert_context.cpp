// SPDX-License-Identifier: MIT
// The context writer holds a data file's run and hands each item on with
// its place among its neighbours: every item reaches the inner writer with
// the texts, state, notes and record base it came with, runs of different
// lengths one after the other included (what it holds is reused from run
// to run), and the lines name the right neighbours, one by one and joined.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "batch/convert_context.h"

namespace glossmith {
namespace {

struct TSeen {
    std::string fileName;
    std::int32_t id = 0;
    std::string value, translation, state;
    std::vector<std::string> notes;
    std::optional<std::string> base;
    std::vector<std::string> context;
    std::string contextText;
    bool cFormat = false;
};

class TRecorder final : public TItemWriter {
public:
    explicit TRecorder(std::vector<TSeen>& seen, bool& ended) : FSeen(seen), FEnded(ended) {}
    using TItemWriter::Item;
    void Item(std::string_view fileName, std::int32_t id, std::string_view value, std::string_view translation,
              const TReview& review) override
    {
        TSeen s{std::string(fileName), id, std::string(value), std::string(translation), std::string(review.state),
                std::vector<std::string>(review.notes.begin(), review.notes.end()), std::nullopt, {},
                std::string(review.contextText), review.cFormat};
        if (review.base)
            s.base.emplace(*review.base);
        for (const std::string_view line : review.context)
            s.context.emplace_back(line);
        FSeen.push_back(std::move(s));
    }
    void End() override { FEnded = true; }

private:
    std::vector<TSeen>& FSeen;
    bool& FEnded;
};

TEST(ContextWriter, HandsOnEveryItemWholeAcrossRunsOfAnyLength)
{
    // A long run, a short one, a long one again and a single item, with
    // long texts, notes and bases on some items only, so that what a later
    // run holds lands where an earlier one's texts were.
    std::vector<TSeen> given;
    const char* files[] = {"text\\a.std", "b.std", "text\\c.std", "d.std"};
    const int lengths[] = {40, 3, 25, 1};
    for (int f = 0; f < 4; ++f)
        for (int i = 0; i < lengths[f]; ++i) {
            TSeen s;
            s.fileName = files[f];
            s.id = i * 3;
            s.value = "value " + std::string(static_cast<std::size_t>((i * 37 + f) % 90), 'v') + std::to_string(i);
            s.translation = i % 2 != 0 ? "traduction " + std::to_string(f) + "/" + std::to_string(i) : "";
            s.state = i % 3 == 0 ? "reviewed" : "";
            for (int n = 0; n < (i + f) % 3; ++n)
                s.notes.push_back("note " + std::to_string(n) + " of " + std::to_string(i));
            if (i % 4 == 1)
                s.base.emplace(i % 8 == 1 ? "" : "earlier " + std::to_string(i));
            s.cFormat = i == 2;
            if (s.cFormat)
                s.value += " %d";
            given.push_back(std::move(s));
        }
    std::vector<TSeen> seen;
    bool ended = false;
    {
        TContextWriter writer(std::make_unique<TRecorder>(seen, ended));
        for (const TSeen& s : given) {
            std::optional<std::string_view> base;
            if (s.base)
                base = *s.base;
            writer.Item(s.fileName, s.id, s.value, s.translation, TReview{s.state, s.notes, base});
        }
        EXPECT_LT(seen.size(), given.size()) << "the last run is held until the end";
        writer.End();
    }
    ASSERT_TRUE(ended);
    ASSERT_EQ(seen.size(), given.size());
    std::size_t first = 0;  // of the run
    for (std::size_t k = 0; k < given.size(); ++k) {
        const TSeen& g = given[k];
        const TSeen& s = seen[k];
        SCOPED_TRACE(g.fileName + ":" + std::to_string(g.id));
        if (k > 0 && given[k - 1].fileName != g.fileName)
            first = k;
        std::size_t count = 0;
        while (first + count < given.size() && given[first + count].fileName == g.fileName)
            ++count;
        EXPECT_EQ(s.fileName, g.fileName);
        EXPECT_EQ(s.id, g.id);
        EXPECT_EQ(s.value, g.value);
        EXPECT_EQ(s.translation, g.translation);
        EXPECT_EQ(s.state, g.state);
        EXPECT_EQ(s.notes, g.notes);
        EXPECT_EQ(s.base, g.base);
        EXPECT_EQ(s.cFormat, g.cFormat);
        const std::size_t at = k - first;
        std::vector<std::string> expected{"entry " + std::to_string(at + 1) + " of " + std::to_string(count) +
                                          " in " + g.fileName};
        if (at > 0)
            expected.push_back("previous: \"" + given[k - 1].value.substr(0, 60) +
                               (given[k - 1].value.size() > 60 ? "...\"" : "\""));
        if (at + 1 < count)
            expected.push_back("next: \"" + given[k + 1].value.substr(0, 60) +
                               (given[k + 1].value.size() > 60 ? "...\"" : "\""));
        expected.push_back("length in the game: " + std::to_string(g.value.size()) + " bytes, " +
                           std::to_string(g.value.size()) + " UTF-16 units (an entry holds at most 65535 of each)");
        EXPECT_EQ(s.context, expected);
        // The same lines in one piece, as XLIFF escapes them.
        std::string joined;
        for (const std::string& line : expected)
            joined += (joined.empty() ? "" : "\n") + line;
        EXPECT_EQ(s.contextText, joined);
    }
}

TEST(ContextWriter, EndsWithoutItems)
{
    std::vector<TSeen> seen;
    bool ended = false;
    TContextWriter writer(std::make_unique<TRecorder>(seen, ended));
    writer.End();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(seen.empty());
}

}  // namespace
}  // namespace glossmith
