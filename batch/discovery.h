// SPDX-License-Identifier: MIT
// Finding the data files below a root folder.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace glossmith {

enum : unsigned {
    flBuildFullPath = 1,  // list folder path plus name instead of the bare name
    flRecursive = 2,      // search the subfolders too, breadth-first
};

// True when name fits mask ("*" any run, "?" one character), ignoring the
// case of ASCII letters as the Windows file system does.
bool MatchesMask(std::string_view name, std::string_view mask);

// What a search met that its caller should hear of.
struct TDiscoveryNotes {
    // Files listed and folders searched whose name holds a backslash (only
    // possible where it does not separate folders).
    std::vector<std::string> backslashNames;
    // Files listed and folders searched whose name the exchange file cannot
    // carry (see UnfitName): (the path, why).
    std::vector<std::pair<std::string, std::string>> unfitNames;
    // Links inside the starting folder to a file or folder outside it: the
    // link's path, the real path it leads to, and whether it is a folder.
    struct TOutsideLink {
        std::string path, target;
        bool folder = false;
    };
    std::vector<TOutsideLink> outsideLinks;
    // Names that fit the mask but are links leading nothing (their target
    // is missing, or the links go round in a loop): (the path, errno).
    std::vector<std::pair<std::string, int>> brokenLinks;
    // Folders not searched because they are a folder already searched,
    // reached again through a link: (this path, the path searched).
    std::vector<std::pair<std::string, std::string>> repeatedFolders;
    // Names that fit the mask but are no regular file (a FIFO, device or
    // socket, or a link to one): never listed, since reading one would wait
    // or never end.
    std::vector<std::string> specialFiles;
    // Folders that could not be listed, with the reason, the starting
    // folder first when it is one of them.
    std::vector<std::pair<std::string, std::string>> unlistedFolders;
};

// Why the exchange file cannot carry a file or folder name: empty when it
// can; else the name is not valid UTF-8, or holds a control character.
std::string UnfitName(std::string_view name);
// path as it can be shown: bytes that are not valid UTF-8 and control
// characters written as \xHH.
std::string ShownName(std::string_view path);

// Appends every file below the folder part of searchPath whose name fits its
// mask (for instance "data/*.std"): the starting folder's files first, then
// its subfolders' level by level. Within a folder, names come in a
// case-insensitive order, so the result is the same on every machine. Hidden
// folders below the start (names beginning with ".") are skipped; a link to
// a folder is searched like a folder, but each real folder only once (a link
// back up the tree is not followed again); a folder that cannot be listed
// contributes nothing; only regular files (and links to them) are listed.
// notes, when given, receive what the caller should hear of.
bool FindFilesByMask(const std::string& searchPath, std::vector<std::string>& files, unsigned options,
                     TDiscoveryNotes* notes = nullptr);

}  // namespace glossmith
