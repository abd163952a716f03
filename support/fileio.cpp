// SPDX-License-Identifier: MIT
#include "support/fileio.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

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

TFaultScope::TFaultScope(TFaultHook hook) : FPrevious(std::exchange(Hook(), std::move(hook))) {}

TFaultScope::~TFaultScope()
{
    Hook() = std::move(FPrevious);
}

bool FileExists(const std::string& path)
{
    return platform::IsFile(path);
}

bool SameFile(const std::string& a, const std::string& b)
{
    TFileStamp sa, sb;
    if (platform::StampOf(a, sa) && platform::StampOf(b, sb))
        return sa.device == sb.device && sa.file == sb.file;
    std::error_code error;
    const std::filesystem::path pa = std::filesystem::weakly_canonical(ToPath(a), error);
    const std::filesystem::path pb = std::filesystem::weakly_canonical(ToPath(b), error);
    return pa == pb;
}

void MakeFolders(const std::string& path)
{
    if (path.empty() || platform::IsFolder(path))
        return;
    std::size_t end = path.size();
    while (end > 0 && platform::IsPathDelimiter(path[end - 1]))
        --end;
    std::size_t parent = end;
    while (parent > 0 && !platform::IsPathDelimiter(path[parent - 1]))
        --parent;
    if (parent > 0)
        MakeFolders(path.substr(0, parent));
    const std::string folder = path.substr(0, end);
    if (!platform::MakeFolder(folder))
        throw TFileError(folder + ": cannot create the folder: " + platform::ErrorText(errno));
}

std::string ReadWholeFile(const std::string& path, TFileStamp* stamp)
{
    if (Injected(TFileOp::Open, path))
        throw TFileError::Io(path, "cannot open file", errno);
    const int fd = platform::OpenForRead(path);
    if (fd < 0)
        throw TFileError::Io(path, "cannot open file", errno);
    TGuard closeFd([fd] { platform::Close(fd); });
    if (stamp != nullptr && !platform::StampOf(fd, *stamp))
        throw TFileError::Io(path, "cannot open file", errno);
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

bool StillTheSame(const std::string& path, const TFileStamp& stamp)
{
    TFileStamp now;
    return platform::StampOf(path, now) && now == stamp;
}

namespace {

// A fresh mark for a temporary file's name.
std::string TemporaryMark()
{
    static std::mt19937_64 random = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), static_cast<unsigned>(platform::ProcessId()),
                           static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())};
        return std::mt19937_64(seed);
    }();
    static std::mutex lock;
    const std::lock_guard<std::mutex> hold(lock);
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string mark(kTemporaryMarkSize, '0');
    for (char& c : mark)
        c = kDigits[random() % 36];
    return mark;
}

}  // namespace

std::string TemporaryNameFor(const std::string& target, std::string_view suffix)
{
    return target + "." + TemporaryMark() + std::string(suffix);
}

bool FaultInjected(TFileOp op, const std::string& path)
{
    return Injected(op, path);
}

bool IsTemporaryName(std::string_view name, std::string_view targetName, std::string_view suffix)
{
    const std::size_t size = targetName.size() + 1 + kTemporaryMarkSize + suffix.size();
    if (name.size() != size || name.substr(0, targetName.size()) != targetName || name[targetName.size()] != '.' ||
        name.substr(size - suffix.size()) != suffix)
        return false;
    for (const char c : name.substr(targetName.size() + 1, kTemporaryMarkSize))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return false;
    return true;
}

void RemoveTemporaryLeftovers(const std::string& target) noexcept
{
    try {
        const fs::path path = ToPath(target);
        const std::string folder = FromPath(path.parent_path());
        const std::string name = FromPath(path.filename());
        std::vector<platform::TFolderEntry> entries;
        if (!platform::ListFolder(folder, entries))
            return;
        for (const platform::TFolderEntry& entry : entries)
            if (!entry.folder && (IsTemporaryName(entry.name, name, ".tmp") || entry.name == name + ".tmp"))
                platform::RemoveLeftover(FromPath(path.parent_path() / ToPath(entry.name)));
    } catch (...) {
    }
}

