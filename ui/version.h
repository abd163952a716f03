// SPDX-License-Identifier: MIT
// The program's version as the About window shows it.
#pragma once

#include <QString>
#include <optional>

namespace glossmith {

// The version text the program file carries (the build's project version);
// nothing when it carries none.
std::optional<QString> ProgramFileVersion();

// "Version: a.b.c" from the first three point-separated parts of version,
// each trimmed; a missing part is empty and anything after the third point
// is left out. No version gives an empty line.
QString VersionLine(const std::optional<QString>& version);

}  // namespace glossmith
