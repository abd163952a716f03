// SPDX-License-Identifier: MIT
// The core's file layer. Every open, read, write, flush, rename and delete of
// the core goes through here, so that saves are atomic and durable in one
// place, and so that tests can make any of these steps fail on purpose.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/platform.h"
#include "support/report.h"

namespace glossmith {

// Paths are UTF-8 strings in the core; these convert to and from the
// platform's path type without loss.
std::filesystem::path ToPath(const std::string& utf8);
std::string FromPath(const std::filesystem::path& path);

enum class TFileOp { Open, Read, Create, Write, Flush, Rename, Remove };

// Test seam: while a TFaultScope lives, its hook is asked before each
// operation and a true answer makes the operation fail as if the system had
// refused it (EIO). The scope's end puts back the hook that was there before
// (none, outside tests), so no test leaves it set for the next one.
using TFaultHook = std::function<bool(TFileOp op, const std::string& path)>;
class TFaultScope {
public:
    explicit TFaultScope(TFaultHook hook);
    ~TFaultScope();
    TFaultScope(const TFaultScope&) = delete;
    TFaultScope& operator=(const TFaultScope&) = delete;

private:
    TFaultHook FPrevious;
};

// True when a file (not a folder) exists at path.
bool FileExists(const std::string& path);

// True when a and b name one file: the same file on disk (through links,
// hard links and, where names ignore case, any case), or for a file not
// there yet the same path once links and dots are resolved.
bool SameFile(const std::string& a, const std::string& b);

// Creates the folder at path and those above it that are missing. Throws
// TFileError naming the first that cannot be made.
void MakeFolders(const std::string& path);

// Reads a whole file in one go. Throws TFileError naming the path. stamp,
// when given, receives the stamp of the file read (taken before reading).
using TFileStamp = platform::TFileStamp;
std::string ReadWholeFile(const std::string& path, TFileStamp* stamp = nullptr);

// True when the file at path (through links) still has stamp: the same
// file, size and modification time.
bool StillTheSame(const std::string& path, const TFileStamp& stamp);

// Reads the regular file at path, at most the size it had when it was
// opened. A FIFO, device or socket (or a link to one) is neither waited for
// nor read: TFileError "not a regular file". When upTo is given, it says how
// many bytes from the start are wanted in all, seeing what is read so far and
// the file's size; it is asked again after each read until what it wants is
// read (or the file ends), so that a file is read only as far as its own
// content leads. Without it the whole file is read. size receives the file's
// size, stamp (when given) what the file was when it was opened. Throws
// TFileError naming the path.
using TReadUpTo = std::function<std::size_t(std::string_view read, std::size_t size)>;
std::string ReadRegularFile(const std::string& path, std::size_t& size, const TReadUpTo& upTo = {},
                            TFileStamp* stamp = nullptr);

// Keeps the file at path beside it under a name with the local date and
// time, path + ".2026-12-15T16-59-03.bak" ("-2", "-3" ... before ".bak" when
// that name is taken: an earlier copy is never replaced), durably. Through a
// symbolic link, the file it points to is kept. Returns the copy's path;
// throws TFileError naming it when it cannot be made.
std::string KeepDatedCopy(const std::string& path);

// A file read a block at a time, for files too large to hold at once. Only
// a regular file is opened: a FIFO, device or socket is refused with the
// error ReadRegularFile gives.
class TInputFile {
public:
    // Opens path for reading; throws TFileError naming it.
    explicit TInputFile(std::string path);
    ~TInputFile();
    TInputFile(const TInputFile&) = delete;
    TInputFile& operator=(const TInputFile&) = delete;