namespace {

// Opens a file to read it, refusing anything but a regular file: a FIFO
// would wait for a writer forever, a device never end.
int OpenRegular(const std::string& path)
{
    if (Injected(TFileOp::Open, path))
        throw TFileError::Io(path, "cannot open file", errno);
    bool notRegular = false;
    const int fd = platform::OpenRegularForRead(path, notRegular);
    if (notRegular)
        throw TFileError(path + ": not a regular file (a FIFO, device or socket); it was not read");
    if (fd < 0)
        throw TFileError::Io(path, "cannot open file", errno);
    return fd;
}

}  // namespace

std::string ReadRegularFile(const std::string& path, std::size_t& size, const TReadUpTo& upTo, TFileStamp* stamp)
{
    const int fd = OpenRegular(path);
    TGuard closeFd([fd] { platform::Close(fd); });
    if (stamp != nullptr && !platform::StampOf(fd, *stamp))
        throw TFileError::Io(path, "cannot open file", errno);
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
    for (;;) {
        const std::size_t want = std::min(upTo ? upTo(data, size) : size, size);
        if (want <= data.size())
            break;
        data.reserve(want);
        if (data.capacity() >= kHugePagesFrom)
            platform::AdviseHugePages(data.data(), data.capacity());
        const std::size_t before = data.size();
        readUpTo(want);
        if (data.size() < want || data.size() == before)
            break;  // the file ended sooner than its size said
    }
    return data;
}

std::string KeepDatedCopy(const std::string& path)
{
    const std::string real = platform::ResolveLinks(path);
    std::tm local {};
    char stamp[32] = "copy";
    if (platform::LocalTime(std::time(nullptr), local))
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H-%M-%S", &local);
    // The copy comes before the file is replaced: a folder that cannot be
    // flushed ends the command there, with nothing replaced.
    const auto flushed = [](const std::string& copy) {
        try {
            SyncFolderOf(copy);
        } catch (const TNotDurableError& e) {
            throw TFileError(e.what());
        }
    };
    std::string temp;  // the copy's bytes, once written
    for (int n = 1;; ++n) {
        std::string copy = path + "." + stamp;
        if (n > 1) {
            copy += '-';
            copy += std::to_string(n);
        }
        copy += ".bak";
        if (temp.empty()) {
            if (Injected(TFileOp::Create, copy))
                throw TFileError::Io(copy, "cannot create file", errno);
            // A second name for the same bytes costs nothing; the file system
            // refuses it when the name is taken.
            if (platform::Link(real, copy) == 0) {
                flushed(copy);
                return copy;
            }
            if (errno == EEXIST)
                continue;
        }
        // No such links here (another file system, or none at all): a copy,
        // written under a temporary name (a leftover if the run is killed,
        // never a torn copy under the final name) and given its name only
        // when complete, where no file has that name.
        if (temp.empty()) {
            try {
                TOutputFile out(path, ".tmp", real);
                temp = out.Path();
                TInputFile in(real);
                char block[1 << 16];
                while (const std::size_t got = in.Read(block, sizeof block))
                    out.Write(std::string_view(block, got));
                out.Commit();
            } catch (...) {
                if (!temp.empty())
                    RemoveFile(temp);
                throw;
            }
        }
        if (Injected(TFileOp::Rename, temp) || platform::RenameNoReplace(temp, copy) != 0) {
            if (errno == EEXIST)
                continue;
            const int err = errno;
            RemoveFile(temp);
            throw TFileError::Io(temp, "cannot rename to " + copy, err);
        }
        flushed(copy);
        return copy;
    }
}

TInputFile::TInputFile(std::string path) : FPath(std::move(path))
{
    FFd = OpenRegular(FPath);
}

