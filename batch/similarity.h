// SPDX-License-Identifier: MIT
// How alike two texts are, measured as gettext's msgmerge measures a
// message's likeness to an older one: twice the length of their longest
// common subsequence over the sum of their lengths, in bytes (the share of
// the bytes that a shortest diff of insertions and deletions keeps). 1 for
// the same texts, 0 for texts without a byte in common.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace glossmith {

double Similarity(std::string_view a, std::string_view b);

// The older texts a suggestion may come from, and the search for the one
// most like a new text. Each new text is compared exactly with a bounded
// set of candidates: those whose length allows the likeness asked for, all
// of them when they are few, else the ones sharing the most rarer
// three-byte pieces with it. Texts must stay in place while it lives.
class TSimilarTexts {
public:
    // texts in the order of their precedence: of equally alike ones the
    // first wins. minimum: the likeness a match must reach (0.8 and more;
    // the length window follows from it).
    TSimilarTexts(std::vector<std::string_view> texts, double minimum);
    // The index in texts of the one most like text with a likeness of at
    // least the minimum, or -1 when there is none. otherText leaves the
    // same text out (a window suggesting for a text that is itself among
    // the texts).
    std::ptrdiff_t MostLike(std::string_view text, bool otherText = false) const;

private:
    std::vector<std::string_view> FTexts;
    double FMinimum;
    std::vector<std::uint32_t> FByLength;   // indices of FTexts sorted by length, then index
    std::vector<std::uint32_t> FGramStart;  // postings of each three-byte piece's hash bucket
    std::vector<std::uint32_t> FGramItems;
    mutable std::vector<std::uint32_t> FCounts;  // scratch of MostLike, all 0 between calls
};

}  // namespace glossmith
