// Translation statistics: how much of a file is translated, in total and per
// data file.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/identity.h"
#include "formats/common.h"

namespace glossmith {

struct TCounts {
    std::size_t items = 0;
    std::size_t translated = 0;    // a translation that is used
    std::size_t fuzzy = 0;         // a translation marked as not final (needs-review)
    std::size_t untranslated = 0;  // no translation for a text
    std::size_t empty = 0;         // neither text nor translation: nothing to translate
    std::size_t reviewed = 0;      // of the translated, those a reviewer passed (state reviewed)

    void Add(const TUnit& unit);
    // Translated share of what there is to translate, in tenths of a percent,
    // rounded down (so that 100.0 means all); 1000 when there is nothing.
    std::size_t PerMille() const;
};

struct TStats {
    TCounts total;
    std::vector<std::pair<std::string, TCounts>> files;  // in order of first appearance
};

TStats CountUnits(const std::vector<TUnit>& units);

// The same, one unit at a time, in file order.
class TStatsCounter {
public:
    void Add(const TUnit& unit);
    const TStats& Stats() const { return FStats; }

private:
    TStats FStats;
    TNameTable FNames;  // a file name's number is its place in FStats.files
};

// "text\menu.std: 12 items, 10 translated, 2 untranslated (83.3%)" per data
// file when byFile, then "Total: 3 data files, ...".
std::string FormatStats(const TStats& stats, bool byFile);
// The same as one JSON object: {"total": {...}, "files": [...]} ("files" only
// when byFile).
std::string FormatStatsJSON(const TStats& stats, bool byFile);

// How much longer translations are than their sources, in characters, to
// choose check --max-growth: the share at the median, 90 %, 99 % and the
// largest, then the items that grew most (at most top of them).
// "" when no item is translated.
std::string FormatGrowth(const std::vector<TUnit>& units, std::size_t top = 5);

// The same, one unit at a time, in file order: keeps a number per translated
// unit and the units that grew most so far.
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
