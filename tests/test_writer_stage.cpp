// SPDX-License-Identifier: MIT
// The exchange writer on its own thread: the same bytes as on the caller's,
// and a failed write reported, never lost or hung on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "batch/writer_stage.h"
#include "data/exchange.h"
#include "support/errors.h"
#include "support/fileio.h"
#include "test_helpers.h"

namespace glossmith {
namespace {

using test::ReadFile;
using test::TTempDir;

struct TSample {
    std::string fileName, value, translation, state;
    std::vector<std::string> notes;
    std::int32_t id;
};

// Items across many batches: runs of one data file, texts to escape, long
// ones, empty translations, and a few with a state and notes.
std::vector<TSample> Samples(std::size_t count)
{
    std::vector<TSample> samples;
    for (std::size_t i = 0; i < count; ++i) {
        TSample s;
        s.fileName = "data/text/menu" + std::to_string(i / 700) + ".std";
        s.id = static_cast<std::int32_t>(i * 7 % 100003) - 5;
        s.value = "Line " + std::to_string(i) + " <b>&amp; \"quoted\"</b>\r\n\ttail";
        if (i % 997 == 0)
            s.value.append(300000, static_cast<char>('a' + i % 26));
        if (i % 3 != 0)
            s.translation = "Zeile " + std::to_string(i) + " & 'so' >";
        if (i % 50 == 0)
            s.state = "needs-review";
        if (i % 120 == 0)
            s.notes = {"note " + std::to_string(i), "second <note>"};
        samples.push_back(std::move(s));
    }
    return samples;
}

TEST(WriterStage, WritesTheBytesOfTheWriterOnTheCallersThread)
{
    TTempDir dir;
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{20000}}) {
        const std::vector<TSample> samples = Samples(count);
        TPreparedFile direct(dir / "direct.xml", [&](TOutputFile& out) {
            TExchangeWriter writer(out);
            for (const TSample& s : samples)
                writer.Add(s.fileName, s.id, s.value, s.translation, s.state, s.notes);
            writer.Finish();
        });
        direct.PutInPlace();
        TPreparedFile staged(dir / "staged.xml", [&](TOutputFile& out) {
            TWriterStage writer(out);
            for (const TSample& s : samples)
                writer.Add(s.fileName, s.id, s.value, s.translation, s.state, s.notes);
            writer.Finish();
        });
        staged.PutInPlace();
        const std::string expected = ReadFile(dir / "direct.xml");
        EXPECT_GT(expected.size(), 40u);
        // Compared by hand: a diff of two files of megabytes would not end.
        const std::string got = ReadFile(dir / "staged.xml");
        const auto differ = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
        EXPECT_TRUE(differ.first == got.end() && differ.second == expected.end())
            << count << " items: the bytes differ from byte " << (differ.first - got.begin()) << " of "
            << expected.size();
    }
}

TEST(WriterStage, AFailedWriteIsThrownAndNothingIsPutInPlace)
{
    TTempDir dir;
    const std::vector<TSample> samples = Samples(20000);
    TFaultScope fail([](TFileOp op, const std::string&) { return op == TFileOp::Write; });
    for (const bool finish : {true, false}) {
        const std::string target = dir / (finish ? "finished.xml" : "dropped.xml");
        bool thrown = false;
        try {
            TPreparedFile staged(target, [&](TOutputFile& out) {
                TWriterStage writer(out);
                for (const TSample& s : samples)
                    writer.Add(s.fileName, s.id, s.value, s.translation, s.state, s.notes);
                if (finish)
                    writer.Finish();
                else
                    throw TError("the caller's own failure");  // the stage ends without Finish
            });
        } catch (const TError& e) {
            thrown = true;
            if (finish) {
                EXPECT_NE(std::string(e.what()).find("cannot write file"), std::string::npos) << e.what();
            }
        }
        EXPECT_TRUE(thrown);
        EXPECT_FALSE(FileExists(target));
    }
}

}  // namespace
}  // namespace glossmith
