// SPDX-License-Identifier: MIT
// Checks of file arguments for CLI11 that ask the platform unit, which takes
// UTF-8 names of every script on every system (CLI11's own checks hand the
// name to the ANSI code page on Windows).
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "support/platform.h"

namespace glossmith {

// An empty argument names nothing: it is not taken for "." or "/".
inline const char* const kEmptyArgument = "an empty argument names nothing";
inline const CLI::Validator kNotEmpty(
    [](const std::string& value) { return value.empty() ? std::string(kEmptyArgument) : std::string(); }, "",
    "not empty");

inline const CLI::Validator kExistingFolder(
    [](const std::string& path) {
        if (path.empty())
            return std::string(kEmptyArgument);
        return platform::IsFolder(path) ? std::string() : "Directory does not exist: " + path;
    },
    "DIR", "existing folder");

inline const CLI::Validator kExistingFile(
    [](const std::string& path) {
        if (path.empty())
            return std::string(kEmptyArgument);
        return platform::IsFile(path) ? std::string() : "File does not exist: " + path;
    },
    "FILE", "existing file");

// A file, or a folder whose translation files are read as one.
inline const CLI::Validator kExistingFileOrFolder(
    [](const std::string& path) {
        if (path.empty())
            return std::string(kEmptyArgument);
        return platform::IsFile(path) || platform::IsFolder(path) ? std::string()
                                                                  : "File or folder does not exist: " + path;
    },
    "PATH", "existing file or folder");

}  // namespace glossmith
