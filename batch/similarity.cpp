// SPDX-License-Identifier: MIT
#include "batch/similarity.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace glossmith {

namespace {

// The longest common subsequence of a pattern with other texts, a machine
// word of the pattern's bytes at a time (the bit-parallel method of Allison
// and Dix, in Hyyro's form): V' = (V + U) | (V - U), U = V & match(c).
class TLcs {
public:
    explicit TLcs(std::string_view pattern) : FLength(pattern.size()), FWords((pattern.size() + 63) / 64)
    {
        // One row of FWords words per byte value, with bit i set where the pattern has that byte
        // at position i.
        FMatch.assign(256 * FWords, 0);
        for (std::size_t i = 0; i < pattern.size(); ++i)
            FMatch[static_cast<unsigned char>(pattern[i]) * FWords + i / 64] |= std::uint64_t{1} << (i % 64);
    }

    std::size_t With(std::string_view text) const
    {
        if (FWords == 0 || text.empty())
            return 0;
        // All ones means nothing matched yet; the zeros left at the end count the subsequence.
        // Pattern "ab" with text "b": U is binary 10, the sum wraps round to 1, V - U ends in 01,
        // and so does their union: one zero in two bits, length 1.
        FV.assign(FWords, ~std::uint64_t{0});
        for (const char c : text) {
            const std::uint64_t* match = &FMatch[static_cast<unsigned char>(c) * FWords];
            std::uint64_t carry = 0;
            for (std::size_t w = 0; w < FWords; ++w) {
                const std::uint64_t v = FV[w];
                const std::uint64_t u = v & match[w];
                const std::uint64_t sum = v + u;
                const std::uint64_t total = sum + carry;
                // Only the addition links the words. U is a subset of V, so V - U is a plain
                // and-not without borrows.
                carry = (sum < v) | (total < sum);
                FV[w] = total | (v & ~match[w]);
            }
        }
        std::size_t ones = 0;
        for (std::size_t w = 0; w < FWords; ++w) {
            std::uint64_t v = FV[w];
            // Bits past the pattern's end are no positions and must not be counted. A length that
            // is a multiple of 64 uses the whole last word, where this mask would come out as 0.
            if (w + 1 == FWords && FLength % 64 != 0)
                v &= (std::uint64_t{1} << (FLength % 64)) - 1;
            ones += static_cast<std::size_t>(std::popcount(v));
        }
        return FLength - ones;
    }

private:
    std::size_t FLength, FWords;
    std::vector<std::uint64_t> FMatch;
    mutable std::vector<std::uint64_t> FV;
};

double Ratio(std::size_t lcs, std::size_t a, std::size_t b)
{
    return a + b == 0 ? 1.0 : 2.0 * static_cast<double>(lcs) / static_cast<double>(a + b);
}

constexpr std::size_t kBuckets = std::size_t{1} << 18;

std::uint32_t Bucket(const char* p)
{
    const std::uint32_t g = static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8) |
                            (static_cast<std::uint32_t>(static_cast<unsigned char>(p[2])) << 16);
    // Keeps the top 18 bits of the product, so the result is below kBuckets; the two must change
    // together.
    return (g * 2654435761u) >> (32 - 18);
}

// The distinct buckets of text's three-byte pieces.
void Buckets(std::string_view text, std::vector<std::uint32_t>& out)
{
    out.clear();
    // Adding 3 to i, not subtracting it from the size, keeps texts under three bytes from wrapping
    // round; they have no pieces.
    for (std::size_t i = 0; i + 3 <= text.size(); ++i)
        out.push_back(Bucket(text.data() + i));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

// Candidates compared exactly: all of the length window when it holds no
// more than this, else this many of those sharing the most pieces.
constexpr std::size_t kCompareAll = 128;
constexpr std::size_t kBest = 16;

}  // namespace

double Similarity(std::string_view a, std::string_view b)
{
    return Ratio(TLcs(a).With(b), a.size(), b.size());
}