TInputFile::~TInputFile()
{
    if (FFd >= 0)
        platform::Close(FFd);
}

std::size_t TInputFile::Read(char* buffer, std::size_t size)
{
    if (Injected(TFileOp::Read, FPath))
        throw TFileError::Io(FPath, "cannot read file", errno);
    if (FPositioned) {
        size = static_cast<std::size_t>(std::min<unsigned long long>(size, FEnd - FOffset));
        if (size == 0)
            return 0;
        const long long n = platform::ReadAt(FFd, buffer, size, static_cast<long long>(FOffset));
        if (n < 0)
            throw TFileError::Io(FPath, "cannot read file", errno);
        FOffset += static_cast<unsigned long long>(n);
        return static_cast<std::size_t>(n);
    }
    const long long n = platform::ReadSome(FFd, buffer, size);
    if (n < 0)
        throw TFileError::Io(FPath, "cannot read file", errno);
    return static_cast<std::size_t>(n);
}

void TInputFile::ReadFrom(unsigned long long offset, unsigned long long limit)
{
    FPositioned = true;
    FOffset = offset;
    FEnd = limit > ~0ull - offset ? ~0ull : offset + limit;
}

namespace {
// From this size on, a file's blocks are written on a second thread.
constexpr unsigned long long kBackgroundFrom = 4ull << 20;
// How far the second thread may fall behind, in blocks, before the caller
// waits for it; and how often it asks the system to start the disk writes.
constexpr std::size_t kBlocksAhead = 3;
constexpr unsigned long long kWritebackEvery = 8ull << 20;
// How much of what is on its way to disk stays in the system's cache behind
// the writing: a file of gigabytes does not take as much of the memory
// (memory that may first have to be made ready for it), and what it leaves
// is used again by the next blocks.
constexpr unsigned long long kCachedBehind = 64ull << 20;
}  // namespace

// The second thread of a large file: it writes the blocks handed to it in
// order and hands their memory back for the next ones.
class TOutputFile::TBackground {
public:
    TBackground(int fd, unsigned long long offset) : FFd(fd), FOffset(offset), FStarted(offset), FDropped(offset)
    {
        FThread = std::thread([this] { Run(); });
    }
    ~TBackground() { Stop(); }

    // Queues block (left empty, with the memory of an earlier block when
    // there is one); 0, or the error of an earlier write.
    int Queue(std::string& block)
    {
        std::unique_lock lock(FMutex);
        FChanged.wait(lock, [&] { return FQueued.size() < kBlocksAhead || FError != 0; });
        if (FError != 0)
            return FError;
        FQueued.push_back(std::move(block));
        block.clear();
        if (!FSpare.empty()) {
            block.swap(FSpare.back());
            FSpare.pop_back();
        }
        FChanged.notify_all();
        return 0;
    }
    // Waits until every queued block is written and ends the thread; 0, or
    // the error of the first write that failed.
    int Finish()
    {
        Stop();
        return FError;
    }

private:
    void Stop() noexcept
    {
        {
            std::lock_guard lock(FMutex);
            FStop = true;
        }
        FChanged.notify_all();
        if (FThread.joinable())
            FThread.join();
    }

    void Run()
    {
        std::unique_lock lock(FMutex);
        for (;;) {
            FChanged.wait(lock, [&] { return !FQueued.empty() || FStop; });
            if (FQueued.empty())
                return;
            std::string block = std::move(FQueued.front());
            FQueued.pop_front();
            const bool failed = FError != 0;
            lock.unlock();
            int error = 0;
            if (!failed)
                error = WriteAll(block);
            block.clear();
            lock.lock();
            if (error != 0 && FError == 0)
                FError = error;
            FSpare.push_back(std::move(block));
            FChanged.notify_all();
        }
    }

