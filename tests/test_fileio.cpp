// SPDX-License-Identifier: MIT
// The file layer: whole-file reads and the fault seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <linux/magic.h>
#include <sys/statfs.h>
#endif
#include <thread>
#include <unistd.h>

#include "support/errors.h"
#include "support/fileio.h"
#include "support/platform.h"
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

// Stands for the window: it paints on the command's thread and counts the
// events let through; asked to stop, it throws from then on, as the window
// does once the user has asked to stop.
class TStoppingReporter : public TNullReporter {
public:
    int events = 0;
    int stopAt = -1;  // the event at which the stop is asked for
    struct TStop {};

protected:
    void DoProcessEvents() override
    {
        if (++events > stopAt && stopAt >= 0)
            throw TStop{};
    }
    bool DoPaintsOnThisThread() const override { return true; }
};

TEST(RunBlocking, LetsEventsThroughUntilTheStepEndsAndPassesOnItsError)
{
    // A step of a good 200 ms: events go through meanwhile, about every 20 ms.
    TStoppingReporter reporter;
    bool ended = false;
    RunBlocking(reporter, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ended = true;
    });
    EXPECT_TRUE(ended);
    EXPECT_GE(reporter.events, 4);

    // A stop asked for meanwhile does not cut the step short; the step ends
    // and no further events are let through.
    TStoppingReporter stopping;
    stopping.stopAt = 1;
    ended = false;
    EXPECT_NO_THROW(RunBlocking(stopping, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ended = true;
    }));
    EXPECT_TRUE(ended);
    EXPECT_EQ(stopping.events, 2);

    // The step's error, as thrown on its thread.
    EXPECT_THROW(RunBlocking(reporter, [] { throw TFileError("x.xml: cannot flush file to disk"); }), TFileError);

    // Nothing to paint (the command line, a worker thread), also through a
    // reporter that passes on only the events: the step runs in place.
    TNullReporter console;
    TEventsOnly passed(console);
    for (TReporter* nothingToPaint : {static_cast<TReporter*>(&console), static_cast<TReporter*>(&passed)}) {
        std::thread::id ranOn;
        RunBlocking(*nothingToPaint, [&] { ranOn = std::this_thread::get_id(); });
        EXPECT_EQ(ranOn, std::this_thread::get_id());
        EXPECT_THROW(RunBlocking(*nothingToPaint, [] { throw TFileError("x.xml: cannot flush file to disk"); }),
                     TFileError);
    }
    TEventsOnly passedOn(stopping);
    EXPECT_TRUE(passedOn.PaintsOnThisThread());
}

TEST(WriteFileAtomically, WithAReporterTheCommitLetsEventsThroughAndAStopComesTooLate)
{
    // The stop asked for while the file is made durable: the file is in
    // place all the same, so the caller can say it was written.
    TTempDir dir;
    const std::string target = dir / "export.xml";
    TStoppingReporter reporter;
    reporter.stopAt = 0;
    // A slow disk: each flush takes 100 ms.
    TFaultScope slow([](TFileOp op, const std::string&) {
        if (op == TFileOp::Flush)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return false;
    });
    WriteFileAtomically(target, [](TOutputFile& out) { out.Write(std::string(1 << 20, 'x')); }, &reporter);
    EXPECT_EQ(reporter.events, 2);  // one in each step: the file flushed and renamed, its folder flushed
    EXPECT_EQ(test::ReadFile(target).size(), std::size_t(1) << 20);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"export.xml"}));
}

// A large file goes to the disk from a second thread: whatever mix of
// single bytes, small pieces, large pieces and given blocks makes it, it
// must come out byte for byte, below and past the size where that begins,
// and past the size from which what is on disk leaves the system's cache.
TEST(OutputFile, LargeFilesComeOutWholeFromTheSecondThread)
{
    for (const std::size_t total : {std::size_t(100) << 10, std::size_t(24) << 20, std::size_t(120) << 20}) {
        TTempDir dir;
        const std::string target = dir / "export.xml";
        std::string expected;
        WriteFileAtomically(target, [&](TOutputFile& out) {
            std::size_t k = 0;
            while (expected.size() < total) {
                const char c = static_cast<char>('a' + k % 26);
                switch (k++ % 4) {
                case 0:
                    out.Write(c);
                    expected.push_back(c);
                    break;
                case 1: {
                    const std::string piece(100 + k % 900, c);
                    out.Write(piece);
                    expected += piece;
                    break;
                }
                case 2: {
                    const std::string piece((std::size_t(1) << 16) + k, c);
                    out.Write(piece);
                    expected += piece;
                    break;
                }
                default: {
                    std::string block((std::size_t(1) << 18) - k, c);
                    expected += block;
                    out.Give(block);
                    EXPECT_TRUE(block.empty());
                    block.append("reused");  // the block traded back is the caller's
                    break;
                }
                }
            }
        });
        EXPECT_TRUE(test::ReadFile(target) == expected) << total;
    }
}

