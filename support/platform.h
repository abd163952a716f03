// SPDX-License-Identifier: MIT
// The one unit that talks to the operating system. Everything the core needs
// from it that differs between POSIX systems and Windows is declared here;
// platform_posix.cpp and platform_windows.cpp hold the two halves, and no
// other file tests which system it is built for.
//
// Paths are UTF-8 strings; the Windows half turns them into UTF-16 for the
// wide system calls. Calls that fail return -1 (or false) and leave the
// reason in errno, so that callers can word one message for both systems.
#pragma once

#include <cstddef>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace glossmith::platform {

// ---- Files, by descriptor -------------------------------------------------

int OpenForRead(const std::string& path);
// Creates path, or truncates it when it exists, with the permission bits mode
// (ignored where files have none).
int OpenForWrite(const std::string& path, int mode);
// One read or write call, retried on interruption; -1 on failure.
long long ReadSome(int fd, char* buffer, std::size_t size);
long long WriteSome(int fd, const char* buffer, std::size_t size);
int Close(int fd);
// Makes what was written durable.
int Sync(int fd);
// Asks the system to start putting size bytes from offset of an open file
// on disk without waiting for them, so that a later Sync() finds less to do;
// nothing where there is no such request.
void StartWriteback(int fd, long long offset, long long size) noexcept;
// Waits until size bytes from offset of an open file, asked for with
// StartWriteback, are on disk, and lets the system give their cached pages
// to other uses at once; 0, or the error of their writes (which a later
// Sync() may not report again). Nothing where there is no such request.
int DropWritten(int fd, long long offset, long long size) noexcept;
// Tells the system that the cached pages of the regular file at path will
// not be read again, so that it may give their memory to other files at
// once; nothing where there is no such advice or the file cannot be opened.
void ForgetCachedPages(const std::string& path) noexcept;
// The size of an open file, or -1 when it is not known.
long long SizeOf(int fd);
// Gives an open file the permission bits mode (nothing where there are none).
void SetMode(int fd, int mode);
// The permission bits of an existing file; false when it cannot be asked.
bool ModeOf(const std::string& path, int& mode);
// Makes renames in a folder durable: 0, or -1 when the folder cannot be
// opened, -2 when it cannot be flushed (errno tells why).
int SyncFolder(const std::string& folder);
// True when a new file can be created in folder; errno tells why not.
bool CanCreateIn(const std::string& folder);
// Removes the file at path, read-only or not (a symbolic link itself, not
// what it points to); false when it could not be removed.
bool RemoveLeftover(const std::string& path);
// Creates path as a new file that only its owner may read and write; fails
// (EEXIST) when anything has that name already. The descriptor writes, and
// with readable also reads (ReadAt and WriteAt then: one descriptor, as a
// file opened for writing only cannot be opened again on Windows).
int CreatePrivate(const std::string& path, bool readable = false);
// The permission bits a new file gets by default (the process's umask applied).
int DefaultFileMode();
// True when an existing file may not be written by this process, or has no
// write permission for anyone (which even an administrator should respect).
bool IsReadOnly(const std::string& path);
// The file a chain of symbolic links at path ends at (path itself when it is
// no link); a relative link is taken from the folder of the link.
std::string ResolveLinks(const std::string& path);
// A text that is the same for two paths of one folder (through links or
// not) and differs between folders; false when the folder cannot be asked.
bool FolderIdentity(const std::string& folder, std::string& identity);
// Puts from in the place of to, replacing a file of that name (from has been
// made durable by the caller); -1 on failure.
int Replace(const std::string& from, const std::string& to);
// Renames from to to only when nothing has that name (EEXIST otherwise);
// -1 on failure. The caller holds the lock of to's file.
int RenameNoReplace(const std::string& from, const std::string& to);
// Removes a file; -1 on failure.
int Remove(const std::string& path);
// Gives the file existing a second name newName (a hard link), failing
// (EEXIST) when anything has that name; -1 on failure, also where the file
// system has no such links.
int Link(const std::string& existing, const std::string& newName);
// Opens path for reading only when it is a regular file (or a link to one),
// without waiting for a writer or taking a terminal: a FIFO, device or
// socket is closed again at once, and notRegular set. -1 on failure.
int OpenRegularForRead(const std::string& path, bool& notRegular);
// True when path names an existing file (or folder) that can be asked about.
bool IsFile(const std::string& path);
bool IsFolder(const std::string& path);
// Creates the folder (its parent must exist); true when it exists afterwards
// as a folder, false with errno set otherwise.
bool MakeFolder(const std::string& folder);
// The text for an errno value, worded for the system's users.
std::string ErrorText(int err);

