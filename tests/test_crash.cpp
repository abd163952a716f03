// SPDX-License-Identifier: MIT
// glossmith-cli killed with SIGKILL at random moments of an import or an
// export, over and over: afterwards every data file is whole (its old or its
// new version), "export.xml" is the old file or the complete new one, and
// running the command again finishes the work and leaves nothing behind.
//
// GLOSSMITH_CRASH_ROUNDS sets the number of kills per command (default 100);
// GLOSSMITH_CRASH_SEED the timing seed (default: a fixed one).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <sys/wait.h>
#include <thread>

#include "batch/reference/reference.h"
#include "data/exchange.h"
#include "support/fileio.h"
#include "tests/process_helpers.h"
#include "tests/test_helpers.h"
#include "tools/corpus.h"

namespace glossmith {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test::RunChild;
using test::TOutcome;

int EnvNumber(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::atoi(text) : fallback;
}

class CrashConsistency : public ::testing::Test {
protected:
    void SetUp() override
    {
        TCorpusOptions options;
        options.seed = 11;
        options.files = 300;
        options.entries = 3000;
        WriteCorpus(original.string(), options);
        for (auto& [name, bytes] : test::TreeFiles(original))
            oldFiles[name] = bytes;

        // The translators' file: every item translated.
        TMyItems items;
        TNullReporter reporter;
        ExportFolder(items, reporter, original.string());
        for (std::size_t i = 0; i < items.Count(); ++i)
            items.Items(i)->SetItemTranslation("[fr] " + items.Items(i)->ItemValue());
        SaveItemsToXML(items, reporter, translated.string());
    }

    TOutcome Cli(const std::vector<std::string>& args) const
    {
        return RunChild(test::CliPath(), args, scratch.Path());
    }

    // Replaces the working tree with a fresh copy of the original one.
    void ResetWork() const
    {
        fs::remove_all(work);
        fs::copy(original, work, fs::copy_options::recursive);
    }

    // Starts the command, kills it after delay and waits for it.
    void RunAndKill(const std::vector<std::string>& args, Clock::duration delay) const
    {
        test::TChild child = test::Spawn(test::CliPath(), args, scratch.Path());
        std::this_thread::sleep_for(delay);
        ::kill(child.pid, SIGKILL);
        test::Wait(child);
    }

    // Starts the command, kills it as soon as shows() and waits for it.
    void RunAndKillWhen(const std::vector<std::string>& args, const std::function<bool()>& shows) const
    {
        test::TChild child = test::Spawn(test::CliPath(), args, scratch.Path());
        const auto running = [&] {
            siginfo_t info{};
            return ::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                   info.si_pid == 0;
        };
        while (!shows() && running()) {
        }
        ::kill(child.pid, SIGKILL);
        test::Wait(child);
    }

    // Kill moments: every other one anywhere in a whole run, the others in
    // the part after the program has started (from the time a run of
    // "--version" takes), where the files are being worked on.
    class TKillMoments {
    public:
        TKillMoments(Clock::duration fullTime, Clock::duration startup)
        {
            using std::chrono::duration_cast;
            using std::chrono::microseconds;
            const long long full = duration_cast<microseconds>(fullTime).count();
            const long long start = duration_cast<microseconds>(startup).count();
            FAnywhere = std::uniform_int_distribution<long long>(0, full);
            FWorking = std::uniform_int_distribution<long long>(std::min(start * 8 / 10, full / 2), full);
        }
        std::chrono::microseconds operator()(int round, std::mt19937_64& random)
        {
            return std::chrono::microseconds(round % 2 == 0 ? FAnywhere(random) : FWorking(random));
        }

    private:
        std::uniform_int_distribution<long long> FAnywhere, FWorking;
    };

    TKillMoments KillMoments(Clock::duration fullTime) const
    {
        const auto start = Clock::now();
        RunChild(test::CliPath(), {"--version"}, scratch.Path());
        return TKillMoments(fullTime, Clock::now() - start);
    }

