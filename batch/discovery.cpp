// SPDX-License-Identifier: MIT
#include "batch/discovery.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <map>

#include "support/fileio.h"
#include "support/platform.h"
#include "support/textcodec.h"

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
    bool link = false;
    bool broken = false;
    int brokenError = 0;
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
        entries.push_back({std::move(item.name), item.folder, item.hidden, item.special, item.link, item.broken,
                           item.brokenError});
    }
    std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) { return LessFolded(a.name, b.name); });
    return entries;
}

// True when real lies in the folder top (both real paths).
bool IsInside(const fs::path& real, const fs::path& top)
{
    auto r = real.begin();
    for (auto t = top.begin(); t != top.end(); ++t, ++r) {
        if (t->empty() && std::next(t) == top.end())
            return true;  // the trailing separator of top
        if (r == real.end() || *r != *t)
            return false;
    }
    return true;
}

// The real path of path, empty when it cannot be told.
fs::path RealPath(const std::string& path)
{
    std::error_code error;
    fs::path real = fs::canonical(ToPath(path), error);
    return error ? fs::path() : real;
}

bool IsControl(std::uint32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

std::string Hex(unsigned value, int digits)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    return text;
}

}  // namespace

std::string UnfitName(std::string_view name)
{
    if (FindInvalidUTF8(name) != std::string_view::npos)
        return "the name is not valid UTF-8, which the exchange file must be";
    for (std::size_t i = 0; i < name.size();) {
        std::size_t length = 1;
        const std::uint32_t c = CodePointAt(name, i, length);
        if (IsControl(c))
            return "the name holds a control character (U+" + Hex(c, 4) + "), which the exchange file cannot carry";
        i += length;
    }
    return std::string();
}

std::string ShownName(std::string_view path)
{
    std::string shown;
    std::size_t i = 0;
    while (i < path.size()) {
        const std::size_t bad = FindInvalidUTF8(path.substr(i));
        const std::size_t validEnd = bad == std::string_view::npos ? path.size() : i + bad;
        while (i < validEnd) {
            std::size_t length = 1;
            const std::uint32_t c = CodePointAt(path, i, length);
            if (IsControl(c)) {
                for (std::size_t k = 0; k < length; ++k)
                    shown += "\\x" + Hex(static_cast<unsigned char>(path[i + k]), 2);
            } else {
                shown.append(path.substr(i, length));
            }
            i += length;
        }
        if (i < path.size()) {
            shown += "\\x" + Hex(static_cast<unsigned char>(path[i]), 2);
            ++i;
        }
    }
    return shown;
}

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
    // Whether each folder lies inside the starting one (not reached through
    // a link that leads out of it), and the starting folder's real path.
    std::vector<bool> inside{true};
    const fs::path top = RealPath(folders[0].empty() ? std::string(".") : folders[0]);
    // Notes a link at path that leads out of the starting folder, met in
    // folder i; true when it does.
    const auto leadsOut = [&](std::size_t i, const std::string& path, bool folder) {
        if (!notes || !inside[i] || top.empty())
            return false;
        const fs::path real = RealPath(path);
        if (real.empty() || IsInside(real, top))
            return false;
        std::string shown = path;
        while (shown.size() > 1 && IsDelimiter(shown.back()))
            shown.pop_back();
        notes->outsideLinks.push_back({std::move(shown), FromPath(real), folder});
        return true;
    };
    // Each real folder by its identity, with the path it was searched under.
    std::map<std::string, std::string> searched;
    std::string identity;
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
                    const auto [at, fresh] = searched.emplace(identity, path);
                    if (!fresh) {
                        if (notes)
                            notes->repeatedFolders.emplace_back(path, at->second);
                        continue;
                    }
                }
                if (notes && entry.name.find('\\') != std::string::npos)
                    notes->backslashNames.push_back(path);
                if (notes)
                    if (std::string why = UnfitName(entry.name); !why.empty())
                        notes->unfitNames.emplace_back(path, std::move(why));
                const bool out = entry.link && leadsOut(i, path, true);
                folders.push_back(path);
                inside.push_back(inside[i] && !out);
            } else if (MatchesMask(entry.name, mask)) {
                if (entry.broken) {
                    if (notes)
                        notes->brokenLinks.emplace_back(folders[i] + entry.name, entry.brokenError);
                    continue;
                }
                if (entry.special) {
                    if (notes)
                        notes->specialFiles.push_back(folders[i] + entry.name);
                    continue;
                }
                if (notes && entry.name.find('\\') != std::string::npos)
                    notes->backslashNames.push_back(folders[i] + entry.name);
                if (notes)
                    if (std::string why = UnfitName(entry.name); !why.empty())
                        notes->unfitNames.emplace_back(folders[i] + entry.name, std::move(why));
                if (entry.link)
                    leadsOut(i, folders[i] + entry.name, false);
                files.push_back((options & flBuildFullPath) ? folders[i] + entry.name : entry.name);
            }
        }
    }
    return true;
}

}  // namespace glossmith