// What tells whether a file is still the one that was read: its identity
// (device and file number), size and modification time.
struct TFileStamp {
    unsigned long long device = 0, file = 0, size = 0;
    long long modified = 0;  // in the system's finest unit
    bool operator==(const TFileStamp&) const = default;
};
// The stamp of an open file, or of the file a path ends at through links;
// false when it cannot be asked.
bool StampOf(int fd, TFileStamp& stamp);
bool StampOf(const std::string& path, TFileStamp& stamp);
// A stamp's modification time in whole seconds since 1970-01-01 UTC.
long long ModifiedSeconds(const TFileStamp& stamp);

// ---- Locks that the system holds for the process ---------------------------

// The folder for this user's lock files, outside any game folder, created
// private when missing; false (errno set) when there is none to be had.
bool LockFolder(std::string& folder);
// Opens (creating it private when missing) a lock file for reading and
// writing; -1 on failure.
int OpenLockFile(const std::string& path);
// Locks an open lock file, shared or exclusive, without waiting; -1 with
// errno EWOULDBLOCK when another process holds a lock in the way. Closing the
// descriptor, or the end of the process however it comes, releases it.
int TryLock(int fd, bool exclusive);
// Reads or writes at an offset of an open file; -1 on failure.
long long ReadAt(int fd, char* buffer, std::size_t size, long long offset);
long long WriteAt(int fd, const char* buffer, std::size_t size, long long offset);
// This process's number.
long long ProcessId();
// Opens the folder itself so that TryLock() can lock it, for every process
// of every user who may read it, whatever their environment; -1 (errno
// ENOSYS) where folders cannot be locked so.
int OpenFolderForLock(const std::string& folder);
// The one folder for lock files that every user and every environment of
// this machine shares (created when missing, open to all to add to); false
// (errno set) when there is none that can be trusted.
bool CommonLockFolder(std::string& folder);
// Opens (creating it when missing, for every user to open) a lock file in
// that folder, for reading and writing where allowed, else for reading only;
// -1 on failure.
int OpenCommonLockFile(const std::string& path);

// ---- Names ------------------------------------------------------------------

// True for a character that separates folders in a path.
bool IsPathDelimiter(char c);
// True where the file system treats menu.std and MENU.STD as one name.
bool NamesIgnoreCase();

struct TFolderEntry {
    std::string name;
    bool folder = false;  // a folder, or a link to one
    bool link = false;    // a symbolic link (or junction)
    bool hidden = false;  // hidden: a dot name on POSIX, the hidden or system attribute on Windows
    bool special = false; // neither folder nor regular file (a FIFO, device or socket), or a link to one
    // A link that leads nothing: its target does not exist, or the links
    // go round in a loop; brokenError is the reason (an errno value).
    bool broken = false;
    int brokenError = 0;
};
// The entries of a folder, in no particular order; false when it cannot be
// listed.
bool ListFolder(const std::string& folder, std::vector<TFolderEntry>& entries);

// ---- Memory -----------------------------------------------------------------

// Zero-filled memory of size bytes aligned to alignment (a power of two);
// nullptr when there is none.
void* MapAligned(std::size_t size, std::size_t alignment);
void UnmapAligned(void* block, std::size_t size, std::size_t alignment) noexcept;
// Retunes the C heap for a whole game's texts; called once per process.
void TuneHeap() noexcept;
// Advises the heap's growth since the last call; cheap when it did not grow.
void AdviseHeapGrowth() noexcept;
// Asks that the whole pages of [begin, begin + size), memory not yet touched,
// be huge pages where the system has them (a large buffer then costs one
// page fault per huge page); nothing where it has none.
void AdviseHugePages(void* begin, std::size_t size) noexcept;

// ---- Time ---------------------------------------------------------------------

// The local calendar time of t; false when it cannot be told.
bool LocalTime(std::time_t t, std::tm& out);

// ---- Start-up, bytes and the console ----------------------------------------

// The program's arguments as UTF-8 (on Windows read again from the UTF-16
// command line, since argv holds the ANSI code page).
std::vector<std::string> Utf8Arguments(int argc, char** argv);
// Makes the console show the UTF-8 that the program writes, and standard
// output and error take bytes as they are (no line-end translation). A
// write to a closed pipe fails with EPIPE instead of ending the process.
void SetUpConsole() noexcept;

// The first occurrence of what in [begin, begin + size), or nullptr.
const char* FindBytes(const char* begin, std::size_t size, std::string_view what);

// True when a write that just failed with errno err found its reader gone
// (a closed pipe: EPIPE; on Windows also the system's broken pipe).
bool ReaderGone(int err);

// True when stream is an interactive terminal.
bool IsTerminal(std::FILE* stream);

}  // namespace glossmith::platform
