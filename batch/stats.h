// SPDX-License-Identifier: MIT
// Translation statistics: how much of a file is translated, in total and per
// data file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/identity.h"
#include "formats/common.h"

namespace glossmith {

// The words of the sources, as pocount counts them (batch/wordcount.h), by
// the state of their items.
struct TWordCounts {
    std::size_t source = 0;  // of every item
    std::size_t translated = 0, fuzzy = 0, untranslated = 0;
    // A state the counts of items gain (items for review) gains its words
    // here as well.
};

struct TCounts {
    std::size_t items = 0;
    std::size_t translated = 0;    // a translation that is used
    std::size_t fuzzy = 0;         // a translation marked as not final (needs-review)
    std::size_t untranslated = 0;  // no translation for a text
    std::size_t empty = 0;         // neither text nor translation: nothing to translate
    std::size_t reviewed = 0;      // of the translated, those a reviewer passed (state reviewed)
    TWordCounts words;

    // The unit, whose source holds sourceWords words.
    void Add(const TUnit& unit, std::size_t sourceWords);
    void Add(const TUnit& unit);
    // Translated share of what there is to translate, in tenths of a percent,
    // rounded down (so that 100.0 means all); 1000 when there is nothing.
    std::size_t PerMille() const;
};

struct TStats {
    TCounts total;
    std::vector<std::pair<std::string, TCounts>> files;  // in order of first appearance
    // Per folder of data files (FileName up to its last backslash, "." for
    // those directly below ROOT), each summing the data files it holds
    // itself (not those of its sub-folders), in order of first appearance.
    std::vector<std::pair<std::string, TCounts>> Folders() const;
};

// The folder a data file's name is in: "text\ui" for "text\ui\menu.std",
// "." for "menu.std".
std::string FolderOf(std::string_view fileName);


// The counts of units (TStats), one unit at a time, in file order.
class TStatsCounter {
public:
    void Add(const TUnit& unit);
    const TStats& Stats() const { return FStats; }

private:
    TStats FStats;
    TNameTable FNames;  // a file name's number is its place in FStats.files
};

// "text\menu.std: 12 items, 10 translated, 2 untranslated (83.3%); 40 source
// words, 31 translated" per data file when byFile, per folder ("Folder
// text: ...") when byFolder, then "Total: 3 data files, ...".
std::string FormatStats(const TStats& stats, bool byFile, bool byFolder = false);
// The same as one JSON object: {"total": {...}, "folders": [...], "files":
// [...]} ("folders" only when byFolder, "files" only when byFile); each
// count with its "words": {"source", "translated", "fuzzy", "untranslated"}.
std::string FormatStatsJSON(const TStats& stats, bool byFile, bool byFolder = false);

// How much longer translations are than their sources, in characters, to
// choose check --max-growth: the share at the median, 90 %, 99 % and the
// largest, then the items that grew most (at most top of them); Format()
// gives "" when no item is translated. One unit at a time, in file order:
// keeps a number per translated unit and the units that grew most so far.
class TGrowth {
public:
    explicit TGrowth(std::size_t top = 5) : FTop(top) {}
    void Add(const TUnit& unit);
    std::string Format();

private:
    struct TLargest {
        double ratio;
        std::size_t index;
        std::string identity;
        std::size_t characters, sourceCharacters;
    };
    std::size_t FTop;
    std::size_t FIndex = 0;        // of the next unit
    std::vector<double> FRatios;   // of every translated unit
    std::vector<TLargest> FLargest;  // the largest, largest first
};

}  // namespace glossmith
