// SPDX-License-Identifier: MIT
// Eight bytes at a time: the usual bit tricks for finding bytes of interest
// in a word, shared by the text codec and the exchange file's reader and
// writer.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace glossmith::scan {

// Word-at-a-time tests on 8 bytes (the usual bit tricks).
constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

inline std::uint64_t LoadWord(const char* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Non-zero when some byte of word equals c.
inline std::uint64_t HasByte(std::uint64_t word, unsigned char c)
{
    const std::uint64_t x = word ^ (kOnes * c);
    return (x - kOnes) & ~x & kHighs;
}

// Non-zero when some byte of word is below 0x20.
inline std::uint64_t HasControl(std::uint64_t word)
{
    return (word - kOnes * 0x20) & ~word & kHighs;
}

// Exact forms, for scans that need every match in a word and where it is:
// the top bit of each byte of word that equals c (exactly those bytes).
inline std::uint64_t BytesEqual(std::uint64_t word, char c)
{
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    const std::uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}
// Eight bytes of text at p, the first in the lowest byte on any system.
inline std::uint64_t LoadLittle(const char* p)
{
    std::uint64_t word = LoadWord(p);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}
// The number of bytes a BytesEqual mask marks (a multiply, where a
// population count may be a library call).
inline std::size_t CountMarked(std::uint64_t mask)
{
    return static_cast<std::size_t>(((mask >> 7) * kOnes) >> 56);
}
// Position in a LoadLittle word of the first byte a BytesEqual mask marks.
inline std::size_t FirstMarked(std::uint64_t mask)
{
    return static_cast<std::size_t>(std::countr_zero(mask)) / 8;
}

// The first byte from p on that may need a look, eight bytes at a time:
// flags(word) marks such bytes (HasByte and HasControl forms, whose lowest
// mark is always a true one). Returns end when none of the rest needs one
// (the last few bytes are tested with the word that ends the text, where the
// text is that long); else the place for a byte-by-byte look.
template <class TFlags>
const char* NextMarked(const char* p, const char* begin, const char* end, TFlags flags)
{
    while (end - p >= 8) {
        const std::uint64_t m = flags(LoadWord(p));
        if (m == 0) {
            p += 8;
            continue;
        }
        if constexpr (std::endian::native == std::endian::little)
            p += std::countr_zero(m) / 8;
        return p;
    }
    if (end - begin >= 8 && flags(LoadWord(end - 8)) == 0)
        return end;
    return p;
}

}  // namespace glossmith::scan
