// The file layer: whole-file reads and the fault seam.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "support/errors.h"
#include "support/fileio.h"
#include "tests/test_helpers.h"

namespace glossmith {
namespace {

using test::TTempDir;
using test::WriteFile;

// A pipe has no size to start from and gives its content a piece at a time:
// the read loop must go on until the writer is done, however many pieces
// and however large the whole.
TEST(ReadWholeFile, ReadsPieceByPieceUpToTheEnd)
{
    TTempDir dir;
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string sent;
    for (int i = 0; sent.size() < (5u << 20); ++i)
        sent += std::to_string(i) + ' ';
    std::thread writer([&] {
        FILE* f = std::fopen(fifo.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (std::size_t at = 0; at < sent.size(); at += 1000)
            std::fwrite(sent.data() + at, 1, std::min<std::size_t>(1000, sent.size() - at), f);
        std::fclose(f);
    });
    int reads = 0;
    std::string got;
    {
        TFaultScope countReads([&](TFileOp op, const std::string&) {
            reads += op == TFileOp::Read;
            return false;
        });
        got = ReadWholeFile(fifo);
    }
    writer.join();
    EXPECT_EQ(got.size(), sent.size());
    EXPECT_TRUE(got == sent);
    EXPECT_GT(reads, 2) << "the content came in more than one piece";
}

TEST(ReadWholeFile, ReadsEmptyAndExactSizedFiles)
{
    TTempDir dir;
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{1} << 16, (std::size_t{1} << 16) + 1}) {
        const std::string bytes(size, 'x');
        WriteFile(dir / "f", bytes);
        EXPECT_EQ(ReadWholeFile(dir / "f"), bytes) << size;
    }
}

// The seam is set only while its scope lives; an inner scope gives the outer
// one back, and after the last nothing fails any more.
TEST(FaultScope, SetsTheSeamForItsLifetimeOnly)
{
    TTempDir dir;
    const std::string path = dir / "a.txt";
    WriteFile(path, "a");
    const auto reads = [&] {
        try {
            ReadWholeFile(path);
            return true;
        } catch (const TFileError& e) {
            EXPECT_EQ(e.Path(), path);
            return false;
        }
    };
    {
        TFaultScope outer([](TFileOp op, const std::string&) { return op == TFileOp::Open; });
        EXPECT_FALSE(reads());
        {
            TFaultScope inner([](TFileOp, const std::string&) { return false; });
            EXPECT_TRUE(reads());
        }
        EXPECT_FALSE(reads());
    }
    EXPECT_TRUE(reads());
}

}  // namespace
}  // namespace glossmith