    // Reads up to size bytes into buffer; 0 at the end of the file. Throws
    // TFileError naming the path.
    std::size_t Read(char* buffer, std::size_t size);
    // Reads on from offset (before the first Read()); size bytes at most
    // from there on when a limit is given.
    void ReadFrom(unsigned long long offset, unsigned long long limit = ~0ull);
    // The file's size, or -1 when it has none.
    long long Size() const { return platform::SizeOf(FFd); }
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
    int FFd = -1;
    bool FPositioned = false;  // read at FOffset up to FEnd
    unsigned long long FOffset = 0, FEnd = 0;
};

// Temporary files are named after the file they will replace, with a mark
// of their own and a suffix: export.xml.k3v9q0x2m7za.tmp, menu.std.0c4h8w1p5r2t.tran.
// Each is created new (never opened when it exists), so no run ever renames
// a file that another run wrote; a name of this pattern left in a folder is
// a leftover of a killed run.
inline constexpr std::size_t kTemporaryMarkSize = 12;
// True when name is a temporary file's name for the file targetName with suffix.
bool IsTemporaryName(std::string_view name, std::string_view targetName, std::string_view suffix);
// A name for a new temporary file beside target with suffix (see above).
std::string TemporaryNameFor(const std::string& target, std::string_view suffix);
// Whether the test seam (TFaultScope) makes op on path fail; sets errno then.
bool FaultInjected(TFileOp op, const std::string& path);
// Removes the leftovers of killed runs beside target: its temporary files
// with the suffix ".tmp" (and the "TARGET.tmp" of earlier versions). Only
// for the holder of target's lock.
void RemoveTemporaryLeftovers(const std::string& target) noexcept;

// A new temporary file written through a buffer. Nothing is durable before
// Commit(); a file that is not committed is closed (not removed) by the
// destructor. Once a file has grown past a few megabytes, its blocks are
// written by a second thread while the caller makes the next ones, and the
// system is asked to start putting them on disk at once, so that Commit()
// has little left to wait for. A write that failed there is thrown by the
// next Write(), Give() or Commit().
class TOutputFile {
public:
    // Creates a new, private temporary file beside target (see above) with
    // the suffix. Commit() gives it the permission bits of modeFrom when that
    // names an existing file, else the default ones. Throws TFileError
    // naming target when no file can be created.
    TOutputFile(const std::string& target, std::string_view suffix, const std::string& modeFrom = std::string());
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    void Write(std::string_view bytes);
    void Write(char c)
    {
        if (FUsed == sizeof(FBuffer))
            FlushBuffer();
        FBuffer[FUsed++] = c;
    }
    // Writes block and leaves it empty; its memory may be traded for that of
    // a block written earlier, so that a large file's blocks are not copied.
    void Give(std::string& block);
    // Flushes, makes the content durable and closes. Throws on any failure.
    void Commit();
    // Flushes and hands the file to flusher, which makes it durable and
    // closes it on its own thread; its Wait() gives any failure.
    void CommitIn(class TFlusher& flusher);
    const std::string& Path() const { return FPath; }

private:
    class TBackground;
    void FlushBuffer();
    // Everything written and the permission bits set: what is left is to
    // make the file durable and close it.
    void WriteRest();
    // Writes bytes now, on this thread.
    void WriteNow(const char* bytes, std::size_t size);
    // True while size more bytes are still written on this thread: the file
    // has not grown large enough for the second one.
    bool WritesHere(std::size_t size) const;
    // Hands block to the second thread (started at its first block); block
    // is left empty.
    void Queue(std::string& block);
    // Writes bytes here, or a copy of them there.
    void Pass(std::string_view bytes);
    std::string FPath;
    int FFd = -1;
    int FMode = 0666;
    std::size_t FUsed = 0;
    unsigned long long FWritten = 0;  // bytes passed on so far
    std::unique_ptr<TBackground> FBackground;
    // The copy of what is passed on as a block, whose memory comes back
    // from the blocks written (fresh memory for every block costs more than
    // the copy).
    std::string FSpare;
    char FBuffer[1 << 16];
};

// Makes files durable and closes them on a second thread while the caller
// writes the next ones: many small files cost about what their disk writes
// cost, not one wait for the disk each. The files are the caller's until
// Wait() has returned.
class TFlusher {
public:
    TFlusher();
    // Waits for the files handed over (their errors are dropped).
    ~TFlusher();
    TFlusher(const TFlusher&) = delete;
    TFlusher& operator=(const TFlusher&) = delete;

