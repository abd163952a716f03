// Finding the data files below a root folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace glossmith {

enum : unsigned {
    flBuildFullPath = 1,  // list folder path plus name instead of the bare name
    flRecursive = 2,      // search the subfolders too, breadth-first
};

// True when name fits mask ("*" any run, "?" one character), ignoring the
// case of ASCII letters as the Windows file system does.
bool MatchesMask(std::string_view name, std::string_view mask);

// Appends every file below the folder part of searchPath whose name fits its
// mask (for instance "data/*.std"): the starting folder's files first, then
// its subfolders' level by level. Within a folder, names come in a
// case-insensitive order, so the result is the same on every machine. Hidden
// folders below the start (names beginning with ".") are skipped, as are
// links to folders; a folder that cannot be listed contributes nothing.
bool FindFilesByMask(const std::string& searchPath, std::vector<std::string>& files, unsigned options);

}  // namespace glossmith
