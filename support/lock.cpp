// SPDX-License-Identifier: MIT
#include "support/lock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>
#include <utility>

#include "support/errors.h"
#include "support/fileio.h"
#include "support/platform.h"

namespace glossmith {

namespace {

// The holder's record at the start of the lock file: process number and
// start time (seconds since 1970), padded to a fixed size so that a reader
// never sees half of one record and half of another.
constexpr std::size_t kRecordSize = 64;

std::string Hex(std::uint64_t value)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// FNV-1a: a name that stays the same between runs and programs.
std::uint64_t NameHash(const std::string& text)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// The key of a folder: its identity on its disk, else its absolute path.
std::string FolderKey(const std::string& folder)
{
    std::string identity;
    if (platform::FolderIdentity(folder, identity))
        return identity;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(ToPath(folder.empty() ? "." : folder), ec);
    return "path " + FromPath(ec ? ToPath(folder) : absolute.lexically_normal());
}

long long StartTime()
{
    // Taken once, when the first lock of the process is: the command's start.
    static const long long start =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return start;
}

std::string Clock(long long seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    const std::tm* local = std::localtime(&t);
    if (local == nullptr)
        return "?";
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", local->tm_hour, local->tm_min);
    return text;
}

// The record in the lock file; false when there is none (blanks: no holder
// has written one since the last let the lock go) or it cannot be read.
bool ReadRecord(int fd, long long& pid, long long& start)
{
    char record[kRecordSize + 1] = {};
    return platform::ReadAt(fd, record, kRecordSize, 0) > 0 &&
           std::sscanf(record, "%lld %lld", &pid, &start) == 2 && pid > 0;
}

// text as the record, padded with blanks to its fixed size.
void WriteRecord(int fd, const char* text)
{
    char record[kRecordSize];
    std::memset(record, ' ', sizeof record);
    std::memcpy(record, text, std::min(std::strlen(text), kRecordSize - 1));
    record[kRecordSize - 1] = '\n';
    platform::WriteAt(fd, record, kRecordSize, 0);
}

// "process N, started at HH:MM" from the holder's record; empty when there
// is none yet (the holder has just taken the lock) or it cannot be read.
std::string Holder(int fd)
{
    // Up to a second: a holder on a loaded machine may wait that long
    // between taking the lock and writing its record.
    for (int attempt = 0; attempt < 100; ++attempt) {
        long long pid = 0, start = 0;
        if (ReadRecord(fd, pid, start))
            return "process " + std::to_string(pid) + ", started at " + Clock(start);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::string();
}

}  // namespace

TLock::TLock(const std::string& key, const std::string& shown, const char* what, bool exclusive)
{
    std::string folder;
    if (!platform::LockFolder(folder))
        throw TFileError::Io(shown, std::string("cannot lock this ") + what + ": no folder for lock files", errno);
    FLockPath = FromPath(ToPath(folder) / ToPath(Hex(NameHash(key)) + ".lock"));
    FFd = platform::OpenLockFile(FLockPath);
    if (FFd < 0)
        throw TFileError::Io(FLockPath, "cannot open lock file", errno);
    if (platform::TryLock(FFd, exclusive) != 0) {
        const int err = errno;
        const std::string holder = Holder(FFd);
        platform::Close(FFd);
        FFd = -1;
        if (err != EWOULDBLOCK && err != EAGAIN)
            throw TFileError::Io(FLockPath, "cannot lock file", err);
        throw TError(shown + ": another Glossmith command" + (holder.empty() ? "" : " (" + holder + ")") +
                     " is working on this " + what + "; nothing was changed");
    }
    char record[kRecordSize];
    std::snprintf(record, sizeof record, "%lld %lld", platform::ProcessId(), StartTime());
    WriteRecord(FFd, record);  // only for the message of another command
}

namespace {

// Locks fd, or throws as a refused command (errno EWOULDBLOCK) or a failed lock.
void LockOrRefuse(int fd, bool exclusive, const std::string& lockPath, const std::string& refusal)
{
    if (platform::TryLock(fd, exclusive) == 0)
        return;
    const int err = errno;
    platform::Close(fd);
    if (err != EWOULDBLOCK && err != EAGAIN)
        throw TFileError::Io(lockPath, "cannot lock file", err);
    throw TError(refusal);
}

// The folders that hold folder, from its parent up to the top.
std::vector<std::string> FoldersAbove(const std::string& folder)
{
    std::error_code ec;
    std::filesystem::path real = std::filesystem::canonical(ToPath(folder.empty() ? "." : folder), ec);
    std::vector<std::string> above;
    if (ec)
        return above;
    while (real.has_parent_path() && real.parent_path() != real) {
        real = real.parent_path();
        above.push_back(FromPath(real));
    }
    return above;
}

}  // namespace

void TLock::LockCommonFolder(const std::string& folder, const std::string& shown, bool exclusive, bool above)
{
    int fd = platform::OpenFolderForLock(folder);
    std::string lockPath = folder;
    if (fd < 0 && errno == ENOSYS) {
        std::string common;
        if (!platform::CommonLockFolder(common))
            return;  // none to be had: the user's own lock above still stands
        lockPath = FromPath(ToPath(common) / ToPath(Hex(NameHash("folder " + FolderKey(folder))) + ".lock"));
        fd = platform::OpenCommonLockFile(lockPath);
    }
    if (fd < 0) {
        // A folder above ROOT that this user may pass but not read cannot be
        // held; ROOT itself, which the command reads, always can.
        if (above)
            return;
        throw TFileError::Io(shown, "cannot lock this folder", errno);
    }
    LockOrRefuse(fd, exclusive, lockPath,
                 above ? shown + ": another Glossmith command is working on a folder that holds it (" + folder +
                             "); nothing was changed"
                       : shown + ": another Glossmith command is working on this folder or a folder inside it; "
                                 "nothing was changed");
    FCommon.push_back(fd);
}

void TLock::LockCommonFile(const std::string& key, const std::string& shown)
{
    std::string common;
    if (!platform::CommonLockFolder(common))
        return;  // none to be had: the user's own lock still stands
    const std::string lockPath = FromPath(ToPath(common) / ToPath(Hex(NameHash(key)) + ".lock"));
    const int fd = platform::OpenCommonLockFile(lockPath);
    if (fd < 0)
        throw TFileError::Io(lockPath, "cannot open lock file", errno);
    LockOrRefuse(fd, true, lockPath,
                 shown + ": another Glossmith command is working on this file; nothing was changed");
    FCommon.push_back(fd);
}

TLock TLock::Folder(const std::string& path, bool exclusive)
{
    TLock lock("folder " + FolderKey(path), path, "folder", exclusive);
    // The folder itself, then those above it, shared: an import of a folder
    // inside another command's tree, or of a tree holding its folder, meets it.
    lock.LockCommonFolder(path, path, exclusive, false);
    for (const std::string& folder : FoldersAbove(path))
        lock.LockCommonFolder(folder, path, false, true);
    return lock;
}

TLock TLock::File(const std::string& path)
{
    const std::filesystem::path real = ToPath(platform::ResolveLinks(path));
    std::string name = FromPath(real.filename());
    if (platform::NamesIgnoreCase())
        for (char& c : name)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
    const std::string key = "file " + FolderKey(FromPath(real.parent_path())) + "/" + name;
    TLock lock(key, path, "file", true);
    lock.LockCommonFile(key, path);
    RemoveTemporaryLeftovers(FromPath(real));
    if (FromPath(real) != path)
        RemoveTemporaryLeftovers(path);  // a copy's, beside a link
    return lock;
}

TLock::TLock(TLock&& other) noexcept
    : FLockPath(std::move(other.FLockPath)), FFd(std::exchange(other.FFd, -1)),
      FCommon(std::exchange(other.FCommon, {}))
{
}

TLock& TLock::operator=(TLock&& other) noexcept
{
    if (this != &other) {
        Release();
        FLockPath = std::move(other.FLockPath);
        FFd = std::exchange(other.FFd, -1);
        FCommon = std::exchange(other.FCommon, {});
    }
    return *this;
}

TLock::~TLock()
{
    Release();
}

void TLock::Release() noexcept
{
    for (const int fd : FCommon)
        platform::Close(fd);
    FCommon.clear();
    if (FFd < 0)
        return;
    // The record goes with the lock: a command refused in the moment after
    // the next holder has taken it, before that one's record is written,
    // must not name this process. Only this process's own record: a reader
    // beside it may have written its own since.
    if (long long pid = 0, start = 0; ReadRecord(FFd, pid, start) && pid == platform::ProcessId())
        WriteRecord(FFd, "");
    platform::Close(FFd);
    FFd = -1;
}

}  // namespace glossmith
