// SPDX-License-Identifier: MIT
// Power cuts, simulated. glossmith-cli imports and exports on an ext4 file
// system whose disk is a file served through FUSE by
// tests/powercut/blocklog.py, which records every write and every flush that
// reaches the disk. The disk is then rebuilt as it stood after every flush of
// the run and at sampled moments between flushes, in order and with the
// writes since the last flush landed only in part and out of order, as a disk
// with a write cache may leave them. Each state is repaired by e2fsck (the
// journal replayed), mounted and checked: every file is its old or its new
// version, bytes and permission bits (a data file never torn or empty,
// "export.xml" old or complete); once the command has ended, its work is on
// the disk; and running the command again ends with exit 0 and leaves the
// file system exactly as an uninterrupted run does (leftovers removed,
// whatever their names).
//
// Needs root, /dev/fuse, loop devices, e2fsprogs and python3-fusepy
// (scripts/setup.sh installs it); skipped with the reason where the machine
// cannot. GLOSSMITH_POWERCUT_STATES sets the number of sampled states between
// flushes per command (default 40), GLOSSMITH_POWERCUT_SEED their seed,
// GLOSSMITH_POWERCUT_FILES the number of data files (default 16).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <random>
#include <sched.h>
#include <set>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "data/exchange.h"
#include "batch/reference/reference.h"
#include "tests/process_helpers.h"
#include "tests/test_helpers.h"
#include "tools/corpus.h"

