// SPDX-License-Identifier: MIT
// The Windows half of the platform unit: files by descriptor, their stamps,
// folders and names. Paths arrive as UTF-8 and go to the wide (UTF-16)
// calls, long ones with the \\?\ prefix; descriptors are the C runtime's,
// opened in binary mode over handles made by CreateFileW. The locks, time
// and memory are in platform_windows_locks.cpp, the command line and the
// console in platform_windows_console.cpp.
#include "support/platform.h"
#include "support/platform_windows.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace glossmith::platform {

namespace windows {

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

int DescriptorOf(HANDLE h, int crtFlags)
{
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), crtFlags | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(h);
        errno = EMFILE;
    }
    return fd;
}

HANDLE HandleOf(int fd)
{
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

HANDLE CreateFileAt(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags)
{
    HANDLE h = ::CreateFileW(SystemPath(path).c_str(), access, share, nullptr, disposition, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        SetErrnoFromLastError();
    return h;
}

}  // namespace windows

using namespace windows;

namespace {

int Open(const std::string& path, DWORD access, DWORD share, DWORD disposition, int crtFlags)
{
    HANDLE h = CreateFileAt(path, access, share, disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    if (disposition == OPEN_ALWAYS && !::SetEndOfFile(h)) {
        SetErrnoFromLastError();
        ::CloseHandle(h);
        return -1;
    }
    return DescriptorOf(h, crtFlags);
}

constexpr unsigned kMaxChunk = 1u << 30;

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

// What a stamp needs to know of the volumes, met so far. Their serial
// numbers by their device name (\Device\HarddiskVolume2):
// GetFileInformationByHandle asks the volume's serial anew for every file,
// which under Wine is a request to its mount manager, a process of its own:
// dozens of round trips to the server for each stamp, three stamps for each
// data file an import rebuilds. And the device name of each folder's volume,
// by the folder's absolute path: GetFinalPathNameByHandleW, which tells it
// for an open file, is four more round trips there, and every data file of
// a folder is on the folder's volume, but for one that is itself a link.
// Last, the folder that each descriptor open for reading was opened in, so
// that its stamp finds its volume the same way.
struct TVolumes {
    std::mutex mutex;
    std::unordered_map<std::wstring, DWORD> serials;
    std::unordered_map<std::wstring, std::wstring> ofFolders;
    std::unordered_map<int, std::pair<HANDLE, std::wstring>> openedIn;
};
TVolumes gVolumes;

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

// The absolute folder of the file that wide names, when that file is no
// link itself (which may lead to another volume); empty otherwise.
std::wstring FolderOfPlainFile(const std::wstring& wide)
{
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return std::wstring();
    const DWORD n = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return std::wstring();
    std::wstring full(n, L'\0');
    const DWORD used = ::GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    if (used == 0 || used >= n)
        return std::wstring();
    full.resize(used);
    const std::size_t slash = full.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : full.substr(0, slash + 1);
}

// The device name of the local volume of a file opened in folder (empty:
// not known), from the note for the folder or else from the system, which
// the note then keeps.
bool VolumeOf(HANDLE handle, const std::wstring& folder, std::wstring& volume)
{
    if (!folder.empty()) {
        std::lock_guard lock(gVolumes.mutex);
        if (const auto known = gVolumes.ofFolders.find(folder); known != gVolumes.ofFolders.end()) {
            volume = known->second;
            return true;
        }
    }
    if (!LocalVolumeOf(handle, volume))
        return false;
    if (!folder.empty()) {
        std::lock_guard lock(gVolumes.mutex);
        gVolumes.ofFolders.emplace(folder, volume);
    }
    return true;
}

// The stamp from the file's own information alone, with its volume's serial
// as noted before; false where that is not known (the caller asks the
// system as it always did).
bool QuickStampOfHandle(HANDLE handle, const std::wstring& volume, TFileStamp& stamp)
{
    const TQueryInformationFile query = QueryInformationFile();
    if (query == nullptr)
        return false;
    DWORD serial = 0;
    {
        std::lock_guard lock(gVolumes.mutex);
        const auto known = gVolumes.serials.find(volume);
        if (known == gVolumes.serials.end())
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

// The stamp of the file open as handle; folder as FolderOfPlainFile() told
// it for the path it was opened through, or empty.
bool StampOfHandle(HANDLE handle, const std::wstring& folder, TFileStamp& stamp)
{
    std::wstring volume;
    const bool local = VolumeOf(handle, folder, volume);
    if (local && QuickStampOfHandle(handle, volume, stamp))
        return true;
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle, &info))
        return false;
    if (local) {
        std::lock_guard lock(gVolumes.mutex);
        gVolumes.serials.emplace(volume, info.dwVolumeSerialNumber);
    }
    stamp.device = info.dwVolumeSerialNumber;
    stamp.file = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    stamp.size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    stamp.modified = static_cast<long long>((static_cast<unsigned long long>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                            info.ftLastWriteTime.dwLowDateTime);
    return true;
}

}  // namespace

int OpenForRead(const std::string& path)
{
    // Others may go on reading and writing the file meanwhile.
    const int fd = Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, _O_RDONLY);
    if (fd >= 0)
        if (std::wstring folder = FolderOfPlainFile(SystemPath(path)); !folder.empty()) {
            std::lock_guard lock(gVolumes.mutex);
            gVolumes.openedIn[fd] = {HandleOf(fd), std::move(folder)};
        }
    return fd;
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
    {
        std::lock_guard lock(gVolumes.mutex);
        gVolumes.openedIn.erase(fd);
    }
    return ::_close(fd);
}

int Sync(int fd)
{
    if (::FlushFileBuffers(HandleOf(fd)))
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
    if (!::GetFileSizeEx(HandleOf(fd), &size))
        return -1;
    return size.QuadPart;
}

void SetMode(int fd, int mode)
{
    // Files have no permission bits here, only the read-only attribute.
    HANDLE handle = HandleOf(fd);
    FILE_BASIC_INFO info;
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof info))
        return;
    const DWORD before = info.FileAttributes;
    if (mode & 0200)
        info.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    else
        info.FileAttributes |= FILE_ATTRIBUTE_READONLY;
    if (info.FileAttributes == before)
        return;  // as it should be already, as a new file that may be written is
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

int CreatePrivate(const std::string& path, bool readable)
{
    return readable ? Open(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW, _O_RDWR)
                    : Open(path, GENERIC_WRITE, 0, CREATE_NEW, _O_WRONLY);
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
    if (::GetFileType(HandleOf(fd)) != FILE_TYPE_DISK) {
        Close(fd);
        notRegular = true;
        errno = EINVAL;
        return -1;
    }
    return fd;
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

bool StampOf(int fd, TFileStamp& stamp)
{
    const HANDLE handle = HandleOf(fd);
    std::wstring folder;
    {
        std::lock_guard lock(gVolumes.mutex);
        if (const auto opened = gVolumes.openedIn.find(fd);
            opened != gVolumes.openedIn.end() && opened->second.first == handle)
            folder = opened->second.second;
    }
    return StampOfHandle(handle, folder, stamp);
}

bool StampOf(const std::string& path, TFileStamp& stamp)
{
    const std::wstring wide = SystemPath(path);
    HANDLE handle = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = StampOfHandle(handle, FolderOfPlainFile(wide), stamp);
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

}  // namespace glossmith::platform