// A write that fails on the second thread ends the file with the error
// naming it, at the latest when it is committed; the target stays as it was
// and no temporary file is left.
TEST(OutputFile, AWriteThatFailsLateIsStillAnErrorAndChangesNothing)
{
    TTempDir dir;
    const std::string target = dir / "export.xml";
    WriteFile(target, "earlier");
    int writes = 0;
    TFaultScope failLate([&](TFileOp op, const std::string&) { return op == TFileOp::Write && ++writes == 40; });
    try {
        WriteFileAtomically(target, [](TOutputFile& out) {
            for (int i = 0; i < 64; ++i) {
                std::string block(std::size_t(1) << 18, 'x');
                out.Give(block);
            }
        });
        ADD_FAILURE() << "no error";
    } catch (const TFileError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot write file"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("export.xml."), std::string::npos) << e.what();
    }
    EXPECT_EQ(test::ReadFile(target), "earlier");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"export.xml"}));
}

// Files handed to a flusher are durable and closed once Wait() returns,
// however many there are (more than it keeps open at once); a flusher
// waits for its files when it ends.
TEST(Flusher, ManyFilesAreWrittenWholeAndWaitedFor)
{
    TTempDir dir;
    std::vector<std::string> paths;
    {
        TFlusher flusher;
        for (int i = 0; i < 200; ++i) {
            TOutputFile out(dir / ("file" + std::to_string(i) + ".std"), ".tran");
            out.Write(std::string(1000 + i, static_cast<char>('a' + i % 26)));
            out.CommitIn(flusher);
            paths.push_back(out.Path());
        }
        flusher.Wait();
        for (int i = 0; i < 200; ++i)
            EXPECT_EQ(test::ReadFile(paths[i]), std::string(1000 + i, static_cast<char>('a' + i % 26)));
        TOutputFile last(dir / "last.std", ".tran");
        last.Write("last");
        last.CommitIn(flusher);
        paths.push_back(last.Path());
    }
    EXPECT_EQ(test::ReadFile(paths.back()), "last");
    // A flush refused when the file is handed over is an error at once.
    TFlusher flusher;
    TFaultScope refuse([](TFileOp op, const std::string&) { return op == TFileOp::Flush; });
    TOutputFile out(dir / "menu.std", ".tran");
    out.Write("x");
    EXPECT_THROW(out.CommitIn(flusher), TFileError);
    EXPECT_NO_THROW(flusher.Wait());
}

#if defined(__linux__)
// Pages of path in the page cache, as mincore() sees them.
std::size_t CachedPages(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    struct stat st {};
    EXPECT_EQ(::fstat(fd, &st), 0);
    const auto size = static_cast<std::size_t>(st.st_size);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    EXPECT_NE(map, MAP_FAILED);
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((size + page - 1) / page);
    EXPECT_EQ(::mincore(map, size, resident.data()), 0);
    ::munmap(map, size);
    ::close(fd);
    return static_cast<std::size_t>(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }));
}

TEST(ForgetCachedPages, DropsAReadFilesPagesAndNeverWaitsOnWhatStandsAtThePath)
{
    TTempDir dir;
    const std::string path = dir / "menu.std";
    // Durable, so that its pages are clean and may go.
    WriteFileAtomically(path, [](TOutputFile& out) { out.Write(std::string(1 << 20, 'x')); });
    test::ReadFile(path);
    struct statfs fs {};
    ASSERT_EQ(::statfs(path.c_str(), &fs), 0);
    if (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC || CachedPages(path) == 0)
        GTEST_SKIP() << "the cache is this file system's only copy, or it keeps no pages";
    platform::ForgetCachedPages(path);
    EXPECT_EQ(CachedPages(path), 0u);
    EXPECT_EQ(test::ReadFile(path), std::string(1 << 20, 'x'));

    // A FIFO that nobody writes to is not waited for; nothing at all is no error.
    const std::string fifo = dir / "fifo.std";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto started = std::chrono::steady_clock::now();
    platform::ForgetCachedPages(fifo);
    platform::ForgetCachedPages(dir / "missing.std");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}
#endif

}  // namespace
}  // namespace glossmith
