// Checks of file arguments for CLI11 that ask the platform unit, which takes
// UTF-8 names of every script on every system (CLI11's own checks hand the
// name to the ANSI code page on Windows).
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "support/platform.h"

namespace glossmith {

inline const CLI::Validator kExistingFolder(
    [](const std::string& path) {
        return platform::IsFolder(path) ? std::string() : "Directory does not exist: " + path;
    },
    "DIR", "existing folder");

inline const CLI::Validator kExistingFile(
    [](const std::string& path) {
        return platform::IsFile(path) ? std::string() : "File does not exist: " + path;
    },
    "FILE", "existing file");

}  // namespace glossmith
