// SPDX-License-Identifier: MIT
// The Windows half of the platform unit. Paths arrive as UTF-8 and go to the
// wide (UTF-16) calls, long ones with the \\?\ prefix; descriptors are the C
// runtime's, opened in binary mode over handles made by CreateFileW.
#include "support/platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <malloc.h>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <windows.h>
#include <shellapi.h>

namespace glossmith::platform {

namespace {

std::wstring Wide(const std::string& utf8)
{
    if (utf8.empty())
        return std::wstring();
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::string Narrow(const wchar_t* wide)
{
    const int len = static_cast<int>(std::wcslen(wide));
    if (len == 0)
        return std::string();
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide, len, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, len, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

// The path as the wide calls take it. A path near or over MAX_PATH is made
// absolute and given the \\?\ prefix, which lifts the limit (without it
// the calls fail unless the system has long paths switched on); short paths
// stay as they are, relative ones included.
std::wstring SystemPath(const std::string& utf8)
{
    std::wstring path = Wide(utf8.empty() ? std::string(".") : utf8);
    // A folder's path must leave room for an 8.3 name: the limit is 248 there.
    if (path.size() < MAX_PATH - 12 || path.rfind(L"\\\\?\\", 0) == 0)
        return path;
    const DWORD n = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return path;
    std::wstring full(n, L'\0');
    const DWORD used = ::GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    if (used == 0 || used >= n)
        return path;
    full.resize(used);
    if (full.rfind(L"\\\\", 0) == 0)  // \\server\share\...
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// errno for the last system error, so that callers word one message for both
// systems.
void SetErrnoFromLastError()
{
    switch (::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
        errno = ENOENT;
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        errno = EACCES;
        break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        errno = EBUSY;
        break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        errno = EEXIST;
        break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        errno = ENOSPC;
        break;
    case ERROR_FILENAME_EXCED_RANGE:
        errno = ENAMETOOLONG;
        break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        errno = ENOMEM;
        break;
    default:
        errno = EIO;
        break;
    }
}

int Open(const std::string& path, DWORD access, DWORD share, DWORD disposition, int crtFlags)
{
    HANDLE h = ::CreateFileW(SystemPath(path).c_str(), access, share, nullptr, disposition,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        SetErrnoFromLastError();
        return -1;
    }
    if (disposition == OPEN_ALWAYS && !::SetEndOfFile(h)) {
        SetErrnoFromLastError();
        ::CloseHandle(h);
        return -1;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), crtFlags | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(h);
        errno = EMFILE;
    }
    return fd;
}

constexpr unsigned kMaxChunk = 1u << 30;

}  // namespace

int OpenForRead(const std::string& path)
{
    // Others may go on reading and writing the file meanwhile.
    return Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, _O_RDONLY);
}

int OpenForWrite(const std::string& path, int)
{
    // Exclusive while it is written. An existing file is opened and cut
    // rather than created anew, which would fail on one marked hidden. The
    // new file gets no read-only attribute: it could not be removed or
    // written again by the next run.
    return Open(path, GENERIC_WRITE, 0, OPEN_ALWAYS, _O_WRONLY);
}

long long ReadSome(int fd, char* buffer, std::size_t size)
{
    return ::_read(fd, buffer, static_cast<unsigned>(size < kMaxChunk ? size : kMaxChunk));
}

long long WriteSome(int fd, const char* buffer, std::size_t size)
{
    return ::_write(fd, buffer, static_cast<unsigned>(size < kMaxChunk ? size : kMaxChunk));
}

int Close(int fd)
{
    return ::_close(fd);
}

int Sync(int fd)
{
    if (::FlushFileBuffers(reinterpret_cast<HANDLE>(::_get_osfhandle(fd))))
        return 0;
    SetErrnoFromLastError();
    return -1;
}

void StartWriteback(int, long long, long long) noexcept
{
    // Windows writes a file's cache back on its own schedule, and
    // FlushFileBuffers has no form that does not wait.
}

int DropWritten(int, long long, long long) noexcept
{
    return 0;
}

void ForgetCachedPages(const std::string&) noexcept
{
    // The cache manager has no advice for a file's pages as a whole.
}

long long SizeOf(int fd)
{
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), &size))
        return -1;
    return size.QuadPart;
}

