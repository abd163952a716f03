// glossmith-wintest.exe: what the Windows-only tests need done the Windows
// way, under Wine beside glossmith-cli.exe.
//
//   glossmith-wintest attrib [+h][+s][+r] PATH   sets the attributes
//   glossmith-wintest hold none|read PATH -- PROGRAM ARGS...
//       opens PATH sharing nothing (or reading only), runs PROGRAM with ARGS
//       while it is held, and ends with the program's exit code
#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <string>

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

}  // namespace

int main()
{
    int argc = 0;
    // Splitting the wide command line keeps paths that the narrow arguments of main could not
    // represent.
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 2)
        return 2;
    if (std::wcscmp(argv[1], L"attrib") == 0)
        return Attrib(argc, argv);
    if (std::wcscmp(argv[1], L"hold") == 0)
        return Hold(argc, argv);
    return 2;
}
