// Eight bytes at a time: the usual bit tricks for finding bytes of interest
// in a word, shared by the text codec and the exchange file's reader and
// writer.
#pragma once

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

}  // namespace glossmith::scan