    int WriteAll(const std::string& block)
    {
        std::size_t done = 0;
        while (done < block.size()) {
            const long long n = platform::WriteSome(FFd, block.data() + done, block.size() - done);
            if (n < 0)
                return errno != 0 ? errno : EIO;
            done += static_cast<std::size_t>(n);
        }
        FOffset += block.size();
        if (FOffset - FStarted >= kWritebackEvery) {
            platform::StartWriteback(FFd, static_cast<long long>(FStarted), static_cast<long long>(FOffset - FStarted));
            FStarted = FOffset;
            if (FStarted - FDropped > kCachedBehind + kWritebackEvery) {
                const unsigned long long to = FStarted - kCachedBehind;
                if (const int error = platform::DropWritten(FFd, static_cast<long long>(FDropped),
                                                            static_cast<long long>(to - FDropped));
                    error != 0)
                    return error;
                FDropped = to;
            }
        }
        return 0;
    }

    const int FFd;
    unsigned long long FOffset;   // the file's size so far
    unsigned long long FStarted;  // up to where the disk writes were asked for
    unsigned long long FDropped;  // up to where they were waited for and left to the system
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::deque<std::string> FQueued;
    std::vector<std::string> FSpare;
    int FError = 0;
    bool FStop = false;
    std::thread FThread;
};

TOutputFile::TOutputFile(const std::string& target, std::string_view suffix, const std::string& modeFrom)
{
    FMode = platform::DefaultFileMode();
    if (!modeFrom.empty())
        platform::ModeOf(modeFrom, FMode);
    const auto failed = [&] { return TFileError::Io(target, "cannot create a temporary file beside it", errno); };
    if (Injected(TFileOp::Create, target))
        throw failed();
    // Created new and private under a name no other run has; the file gets
    // its mode in Commit(). A name taken already (by chance) is passed over.
    for (int attempt = 0; FFd < 0; ++attempt) {
        FPath = target + "." + TemporaryMark() + std::string(suffix);
        FFd = platform::CreatePrivate(FPath);
        if (FFd < 0 && (errno != EEXIST || attempt == 100))
            throw failed();
    }
}

TOutputFile::~TOutputFile()
{
    FBackground.reset();
    if (FFd >= 0)
        platform::Close(FFd);
}

void TOutputFile::WriteNow(const char* bytes, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        if (Injected(TFileOp::Write, FPath))
            throw TFileError::Io(FPath, "cannot write file", errno);
        const long long n = platform::WriteSome(FFd, bytes + done, size - done);
        if (n < 0)
            throw TFileError::Io(FPath, "cannot write file", errno);
        done += static_cast<std::size_t>(n);
    }
    FWritten += size;
}

bool TOutputFile::WritesHere(std::size_t size) const
{
    return !FBackground && FWritten + size < kBackgroundFrom;
}

void TOutputFile::Queue(std::string& block)
{
    if (Injected(TFileOp::Write, FPath))
        throw TFileError::Io(FPath, "cannot write file", errno);
    if (!FBackground)
        FBackground = std::make_unique<TBackground>(FFd, FWritten);
    const std::size_t size = block.size();
    if (const int error = FBackground->Queue(block); error != 0)
        throw TFileError::Io(FPath, "cannot write file", error);
    FWritten += size;
}

void TOutputFile::Pass(std::string_view bytes)
{
    if (bytes.empty())
        return;
    if (WritesHere(bytes.size())) {
        WriteNow(bytes.data(), bytes.size());
        return;
    }
    FSpare.assign(bytes);
    Queue(FSpare);
}

void TOutputFile::FlushBuffer()
{
    const std::size_t used = FUsed;
    FUsed = 0;
    Pass(std::string_view(FBuffer, used));
}

void TOutputFile::Write(std::string_view bytes)
{
    if (bytes.size() >= sizeof(FBuffer) - FUsed) {
        FlushBuffer();
        if (bytes.size() >= sizeof(FBuffer)) {
            // Large pieces go on as they are.
            Pass(bytes);
            return;
        }
    }
    std::memcpy(FBuffer + FUsed, bytes.data(), bytes.size());
    FUsed += bytes.size();
}

