// SPDX-License-Identifier: MIT
// Which data files a command works on: a part of the game given as patterns
// of item file names (--files), so that a translator's part keeps the
// identities of the whole game.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace glossmith {

// Patterns are matched against a whole FileName as Windows matches names:
// letters in any case (ASCII letters; other characters exactly). '\' and '/'
// both separate folders, in patterns and names alike, and neither escapes
// anything. '*' stands for any run of characters within one folder's name,
// '**' for any run across folders ("**\" also for none: "**\menu.std" is
// menu.std in any folder, the top one included). No pattern: every file.
class TFileScope {
public:
    void Add(std::string_view pattern);
    bool All() const { return FPatterns.empty(); }
    bool Contains(std::string_view fileName) const;
    // The patterns as given, for messages.
    const std::vector<std::string>& Given() const { return FGiven; }
    // The patterns (by their index in Given()) that no name passed to Note
    // matched: a part that names nothing is a typing error more often
    // than not.
    void Note(std::string_view fileName);
    std::vector<std::string> Unmatched() const;

private:
    static bool Matches(std::string_view pattern, std::string_view name);
    std::vector<std::string> FGiven;
    std::vector<std::string> FPatterns;  // folded: lower case, '\' between folders
    std::vector<bool> FMatched;
};

// A name folded as the patterns compare it.
std::string FoldFileName(std::string_view name);

}  // namespace glossmith
