// The Windows half of the platform unit. Paths arrive as UTF-8 and go to the
// wide (UTF-16) calls; descriptors are the C runtime's, opened in binary mode.
#include "support/platform.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <malloc.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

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

int Open(const std::string& path, int flags, int share, int mode)
{
    int fd = -1;
    const errno_t err = ::_wsopen_s(&fd, Wide(path.empty() ? std::string(".") : path).c_str(),
                                    flags | _O_BINARY | _O_NOINHERIT, share, mode);
    if (err != 0) {
        errno = err;
        return -1;
    }
    return fd;
}

constexpr unsigned kMaxChunk = 1u << 30;

}  // namespace

int OpenForRead(const std::string& path)
{
    return Open(path, _O_RDONLY, _SH_DENYWR, 0);
}

int OpenForWrite(const std::string& path, int mode)
{
    return Open(path, _O_WRONLY | _O_CREAT | _O_TRUNC, _SH_DENYWR,
                (mode & 0200) ? (_S_IREAD | _S_IWRITE) : _S_IREAD);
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
    errno = EIO;
    return -1;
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
    const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    mode = (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    return true;
}

void SyncFolder(const std::string&) noexcept {}

bool CanCreateIn(const std::string& folder)
{
    const DWORD attributes = ::GetFileAttributesW(Wide(folder.empty() ? std::string(".") : folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = ENOENT;
        return false;
    }
    return true;
}

bool RemoveLeftover(const std::string& path)
{
    // A read-only file cannot be deleted here until its attribute is cleared.
    const std::wstring wide = Wide(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        ::SetFileAttributesW(wide.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    return ::DeleteFileW(wide.c_str()) != 0;
}

int CreatePrivate(const std::string& path)
{
    return Open(path, _O_WRONLY | _O_CREAT | _O_EXCL, _SH_DENYWR, _S_IREAD | _S_IWRITE);
}

int DefaultFileMode()
{
    return 0666;
}

bool IsReadOnly(const std::string& path)
{
    const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

std::string ResolveLinks(const std::string& path)
{
    const std::wstring wide = Wide(path);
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

bool FolderIdentity(const std::string& folder, std::string& identity)
{
    HANDLE handle = ::CreateFileW(Wide(folder.empty() ? std::string(".") : folder).c_str(), 0,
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
    HANDLE find = ::FindFirstFileExW(Wide(pattern).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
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

const char* FindBytes(const char* begin, std::size_t size, std::string_view what)
{
    const std::size_t at = std::string_view(begin, size).find(what);
    return at == std::string_view::npos ? nullptr : begin + at;
}

bool IsTerminal(std::FILE* stream)
{
    return ::_isatty(::_fileno(stream)) != 0;
}

}  // namespace glossmith::platform