    // Takes the open file fd (written in full), named path; waits while many
    // are still to be flushed.
    void Add(int fd, const std::string& path);
    // Waits until every file handed over is durable and closed. Throws
    // TFileError naming the first that could not be made durable or closed.
    void Wait();

private:
    struct TState;
    std::unique_ptr<TState> FState;
};

// Renames from over to in one atomic step, replacing to when it exists.
// Throws TFileError naming both paths.
void ReplaceFile(const std::string& from, const std::string& to);

// Deletes a file; false when it could not be deleted. Never throws.
bool RemoveFile(const std::string& path) noexcept;

// Makes renames in a folder durable. Throws TNotDurableError naming the
// folder when it cannot be opened or flushed.
void SyncFolder(const std::string& folder);
// The same for the folder that holds path.
void SyncFolderOf(const std::string& path);

// Writes target atomically: produce() fills a temporary file beside it
// (with the suffix ".tmp"), which is made durable and then renamed over target,
// whose permission bits it keeps. A target that is a symbolic link: the file
// it points to is replaced, in its own folder. An existing read-only target
// is an error and stays as it is. If anything fails, the temporary file is
// removed, target stays as it was, and the error is passed on. With a
// reporter, the steps after produce() (made durable, renamed, the folder
// flushed: a second or more for a large file) let its events through.
// beforeRename, when given, runs once the temporary file is durable and
// just before the rename; what it throws leaves target as it was.
void WriteFileAtomically(const std::string& target, const std::function<void(TOutputFile&)>& produce,
                         TReporter* reporter = nullptr, const std::function<void()>& beforeRename = {});

// How a writer that can be stopped ended: Stopped drops its temporary file
// and leaves target as it was.
enum class TWriteEnd { Done, Stopped };
using TStoppableProducer = std::function<TWriteEnd(TOutputFile&)>;
// WriteFileAtomically for a writer that can be stopped: where produce()
// returns Stopped, nothing is renamed (nor beforeRename run) and the result
// says so.
TWriteEnd WriteFileUnlessStopped(const std::string& target, const TStoppableProducer& produce,
                                 TReporter* reporter = nullptr, const std::function<void()>& beforeRename = {});

// The first half of WriteFileAtomically, for a command that writes two files
// and replaces neither before both are complete: the constructor writes the
// temporary file and makes it durable (the same rules and errors), PutInPlace()
// renames it over target. One never put in place is removed by the destructor.
class TPreparedFile {
public:
    TPreparedFile(const std::string& target, const std::function<void(TOutputFile&)>& produce,
                  TReporter* reporter = nullptr);
    // A writer that can be stopped: where it returns Stopped, the temporary
    // file is removed at once, and Stopped() says so.
    struct TStoppable {};
    TPreparedFile(TStoppable, const std::string& target, const TStoppableProducer& produce,
                  TReporter* reporter = nullptr);
    ~TPreparedFile();
    TPreparedFile(const TPreparedFile&) = delete;
    TPreparedFile& operator=(const TPreparedFile&) = delete;

    // Whether the writer returned Stopped: there is nothing to put in place.
    bool Stopped() const { return FStopped; }
    // Renames the file over target; throws TFileError, leaving target as it was.
    void PutInPlace();
    // Makes the rename durable; throws TNotDurableError.
    void SyncFolder();
    const std::string& Target() const { return FTarget; }

private:
    void Blocking(const std::function<void()>& step);
    std::string FTarget, FReal, FTemp;
    TReporter* FReporter;
    bool FStopped = false;
};

// The files a command read, each as it was when first noted, so that a file
// that another program changed, replaced, created or removed meanwhile is
// found before the command replaces anything with what it made from them.
class TReadFiles {
public:
    // Notes the file at path (through links) as it is now: its stamp, or
    // that there is none.
    void Note(const std::string& path);
    // Throws TFileError "PATH: changed by another program while the COMMAND
    // ran; nothing was changed" for the first noted file that is not as it was.
    void Check(const std::string& command) const;

private:
    struct TNoted {
        std::string path;
        bool there = false;
        TFileStamp stamp;
    };
    std::vector<TNoted> FNoted;
};

}  // namespace glossmith