void TOutputFile::Give(std::string& block)
{
    FlushBuffer();
    if (block.empty())
        return;
    if (WritesHere(block.size())) {
        WriteNow(block.data(), block.size());
        block.clear();
        return;
    }
    Queue(block);
}

void TOutputFile::WriteRest()
{
    FlushBuffer();
    if (FBackground) {
        const int error = FBackground->Finish();
        FBackground.reset();
        if (error != 0)
            throw TFileError::Io(FPath, "cannot write file", error);
    }
    platform::SetMode(FFd, FMode);
}

void TOutputFile::Commit()
{
    WriteRest();
    if (Injected(TFileOp::Flush, FPath) || platform::Sync(FFd) != 0)
        throw TFileError::Io(FPath, "cannot flush file to disk", errno);
    const int fd = FFd;
    FFd = -1;
    if (platform::Close(fd) != 0)
        throw TFileError::Io(FPath, "cannot close file", errno);
}

void TOutputFile::CommitIn(TFlusher& flusher)
{
    WriteRest();
    if (Injected(TFileOp::Flush, FPath))
        throw TFileError::Io(FPath, "cannot flush file to disk", errno);
    // The disk writes begin now; the flusher's thread waits for them.
    platform::StartWriteback(FFd, 0, static_cast<long long>(FWritten));
    const int fd = FFd;
    FFd = -1;
    flusher.Add(fd, FPath);
}

struct TFlusher::TState {
    // At most this many files are open and waiting at once.
    static constexpr std::size_t kPending = 64;
    struct TFile {
        int fd;
        std::string path;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<TFile> queued;
    bool busy = false;  // the thread is flushing one
    bool stop = false;
    std::string failedPath, failedWhat;
    int failedErrno = 0;
    std::thread thread;

    void Run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return !queued.empty() || stop; });
            if (queued.empty())
                return;
            TFile file = std::move(queued.front());
            queued.pop_front();
            busy = true;
            lock.unlock();
            const char* what = nullptr;
            int err = 0;
            if (platform::Sync(file.fd) != 0) {
                what = "cannot flush file to disk";
                err = errno;
            }
            if (platform::Close(file.fd) != 0 && what == nullptr) {
                what = "cannot close file";
                err = errno;
            }
            lock.lock();
            busy = false;
            if (what != nullptr && failedWhat.empty()) {
                failedPath = std::move(file.path);
                failedWhat = what;
                failedErrno = err;
            }
            changed.notify_all();
        }
    }
};

TFlusher::TFlusher() : FState(std::make_unique<TState>())
{
    FState->thread = std::thread([s = FState.get()] { s->Run(); });
}

TFlusher::~TFlusher()
{
    {
        std::lock_guard lock(FState->mutex);
        FState->stop = true;
    }
    FState->changed.notify_all();
    FState->thread.join();
}

void TFlusher::Add(int fd, const std::string& path)
{
    std::unique_lock lock(FState->mutex);
    FState->changed.wait(lock, [&] { return FState->queued.size() < TState::kPending; });
    FState->queued.push_back({fd, path});
    FState->changed.notify_all();
}