namespace glossmith {
namespace {

namespace fs = std::filesystem;
using test::TOutcome;

// A regular file as the checks see it: its bytes and its permission bits.
struct TFile {
    std::string bytes;
    fs::perms mode = fs::perms::none;
    bool operator==(const TFile&) const = default;
};
using TContent = std::map<std::string, TFile>;  // every regular file by relative path

constexpr const char* kPython = "/usr/bin/python3";  // the interpreter Debian's python3-fusepy is for
constexpr std::uint64_t kDiskBytes = 32 << 20;
constexpr std::size_t kBlock = 4096;

int EnvNumber(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::atoi(text) : fallback;
}

// A system tool by name: on PATH or in the system folders root's tools live in.
std::string Tool(const std::string& name)
{
    std::string dirs = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    dirs += ":/usr/sbin:/sbin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

TOutcome RunTool(const std::string& tool, const std::vector<std::string>& args, const fs::path& cwd = "/")
{
    const std::string path = tool.find('/') == std::string::npos ? Tool(tool) : tool;
    return test::RunChild(path.empty() ? tool : path, args, cwd, {}, std::chrono::minutes(2));
}

std::string Shown(const std::string& tool, const std::vector<std::string>& args)
{
    std::string line = tool;
    for (const std::string& a : args)
        line += " " + a;
    return line;
}

void MustRun(const std::string& tool, const std::vector<std::string>& args)
{
    const TOutcome r = RunTool(tool, args);
    if (r.exitCode != 0)
        throw std::runtime_error(Shown(tool, args) + ": exit " + std::to_string(r.exitCode) + ": " + r.out + r.err);
}

TContent ReadContent(const fs::path& root)
{
    TContent content;
    for (auto& [name, bytes] : test::TreeFiles(root))
        content[name] = {std::move(bytes), fs::status(root / name).permissions()};
    return content;
}

std::string Octal(fs::perms mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
    return text;
}

// The files that differ between two contents, each named with how.
std::string Differences(const TContent& found, const TContent& expected)
{
    std::string text;
    for (const auto& [name, bytes] : found)
        if (expected.count(name) == 0)
            text += " " + name + " (left over)";
        else if (expected.at(name) != bytes)
            text += " " + name + " (differs)";
    for (const auto& [name, bytes] : expected)
        if (found.count(name) == 0)
            text += " " + name + " (missing)";
    return text;
}

bool Running(pid_t pid)
{
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// The machine cannot do what this test needs; the reason is the message.
struct TUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The recording disk: blocklog.py serving image as mountpoint/disk, logging
// to log, until Stop() or the end of the scope.
class TBlockLog {
public:
    TBlockLog(const fs::path& image, const fs::path& mountpoint, const fs::path& log) : FMountpoint(mountpoint)
    {
        FChild = test::Spawn(kPython,
                             {std::string(GLOSSMITH_POWERCUT_DIR) + "/blocklog.py", image.string(),
                              mountpoint.string(), log.string()},
                             "/", [] { return ::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0; });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::error_code ec;
        while (!fs::exists(Disk(), ec)) {
            if (!Running(FChild.pid) || std::chrono::steady_clock::now() > deadline) {
                ::kill(FChild.pid, SIGKILL);
                const TOutcome r = test::Wait(FChild);
                throw TUnavailable("a FUSE file system cannot be mounted here (blocklog.py: exit " +
                                   std::to_string(r.exitCode) + ": " + r.err + ")");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~TBlockLog() { Stop(); }
    TBlockLog(const TBlockLog&) = delete;
    TBlockLog& operator=(const TBlockLog&) = delete;

    fs::path Disk() const { return FMountpoint / "disk"; }

    // Takes the mount away, which ends the program.
    void Stop()
    {
        if (FChild.pid < 0)
            return;
        if (RunTool("umount", {FMountpoint.string()}).exitCode != 0)
            RunTool("umount", {"-l", FMountpoint.string()});
        test::Wait(FChild, std::chrono::seconds(20));
    }

private:
    fs::path FMountpoint;
    test::TChild FChild;
};

// A file system image (or the recording disk) mounted through a loop device
// until the end of the scope; the loop device goes with the mount.
class TMounted {
public:
    TMounted(const fs::path& image, const fs::path& at, const std::string& options = "loop") : FAt(at)
    {
        MustRun("mount", {"-o", options, image.string(), at.string()});
    }
    ~TMounted() { Unmount(); }
    TMounted(const TMounted&) = delete;
    TMounted& operator=(const TMounted&) = delete;

    void Unmount()
    {
        if (FAt.empty())
            return;
        if (RunTool("umount", {FAt.string()}).exitCode != 0)
            RunTool("umount", {"-l", FAt.string()});
        FAt.clear();
    }

private:
    fs::path FAt;
};

// Why power cuts cannot be simulated on this machine; empty when they can.
// Also moves this process into a mount namespace of its own, so that the
// test's mounts are seen by no one else and go when it ends.
std::string WhyNot()
{
    if (::geteuid() != 0)
        return "needs root to mount file systems";
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        return "/dev/fuse is not available";
    for (const char* tool : {"mkfs.ext4", "e2fsck", "mount", "umount", "losetup"})
        if (Tool(tool).empty())
            return std::string(tool) + " is not installed";
    if (::access(kPython, X_OK) != 0 || RunTool(kPython, {"-c", "import fusepy"}).exitCode != 0)
        return "python3-fusepy is not installed (scripts/setup.sh installs it)";
    if (RunTool("losetup", {"-f"}).exitCode != 0)
        return "no loop device can be had here (losetup -f)";
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("no mount namespace of its own: ") + std::strerror(errno);
    // A tiny recording disk, with a loop device over it.
    try {
        test::TTempDir scratch(test::TTempDir::InMemory);
        const fs::path image = scratch.Path() / "tiny.img", mnt = scratch.Path() / "mnt";
        fs::create_directory(mnt);
        test::WriteFile(image, std::string(1 << 20, '\0'));
        TBlockLog disk(image, mnt, scratch.Path() / "tiny.log");
        const TOutcome loop = RunTool("losetup", {"-f", "--show", disk.Disk().string()});
        if (loop.exitCode != 0)
            return "a loop device cannot be set up over a FUSE file here: " + loop.err;
        std::string device = loop.out;
        while (!device.empty() && (device.back() == '\n' || device.back() == ' '))
            device.pop_back();
        RunTool("losetup", {"-d", device});
    } catch (const TUnavailable& e) {
        return e.what();
    }
    return "";
}

const std::string& CachedWhyNot()
{
    static const std::string reason = WhyNot();
    return reason;
}

// One record of the log: a write (its bytes at data in the log) or a flush.
struct TRecord {
    char kind = 'W';
    std::uint64_t offset = 0;
    std::size_t size = 0;
    std::size_t data = 0;
    std::size_t end = 0;  // where the next record starts
};

std::vector<TRecord> ParseLog(const std::string& log)
{
    constexpr std::size_t kHeader = 13;
    std::vector<TRecord> records;
    std::size_t pos = 0;
    while (pos + kHeader <= log.size()) {
        TRecord r;
        r.kind = log[pos];
        std::memcpy(&r.offset, log.data() + pos + 1, 8);
        std::uint32_t size = 0;
        std::memcpy(&size, log.data() + pos + 9, 4);
        r.data = pos + kHeader;
        if (r.kind == 'W') {
            r.size = size;
            if (r.data + r.size > log.size())
                break;  // cut short by the end of the recording
        } else if (r.kind != 'F') {
            throw std::runtime_error("the write log is damaged at byte " + std::to_string(pos));
        }
        r.end = r.data + r.size;
        pos = r.end;
        records.push_back(r);
    }
    return records;
}

// A piece of a write: its bytes [from, from + size) landed, the rest not.
struct TPiece {
    std::size_t record = 0, from = 0, size = 0;
};

// A disk state: the first prefix records landed in order, then the pieces in
// their order.
struct TState {
    std::string name;
    std::size_t prefix = 0;
    std::vector<TPiece> pieces;
};

// A disk image rebuilt from the starting image and the log.
class TDisk {
public:
    TDisk(const fs::path& path, const std::string& log) : FLog(log)
    {
        FFd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (FFd < 0)
            throw std::runtime_error("cannot open " + path.string());
    }
    ~TDisk() { ::close(FFd); }
    TDisk(const TDisk&) = delete;
    TDisk& operator=(const TDisk&) = delete;

    void Write(const TRecord& r, std::size_t from, std::size_t size)
    {
        if (::pwrite(FFd, FLog.data() + r.data + from, size, static_cast<off_t>(r.offset + from)) !=
            static_cast<ssize_t>(size))
            throw std::runtime_error("cannot write a disk image");
    }
    void Write(const TRecord& r)
    {
        if (r.kind == 'W')
            Write(r, 0, r.size);
    }

private:
    const std::string& FLog;
    int FFd = -1;
};

// A command run on a recording disk: the disk before it, the log of every
// write and flush from the mount on, and the files after it.
struct TRecording {
    fs::path before;                // the disk image as it was before the mount
    std::string log;
    std::vector<TRecord> records;
    std::size_t commandFrom = 0;    // the first record written once the command started
    std::size_t commandTo = 0;      // the first record written after it ended
    std::size_t durableFrom = 0;    // after the last flush before it ended
    TContent start, after;          // the file system's files before and after the run
};

class PowerCut : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!CachedWhyNot().empty())
            GTEST_SKIP() << "power cuts cannot be simulated on this machine: " << CachedWhyNot();
    }

    // Makes a disk holding staging's files, mounts it on the recording disk
    // (with ext4's mount options added) and runs glossmith-cli with args in
    // its top folder.
    TRecording Record(const fs::path& staging, const std::vector<std::string>& args,
                      const std::string& mountOptions = "") const
    {
        TRecording rec;
        rec.before = scratch.Path() / "before.img";
        rec.start = ReadContent(staging);
        {
            test::WriteFile(rec.before, "");
            fs::resize_file(rec.before, kDiskBytes);
            // The inode tables and the journal written now, not by a thread
            // of the kernel in the middle of the recording.
            MustRun("mkfs.ext4", {"-q", "-F", "-b", std::to_string(kBlock), "-E",
                                  "lazy_itable_init=0,lazy_journal_init=0,nodiscard", "-d", staging.string(),
                                  rec.before.string()});
        }
        const fs::path live = scratch.Path() / "live.img", logFile = scratch.Path() / "write.log";
        const fs::path mnt = scratch.Path() / "disk", top = scratch.Path() / "fs";
        fs::create_directories(mnt);
        fs::create_directories(top);
        fs::copy_file(rec.before, live, fs::copy_options::overwrite_existing);
        std::size_t fromByte = 0, toByte = 0;
        {
            TBlockLog disk(live, mnt, logFile);
            // Without ext4's own flush of a file renamed over another, so
            // that the command's flushes are what is tested.
            TMounted mounted(disk.Disk(), top,
                             "loop,noauto_da_alloc" + (mountOptions.empty() ? "" : "," + mountOptions));
            fromByte = fs::file_size(logFile);
            const TOutcome run = test::RunChild(test::CliPath(), args, top);
            toByte = fs::file_size(logFile);
            if (run.exitCode != 0)
                throw std::runtime_error("the recorded run failed: exit " + std::to_string(run.exitCode) + ": " +
                                         run.err);
            rec.after = ReadContent(top);
            mounted.Unmount();
            disk.Stop();
        }
        rec.log = test::ReadFile(logFile);
        rec.records = ParseLog(rec.log);
        for (std::size_t i = 0; i < rec.records.size(); ++i) {
            if (rec.records[i].end <= fromByte)
                rec.commandFrom = i + 1;
            if (rec.records[i].end <= toByte) {
                rec.commandTo = i + 1;
                if (rec.records[i].kind == 'F')
                    rec.durableFrom = i + 1;
            }
        }

        // The log holds everything that reached the disk: replayed in full
        // it gives the disk the run left.
        const fs::path replayed = scratch.Path() / "replayed.img";
        fs::copy_file(rec.before, replayed, fs::copy_options::overwrite_existing);
        {
            TDisk disk(replayed, rec.log);
            for (const TRecord& r : rec.records)
                disk.Write(r);
        }
        if (test::ReadFile(replayed) != test::ReadFile(live))
            throw std::runtime_error("the write log does not rebuild the disk the run left");
        fs::remove(replayed);
        fs::remove(live);
        return rec;
    }

    // After every flush from the command's start to its end and some of the
    // unmount's flushes after it, and sampled states between flushes: some
    // in order, some with the writes since a flush landed in part and out of
    // order (4 KiB pieces).
    std::vector<TState> PlanStates(const TRecording& rec, std::mt19937_64& random) const
    {
        const int sampled = EnvNumber("GLOSSMITH_POWERCUT_STATES", 40);
        const std::size_t n = rec.records.size();
        std::vector<TState> states, later;
        std::vector<std::size_t> starts;  // where an interval between flushes starts
        states.push_back({"as the command started", rec.commandFrom, {}});
        starts.push_back(rec.commandFrom);
        std::size_t flushes = 0;
        for (std::size_t i = rec.commandFrom; i < n; ++i)
            if (rec.records[i].kind == 'F') {
                ++flushes;
                (i < rec.commandTo ? states : later).push_back({"after flush " + std::to_string(flushes), i + 1, {}});
                if (i < rec.commandTo)
                    starts.push_back(i + 1);
            }
        if (rec.records.back().kind != 'F')
            later.push_back({"after the last write", n, {}});
        if (!later.empty()) {
            states.push_back(later.front());
            std::shuffle(later.begin() + 1, later.end(), random);
            later.resize(std::min(later.size(), static_cast<std::size_t>(1 + sampled / 10)));
            states.insert(states.end(), later.begin() + 1, later.end());
        }

        // The sampled states fall while the command runs.
        std::vector<std::size_t> writes;
        for (std::size_t i = rec.commandFrom; i < rec.commandTo; ++i)
            if (rec.records[i].kind == 'W')
                writes.push_back(i);
        for (int k = 0; k < sampled / 2 && !writes.empty(); ++k) {
            const std::size_t w = writes[random() % writes.size()];
            states.push_back({"in order up to record " + std::to_string(w), w + 1, {}});
        }
        for (int k = 0; k < sampled - sampled / 2; ++k) {
            const std::size_t s = starts[random() % starts.size()];
            std::vector<TPiece> pieces;
            for (std::size_t i = s; i < n && rec.records[i].kind == 'W'; ++i) {
                const TRecord& r = rec.records[i];
                for (std::size_t from = 0; from < r.size;) {
                    const std::size_t boundary = (r.offset + from) / kBlock * kBlock + kBlock;
                    const std::size_t size = std::min<std::size_t>(boundary - (r.offset + from), r.size - from);
                    pieces.push_back({i, from, size});
                    from += size;
                }
            }
            if (pieces.size() < 2)
                continue;
            std::shuffle(pieces.begin(), pieces.end(), random);
            pieces.resize(1 + random() % (pieces.size() - 1));  // some, not all
            states.push_back({"record " + std::to_string(s) + " on, " + std::to_string(pieces.size()) +
                                  " pieces out of order",
                              s, std::move(pieces)});
        }
        std::stable_sort(states.begin(), states.end(),
                         [](const TState& a, const TState& b) { return a.prefix < b.prefix; });
        // Flushes with no write between them leave one disk: checked once.
        states.erase(std::unique(states.begin(), states.end(),
                                 [](const TState& a, const TState& b) {
                                     return a.prefix == b.prefix && a.pieces.empty() && b.pieces.empty();
                                 }),
                     states.end());
        return states;
    }

    struct TTally {
        int states = 0, replayed = 0, repaired = 0, mixed = 0, leftovers = 0, done = 0;
    };
    void CheckImport(const std::string& mountOptions, TTally& tally, std::size_t dataFiles);

    // Rebuilds the disk at each state, checks its files, runs the command
    // again on it and compares with the uninterrupted run.
    void CheckStates(const TRecording& rec, const std::vector<std::string>& args, const std::vector<TState>& states,
                     TTally& tally) const
    {
        const fs::path cursor = scratch.Path() / "cursor.img", image = scratch.Path() / "state.img";
        const fs::path top = scratch.Path() / "state";
        fs::create_directories(top);
        fs::copy_file(rec.before, cursor, fs::copy_options::overwrite_existing);
        TDisk replay(cursor, rec.log);
        std::size_t applied = 0;
        int failures = 0;
        for (const TState& state : states) {
            while (applied < state.prefix)
                replay.Write(rec.records[applied++]);
            fs::copy_file(cursor, image, fs::copy_options::overwrite_existing);
            {
                TDisk disk(image, rec.log);
                for (const TPiece& p : state.pieces)
                    disk.Write(rec.records[p.record], p.from, p.size);
            }
            const std::string problem = CheckState(rec, args, state, image, top, tally);
            ++tally.states;
            if (!problem.empty()) {
                ADD_FAILURE() << "power cut " << state.name << " (" << state.prefix << " of " << rec.records.size()
                              << " records, command from " << rec.commandFrom << " to " << rec.commandTo
                              << "): " << problem;
                if (++failures == 3)
                    return;
            }
        }
    }

    // What is wrong with one state; empty when nothing is.
    std::string CheckState(const TRecording& rec, const std::vector<std::string>& args, const TState& state,
                           const fs::path& image, const fs::path& top, TTally& tally) const
    {
        // e2fsck replays the journal as the next mount would, and repairs.
        const TOutcome fsck = RunTool("e2fsck", {"-p", image.string()});
        if (fsck.exitCode >= 4)
            return "e2fsck could not repair the file system (exit " + std::to_string(fsck.exitCode) + "): " +
                   fsck.out + fsck.err;
        tally.replayed += (fsck.out + fsck.err).find("recovering journal") != std::string::npos;
        tally.repaired += fsck.exitCode != 0;
        TMounted mounted(image, top);

        const TContent found = ReadContent(top);
        std::set<std::string> names;
        for (const auto& [name, bytes] : rec.start)
            names.insert(name);
        for (const auto& [name, bytes] : rec.after)
            names.insert(name);
        std::size_t oldOnes = 0, newOnes = 0;
        for (const std::string& name : names) {
            const auto now = found.find(name), before = rec.start.find(name), after = rec.after.find(name);
            const bool isOld = before == rec.start.end() ? now == found.end()
                                                          : now != found.end() && now->second == before->second;
            const bool isNew = after == rec.after.end() ? now == found.end()
                                                         : now != found.end() && now->second == after->second;
            if (!isOld && !isNew)
                return name + ": neither its old nor its new version (" +
                       (now == found.end() ? std::string("missing")
                                           : std::to_string(now->second.bytes.size()) + " bytes, mode " +
                                                 Octal(now->second.mode)) +
                       ")";
            oldOnes += isOld && !isNew;
            newOnes += isNew && !isOld;
        }
        const bool extra = found.size() > static_cast<std::size_t>(std::count_if(names.begin(), names.end(),
                                                        [&](const std::string& n) { return found.count(n) > 0; }));
        tally.mixed += oldOnes > 0 && newOnes > 0;
        tally.leftovers += extra;
        // Once the command has ended, what it did is on the disk: its last
        // flush made it durable.
        if (state.prefix >= rec.durableFrom) {
            ++tally.done;
            if (found != rec.after)
                return "the command had ended, but after its last flush the disk does not hold its work:" +
                       Differences(found, rec.after);
        }

        const TOutcome again = test::RunChild(test::CliPath(), args, top);
        if (again.exitCode != 0)
            return "the next run ended with exit " + std::to_string(again.exitCode) + ": " + again.err;
        const TContent result = ReadContent(top);
        if (result != rec.after)
            return "the next run's result is not the uninterrupted run's:" + Differences(result, rec.after);
        return "";
    }

    test::TTempDir scratch{test::TTempDir::InMemory};
    std::mt19937_64 random{static_cast<std::uint64_t>(EnvNumber("GLOSSMITH_POWERCUT_SEED", 20261215))};
    const int files = EnvNumber("GLOSSMITH_POWERCUT_FILES", 16);
};

// The import of a tree in which every data file changes, recorded on a
// disk mounted with mountOptions added.
void PowerCut::CheckImport(const std::string& mountOptions, TTally& tally, std::size_t dataFiles)
{
    const fs::path staging = scratch.Path() / "staging", game = staging / "game";
    TCorpusOptions options;
    options.seed = 16;
    options.files = dataFiles;
    options.entries = options.files * 40;
    WriteCorpus(game.string(), options);
    // Replaced files keep their permission bits: one read-only, one private.
    const TContent written = ReadContent(game);
    fs::permissions(game / written.begin()->first, fs::perms(0444));
    fs::permissions(game / std::next(written.begin())->first, fs::perms(0600));
    // The translators' file, outside the disk: every item translated.
    const fs::path translated = scratch.Path() / "translated.xml";
    {
        TMyItems items;
        TNullReporter reporter;
        ExportFolder(items, reporter, game.string());
        for (std::size_t i = 0; i < items.Count(); ++i)
            items.Items(i)->SetItemTranslation("[fr] " + items.Items(i)->ItemValue());
        SaveItemsToXML(items, reporter, translated.string());
    }
    const std::vector<std::string> args = {"import", "game", "--xml", translated.string()};
    const TRecording rec = Record(staging, args, mountOptions);
    for (const auto& [name, bytes] : rec.start)
        ASSERT_NE(rec.after.at(name).bytes, bytes.bytes) << name << ": the test needs every data file to change";

    std::size_t flushes = 0;
    for (std::size_t i = rec.commandFrom; i < rec.commandTo; ++i)
        flushes += rec.records[i].kind == 'F';
    // Without flushes in the log the disk under the recording would not be
    // seeing them.
    ASSERT_GE(flushes, 1u) << "the recording saw no flush during the import";

    CheckStates(rec, args, PlanStates(rec, random), tally);
    std::printf("%zu records, %zu flushes during the import; %d states: %d with old and new data files mixed, "
                "%d with files left over, %d after the import's last flush; journal replayed in %d, "
                "repaired by e2fsck in %d\n",
                rec.records.size(), flushes, tally.states, tally.mixed, tally.leftovers, tally.done, tally.replayed,
                tally.repaired);
}

TEST_F(PowerCut, ImportLeavesEveryDataFileOldOrNewAndTheNextImportFinishes)
{
    TTally tally;
    CheckImport("", tally, static_cast<std::size_t>(files));
    // The states must fall inside the work for this test to mean anything.
    // The renames are made durable together, by the flush of their folders,
    // so here a tree is either old or new.
    EXPECT_GT(tally.leftovers, 0) << "no state fell while new versions were being written";
}

TEST_F(PowerCut, ImportWhoseRenamesLandOneByOneIsFinishedByTheNextImport)
{
    // Each rename its own commit of the journal, as when a commit falls
    // between the renames of a large tree: states with old and new data
    // files mixed.
    TTally tally;
    CheckImport("dirsync", tally, static_cast<std::size_t>(files / 2));
    EXPECT_GT(tally.mixed, 0) << "no state fell between the first and the last data file replaced";
}

TEST_F(PowerCut, ExportLeavesTheOldOrTheCompleteNewExchangeFile)
{
    const fs::path staging = scratch.Path() / "staging", game = staging / "game";
    TCorpusOptions options;
    options.files = static_cast<std::size_t>(files);
    options.entries = options.files * 40;
    // The exchange file of an earlier version of the game, and the game now.
    options.seed = 17;
    WriteCorpus(game.string(), options);
    {
        TMyItems items;
        TNullReporter reporter;
        ExportFolder(items, reporter, game.string());
        SaveItemsToXML(items, reporter, (staging / "export.xml").string());
    }
    fs::remove_all(game);
    options.seed = 18;
    WriteCorpus(game.string(), options);

    const std::vector<std::string> args = {"export", "game"};
    const TRecording rec = Record(staging, args);
    ASSERT_NE(rec.after.at("export.xml").bytes, rec.start.at("export.xml").bytes);

    std::size_t flushes = 0;
    for (std::size_t i = rec.commandFrom; i < rec.commandTo; ++i)
        flushes += rec.records[i].kind == 'F';
    ASSERT_GE(flushes, 1u) << "the recording saw no flush during the export";

    const std::vector<TState> states = PlanStates(rec, random);
    TTally tally;
    CheckStates(rec, args, states, tally);
    EXPECT_GT(tally.leftovers, 0) << "no state fell while the new exchange file was being written";
    std::printf("%zu records, %zu flushes during the export; %d states: %d with leftovers, %d after the export's "
                "last flush; journal replayed in %d, repaired by e2fsck in %d\n",
                rec.records.size(), flushes, tally.states, tally.leftovers, tally.done, tally.replayed,
                tally.repaired);
}

}  // namespace
}  // namespace glossmith
