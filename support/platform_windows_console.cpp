// SPDX-License-Identifier: MIT
// The Windows half of the platform unit, continued: the program's arguments
// from the UTF-16 command line, and the console that shows what it writes.
#include "support/platform.h"
#include "support/platform_windows.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <string_view>

namespace glossmith::platform {

using namespace windows;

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
    return ::GetConsoleMode(HandleOf(::_fileno(stream)), &mode) != 0;
}

}  // namespace glossmith::platform
