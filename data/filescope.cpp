// SPDX-License-Identifier: MIT
#include "data/filescope.h"

#include <algorithm>

namespace glossmith {

std::string FoldFileName(std::string_view name)
{
    std::string folded(name);
    for (char& c : folded) {
        if (c == '/')
            c = '\\';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

void TFileScope::Add(std::string_view pattern)
{
    FGiven.emplace_back(pattern);
    FPatterns.push_back(FoldFileName(pattern));
    FMatched.push_back(false);
}

bool TFileScope::Contains(std::string_view fileName) const
{
    if (FPatterns.empty())
        return true;
    const std::string name = FoldFileName(fileName);
    return std::any_of(FPatterns.begin(), FPatterns.end(),
                       [&](const std::string& pattern) { return Matches(pattern, name); });
}

void TFileScope::Note(std::string_view fileName)
{
    const std::string name = FoldFileName(fileName);
    for (std::size_t i = 0; i < FPatterns.size(); ++i)
        if (!FMatched[i] && Matches(FPatterns[i], name))
            FMatched[i] = true;
}

std::vector<std::string> TFileScope::Unmatched() const
{
    std::vector<std::string> unmatched;
    for (std::size_t i = 0; i < FGiven.size(); ++i)
        if (!FMatched[i])
            unmatched.push_back(FGiven[i]);
    return unmatched;
}

bool TFileScope::Matches(std::string_view pattern, std::string_view name)
{
    // can[j]: the pattern so far matches the first j bytes of the name. One
    // row per pattern element keeps it linear in both lengths, whatever the
    // stars.
    std::vector<char> can(name.size() + 1, 0), next(name.size() + 1, 0);
    can[0] = 1;
    std::size_t p = 0;
    while (p < pattern.size()) {
        std::fill(next.begin(), next.end(), 0);
        if (pattern[p] == '*') {
            const bool across = p + 1 < pattern.size() && pattern[p + 1] == '*';
            p += across ? 2 : 1;
            while (p < pattern.size() && pattern[p] == '*')
                ++p;  // more stars say no more
            // A run of any characters from a place the pattern reached; a
            // single star's run stays within one folder's name.
            bool reached = false;
            for (std::size_t j = 0; j <= name.size(); ++j) {
                reached = can[j] || (reached && (across || name[j - 1] != '\\'));
                next[j] = reached ? 1 : 0;
            }
            // "**\" may stand for no folder at all: where the stars took
            // nothing, the separator after them goes too.
            if (across && p < pattern.size() && pattern[p] == '\\') {
                ++p;
                std::vector<char> after(name.size() + 1, 0);
                for (std::size_t j = 0; j <= name.size(); ++j) {
                    if (can[j])
                        after[j] = 1;
                    if (next[j] && j < name.size() && name[j] == '\\')
                        after[j + 1] = 1;
                }
                next.swap(after);
            }
        } else {
            const char c = pattern[p++];
            for (std::size_t j = 0; j < name.size(); ++j)
                if (can[j] && name[j] == c)
                    next[j + 1] = 1;
        }
        can.swap(next);
    }
    return can[name.size()] != 0;
}

}  // namespace glossmith
