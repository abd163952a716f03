// SPDX-License-Identifier: MIT
// Child processes for the crash, fault and hostile-input tests: started with
// a set-up step run in the child (limits, a different user), waited for with
// a time limit, killed at a chosen moment, and measured.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace glossmith::test {

struct TChild {
    pid_t pid = -1;
    std::filesystem::path outFile, errFile;
};

// Starts program with args in cwd, standard input empty, output captured in
// files. setup (may be empty) runs in the child just before the program and
// may only call async-signal-safe functions; a false answer ends the child
// with code 126.
TChild Spawn(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& cwd,
             const std::function<bool()>& setup = {});

struct TOutcome {
    int exitCode = -1;         // 128 + signal when killed
    bool timedOut = false;     // killed by Wait for taking too long
    long peakRssKb = 0;        // the child's peak resident memory
    std::string out, err;
};

// Waits for the child; kills it when it runs longer than limit.
TOutcome Wait(TChild& child, std::chrono::milliseconds limit = std::chrono::minutes(2));

// Spawn and Wait in one.
TOutcome RunChild(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& cwd,
                  const std::function<bool()>& setup = {},
                  std::chrono::milliseconds limit = std::chrono::minutes(2));

// For tests of permissions: whether access checks apply to this process (they
// do not to root), whether root can run glossmith-cli as an unprivileged
// user, and a child set-up that gives up root for that user when run as root. The tree the child works on must then belong to
// that user: GiveTo changes the owner of everything below path.
bool AccessChecksApply();
bool CanDropRoot();
std::function<bool()> AsUnprivilegedUser();
void GiveToUnprivilegedUser(const std::filesystem::path& path);

// Every regular file below root with its bytes, by path relative to root.
std::vector<std::pair<std::string, std::string>> TreeFiles(const std::filesystem::path& root);
// The same as a map, for comparing a tree before and after: by path relative
// to root, or by prefix / that path when a prefix is given.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& root,
                                            const std::filesystem::path& prefix = {});

// Paths below root whose names end in one of the suffixes.
std::vector<std::string> FilesEndingIn(const std::filesystem::path& root, const std::vector<std::string>& suffixes);

}  // namespace glossmith::test