void TFlusher::Wait()
{
    std::unique_lock lock(FState->mutex);
    FState->changed.wait(lock, [&] { return FState->queued.empty() && !FState->busy; });
    if (!FState->failedWhat.empty()) {
        const std::string path = std::move(FState->failedPath);
        const std::string what = std::move(FState->failedWhat);
        FState->failedWhat.clear();
        throw TFileError::Io(path, what, FState->failedErrno);
    }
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

void SyncFolder(const std::string& folder)
{
    const std::string shown = folder.empty() ? std::string(".") : folder;
    const char* const lost = "; the files just renamed in it may not survive a power cut";
    if (Injected(TFileOp::Open, shown))
        throw TNotDurableError(shown, 0, "cannot open folder to flush it to disk: " + platform::ErrorText(errno) + lost);
    if (Injected(TFileOp::Flush, shown))
        throw TNotDurableError(shown, 0, "cannot flush folder to disk: " + platform::ErrorText(errno) + lost);
    if (const int step = platform::SyncFolder(folder); step != 0)
        throw TNotDurableError(shown, 0,
                               std::string(step == -1 ? "cannot open folder to flush it to disk: "
                                                      : "cannot flush folder to disk: ") +
                                   platform::ErrorText(errno) + lost);
}

void SyncFolderOf(const std::string& path)
{
    SyncFolder(FromPath(ToPath(path).parent_path()));
}

void WriteFileAtomically(const std::string& target, const std::function<void(TOutputFile&)>& produce,
                         TReporter* reporter, const std::function<void()>& beforeRename)
{
    TPreparedFile prepared(target, produce, reporter);
    if (beforeRename)
        beforeRename();
    prepared.PutInPlace();
    prepared.SyncFolder();
}

TWriteEnd WriteFileUnlessStopped(const std::string& target, const TStoppableProducer& produce, TReporter* reporter,
                                 const std::function<void()>& beforeRename)
{
    TPreparedFile prepared(TPreparedFile::TStoppable{}, target, produce, reporter);
    if (prepared.Stopped())
        return TWriteEnd::Stopped;
    if (beforeRename)
        beforeRename();
    prepared.PutInPlace();
    prepared.SyncFolder();
    return TWriteEnd::Done;
}

TPreparedFile::TPreparedFile(const std::string& target, const std::function<void(TOutputFile&)>& produce,
                             TReporter* reporter)
    : TPreparedFile(TStoppable{}, target, [&](TOutputFile& out) {
          produce(out);
          return TWriteEnd::Done;
      }, reporter)
{
}

TPreparedFile::TPreparedFile(TStoppable, const std::string& target, const TStoppableProducer& produce,
                             TReporter* reporter)
    : FTarget(target), FReporter(reporter)
{
    // Through a symbolic link the file it points to is replaced, beside
    // itself; the link stays a link.
    FReal = platform::ResolveLinks(target);
    const bool exists = FileExists(FReal);
    if (exists && platform::IsReadOnly(FReal))
        throw TFileError(target + ": the file is read-only; it was left as it was");
    try {
        {
            TOutputFile out(FReal, ".tmp", exists ? FReal : std::string());
            FTemp = out.Path();
            FStopped = produce(out) == TWriteEnd::Stopped;
            if (!FStopped)
                Blocking([&] { out.Commit(); });
        }
        // Closed first: a file still open cannot be removed everywhere.
        if (FStopped) {
            RemoveFile(FTemp);
            FTemp.clear();
        }
    } catch (...) {
        if (!FTemp.empty())
            RemoveFile(FTemp);
        throw;
    }
}

TPreparedFile::~TPreparedFile()
{
    if (!FTemp.empty())
        RemoveFile(FTemp);
}

void TPreparedFile::Blocking(const std::function<void()>& step)
{
    if (FReporter != nullptr)
        RunBlocking(*FReporter, step);
    else
        step();
}

void TPreparedFile::PutInPlace()
{
    Blocking([&] { ReplaceFile(FTemp, FReal); });
    FTemp.clear();
}

void TPreparedFile::SyncFolder()
{
    Blocking([&] { SyncFolderOf(FReal); });
}

void TReadFiles::Note(const std::string& path)
{
    TNoted noted;
    noted.path = path;
    noted.there = platform::StampOf(path, noted.stamp);
    FNoted.push_back(std::move(noted));
}

void TReadFiles::Check(const std::string& command) const
{
    for (const TNoted& noted : FNoted) {
        TFileStamp now;
        const bool there = platform::StampOf(noted.path, now);
        if (there != noted.there || (there && !(now == noted.stamp)))
            throw TFileError(noted.path, 0,
                             "changed by another program while the " + command + " ran; nothing was changed");
    }
}

}  // namespace glossmith