TSimilarTexts::TSimilarTexts(std::vector<std::string_view> texts, double minimum)
    : FTexts(std::move(texts)), FMinimum(minimum)
{
    FByLength.resize(FTexts.size());
    for (std::size_t i = 0; i < FTexts.size(); ++i)
        FByLength[i] = static_cast<std::uint32_t>(i);
    std::stable_sort(FByLength.begin(), FByLength.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return FTexts[a].size() < FTexts[b].size(); });
    // The pieces' postings, bucket by bucket (counted, then filled).
    FGramStart.assign(kBuckets + 1, 0);
    std::vector<std::uint32_t> buckets;
    for (const std::string_view text : FTexts) {
        Buckets(text, buckets);
        for (const std::uint32_t b : buckets)
            ++FGramStart[b + 1];
    }
    // Turns counts into starts: counts 2, 0, 3 become 0, 2, 2, 5, so bucket b's texts lie from
    // FGramStart[b] up to FGramStart[b + 1].
    for (std::size_t b = 0; b < kBuckets; ++b)
        FGramStart[b + 1] += FGramStart[b];
    FGramItems.resize(FGramStart[kBuckets]);
    std::vector<std::uint32_t> fill(FGramStart.begin(), FGramStart.end() - 1);
    for (std::size_t i = 0; i < FTexts.size(); ++i) {
        Buckets(FTexts[i], buckets);
        for (const std::uint32_t b : buckets)
            FGramItems[fill[b]++] = static_cast<std::uint32_t>(i);
    }
}

std::ptrdiff_t TSimilarTexts::MostLike(std::string_view text, bool otherText) const
{
    // 2 min / (n + m) >= minimum bounds the other's length m.
    const double n = static_cast<double>(text.size());
    const auto lo = static_cast<std::size_t>(std::ceil(n * FMinimum / (2.0 - FMinimum) - 1e-9));
    const auto hi = static_cast<std::size_t>(std::floor(n * (2.0 - FMinimum) / FMinimum + 1e-9));
    const auto first = std::lower_bound(FByLength.begin(), FByLength.end(), lo,
                                        [&](std::uint32_t i, std::size_t l) { return FTexts[i].size() < l; });
    const auto last = std::upper_bound(first, FByLength.end(), hi,
                                       [&](std::size_t l, std::uint32_t i) { return l < FTexts[i].size(); });

    std::vector<std::uint32_t> candidates;
    if (static_cast<std::size_t>(last - first) <= kCompareAll || text.size() < 3) {
        candidates.assign(first, last);
    } else {
        // Count the pieces each candidate of the window shares with text;
        // pieces that half the texts have say little and cost the most.
        std::vector<std::uint32_t> buckets;
        Buckets(text, buckets);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> shared;  // (index, count)
        FCounts.resize(FTexts.size());
        std::vector<std::uint32_t> touched;
        const std::size_t common = kCompareAll;
        for (const std::uint32_t b : buckets) {
            const std::uint32_t begin = FGramStart[b], end = FGramStart[b + 1];
            if (end - begin > common)
                continue;
            for (std::uint32_t k = begin; k < end; ++k) {
                const std::uint32_t i = FGramItems[k];
                const std::size_t size = FTexts[i].size();
                if (size < lo || size > hi)
                    continue;
                if (FCounts[i]++ == 0)
                    touched.push_back(i);
            }
        }
        for (const std::uint32_t i : touched) {
            shared.emplace_back(i, FCounts[i]);
            FCounts[i] = 0;
        }
        const auto more = [](const auto& a, const auto& b) {
            return a.second != b.second ? a.second > b.second : a.first < b.first;
        };
        if (shared.size() > kBest) {
            std::nth_element(shared.begin(), shared.begin() + kBest, shared.end(), more);
            shared.resize(kBest);
        }
        for (const auto& [index, count] : shared)
            candidates.push_back(index);
        // Made only of pieces most texts have: those nearest in length.
        if (candidates.empty()) {
            const auto near = std::lower_bound(first, last, text.size(),
                                               [&](std::uint32_t i, std::size_t l) { return FTexts[i].size() < l; });
            const auto from = near - std::min<std::ptrdiff_t>(near - first, kBest / 2);
            candidates.assign(from, from + std::min<std::ptrdiff_t>(last - from, kBest));
        }
    }

    const TLcs lcs(text);
    std::ptrdiff_t best = -1;
    double bestRatio = FMinimum;
    for (const std::uint32_t i : candidates) {
        const std::string_view other = FTexts[i];
        if (otherText && other == text)
            continue;
        const std::size_t shorter = std::min(text.size(), other.size());
        const double bound = Ratio(shorter, text.size(), other.size());
        if (bound < bestRatio || (bound == bestRatio && best >= 0 && static_cast<std::ptrdiff_t>(i) > best))
            continue;
        const double ratio = Ratio(lcs.With(other), text.size(), other.size());
        if (ratio > bestRatio || (ratio == bestRatio && (best < 0 || static_cast<std::ptrdiff_t>(i) < best))) {
            bestRatio = ratio;
            best = static_cast<std::ptrdiff_t>(i);
        }
    }
    return best;
}

}  // namespace glossmith
