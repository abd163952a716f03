#include "support/fileio.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

#include "support/errors.h"
#include "support/guard.h"
#include "support/platform.h"

namespace glossmith {

namespace fs = std::filesystem;

namespace {

TFaultHook& Hook()
{
    static TFaultHook hook;
    return hook;
}

// Whole-file reads from this size on ask for huge pages.
constexpr std::size_t kHugePagesFrom = std::size_t{4} << 20;

// True when the test seam wants this operation to fail; sets errno then.
bool Injected(TFileOp op, const std::string& path)
{
    const TFaultHook& hook = Hook();
    if (hook && hook(op, path)) {
        errno = EIO;
        return true;
    }
    return false;
}

}  // namespace

fs::path ToPath(const std::string& utf8)
{
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string FromPath(const fs::path& path)
{
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

TFaultScope::TFaultScope(TFaultHook hook) : previous_(std::exchange(Hook(), std::move(hook))) {}

TFaultScope::~TFaultScope()
{
    Hook() = std::move(previous_);
}

bool FileExists(const std::string& path)
{
    return platform::IsFile(path);
}

std::string ReadWholeFile(const std::string& path)
{
    if (Injected(TFileOp::Open, path))
        throw TFileError::Io(path, "cannot open file", errno);
    const int fd = platform::OpenForRead(path);
    if (fd < 0)
        throw TFileError::Io(path, "cannot open file", errno);
    TGuard closeFd([fd] { platform::Close(fd); });
    std::string data;
    const long long size = platform::SizeOf(fd);
    // Room for the size and one byte more, so that the read that finds the
    // end does not have to grow the string; a file that grew meanwhile is
    // read on. A large file's room is given huge pages before it is touched.
    data.reserve(size > 0 ? static_cast<std::size_t>(size) + 1 : std::size_t{1} << 16);
    if (data.capacity() >= kHugePagesFrom)
        platform::AdviseHugePages(data.data(), data.capacity());
    // Read through a block that stays in the cache and appended, so that the
    // string's room is written once (resizing first would fill it with zeros
    // and then overwrite them).
    char block[1 << 16];
    for (;;) {
        if (Injected(TFileOp::Read, path))
            throw TFileError::Io(path, "cannot read file", errno);
        const long long n = platform::ReadSome(fd, block, sizeof block);
        if (n < 0)
            throw TFileError::Io(path, "cannot read file", errno);
        if (n == 0)
            break;
        data.append(block, static_cast<std::size_t>(n));
    }
    return data;
}

std::string ReadRegularFile(const std::string& path, std::size_t& size, std::size_t headSize,
                            const std::function<bool(std::string_view head, std::size_t size)>& wanted)
{
    if (Injected(TFileOp::Open, path))
        throw TFileError::Io(path, "cannot open file", errno);
    bool notRegular = false;
    const int fd = platform::OpenRegularForRead(path, notRegular);
    if (notRegular)
        throw TFileError(path + ": not a regular file (a FIFO, device or socket); it was not read");
    if (fd < 0)
        throw TFileError::Io(path, "cannot open file", errno);
    TGuard closeFd([fd] { platform::Close(fd); });
    const long long known = platform::SizeOf(fd);
    size = known > 0 ? static_cast<std::size_t>(known) : 0;
    std::string data;
    // Reads up to limit bytes in all, through a block that stays in the cache.
    const auto readUpTo = [&](std::size_t limit) {
        char block[1 << 16];
        while (data.size() < limit) {
            if (Injected(TFileOp::Read, path))
                throw TFileError::Io(path, "cannot read file", errno);
            const long long n = platform::ReadSome(fd, block, std::min(sizeof block, limit - data.size()));
            if (n < 0)
                throw TFileError::Io(path, "cannot read file", errno);
            if (n == 0)
                break;
            data.append(block, static_cast<std::size_t>(n));
        }
    };
    if (wanted) {
        readUpTo(std::min(headSize, size));
        if (!wanted(data, size))
            return data;
    }
    data.reserve(size);
    if (data.capacity() >= kHugePagesFrom)
        platform::AdviseHugePages(data.data(), data.capacity());
    readUpTo(size);
    return data;
}

std::string KeepDatedCopy(const std::string& path)
{
    const std::string real = platform::ResolveLinks(path);
    std::tm local {};
    char stamp[32] = "copy";
    if (platform::LocalTime(std::time(nullptr), local))
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H-%M-%S", &local);
    for (int n = 1;; ++n) {
        const std::string copy = path + "." + stamp + (n > 1 ? "-" + std::to_string(n) : std::string()) + ".bak";
        if (Injected(TFileOp::Create, copy))
            throw TFileError::Io(copy, "cannot create file", errno);
        // A second name for the same bytes costs nothing; the file system
        // refuses it when the name is taken.
        if (platform::Link(real, copy) == 0) {
            SyncFolderOf(copy);
            return copy;
        }
        if (errno == EEXIST)
            continue;
        // No such links here (another file system, or none at all): a copy,
        // created only where no file has the name.
        const int fd = platform::CreatePrivate(copy);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            throw TFileError::Io(copy, "cannot create file", errno);
        }
        try {
            TGuard closeFd([fd] { platform::Close(fd); });
            TInputFile in(real);
            char block[1 << 16];
            while (const std::size_t got = in.Read(block, sizeof block)) {
                for (std::size_t done = 0; done < got;) {
                    const long long put = Injected(TFileOp::Write, copy) ? -1 : platform::WriteSome(fd, block + done, got - done);
                    if (put < 0)
                        throw TFileError::Io(copy, "cannot write file", errno);
                    done += static_cast<std::size_t>(put);
                }
            }
            int mode = platform::DefaultFileMode();
            platform::ModeOf(real, mode);
            platform::SetMode(fd, mode);
            if (Injected(TFileOp::Flush, copy) || platform::Sync(fd) != 0)
                throw TFileError::Io(copy, "cannot flush file to disk", errno);
        } catch (...) {
            RemoveFile(copy);
            throw;
        }
        SyncFolderOf(copy);
        return copy;
    }
}

TInputFile::TInputFile(std::string path) : path_(std::move(path))
{
    if (Injected(TFileOp::Open, path_))
        throw TFileError::Io(path_, "cannot open file", errno);
    fd_ = platform::OpenForRead(path_);
    if (fd_ < 0)
        throw TFileError::Io(path_, "cannot open file", errno);
}

TInputFile::~TInputFile()
{
    if (fd_ >= 0)
        platform::Close(fd_);
}

std::size_t TInputFile::Read(char* buffer, std::size_t size)
{
    if (Injected(TFileOp::Read, path_))
        throw TFileError::Io(path_, "cannot read file", errno);
    const long long n = platform::ReadSome(fd_, buffer, size);
    if (n < 0)
        throw TFileError::Io(path_, "cannot read file", errno);
    return static_cast<std::size_t>(n);
}

TOutputFile::TOutputFile(std::string path, const std::string& modeFrom) : path_(std::move(path))
{
    mode_ = platform::DefaultFileMode();
    if (!modeFrom.empty())
        platform::ModeOf(modeFrom, mode_);
    if (Injected(TFileOp::Create, path_))
        throw TFileError::Io(path_, "cannot create file", errno);
    // A leftover of a killed run, read-only or not, is removed rather than
    // opened; the new file is created private and gets its mode in Commit().
    platform::RemoveLeftover(path_);
    fd_ = platform::CreatePrivate(path_);
    if (fd_ < 0)
        throw TFileError::Io(path_, "cannot create file", errno);
}

TOutputFile::~TOutputFile()
{
    if (fd_ >= 0)
        platform::Close(fd_);
}

void TOutputFile::FlushBuffer()
{
    std::size_t done = 0;
    while (done < used_) {
        if (Injected(TFileOp::Write, path_))
            throw TFileError::Io(path_, "cannot write file", errno);
        const long long n = platform::WriteSome(fd_, buffer_ + done, used_ - done);
        if (n < 0)
            throw TFileError::Io(path_, "cannot write file", errno);
        done += static_cast<std::size_t>(n);
    }
    used_ = 0;
}

void TOutputFile::Write(std::string_view bytes)
{
    if (bytes.size() >= sizeof(buffer_) - used_) {
        FlushBuffer();
        if (bytes.size() >= sizeof(buffer_)) {
            // Large pieces go straight to the file.
            std::size_t done = 0;
            while (done < bytes.size()) {
                if (Injected(TFileOp::Write, path_))
                    throw TFileError::Io(path_, "cannot write file", errno);
                const long long n = platform::WriteSome(fd_, bytes.data() + done, bytes.size() - done);
                if (n < 0)
                    throw TFileError::Io(path_, "cannot write file", errno);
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
    platform::SetMode(fd_, mode_);
    if (Injected(TFileOp::Flush, path_) || platform::Sync(fd_) != 0)
        throw TFileError::Io(path_, "cannot flush file to disk", errno);
    const int fd = fd_;
    fd_ = -1;
    if (platform::Close(fd) != 0)
        throw TFileError::Io(path_, "cannot close file", errno);
}

void ReplaceFile(const std::string& from, const std::string& to)
{
    if (Injected(TFileOp::Rename, from))
        throw TFileError::Io(from, "cannot rename to " + to, errno);
    if (platform::Replace(from, to) != 0)
        throw TFileError::Io(from, "cannot rename to " + to, errno);
}

bool RemoveFile(const std::string& path) noexcept
{
    if (Injected(TFileOp::Remove, path))
        return false;
    return platform::Remove(path) == 0;
}

void SyncFolder(const std::string& folder) noexcept
{
    platform::SyncFolder(folder);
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
    // Through a symbolic link the file it points to is replaced, beside
    // itself; the link stays a link.
    const std::string real = platform::ResolveLinks(target);
    const bool exists = FileExists(real);
    if (exists && platform::IsReadOnly(real))
        throw TFileError(target + ": the file is read-only; it was left as it was");
    const std::string temp = real + ".tmp";
    try {
        TOutputFile out(temp, exists ? real : std::string());
        produce(out);
        out.Commit();
        ReplaceFile(temp, real);
    } catch (...) {
        RemoveFile(temp);
        throw;
    }
    SyncFolderOf(real);
}

}  // namespace glossmith
