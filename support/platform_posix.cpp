// SPDX-License-Identifier: MIT
// The POSIX half of the platform unit (Linux and other Unix systems).
#include "support/platform.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace glossmith::platform {

namespace {

// The openers below share this retry on EINTR and take an empty path as the current folder.
// O_CLOEXEC matters for locks too: a child program that inherited a lock file's descriptor would
// keep the lock held after this process closed its own.
int Open(const std::string& path, int flags, int mode)
{
    int fd;
    do {
        fd = ::open(path.empty() ? "." : path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

int OpenForRead(const std::string& path)
{
    return Open(path, O_RDONLY, 0);
}

int OpenForWrite(const std::string& path, int mode)
{
    return Open(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

// May give fewer bytes than asked, and 0 at the end of the file, so a caller that wants size bytes
// has to loop.
long long ReadSome(int fd, char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

// May write only part of the buffer; the caller goes on from the count returned.
long long WriteSome(int fd, const char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t n = ::write(fd, buffer, size);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

// Not retried on EINTR as reads and writes are: Linux has freed the number by then, and a second
// close could hit a file another thread has just opened.
int Close(int fd)
{
    return ::close(fd);
}

// Covers the file's data and size but not its name in the folder: a rename needs SyncFolder as
// well.
int Sync(int fd)
{
    return ::fsync(fd);
}

// The result is dropped because this is only a hint: a later Sync() still writes whatever was not
// started here, and the file's metadata.
void StartWriteback(int fd, long long offset, long long size) noexcept
{
#if defined(__linux__)
    ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
#else
    (void)fd, (void)offset, (void)size;
#endif
}

int DropWritten(int fd, long long offset, long long size) noexcept
{
#if defined(__linux__)
    // The three flags wait for writes under way, start the remaining ones and wait for those too.
    // This has to come before the advice below, which does not drop pages that are still dirty.
    if (::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(size),
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0)
        return errno == ESPIPE || errno == EINVAL ? 0 : errno;  // not a file that has such ranges
    ::posix_fadvise(fd, static_cast<off_t>(offset), static_cast<off_t>(size), POSIX_FADV_DONTNEED);
#else
    (void)fd, (void)offset, (void)size;
#endif
    return 0;
}

long long SizeOf(int fd)
{
    struct stat st {};
    // For a pipe or device st_size does not tell how much can be read, so its size counts as
    // unknown.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<long long>(st.st_size);
}

void SetMode(int fd, int mode)
{
    ::fchmod(fd, static_cast<mode_t>(mode));
}

bool ModeOf(const std::string& path, int& mode)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    // Keeps the permission, set-id and sticky bits and drops the file type that st_mode also
    // holds.
    mode = static_cast<int>(st.st_mode & 07777);
    return true;
}

int SyncFolder(const std::string& folder)
{
    // O_DIRECTORY makes the open fail when the path names something other than a folder, which
    // gives -1.
    const int fd = Open(folder, O_RDONLY | O_DIRECTORY, 0);
    if (fd < 0)
        return -1;
    // EINVAL: a file system that has nothing to flush for a folder.
    const int result = ::fsync(fd) == 0 || errno == EINVAL ? 0 : -2;
    // close() may overwrite errno, and the caller needs the reason of the fsync.
    const int err = errno;
    ::close(fd);
    errno = err;
    return result;
}

bool CanCreateIn(const std::string& folder)
{
    return ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0;
}

bool RemoveLeftover(const std::string& path)
{
    // unlink asks for write permission on the folder, not on the file, so a read-only file needs
    // no change of mode first.
    return ::unlink(path.c_str()) == 0;
}

int CreatePrivate(const std::string& path, bool readable)
{
    return Open(path, (readable ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
}

int DefaultFileMode()
{
    // umask can only be read by setting it; set it straight back.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    // With a umask of 027 this is 0666 & ~0027 = 0640.
    return static_cast<int>(0666 & ~mask);
}

bool IsReadOnly(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    // Tested before access(), which lets an administrator write whatever the bits say.
    if ((st.st_mode & 0222) == 0)
        return true;
    // Only a refusal by permissions counts; another failure, such as a read-only file system,
    // gives false.
    return ::access(path.c_str(), W_OK) != 0 && errno == EACCES;
}

int Link(const std::string& existing, const std::string& newName)
{
    return ::link(existing.c_str(), newName.c_str());
}

int OpenRegularForRead(const std::string& path, bool& notRegular)
{
    // Cleared first, so that a failed open is not taken for a file of the wrong kind.
    notRegular = false;
    // Without O_NONBLOCK, opening a FIFO waits for a writer.
    const int fd = Open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0)
        return -1;
    struct stat st {};
    // The type is asked of the descriptor, not the path, so it is that of the file really opened,
    // even if the name has been given to another since.
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        notRegular = true;
        // fstat succeeded, so errno holds no reason yet; the caller expects one with -1.
        errno = EINVAL;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

void ForgetCachedPages(const std::string& path) noexcept
{
    bool notRegular = false;
    // Going through OpenRegularForRead keeps a FIFO from blocking here. In the advice below, a
    // length of 0 means up to the end of the file.
    const int fd = OpenRegularForRead(path, notRegular);
    if (fd < 0)
        return;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

bool LocalTime(std::time_t t, std::tm& out)
{
    // Fills the caller's own struct, where localtime would share one static buffer between
    // threads.
    return ::localtime_r(&t, &out) != nullptr;
}

std::string ResolveLinks(const std::string& path)
{
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        char target[4096];
        const ssize_t n = ::readlink(current.c_str(), target, sizeof target);
        // Failure is the normal end: the path is no link, or nothing exists there yet, and that
        // name is the answer. A target that fills the buffer may have been cut short, so it is not
        // followed.
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof target)
            return current;
        std::string next(target, static_cast<std::size_t>(n));
        // A relative target starts at the link's folder: /games/a/menu.std pointing to
        // ../b/menu.std becomes /games/a/../b/menu.std. The ".." stays for the system to resolve,
        // since a folder before it may itself be a link.
        if (next.empty() || next[0] != '/') {
            const std::size_t slash = current.rfind('/');
            if (slash != std::string::npos)
                next = current.substr(0, slash + 1) + next;
        }
        current = next;
    }
    return current;  // a loop of links: opening it will fail with a clear reason
}

bool FolderIdentity(const std::string& folder, std::string& identity)
{
    struct stat st {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // The inode number is unique only within its device, so both are needed; the colon keeps 1 and
    // 23 apart from 12 and 3.
    identity = std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
               std::to_string(static_cast<unsigned long long>(st.st_ino));
    return true;
}

int Replace(const std::string& from, const std::string& to)
{
    // rename swaps the name in one step, so a reader finds the old file or the new one, never a
    // gap. Both paths must lie on one file system, or it fails with EXDEV.
    return ::rename(from.c_str(), to.c_str());
}

int RenameNoReplace(const std::string& from, const std::string& to)
{
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return -1;
#endif
    // A file system without the flag: the name is free, and only the holder
    // of the file's lock makes names of this pattern.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.c_str(), to.c_str());
}

int Remove(const std::string& path)
{
    return ::unlink(path.c_str());
}

bool IsFile(const std::string& path)
{
    struct stat st {};
    // Whatever is not a folder counts, a FIFO or device too. An empty path is false here, while
    // IsFolder takes it as the current folder.
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolder(const std::string& folder)
{
    if (::mkdir(folder.c_str(), 0777) == 0)
        return true;
    const int err = errno;
    if (err == EEXIST && IsFolder(folder))
        return true;
    errno = err == EEXIST ? ENOTDIR : err;
    return false;
}

std::string ErrorText(int err)
{
    return std::strerror(err);
}

namespace {

TFileStamp StampFrom(const struct stat& st)
{
    // The time is put into whole nanoseconds, so 5 s and 20 ns become 5000000020; two writes
    // within one second can then still differ.
    TFileStamp stamp;
    stamp.device = static_cast<unsigned long long>(st.st_dev);
    stamp.file = static_cast<unsigned long long>(st.st_ino);
    stamp.size = static_cast<unsigned long long>(st.st_size);
#if defined(__APPLE__)
    stamp.modified = static_cast<long long>(st.st_mtimespec.tv_sec) * 1000000000LL + st.st_mtimespec.tv_nsec;
#else
    stamp.modified = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
#endif
    return stamp;
}

// A folder of this user's that no one else may write: it exists or is
// created, is no link, and belongs to this user.
bool OwnFolder(const std::string& folder, bool createParents)
{
    // Creates each parent in turn, starting past the leading slash: for /home/u/.cache it tries
    // /home, then /home/u. Results are ignored, since existing folders fail with EEXIST and the
    // checks below decide.
    if (createParents) {
        std::size_t at = 1;
        while ((at = folder.find('/', at)) != std::string::npos) {
            ::mkdir(folder.substr(0, at).c_str(), 0700);
            ++at;
        }
    }
    ::mkdir(folder.c_str(), 0700);
    struct stat st {};
    // lstat does not follow a link, so a link under this name is refused. In a shared temporary
    // folder other users can create names as well.
    if (::lstat(folder.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 022) != 0 ||
        ::access(folder.c_str(), W_OK | X_OK) != 0) {
        // Most of these tests leave errno untouched, so it is set for LockFolder to pass on.
        errno = EACCES;
        return false;
    }
    return true;
}

}  // namespace

// Describes the file that is open, even if its path has since been given to another; comparing it
// with the stamp of the path shows such a replacement.
bool StampOf(int fd, TFileStamp& stamp)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    stamp = StampFrom(st);
    return true;
}

bool StampOf(const std::string& path, TFileStamp& stamp)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    stamp = StampFrom(st);
    return true;
}

long long ModifiedSeconds(const TFileStamp& stamp)
{
    return stamp.modified >= 0 ? stamp.modified / 1000000000LL : -((-stamp.modified + 999999999LL) / 1000000000LL);
}

bool LockFolder(std::string& folder)
{
    // The runtime folder of the session, else the user's cache, else one of
    // the user's own in the temporary folder.
    const auto env = [](const char* name) {
        const char* value = std::getenv(name);
        // Only an absolute path is taken: a relative one would depend on the working folder, and
        // commands started in different places would not meet at the same lock.
        return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
    };
    // The flag tells OwnFolder whether to create the parents too: yes for the cache, which may not
    // exist yet, no for the runtime and temporary folders, which the system provides. The first
    // candidate that passes wins, so the order decides where commands meet.
    std::vector<std::pair<std::string, bool>> candidates;
    if (const std::string runtime = env("XDG_RUNTIME_DIR"); !runtime.empty())
        candidates.push_back({runtime + "/glossmith", false});
    if (const std::string cache = env("XDG_CACHE_HOME"); !cache.empty())
        candidates.push_back({cache + "/glossmith/locks", true});
    else if (const std::string home = env("HOME"); !home.empty() && home != "/")
        candidates.push_back({home + "/.cache/glossmith/locks", true});
    const std::string temp = env("TMPDIR").empty() ? std::string("/tmp") : env("TMPDIR");
    // The user number in the name gives each user a separate folder inside a shared /tmp.
    candidates.push_back({temp + "/glossmith-" + std::to_string(static_cast<unsigned long>(::geteuid())), false});
    int err = EACCES;
    for (const auto& [candidate, parents] : candidates) {
        if (OwnFolder(candidate, parents)) {
            folder = candidate;
            return true;
        }
        err = errno;
    }
    // Reports the reason of the last candidate tried, put back in case the clean-up of the strings
    // changed errno.
    errno = err;
    return false;
}

int OpenLockFile(const std::string& path)
{
    // There is no O_TRUNC because the file is opened before the lock is tried: truncating would
    // wipe the holder's record that a refused command wants to show. Without O_EXCL, a file left
    // by an earlier run is used again.
    return Open(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
}

int OpenFolderForLock(const std::string& folder)
{
    return Open(folder, O_RDONLY | O_DIRECTORY | O_NOCTTY, 0);
}

bool CommonLockFolder(std::string& folder)
{
    // Fixed, whatever TMPDIR says: every environment must find the same one.
    static const char* const kFolder = "/tmp/glossmith-locks";
    if (::mkdir(kFolder, 0700) == 0)
        ::chmod(kFolder, 01777);  // made here: open to every user, each file its adder's to remove
    struct stat st {};
    if (::lstat(kFolder, &st) != 0)
        return false;
    // A folder anyone may write must keep others from removing a lock file.
    if (!S_ISDIR(st.st_mode) || ((st.st_mode & 0002) != 0 && (st.st_mode & S_ISVTX) == 0) ||
        (st.st_uid != 0 && st.st_uid != ::geteuid() && (st.st_mode & 0002) == 0)) {
        errno = EACCES;
        return false;
    }
    folder = kFolder;
    return true;
}

int OpenCommonLockFile(const std::string& path)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        // Another user's file may be opened but not created over (a sticky
        // folder refuses O_CREAT on it), so it is opened first.
        int fd = Open(path, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0);
        if (fd < 0 && errno == EACCES)
            fd = Open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0);
        if (fd < 0 && errno == ENOENT) {
            fd = Open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
            if (fd < 0 && errno == EEXIST)
                continue;  // made by another process just now
            if (fd >= 0)
                ::fchmod(fd, 0666);
        }
        if (fd < 0)
            return -1;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            errno = EINVAL;
            return -1;
        }
        return fd;
    }
    errno = EEXIST;
    return -1;
}

int TryLock(int fd, bool exclusive)
{
    for (;;) {
        // The lock belongs to this opening of the file, not to the process, so a second open of
        // the same lock file conflicts even within one process.
        if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

long long ReadAt(int fd, char* buffer, std::size_t size, long long offset)
{
    for (;;) {
        // A lock file just created gives 0 bytes here until its holder has written the record;
        // TLock's reader then waits and tries again.
        const ssize_t n = ::pread(fd, buffer, size, static_cast<off_t>(offset));
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

long long WriteAt(int fd, const char* buffer, std::size_t size, long long offset)
{
    for (;;) {
        const ssize_t n = ::pwrite(fd, buffer, size, static_cast<off_t>(offset));
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

long long ProcessId()
{
    return static_cast<long long>(::getpid());
}

bool IsPathDelimiter(char c)
{
    return c == '/';
}

// Where this is true, TLock::File lowers the ASCII letters of the name, so that both spellings
// lead to one lock.
bool NamesIgnoreCase()
{
#if defined(__APPLE__)
    return true;
#else
    return false;
#endif
}

bool ListFolder(const std::string& folder, std::vector<TFolderEntry>& entries)
{
    const std::string base = folder.empty() ? std::string(".") : folder;
    DIR* dir = ::opendir(base.c_str());
    if (dir == nullptr)
        return false;
    const int dirFd = ::dirfd(dir);
    while (const dirent* d = ::readdir(dir)) {
        TFolderEntry entry;
        entry.name = d->d_name;
        if (entry.name == "." || entry.name == "..")
            continue;
        struct stat st {};
        if (::fstatat(dirFd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        entry.link = S_ISLNK(st.st_mode);
        if (entry.link) {
            struct stat target {};
            const bool there = ::fstatat(dirFd, d->d_name, &target, 0) == 0;
            if (!there && (errno == ENOENT || errno == ELOOP)) {
                entry.broken = true;
                entry.brokenError = errno;
            }
            entry.folder = there && S_ISDIR(target.st_mode);
            entry.special = there && !S_ISDIR(target.st_mode) && !S_ISREG(target.st_mode);
        } else {
            entry.folder = S_ISDIR(st.st_mode);
            entry.special = !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode);
        }
        entry.hidden = entry.name[0] == '.';
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    return true;
}

void* MapAligned(std::size_t size, std::size_t alignment)
{
    // Map one alignment more than asked and cut the mapping to the boundary,
    // so that every block can be one huge page. Fresh mappings read as zeros.
    const std::size_t mapped = size + alignment;
    void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    // Rounds up to the boundary, which works only for a power of two. For 2 MiB of both size and
    // alignment, a start of 0x7f0000123000 gives 0x7f0000200000: 0xdd000 bytes are cut in front
    // and 0x123000 behind, together the one alignment added.
    const std::uintptr_t aligned = (start + alignment - 1) & ~(alignment - 1);
    if (aligned > start)
        ::munmap(p, aligned - start);
    const std::uintptr_t tail = start + mapped - (aligned + size);
    if (tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + size), tail);
#if defined(MADV_HUGEPAGE)
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(aligned);
}

// The spare ends were unmapped at once, so the alignment is not needed; size must be the one given
// to MapAligned, or part of the block stays mapped.
void UnmapAligned(void* block, std::size_t size, std::size_t) noexcept
{
    if (block != nullptr)
        ::munmap(block, size);
}

namespace {
// The heap's top when it was last advised; 0 until the heap is tuned.
std::atomic<std::uintptr_t> advisedTop{0};
}  // namespace

void TuneHeap() noexcept
{
#if defined(__GLIBC__)
    // The texts of the items live in the C heap, which grows at its top. The
    // heap is made to grow in large steps; buffers of a few MiB stay in the
    // heap, where they are reused instead of mapped afresh each time; no fast
    // bins, so that a whole game's texts are freed without consolidation.
    ::mallopt(M_TOP_PAD, 64 << 20);
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_MXFAST, 0);
    // Growth is counted from this top, and a value other than 0 is what switches AdviseHeapGrowth
    // on.
    advisedTop.store(reinterpret_cast<std::uintptr_t>(::sbrk(0)), std::memory_order_relaxed);
#endif
}

void AdviseHeapGrowth() noexcept
{
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    // Each new step of the heap is advised before the items touch it
    // (sbrk(0) only reads a variable).
    const std::uintptr_t advised = advisedTop.load(std::memory_order_relaxed);
    if (advised == 0)
        return;
    const auto top = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    if (top == advised)
        return;
    // Lowering the mark matters: pages the heap takes back later are fresh ones and need the
    // advice again.
    if (top < advised) {  // the heap gave memory back
        advisedTop.store(top, std::memory_order_relaxed);
        return;
    }
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // madvise wants a start on a page boundary. Rounding down, not up, keeps the page that holds
    // the old top included: with 4 KiB pages 0x5001800 becomes 0x5001000.
    const std::uintptr_t from = advised & ~(page - 1);
    ::madvise(reinterpret_cast<void*>(from), top - from, MADV_HUGEPAGE);
    advisedTop.store(top, std::memory_order_relaxed);
#endif
}

void AdviseHugePages(void* begin, std::size_t size) noexcept
{
#if defined(MADV_HUGEPAGE)
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // Rounds inwards, so that memory of neighbours is not advised: with 4 KiB pages, 0x3000 bytes
    // from 0x1800 leave 0x2000 to 0x4000.
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(begin) + size) & ~(page - 1);
    // A buffer without a whole page can put from above to, and the unsigned difference would wrap
    // to a huge length.
    if (from < to)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)begin;
    (void)size;
#endif
}

std::vector<std::string> Utf8Arguments(int argc, char** argv)
{
    // The bytes are copied as they stand, without a check that they are UTF-8.
    return std::vector<std::string>(argv, argv + argc);
}

void SetUpConsole() noexcept
{
    // A closed pipe is a write error the program answers, not its end.
    ::signal(SIGPIPE, SIG_IGN);
}

const char* FindBytes(const char* begin, std::size_t size, std::string_view what)
{
    // Works by length, so zero bytes in the data do not end the search as they would with strstr.
    return static_cast<const char*>(::memmem(begin, size, what.data(), what.size()));
}

bool ReaderGone(int err)
{
    return err == EPIPE;
}

bool IsTerminal(std::FILE* stream)
{
    return ::isatty(::fileno(stream)) != 0;
}

}  // namespace glossmith::platform
