// SPDX-License-Identifier: MIT
// The Windows half of the platform unit, continued: the locks that the
// system holds for the process, this process's number, the local time and
// aligned memory.
#include "support/platform.h"
#include "support/platform_windows.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <malloc.h>

namespace glossmith::platform {

using namespace windows;

namespace {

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
        HANDLE h = CreateFileAt(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL);
        if (h == INVALID_HANDLE_VALUE) {
            if (::GetLastError() == ERROR_ACCESS_DENIED && access != GENERIC_READ)
                continue;
            return -1;
        }
        return DescriptorOf(h, access == GENERIC_READ ? _O_RDONLY : _O_RDWR);
    }
    return -1;
}

int OpenLockFile(const std::string& path)
{
    HANDLE h = CreateFileAt(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    return h == INVALID_HANDLE_VALUE ? -1 : DescriptorOf(h, _O_RDWR);
}

int TryLock(int fd, bool exclusive)
{
    // One byte far behind the record of the holder, which others must be
    // able to read while it is locked.
    OVERLAPPED where{};
    where.OffsetHigh = 1;
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (::LockFileEx(HandleOf(fd), flags, 0, 1, 0, &where))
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
    if (::ReadFile(HandleOf(fd), buffer, static_cast<DWORD>(size), &done, &where))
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
    if (::WriteFile(HandleOf(fd), buffer, static_cast<DWORD>(size), &done, &where))
        return done;
    SetErrnoFromLastError();
    return -1;
}

long long ProcessId()
{
    return static_cast<long long>(::GetCurrentProcessId());
}

bool LocalTime(std::time_t t, std::tm& out)
{
    return ::localtime_s(&out, &t) == 0;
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

}  // namespace glossmith::platform
