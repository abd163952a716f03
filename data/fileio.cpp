/*
 * Reads and writes files through raw descriptors, with the same code serving POSIX and Windows,
 * and reports failures as TFileError except in the calls that return a bool or stay silent. Input
 * is either taken whole in one call or pulled in pieces through TInputFile. Output passes through
 * the buffer of TOutputFile and counts as finished only after Commit(). WriteFileAtomically() ties
 * these together: it fills a temporary file beside the target, commits it, renames it over the
 * target and then syncs the folder. One hook, shared by the whole process, can make single
 * operations fail.
 */
#include "data/fileio.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "data/errors.h"

namespace glossmith {

namespace fs = std::filesystem;

namespace {

TFaultHook& Hook()
{
    // Built on first use, so a hook can be set even while static objects elsewhere are still being
    // constructed.
    static TFaultHook hook;
    return hook;
}

// True when the test seam wants this operation to fail; sets errno then.
bool Injected(TFileOp op, const std::string& path)
{
    const TFaultHook& hook = Hook();
    if (hook && hook(op, path)) {
        // Callers build their error from errno right after this, so an injected failure takes the
        // same path as a real one.
        errno = EIO;
        return true;
    }
    return false;
}

#ifdef _WIN32
int OpenFile(const std::string& path, int flags, int mode)
{
    int fd = -1;
    // Binary mode keeps the C runtime from turning CR LF into LF on reading and back on writing.
    _wsopen_s(&fd, ToPath(path).c_str(), flags | _O_BINARY, _SH_DENYWR, mode);
    return fd;
}
int SyncFd(int fd)
{
    return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) ? 0 : -1;
}
#define read _read
#define write _write
#define close _close
#else
int OpenFile(const std::string& path, int flags, int mode)
{
    int fd;
    // A signal can interrupt the open, so EINTR means trying again. O_CLOEXEC keeps the descriptor
    // out of programs started by exec.
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}
int SyncFd(int fd)
{
    return ::fsync(fd);
}
#endif

}  // namespace