    // In memory where it can be: a crash of the process, not of the machine,
    // is tested here, and flushes to a real disk would make every run slower.
    test::TTempDir scratch{test::TTempDir::InMemory};
    fs::path original = scratch.Path() / "original";
    fs::path work = scratch.Path() / "work";
    fs::path translated = scratch.Path() / "translated.xml";
    std::map<std::string, std::string> oldFiles;
    const int rounds = EnvNumber("GLOSSMITH_CRASH_ROUNDS", 100);
    std::mt19937_64 random{static_cast<std::uint64_t>(EnvNumber("GLOSSMITH_CRASH_SEED", 20261215))};
};

TEST_F(CrashConsistency, KilledImportLeavesEveryDataFileOldOrNewAndARerunFinishes)
{
    // The new versions, and how long a whole import takes here.
    ResetWork();
    const auto start = Clock::now();
    const TOutcome full = Cli({"import", work.string(), "--xml", translated.string()});
    const auto fullTime = Clock::now() - start;
    ASSERT_EQ(full.exitCode, 0) << full.err;
    std::map<std::string, std::string> newFiles;
    for (auto& [name, bytes] : test::TreeFiles(work))
        newFiles[name] = bytes;
    ASSERT_EQ(newFiles.size(), oldFiles.size());
    for (const auto& [name, bytes] : oldFiles)
        ASSERT_NE(newFiles[name], bytes) << name << ": the test needs every file to change";

    int midway = 0;  // kills that left a mix of old and new files or ".tran" files
    auto when = KillMoments(fullTime);
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ResetWork();
        RunAndKill({"import", work.string(), "--xml", translated.string()}, when(round, random));

        std::size_t replaced = 0;
        for (const auto& [name, oldBytes] : oldFiles) {
            const fs::path path = work / name;
            ASSERT_TRUE(fs::exists(path)) << name << " is missing after the kill";
            const std::string bytes = test::ReadFile(path);
            ASSERT_TRUE(bytes == oldBytes || bytes == newFiles[name]) << name << " is neither old nor new";
            replaced += bytes != oldBytes;
        }
        const bool leftovers = !test::FilesEndingIn(work, {".tran"}).empty();
        midway += leftovers || (replaced > 0 && replaced < oldFiles.size());

        const TOutcome again = Cli({"import", work.string(), "--xml", translated.string()});
        ASSERT_EQ(again.exitCode, 0) << again.err;
        std::map<std::string, std::string> after;
        for (auto& [name, bytes] : test::TreeFiles(work))
            after[name] = bytes;
        ASSERT_EQ(after, newFiles) << "the rerun did not finish the import, or left files behind";
    }
    // The kills must really land inside the work for this test to mean anything.
    EXPECT_GE(midway, rounds / 20) << "too few kills landed while files were being rebuilt";
    std::printf("%d of %d kills landed while files were being rebuilt or replaced\n", midway, rounds);
}

TEST_F(CrashConsistency, KilledExportLeavesTheOldOrTheCompleteNewExchangeFile)
{
    const fs::path xml = scratch.Path() / "export.xml";
    const std::string earlier = test::ReadFile(translated);  // months of work
    test::WriteFile(xml, earlier);
    const auto start = Clock::now();
    const TOutcome full = Cli({"export", original.string(), "--replace"});
    const auto fullTime = Clock::now() - start;
    ASSERT_EQ(full.exitCode, 0) << full.err;
    const std::string fresh = test::ReadFile(xml);
    ASSERT_NE(fresh, earlier);

    // Every other kill is aimed at the moment the new file shows, while it
    // is being written (under a name of the run's own: export.xml.*.tmp).
    const auto temporary = [&] {
        std::error_code ec;
        for (const fs::directory_entry& entry : fs::directory_iterator(scratch.Path(), ec))
            if (IsTemporaryName(entry.path().filename().string(), "export.xml", ".tmp"))
                return true;
        return false;
    };
    int kept = 0, replaced = 0, midway = 0;
    auto when = KillMoments(fullTime);
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        test::WriteFile(xml, earlier);
        if (round % 2 == 0)
            RunAndKill({"export", original.string(), "--replace"}, when(round, random));
        else
            RunAndKillWhen({"export", original.string(), "--replace"}, temporary);

        ASSERT_TRUE(fs::exists(xml)) << "export.xml is missing after the kill";
        const std::string bytes = test::ReadFile(xml);
        ASSERT_TRUE(bytes == earlier || bytes == fresh) << "export.xml is neither the old nor the complete new file";
        kept += bytes == earlier;
        replaced += bytes == fresh;
        midway += temporary();

        const TOutcome again = Cli({"export", original.string(), "--replace"});
        ASSERT_EQ(again.exitCode, 0) << again.err;
        EXPECT_EQ(test::ReadFile(xml), fresh);
        EXPECT_FALSE(temporary()) << "the rerun did not remove the leftover";
        EXPECT_EQ(test::TreeFiles(original).size(), oldFiles.size());
    }
    EXPECT_GT(kept, 0);
    // The kills must really land while the new file is being written for this
    // test to mean anything: a temporary file left behind shows that one did.
    EXPECT_GE(midway, rounds / 10) << "too few kills landed while the new exchange file was being written";
    std::printf("kills: %d kept the old file, %d after the new one was in place, %d while it was being written\n",
                kept, replaced, midway);
}

}  // namespace
}  // namespace glossmith
