// SPDX-License-Identifier: MIT
// What the files of the Windows half of the platform unit share: the turn
// of UTF-8 paths into the wide calls' form, errno from the system's last
// error, and a C runtime descriptor over a handle. Only the
// platform_windows*.cpp files include it; everything else asks platform.h.
#pragma once

#include <string>
#include <windows.h>

namespace glossmith::platform::windows {

std::wstring Wide(const std::string& utf8);
std::string Narrow(const wchar_t* wide);
// The path as the wide calls take it. A path near or over MAX_PATH is made
// absolute and given the \\?\ prefix, which lifts the limit (without it the
// calls fail unless the system has long paths switched on); short paths stay
// as they are, relative ones included.
std::wstring SystemPath(const std::string& utf8);
// errno for the last system error, so that callers word one message for
// both systems.
void SetErrnoFromLastError();
// A C runtime descriptor (binary mode, crtFlags added) that owns handle h;
// -1 (errno EMFILE) with h closed when the runtime has no descriptor left.
int DescriptorOf(HANDLE h, int crtFlags);
// The system's handle under a C runtime descriptor.
HANDLE HandleOf(int fd);
// CreateFileW, with errno set when it fails.
HANDLE CreateFileAt(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags);

}  // namespace glossmith::platform::windows
