// SPDX-License-Identifier: MIT
// glossmith-wintest.exe: what the Windows-only tests need done the Windows
// way, under Wine beside glossmith-cli.exe.
//
//   glossmith-wintest attrib [+h][+s][+r] PATH   sets the attributes
//   glossmith-wintest hold none|read PATH -- PROGRAM ARGS...
//       opens PATH sharing nothing (or reading only), runs PROGRAM with ARGS
//       while it is held, and ends with the program's exit code
//   glossmith-wintest raw PROGRAM TAIL
//       runs PROGRAM with the command line "PROGRAM" TAIL exactly as given
//       (as cmd passes what was typed), and ends with its exit code
//   glossmith-wintest version PATH
//       prints the version resource's texts of PATH, one "Name=value" a line,
//       as Properties > Details shows them; exit 1 without a resource
//   glossmith-wintest stamps PATH...
//       prints for each PATH, in one process, the stamp the program takes of
//       it by its name and the one of it open for reading, as
//       "device:file:size:modified device:file:size:modified"; "-" for a
//       stamp that could not be taken
#include "support/platform.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// Backslashes are literal unless a quote follows, so only a run before a quote is doubled, with
// one more to escape the quote itself: a\"b becomes "a\\\"b".
std::wstring Quoted(const std::wstring& arg)
{
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
        } else {
            if (c == L'"')
                out.append(backslashes + 1, L'\\');
            backslashes = 0;
        }
        out += c;
    }
    out.append(backslashes, L'\\');
    return out + L"\"";
}

int Attrib(int argc, wchar_t** argv)
{
    if (argc != 4)
        return 2;
    DWORD attributes = 0;
    for (const wchar_t* f = argv[2]; *f != L'\0'; ++f) {
        if (*f == L'h')
            attributes |= FILE_ATTRIBUTE_HIDDEN;
        else if (*f == L's')
            attributes |= FILE_ATTRIBUTE_SYSTEM;
        else if (*f == L'r')
            attributes |= FILE_ATTRIBUTE_READONLY;
    }
    const DWORD old = ::GetFileAttributesW(argv[3]);
    if (old == INVALID_FILE_ATTRIBUTES)
        return 1;
    // FILE_ATTRIBUTE_NORMAL is valid only on its own, so it is dropped before others are added.
    // Attributes already set stay; nothing here clears them.
    return ::SetFileAttributesW(argv[3], (old & ~FILE_ATTRIBUTE_NORMAL) | attributes) ? 0 : 1;
}

int Run(std::wstring command)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        return 126;
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

int Raw(int argc, wchar_t** argv)
{
    if (argc != 4)
        return 2;
    return Run(Quoted(argv[2]) + L" " + argv[3]);
}

int Version(int argc, wchar_t** argv)
{
    if (argc != 3)
        return 2;
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(argv[2], &ignored);
    if (size == 0)
        return 1;
    std::vector<unsigned char> info(size);
    if (!::GetFileVersionInfoW(argv[2], 0, size, info.data()))
        return 1;
    struct TTranslation {
        WORD language, codePage;
    }* translations = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                          &length) || length < sizeof *translations)
        return 1;
    wchar_t block[64];
    std::swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translations->language, translations->codePage);
    for (const wchar_t* name : {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName",
                                L"LegalCopyright", L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
        wchar_t* value = nullptr;
        UINT chars = 0;
        if (!::VerQueryValueW(info.data(), (std::wstring(block) + name).c_str(), reinterpret_cast<void**>(&value),
                              &chars) || value == nullptr)
            continue;
        const std::wstring line = std::wstring(name) + L"=" + value;
        const int n = ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, nullptr, 0, nullptr, nullptr);
        std::string utf8(static_cast<std::size_t>(n), '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, utf8.data(), n, nullptr, nullptr);
        std::printf("%s\n", utf8.c_str());
    }
    return 0;
}

int Hold(int argc, wchar_t** argv)
{
    if (argc < 6 || std::wcscmp(argv[4], L"--") != 0)
        return 2;
    const DWORD share = std::wcscmp(argv[2], L"read") == 0 ? FILE_SHARE_READ : 0;
    // Write access is requested as well, so even with read sharing another program gets in only if
    // its own open shares writing.
    HANDLE held = ::CreateFileW(argv[3], GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr);
    if (held == INVALID_HANDLE_VALUE)
        return 125;
    std::wstring command;
    for (int i = 5; i < argc; ++i)
        command += (i > 5 ? L" " : L"") + Quoted(argv[i]);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, hence the mutable buffer. Inheritance is on
    // for the three standard handles; held was opened without security attributes, so the child
    // does not inherit it.
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        return 126;
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(held);
    return static_cast<int>(code);
}

std::string Utf8(const wchar_t* wide)
{
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1)
        ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

std::string Shown(bool taken, const glossmith::platform::TFileStamp& stamp)
{
    if (!taken)
        return "-";
    return std::to_string(stamp.device) + ":" + std::to_string(stamp.file) + ":" + std::to_string(stamp.size) + ":" +
           std::to_string(stamp.modified);
}

int Stamps(int argc, wchar_t** argv)
{
    namespace platform = glossmith::platform;
    for (int i = 2; i < argc; ++i) {
        const std::string path = Utf8(argv[i]);
        platform::TFileStamp byName, open;
        const bool named = platform::StampOf(path, byName);
        bool opened = false;
        if (const int fd = platform::OpenForRead(path); fd >= 0) {
            opened = platform::StampOf(fd, open);
            platform::Close(fd);
        }
        std::printf("%s %s\n", Shown(named, byName).c_str(), Shown(opened, open).c_str());
    }
    return 0;
}

}  // namespace

int main()
{
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 2)
        return 2;
    if (std::wcscmp(argv[1], L"attrib") == 0)
        return Attrib(argc, argv);
    if (std::wcscmp(argv[1], L"hold") == 0)
        return Hold(argc, argv);
    if (std::wcscmp(argv[1], L"raw") == 0)
        return Raw(argc, argv);
    if (std::wcscmp(argv[1], L"version") == 0)
        return Version(argc, argv);
    if (std::wcscmp(argv[1], L"stamps") == 0)
        return Stamps(argc, argv);
    return 2;
}
