/*
 * Walks a folder tree and collects the files whose names fit a mask. FindFilesByMask splits the
 * search path into folder and mask, then works through a growing queue of folders. ListFolder
 * sorts each one's entries, so files and subfolders are met in a fixed order, and MatchesMask
 * picks the files. Folder identities are remembered along the way, which keeps links from
 * repeating a folder or looping. Problems met on the way go to the optional notes and do not stop
 * the search.
 */
#include "batch/discovery.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <filesystem>
#include <map>

#include "support/fileio.h"
#include "support/platform.h"

namespace glossmith {

namespace fs = std::filesystem;

namespace {

// Folds ASCII letters only and ignores the locale, so the bytes of UTF-8 characters pass
// unchanged.
char Fold(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsDelimiter(char c)
{
    return platform::IsPathDelimiter(c);
}

constexpr char kDelimiter = static_cast<char>(fs::path::preferred_separator);

bool LessFolded(const std::string& a, const std::string& b)
{
    // Both directions are compared to tell "less" from "equal but for case". "a.std" sorts before
    // "B.std" although 'B' is the smaller byte, and "A.std" before "a.std" by the tie-break, which
    // std::sort needs because it does not keep the order of equals.
    const auto folded = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                     [](char x, char y) { return Fold(x) < Fold(y); });
    const auto foldedBack = std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(),
                                                         [](char x, char y) { return Fold(x) < Fold(y); });
    if (folded || foldedBack)
        return folded;
    return a < b;  // equal but for case: a fixed order all the same
}

struct TEntry {
    std::string name;
    bool folder = false;
    bool hidden = false;
    bool special = false;
};

// The folder's entries in case-insensitive name order; nothing when it
// cannot be listed, and then why in why.
std::vector<TEntry> ListFolder(const std::string& folder, std::string& why)
{
    std::vector<platform::TFolderEntry> listed;
    if (!platform::ListFolder(folder, listed))
        why = platform::ErrorText(errno);
    std::vector<TEntry> entries;
    entries.reserve(listed.size());
    for (platform::TFolderEntry& item : listed) {
        // A link to a folder counts as a folder; FindFilesByMask keeps it
        // from leading back up the tree.
        entries.push_back({std::move(item.name), item.folder, item.hidden, item.special});
    }
    std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) { return LessFolded(a.name, b.name); });
    return entries;
}

}  // namespace

bool MatchesMask(std::string_view name, std::string_view mask)
{
    // Iterative wildcard match with one backtrack point.
    std::size_t n = 0, m = 0, starM = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || Fold(mask[m]) == Fold(name[n]))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            starM = m++;
            starN = n;
        } else if (starM != std::string_view::npos) {
            // On a mismatch the last star takes one more character and matching resumes just after
            // it. For "*.std" and "a.b.std" the first '.' fits but 'b' does not fit 's', so the
            // star grows until it covers "a.b". Earlier stars need no retry, as the last one can
            // take up whatever they would.
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // The name is used up, so what is left of the mask may only be stars: "data" fits "data*" but
    // not "data?".
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

bool FindFilesByMask(const std::string& searchPath, std::vector<std::string>& files, unsigned options,
                     TDiscoveryNotes* notes)
{
    std::size_t split = searchPath.size();
    while (split > 0 && !IsDelimiter(searchPath[split - 1]))
        --split;
    const std::string mask = searchPath.substr(split);
    std::vector<std::string> folders{searchPath.substr(0, split)};
    // Each real folder by its identity, with the path it was searched under.
    std::map<std::string, std::string> searched;
    std::string identity;
    // The start is registered too, so that a link back to it counts as a repeat.
    if (platform::FolderIdentity(folders[0], identity))
        searched.emplace(identity, folders[0]);

    // Each folder is listed once: its files are taken, its subfolders queued.
    for (std::size_t i = 0; i < folders.size(); ++i) {
        std::string why;
        const std::vector<TEntry> entries = ListFolder(folders[i], why);
        if (!why.empty() && notes)
            notes->unlistedFolders.emplace_back(folders[i], why);
        for (const TEntry& entry : entries) {
            if (entry.folder) {
                if (!(options & flRecursive) || entry.hidden)
                    continue;
                const std::string path = folders[i] + entry.name + kDelimiter;
                if (platform::FolderIdentity(path, identity)) {
                    // emplace leaves an existing entry alone, so at->second is the path the folder
                    // was first reached by.
                    const auto [at, fresh] = searched.emplace(identity, path);
                    if (!fresh) {
                        if (notes)
                            notes->repeatedFolders.emplace_back(path, at->second);
                        continue;
                    }
                }
                if (notes && entry.name.find('\\') != std::string::npos)
                    notes->backslashNames.push_back(path);
                // Appending to the list being walked makes the search go level by level. The loop
                // uses an index because growth can move the elements.
                folders.push_back(path);
            } else if (MatchesMask(entry.name, mask)) {
                if (entry.special) {
                    if (notes)
                        notes->specialFiles.push_back(folders[i] + entry.name);
                    continue;
                }
                if (notes && entry.name.find('\\') != std::string::npos)
                    notes->backslashNames.push_back(folders[i] + entry.name);
                files.push_back((options & flBuildFullPath) ? folders[i] + entry.name : entry.name);
            }
        }
    }
    return true;
}

}  // namespace glossmith