fs::path ToPath(const std::string& utf8)
{
    // Going through char8_t makes the library take the bytes as UTF-8; on Windows a plain
    // std::string would be read in the local code page.
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string FromPath(const fs::path& path)
{
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

void SetFaultHook(TFaultHook hook)
{
    Hook() = std::move(hook);
}

bool FileExists(const std::string& path)
{
    std::error_code ec;
    const fs::file_status st = fs::status(ToPath(path), ec);
    return !ec && fs::exists(st) && !fs::is_directory(st);
}

std::string ReadWholeFile(const std::string& path)
{
    if (Injected(TFileOp::Open, path))
        throw TFileError::Io(path, "cannot open file", errno);
    const int fd = OpenFile(path, O_RDONLY, 0);
    if (fd < 0)
        throw TFileError::Io(path, "cannot open file", errno);
    std::string data;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        data.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[1 << 16];
    for (;;) {
        if (Injected(TFileOp::Read, path)) {
            // Saved first, because close may overwrite errno.
            const int err = errno;
            ::close(fd);
            throw TFileError::Io(path, "cannot read file", err);
        }
        // Read straight into the string when its size is known.
        const std::size_t room = data.capacity() - data.size();
        // The string is stretched to its capacity for the read, then cut back to what arrived.
        // With 100 bytes of capacity and 40 held, room is 60: a read of 25 leaves 65 and the loop
        // goes on, a read of 0 restores 40 and ends it.
        if (room > 0) {
            const std::size_t old = data.size();
            data.resize(data.capacity());
            const auto n = ::read(fd, data.data() + old, static_cast<unsigned>(room));
            if (n < 0) {
                const int err = errno;
                if (err == EINTR) {
                    data.resize(old);
                    continue;
                }
                ::close(fd);
                throw TFileError::Io(path, "cannot read file", err);
            }
            data.resize(old + static_cast<std::size_t>(n));
            if (n > 0)
                continue;
            break;
        }
        // The string is full here, as when the file just fitted the reserved size. Reading into
        // the side buffer finds the end without growing the string; bytes that still arrive are
        // appended.
        const auto n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            const int err = errno;
            if (err == EINTR)
                continue;
            ::close(fd);
            throw TFileError::Io(path, "cannot read file", err);
        }
        if (n == 0)
            break;
        data.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return data;
}

TInputFile::TInputFile(std::string path) : path_(std::move(path))
{
    if (Injected(TFileOp::Open, path_))
        throw TFileError::Io(path_, "cannot open file", errno);
    fd_ = OpenFile(path_, O_RDONLY, 0);
    if (fd_ < 0)
        throw TFileError::Io(path_, "cannot open file", errno);
}

TInputFile::~TInputFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::size_t TInputFile::Read(char* buffer, std::size_t size)
{
    for (;;) {
        if (Injected(TFileOp::Read, path_))
            throw TFileError::Io(path_, "cannot read file", errno);
        // The cap of 1 GiB keeps the count within the cast to unsigned. Fewer bytes than asked may
        // come back; 0 for a nonzero size means the end of the file.
        const auto n = ::read(fd_, buffer, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            throw TFileError::Io(path_, "cannot read file", errno);
    }
}

TOutputFile::TOutputFile(std::string path, const std::string& modeFrom) : path_(std::move(path))
{
    int mode = 0666;
    struct stat st {};
    if (!modeFrom.empty() && ::stat(modeFrom.c_str(), &st) == 0)
        mode = static_cast<int>(st.st_mode & 07777);
    if (Injected(TFileOp::Create, path_))
        throw TFileError::Io(path_, "cannot create file", errno);
    // The umask trims the mode of a new file: 0664 under umask 022 becomes 0644, which the fchmod
    // below puts right.
    fd_ = OpenFile(path_, O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd_ < 0)
        throw TFileError::Io(path_, "cannot create file", errno);
#ifndef _WIN32
    // An existing file kept its old bits through O_TRUNC; give it the wanted ones.
    if (!modeFrom.empty())
        ::fchmod(fd_, static_cast<mode_t>(mode));
#endif
}

// Bytes still in the buffer are dropped, not written: without Commit() the file counts as
// abandoned.
TOutputFile::~TOutputFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void TOutputFile::FlushBuffer()
{
    std::size_t done = 0;
    while (done < used_) {
        if (Injected(TFileOp::Write, path_))
            throw TFileError::Io(path_, "cannot write file", errno);
        const auto n = ::write(fd_, buffer_ + done, static_cast<unsigned>(used_ - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw TFileError::Io(path_, "cannot write file", errno);
        }
        done += static_cast<std::size_t>(n);
    }
    used_ = 0;
}

void TOutputFile::Write(std::string_view bytes)
{
    // A piece that would exactly fill the buffer also flushes it, so used_ stays below the buffer
    // size between calls. Flushing before a large piece is written directly keeps the bytes in
    // order.
    if (bytes.size() >= sizeof(buffer_) - used_) {
        FlushBuffer();
        if (bytes.size() >= sizeof(buffer_)) {
            // Large pieces go straight to the file.
            std::size_t done = 0;
            while (done < bytes.size()) {
                if (Injected(TFileOp::Write, path_))
                    throw TFileError::Io(path_, "cannot write file", errno);
                const auto n = ::write(fd_, bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
                if (n < 0) {
                    if (errno == EINTR)
                        continue;
                    throw TFileError::Io(path_, "cannot write file", errno);
                }
                done += static_cast<std::size_t>(n);
            }
            return;
        }
    }
    std::memcpy(buffer_ + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
}

void TOutputFile::Commit()
{
    FlushBuffer();
    if (Injected(TFileOp::Flush, path_) || SyncFd(fd_) != 0)
        throw TFileError::Io(path_, "cannot flush file to disk", errno);
    const int fd = fd_;
    // Cleared before the close, so that the destructor does not close the same descriptor again
    // when this throws.
    fd_ = -1;
    if (::close(fd) != 0)
        throw TFileError::Io(path_, "cannot close file", errno);
}

void ReplaceFile(const std::string& from, const std::string& to)
{
    if (Injected(TFileOp::Rename, from))
        throw TFileError::Io(from, "cannot rename to " + to, errno);
    std::error_code ec;
    fs::rename(ToPath(from), ToPath(to), ec);
    if (ec)
        throw TFileError(from + ": cannot rename to " + to + ": " + ec.message());
}

bool RemoveFile(const std::string& path) noexcept
{
    if (Injected(TFileOp::Remove, path))
        return false;
    std::error_code ec;
    // Also false when there was nothing to remove.
    return fs::remove(ToPath(path), ec) && !ec;
}

void SyncFolder(const std::string& folder) noexcept
{
#ifndef _WIN32
    // A bare file name has an empty parent path, which stands for the current folder.
    const int fd = OpenFile(folder.empty() ? std::string(".") : folder, O_RDONLY | O_DIRECTORY, 0);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    (void)folder;
#endif
}

void SyncFolderOf(const std::string& path) noexcept
{
    try {
        SyncFolder(FromPath(ToPath(path).parent_path()));
    } catch (...) {
    }
}

void WriteFileAtomically(const std::string& target, const std::function<void(TOutputFile&)>& produce)
{
    const std::string temp = target + ".tmp";
    try {
        TOutputFile out(temp, FileExists(target) ? target : std::string());
        produce(out);
        // Must come before the rename: the target's name may only pass to contents that are
        // complete and on disk.
        out.Commit();
        ReplaceFile(temp, target);
    } catch (...) {
        // The stack has unwound by now, so the temporary file is closed before it is removed.
        RemoveFile(temp);
        throw;
    }
    // Makes the rename itself durable. The target is already replaced, so a failure here is not
    // reported.
    SyncFolderOf(target);
}

}  // namespace glossmith
