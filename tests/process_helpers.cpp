// SPDX-License-Identifier: MIT
#include "tests/process_helpers.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <random>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/test_helpers.h"

namespace glossmith::test {

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

}  // namespace

TChild Spawn(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd,
             const std::function<bool()>& setup)
{
    // Seeded once per process; the pid and a fresh number together keep the file names of parallel
    // processes and of repeated calls apart.
    static std::mt19937_64 names{std::random_device{}()};
    const std::string tag = std::to_string(::getpid()) + "-" + std::to_string(names());
    TChild child;
    child.outFile = fs::temp_directory_path() / ("glossmith-child-out-" + tag);
    child.errFile = fs::temp_directory_path() / ("glossmith-child-err-" + tag);
    std::vector<std::string> words = CommandLine(program, args);
    // The pointers lead into the strings of words, which must stay unchanged until exec. What
    // allocates is done before the fork, as the child of a threaded process may only make
    // async-signal-safe calls.
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::string dir = cwd.string();

    // The output files are made before the child exists, so that they are
    // there to read even when the child is killed at its very first step.
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Close-on-exec ends these descriptors at exec; the copies dup2 makes as 0, 1 and 2 lack the
    // flag and reach the program.
    const int out = ::open(child.outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    const int err = ::open(child.errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    const auto closeAll = [&] {
        for (const int fd : {in, out, err})
            if (fd >= 0)
                ::close(fd);
    };
    if (in < 0 || out < 0 || err < 0) {
        closeAll();
        throw std::runtime_error("cannot create the child's output files");
    }
    child.pid = ::fork();
    if (child.pid < 0) {
        closeAll();
        throw std::runtime_error("fork failed");
    }
    if (child.pid == 0) {
        // _exit leaves out the parent's exit handlers and its unwritten stdio buffers, which the
        // child has copies of.
        if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
            ::_exit(125);
        // The output files are open by now, so a setup that gives up root keeps them; chdir then
        // runs with the rights setup left.
        if (setup && !setup())
            ::_exit(126);
        if (::chdir(dir.c_str()) != 0)
            ::_exit(125);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    closeAll();
    return child;
}

TOutcome Wait(TChild& child, std::chrono::milliseconds limit)
{
    TOutcome outcome;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    struct rusage usage {};
    for (;;) {
        const pid_t done = ::wait4(child.pid, &status, WNOHANG, &usage);
        if (done == child.pid)
            break;
        if (done < 0)
            throw std::runtime_error("wait4 failed");
        // The kill is sent once, and the loop goes on so that the killed child is still reaped and
        // measured.
        if (std::chrono::steady_clock::now() > deadline && !outcome.timedOut) {
            outcome.timedOut = true;
            ::kill(child.pid, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A child ended by SIGKILL (9) gives 128 + 9 = 137.
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.peakRssKb = usage.ru_maxrss;
    std::error_code ec;
    outcome.out = ReadFile(child.outFile);
    outcome.err = ReadFile(child.errFile);
    fs::remove(child.outFile, ec);
    fs::remove(child.errFile, ec);
    child.pid = -1;
    return outcome;
}

TOutcome RunChild(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd,
                  const std::function<bool()>& setup, std::chrono::milliseconds limit)
{
    TChild child = Spawn(program, args, cwd, setup);
    return Wait(child, limit);
}

bool AccessChecksApply()
{
    return ::geteuid() != 0;
}

bool CanDropRoot()
{
    if (::geteuid() != 0)
        return false;
    // Try it where it cannot hurt: the program under test, asked for its
    // version as that user (its folders may be closed to others).
    const TOutcome r = RunChild(CliPath(), {"--version"}, fs::temp_directory_path(), AsUnprivilegedUser());
    // A failed setup (126) and a program that user cannot start (127) both give false.
    return r.exitCode == 0;
}

std::function<bool()> AsUnprivilegedUser()
{
    if (::geteuid() != 0)
        return {};
    // The user id goes last: without root the process may no longer change its groups.
    return [] { return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0; };
}

void GiveToUnprivilegedUser(const fs::path& path)
{
    if (::geteuid() != 0)
        return;
    if (::chown(path.c_str(), kNobody, kNobody) != 0)
        throw std::runtime_error("cannot change the owner of " + path.string());
    // lchown changes a symbolic link itself, so a link in the tree does not hand over its target.
    if (fs::is_directory(path))
        for (const auto& e : fs::recursive_directory_iterator(path))
            if (::lchown(e.path().c_str(), kNobody, kNobody) != 0)
                throw std::runtime_error("cannot change the owner of " + e.path().string());
}

std::vector<std::pair<std::string, std::string>> TreeFiles(const fs::path& root)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files.emplace_back(e.path().lexically_relative(root).string(), ReadFile(e.path()));
    // Directory iteration has no fixed order; sorting makes two lists comparable.
    std::sort(files.begin(), files.end());
    return files;
}

std::map<std::string, std::string> Snapshot(const fs::path& root, const fs::path& prefix)
{
    std::map<std::string, std::string> files;
    for (auto& [name, bytes] : TreeFiles(root))
        files[prefix.empty() ? name : (prefix / name).string()] = std::move(bytes);
    return files;
}

std::vector<std::string> FilesEndingIn(const fs::path& root, const std::vector<std::string>& suffixes)
{
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string name = e.path().filename().string();
        // A name ending in two of the suffixes is listed twice.
        for (const std::string& s : suffixes)
            if (name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0)
                found.push_back(e.path().string());
    }
    return found;
}

}  // namespace glossmith::test