void SetMode(int fd, int mode)
{
    // Files have no permission bits here, only the read-only attribute.
    HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    FILE_BASIC_INFO info;
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof info))
        return;
    if (mode & 0200)
        info.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    else
        info.FileAttributes |= FILE_ATTRIBUTE_READONLY;
    if (info.FileAttributes == 0)
        info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    ::SetFileInformationByHandle(handle, FileBasicInfo, &info, sizeof info);
}

bool ModeOf(const std::string& path, int& mode)
{
    const DWORD attributes = ::GetFileAttributesW(SystemPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    mode = (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    return true;
}

int SyncFolder(const std::string&)
{
    // Nothing to do: every rename is made with write-through (see Replace).
    return 0;
}

bool CanCreateIn(const std::string& folder)
{
    const DWORD attributes = ::GetFileAttributesW(SystemPath(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = ENOENT;
        return false;
    }
    return true;
}

bool RemoveLeftover(const std::string& path)
{
    // A read-only file cannot be deleted here until its attribute is cleared.
    const std::wstring wide = SystemPath(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        ::SetFileAttributesW(wide.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    return ::DeleteFileW(wide.c_str()) != 0;
}

int CreatePrivate(const std::string& path)
{
    return Open(path, GENERIC_WRITE, 0, CREATE_NEW, _O_WRONLY);
}

int DefaultFileMode()
{
    return 0666;
}

bool IsReadOnly(const std::string& path)
{
    const DWORD attributes = ::GetFileAttributesW(SystemPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

std::string ResolveLinks(const std::string& path)
{
    const std::wstring wide = SystemPath(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return path;
    HANDLE file = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return path;
    std::wstring resolved(32768, L'\0');
    const DWORD n = ::GetFinalPathNameByHandleW(file, resolved.data(), static_cast<DWORD>(resolved.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    ::CloseHandle(file);
    if (n == 0 || n >= resolved.size())
        return path;
    resolved.resize(n);
    if (resolved.rfind(L"\\\\?\\UNC\\", 0) == 0)
        resolved = L"\\\\" + resolved.substr(8);
    else if (resolved.rfind(L"\\\\?\\", 0) == 0)
        resolved = resolved.substr(4);
    return Narrow(resolved.c_str());
}

int Link(const std::string& existing, const std::string& newName)
{
    if (::CreateHardLinkW(SystemPath(newName).c_str(), SystemPath(existing).c_str(), nullptr))
        return 0;
    SetErrnoFromLastError();
    return -1;
}

int OpenRegularForRead(const std::string& path, bool& notRegular)
{
    notRegular = false;
    const int fd = OpenForRead(path);
    if (fd < 0)
        return -1;
    // A disk file, not a pipe or a device opened through its name.
    if (::GetFileType(reinterpret_cast<HANDLE>(::_get_osfhandle(fd))) != FILE_TYPE_DISK) {
        ::_close(fd);
        notRegular = true;
        errno = EINVAL;
        return -1;
    }
    return fd;
}

bool LocalTime(std::time_t t, std::tm& out)
{
    return ::localtime_s(&out, &t) == 0;
}

bool FolderIdentity(const std::string& folder, std::string& identity)
{
    HANDLE handle = ::CreateFileW(SystemPath(folder.empty() ? std::string(".") : folder).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    const BOOL ok = ::GetFileInformationByHandle(handle, &info);
    ::CloseHandle(handle);
    if (!ok || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    identity = std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) + ":" +
               std::to_string(info.nFileIndexLow);
    return true;
}

namespace {

// A file's number on its volume (FILE_INTERNAL_INFORMATION).
struct TFileInternalInformation {
    LARGE_INTEGER indexNumber;
};
using TQueryInformationFile = LONG(NTAPI*)(HANDLE, void* status, void* info, ULONG size, int infoClass);
constexpr int kFileInternalInformation = 6;

TQueryInformationFile QueryInformationFile()
{
    static const auto query = reinterpret_cast<TQueryInformationFile>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
    return query;
}

// The serial numbers of the local volumes met so far, by their device name
// (\Device\HarddiskVolume2). GetFileInformationByHandle asks the volume's
// serial anew for every file, which under Wine is a request to its mount
// manager, a process of its own: dozens of round trips to the server for
// each stamp, three stamps for each data file an import rebuilds.
std::mutex gVolumesMutex;
std::unordered_map<std::wstring, DWORD> gVolumeSerials;

// The device name of the local volume that handle's file is on; false for
// any other (a network share, whose device names every share alike).
bool LocalVolumeOf(HANDLE handle, std::wstring& volume)
{
    wchar_t name[MAX_PATH + 1];
    const DWORD n = ::GetFinalPathNameByHandleW(handle, name, MAX_PATH + 1, FILE_NAME_OPENED | VOLUME_NAME_NT);
    static constexpr std::wstring_view kLocal = L"\\Device\\HarddiskVolume";
    if (n == 0 || n > MAX_PATH)
        return false;
    const std::wstring_view path(name, n);
    if (path.substr(0, kLocal.size()) != kLocal)
        return false;
    volume.assign(path.substr(0, std::min(path.find(L'\\', kLocal.size()), path.size())));
    return true;
}

// The stamp from the file's own information alone, with its volume's serial
// as noted before; false where that is not known (the caller asks the
// system as it always did).
bool QuickStampOfHandle(HANDLE handle, TFileStamp& stamp, std::wstring& volume)
{
    const TQueryInformationFile query = QueryInformationFile();
    if (query == nullptr || !LocalVolumeOf(handle, volume))
        return false;
    DWORD serial = 0;
    {
        std::lock_guard lock(gVolumesMutex);
        const auto known = gVolumeSerials.find(volume);
        if (known == gVolumeSerials.end())
            return false;
        serial = known->second;
    }
    TFileInternalInformation internal{};
    alignas(8) unsigned char status[16] = {};
    FILE_STANDARD_INFO standard{};
    FILE_BASIC_INFO basic{};
    if (query(handle, status, &internal, sizeof internal, kFileInternalInformation) < 0 ||
        !::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) ||
        !::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        return false;
    stamp.device = serial;
    stamp.file = static_cast<unsigned long long>(internal.indexNumber.QuadPart);
    stamp.size = static_cast<unsigned long long>(standard.EndOfFile.QuadPart);
    stamp.modified = basic.LastWriteTime.QuadPart;
    return true;
}

bool StampOfHandle(HANDLE handle, TFileStamp& stamp)
{
    std::wstring volume;
    if (QuickStampOfHandle(handle, stamp, volume))
        return true;
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle, &info))
        return false;
    if (!volume.empty()) {
        std::lock_guard lock(gVolumesMutex);
        gVolumeSerials.emplace(volume, info.dwVolumeSerialNumber);
    }
    stamp.device = info.dwVolumeSerialNumber;
    stamp.file = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    stamp.size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    stamp.modified = static_cast<long long>((static_cast<unsigned long long>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                            info.ftLastWriteTime.dwLowDateTime);
    return true;
}

// A folder that exists or could be created.
bool MadeFolder(const std::wstring& folder)
{
    if (!::CreateDirectoryW(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

bool StampOf(int fd, TFileStamp& stamp)
{
    return StampOfHandle(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), stamp);
}

bool StampOf(const std::string& path, TFileStamp& stamp)
{
    HANDLE handle = ::CreateFileW(SystemPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = StampOfHandle(handle, stamp);
    ::CloseHandle(handle);
    return ok;
}

long long ModifiedSeconds(const TFileStamp& stamp)
{
    // A FILETIME counts 100 ns since 1601-01-01.
    constexpr long long kFrom1601 = 116444736000000000LL;
    const long long since1970 = stamp.modified - kFrom1601;
    return since1970 >= 0 ? since1970 / 10000000LL : -((-since1970 + 9999999LL) / 10000000LL);
}

bool LockFolder(std::string& folder)
{
    // The user's local application data, else the temporary folder.
    for (const wchar_t* variable : {L"LOCALAPPDATA", L"TEMP", L"TMP"}) {
        const wchar_t* base = ::_wgetenv(variable);
        if (base == nullptr || *base == L'\0')
            continue;
        std::wstring path = base;
        if (path.back() != L'\\')
            path += L'\\';
        if (std::wcscmp(variable, L"LOCALAPPDATA") == 0) {
            path += L"Glossmith";
            if (!MadeFolder(path))
                continue;
            path += L"\\locks";
        } else {
            path += L"Glossmith-locks";
        }
        if (MadeFolder(path)) {
            folder = Narrow(path.c_str());
            return true;
        }
    }
    errno = EACCES;
    return false;
}

int OpenFolderForLock(const std::string&)
{
    // A folder's handle takes no byte-range lock: lock files in the common
    // folder stand for folders here.
    errno = ENOSYS;
    return -1;
}

bool CommonLockFolder(std::string& folder)
{
    // The machine's application data, the same for every user and session.
    for (const wchar_t* variable : {L"ProgramData", L"ALLUSERSPROFILE"}) {
        const wchar_t* base = ::_wgetenv(variable);
        if (base == nullptr || *base == L'\0')
            continue;
        std::wstring path = base;
        if (path.back() != L'\\')
            path += L'\\';
        path += L"Glossmith";
        if (!MadeFolder(path))
            continue;
        path += L"\\locks";
        if (MadeFolder(path)) {
            folder = Narrow(path.c_str());
            return true;
        }
    }
    errno = EACCES;
    return false;
}

int OpenCommonLockFile(const std::string& path)
{
    // Another user's lock file may be one this user may only read: a lock
    // needs no more.
    for (const DWORD access : {GENERIC_READ | GENERIC_WRITE, GENERIC_READ}) {
        HANDLE h = ::CreateFileW(SystemPath(path).c_str(), access,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            if (::GetLastError() == ERROR_ACCESS_DENIED && access != GENERIC_READ)
                continue;
            SetErrnoFromLastError();
            return -1;
        }
        const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h),
                                         (access == GENERIC_READ ? _O_RDONLY : _O_RDWR) | _O_BINARY);
        if (fd < 0) {
            ::CloseHandle(h);
            errno = EMFILE;
        }
        return fd;
    }
    return -1;
}

int OpenLockFile(const std::string& path)
{
    HANDLE h = ::CreateFileW(SystemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        SetErrnoFromLastError();
        return -1;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(h);
        errno = EMFILE;
    }
    return fd;
}

int TryLock(int fd, bool exclusive)
{
    // One byte far behind the record of the holder, which others must be
    // able to read while it is locked.
    OVERLAPPED where{};
    where.OffsetHigh = 1;
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (::LockFileEx(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), flags, 0, 1, 0, &where))
        return 0;
    const DWORD error = ::GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
        errno = EWOULDBLOCK;
        return -1;
    }
    SetErrnoFromLastError();
    return -1;
}

long long ReadAt(int fd, char* buffer, std::size_t size, long long offset)
{
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset & 0xffffffff);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD done = 0;
    if (::ReadFile(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), buffer, static_cast<DWORD>(size), &done, &where))
        return done;
    if (::GetLastError() == ERROR_HANDLE_EOF)
        return 0;
    SetErrnoFromLastError();
    return -1;
}

long long WriteAt(int fd, const char* buffer, std::size_t size, long long offset)
{
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset & 0xffffffff);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD done = 0;
    if (::WriteFile(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), buffer, static_cast<DWORD>(size), &done, &where))
        return done;
    SetErrnoFromLastError();
    return -1;
}

long long ProcessId()
{
    return static_cast<long long>(::GetCurrentProcessId());
}

int RenameNoReplace(const std::string& from, const std::string& to)
{
    // Without MOVEFILE_REPLACE_EXISTING the move fails where the name is taken.
    if (::MoveFileExW(SystemPath(from).c_str(), SystemPath(to).c_str(), MOVEFILE_WRITE_THROUGH))
        return 0;
    SetErrnoFromLastError();
    return -1;
}

int Replace(const std::string& from, const std::string& to)
{
    // A data file marked read-only is the user's to unmark: it is not
    // replaced (Windows refuses too, with a bare "access denied").
    const DWORD attributes = ::GetFileAttributesW(SystemPath(to).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        errno = EROFS;
        return -1;
    }
    // The caller flushed from with FlushFileBuffers; write-through makes the
    // move itself durable before the call returns.
    if (::MoveFileExW(SystemPath(from).c_str(), SystemPath(to).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    SetErrnoFromLastError();
    return -1;
}

int Remove(const std::string& path)
{
    if (::DeleteFileW(SystemPath(path).c_str()))
        return 0;
    SetErrnoFromLastError();
    return -1;
}

bool IsFile(const std::string& path)
{
    const DWORD attributes = ::GetFileAttributesW(SystemPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFolder(const std::string& path)
{
    const DWORD attributes = ::GetFileAttributesW(SystemPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool MakeFolder(const std::string& folder)
{
    if (::CreateDirectoryW(SystemPath(folder).c_str(), nullptr))
        return true;
    if (::GetLastError() == ERROR_ALREADY_EXISTS && IsFolder(folder))
        return true;
    SetErrnoFromLastError();
    return false;
}

std::string ErrorText(int err)
{
    switch (err) {
    case EBUSY:
        return "the file is in use by another program";
    case EACCES:
        return "Access is denied (the file may be in use by another program)";
    case EROFS:
        return "the file is marked read-only";
    default:
        return std::strerror(err);
    }
}

bool IsPathDelimiter(char c)
{
    return c == '\\' || c == '/' || c == ':';
}

bool NamesIgnoreCase()
{
    return true;
}

bool ListFolder(const std::string& folder, std::vector<TFolderEntry>& entries)
{
    std::string pattern = folder.empty() ? std::string(".") : folder;
    if (!IsPathDelimiter(pattern.back()))
        pattern += '\\';
    pattern += '*';
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileExW(SystemPath(pattern).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        TFolderEntry entry;
        entry.name = Narrow(data.cFileName);
        if (entry.name == "." || entry.name == "..")
            continue;
        entry.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entry.link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        // The attributes decide, not the name: .config is an ordinary folder here.
        entry.hidden = (data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
        entries.push_back(std::move(entry));
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return true;
}

void* MapAligned(std::size_t size, std::size_t alignment)
{
    void* p = ::_aligned_malloc(size, alignment);
    if (p != nullptr)
        std::memset(p, 0, size);
    return p;
}

void UnmapAligned(void* block, std::size_t, std::size_t) noexcept
{
    ::_aligned_free(block);
}

void TuneHeap() noexcept {}

void AdviseHeapGrowth() noexcept {}

void AdviseHugePages(void*, std::size_t) noexcept {}

namespace {

// The words of a command line as the C runtime splits it (2n backslashes
// and a quote: n backslashes, the quote opens or closes; 2n+1 and a quote:
// n backslashes and a literal quote; other backslashes as they are), but
// for one case: a backslash that closes a quoted word, `"SP Daten\"` as
// cmd completes a folder name, is the folder's own backslash, and the quote
// closes the word. The runtime would give `SP Daten"` and run the rest of
// the line into it. No path can hold a quote, so nothing is lost.
std::vector<std::wstring> SplitCommandLine(const wchar_t* line)
{
    std::vector<std::wstring> words;
    const wchar_t* p = line;
    // The program's name: up to the next blank, quotes only grouping.
    std::wstring name;
    bool quoted = false;
    for (; *p != L'\0' && (quoted || (*p != L' ' && *p != L'\t')); ++p) {
        if (*p == L'"')
            quoted = !quoted;
        else
            name += *p;
    }
    words.push_back(name);
    for (;;) {
        while (*p == L' ' || *p == L'\t')
            ++p;
        if (*p == L'\0')
            break;
        std::wstring word;
        quoted = false;
        for (; *p != L'\0' && (quoted || (*p != L' ' && *p != L'\t'));) {
            if (*p == L'\\') {
                std::size_t n = 0;
                while (p[n] == L'\\')
                    ++n;
                if (p[n] != L'"') {
                    word.append(n, L'\\');
                    p += n;
                    continue;
                }
                const wchar_t after = p[n + 1];
                if (n % 2 == 1 && quoted && (after == L'\0' || after == L' ' || after == L'\t')) {
                    word.append(n / 2 + 1, L'\\');  // the folder's own backslash
                    p += n + 1;
                    quoted = false;
                    continue;
                }
                word.append(n / 2, L'\\');
                p += n;
                if (n % 2 == 1) {
                    word += L'"';
                    ++p;
                }
                continue;
            }
            if (*p == L'"') {
                if (quoted && p[1] == L'"') {  // "" inside quotes: a literal quote
                    word += L'"';
                    p += 2;
                    continue;
                }
                quoted = !quoted;
                ++p;
                continue;
            }
            word += *p++;
        }
        words.push_back(word);
    }
    return words;
}

}  // namespace

std::vector<std::string> Utf8Arguments(int argc, char** argv)
{
    // argv is in the ANSI code page, which cannot hold every name; the
    // command line itself is UTF-16.
    const wchar_t* line = ::GetCommandLineW();
    if (line == nullptr)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> args;
    for (const std::wstring& word : SplitCommandLine(line))
        // "/?" is how Windows programs are asked for their help.
        args.push_back(word == L"/?" ? std::string("--help") : Narrow(word.c_str()));
    return args;
}

namespace {

// Where standard output and error go when they are a console: a pipe that
// a thread of ours empties into the console through WriteConsoleW, a whole
// line at a time (and what stands after the last line when the writer
// pauses, as the progress line), so that no character is cut in two and
// the console is not asked to draw each byte on its own.
struct TConsoleRoute {
    HANDLE console = INVALID_HANDLE_VALUE;
    HANDLE read = nullptr;
    HANDLE thread = nullptr;
    int savedFd[3] = {-1, -1, -1};
    bool routed[3] = {false, false, false};
};
TConsoleRoute gRoute;

// The length of the longest start of [data, data + size) that ends between
// two UTF-8 characters.
std::size_t WholeCharacters(const char* data, std::size_t size)
{
    std::size_t i = size;
    std::size_t back = 0;
    while (i > 0 && back < 4 && (static_cast<unsigned char>(data[i - 1]) & 0xC0) == 0x80) {
        --i;
        ++back;
    }
    if (i == 0)
        return size;
    const unsigned char lead = static_cast<unsigned char>(data[i - 1]);
    const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return back + 1 >= need ? size : i - 1;
}

void WriteToConsole(const char* data, std::size_t size)
{
    if (size == 0)
        return;
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, data, static_cast<int>(size), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, data, static_cast<int>(size), wide.data(), n);
    std::size_t done = 0;
    while (done < wide.size()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 16384));
        if (!::WriteConsoleW(gRoute.console, wide.data() + done, chunk, &written, nullptr) || written == 0)
            return;
        done += written;
    }
}

DWORD Waiting()
{
    DWORD waiting = 0;
    return ::PeekNamedPipe(gRoute.read, nullptr, 0, nullptr, &waiting, nullptr) ? waiting : 0;
}

DWORD WINAPI PumpToConsole(void*)
{
    std::string pending;
    char block[16384];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(gRoute.read, block, sizeof block, &got, nullptr) || got == 0)
            break;
        pending.append(block, got);
        if (Waiting() > 0 && pending.size() < (1u << 20))
            continue;  // more is on its way: take it into the same write
        std::size_t upto = pending.find_last_of("\n\r");
        upto = upto == std::string::npos ? 0 : upto + 1;
        WriteToConsole(pending.data(), upto);
        pending.erase(0, upto);
        if (pending.empty())
            continue;
        // A line begun: its end is usually a moment away (a line and its
        // line end are two writes). What stands after the last line end is
        // written when the writer pauses, as after a progress line, and
        // never with a character cut in two.
        bool more = false;
        for (int i = 0; i < 5 && !more; ++i) {
            ::Sleep(10);
            more = Waiting() > 0;
        }
        if (!more) {
            const std::size_t whole = WholeCharacters(pending.data(), pending.size());
            WriteToConsole(pending.data(), whole);
            pending.erase(0, whole);
        }
    }
    WriteToConsole(pending.data(), pending.size());
    return 0;
}

void EndConsoleRoute()
{
    std::fflush(stdout);
    std::fflush(stderr);
    // Standard output and error back on the console: the pipe's last
    // writer closes, and the thread writes out what is left and ends.
    for (int fd = 1; fd <= 2; ++fd)
        if (gRoute.routed[fd] && gRoute.savedFd[fd] >= 0) {
            ::_dup2(gRoute.savedFd[fd], fd);
            ::_close(gRoute.savedFd[fd]);
        }
    ::WaitForSingleObject(gRoute.thread, 10000);
}

void RouteConsoleOutput()
{
    DWORD mode = 0;
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    const bool outConsole = out != nullptr && ::GetConsoleMode(out, &mode) != 0;
    const bool errConsole = err != nullptr && ::GetConsoleMode(err, &mode) != 0;
    if (!outConsole && !errConsole)
        return;  // redirected: the C runtime buffers, as on Linux
    HANDLE write = nullptr;
    if (!::CreatePipe(&gRoute.read, &write, nullptr, 1 << 16))
        return;
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(write), _O_BINARY | _O_WRONLY);
    if (fd < 0) {
        ::CloseHandle(write);
        ::CloseHandle(gRoute.read);
        return;
    }
    gRoute.console = outConsole ? out : err;
    gRoute.thread = ::CreateThread(nullptr, 0, PumpToConsole, nullptr, 0, nullptr);
    if (gRoute.thread == nullptr) {
        ::_close(fd);
        ::CloseHandle(gRoute.read);
        return;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    for (int target : {1, 2}) {
        if (!(target == 1 ? outConsole : errConsole))
            continue;
        gRoute.savedFd[target] = ::_dup(target);
        if (gRoute.savedFd[target] >= 0 && ::_dup2(fd, target) == 0)
            gRoute.routed[target] = true;
    }
    ::_close(fd);
    // Each write of the C runtime goes to the pipe at once; the thread makes
    // whole lines of them.
    if (gRoute.routed[1])
        std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::atexit(EndConsoleRoute);
}

}  // namespace

void SetUpConsole() noexcept
{
    // The console's code page outlives the program: the user's own one comes
    // back at exit.
    static const UINT previous = ::GetConsoleOutputCP();
    if (previous != 0 && previous != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8))
        std::atexit([] { ::SetConsoleOutputCP(previous); });
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    RouteConsoleOutput();
}

const char* FindBytes(const char* begin, std::size_t size, std::string_view what)
{
    const std::size_t at = std::string_view(begin, size).find(what);
    return at == std::string_view::npos ? nullptr : begin + at;
}

bool ReaderGone(int err)
{
    // The C runtime does not map the system's errors to EPIPE (a pipe
    // without a reader is ERROR_PIPE_NOT_CONNECTED there, errno EINVAL).
    const DWORD error = ::GetLastError();
    return err == EPIPE || error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED;
}

bool IsTerminal(std::FILE* stream)
{
    const int fd = ::_fileno(stream);
    if (fd >= 1 && fd <= 2 && gRoute.routed[fd])
        return true;  // a console, through our pipe
    // _isatty also says yes for NUL; only a console takes a progress line.
    DWORD mode = 0;
    return ::GetConsoleMode(reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream))), &mode) != 0;
}

}  // namespace glossmith::platform
