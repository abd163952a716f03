// SPDX-License-Identifier: MIT
#include "support/textcodec.h"

#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define GLOSSMITH_WIDE_UTF8 1
#include <immintrin.h>
#endif

#include "support/wordscan.h"

namespace glossmith {

namespace {

// Length of the well-formed sequence at text[i], or 0 when it is ill-formed;
// in that case *bad receives the length of the maximal ill-formed subpart.
std::size_t SequenceLength(std::string_view text, std::size_t i, std::size_t* bad)
{
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const std::size_t left = text.size() - i;
    const unsigned char c = b(0);
    if (c < 0x80)
        return 1;
    std::size_t need;
    // Bounds of the second byte alone; later bytes take the full 80..BF. The leads narrowed below
    // are those whose full range would let in overlong forms, surrogates or values past U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    // C0 and C1 could only spell ASCII the long way (C1 BF would be 0x7F), so they count as single
    // bad bytes.
    if (c >= 0xC2 && c <= 0xDF) {
        need = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        *bad = 1;
        return 0;
    }
    // The index of the byte that fails is the length of the bad part, because that byte may itself
    // start a sequence: E2 82 41 gives *bad = 2, and the 41 is then read as 'A'.
    for (std::size_t k = 1; k < need; ++k) {
        if (k >= left) {
            *bad = k;
            return 0;
        }
        const unsigned char lower = k == 1 ? lo : 0x80;
        const unsigned char upper = k == 1 ? hi : 0xBF;
        if (b(k) < lower || b(k) > upper) {
            *bad = k;
            return 0;
        }
    }
    return need;
}

// True when all eight bytes at p are ASCII.
bool AsciiWord(const char* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return (word & 0x8080808080808080ull) == 0;
}

// The number of bytes of word with their top bit set, when no other bit is
// set: the bits are moved to the bottom of each byte and summed into the top
// byte (without needing a population count instruction).
std::size_t CountHighBits(std::uint64_t word)
{
    // No partial sum passes 8, so no byte of the product carries into the next.
    return static_cast<std::size_t>(((word >> 7) * 0x0101010101010101ull) >> 56);
}

}  // namespace

void AppendDecodedUTF8(std::string& out, std::string_view bytes)
{
    if (FindInvalidUTF8(bytes) == std::string_view::npos) {
        out.append(bytes);  // the usual case: nothing to replace
        return;
    }
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Copy runs of ASCII quickly.
        std::size_t j = i;
        while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) < 0x80)
            ++j;
        out.append(bytes.data() + i, j - i);
        i = j;
        if (i >= bytes.size())
            break;
        std::size_t bad = 0;
        const std::size_t len = SequenceLength(bytes, i, &bad);
        if (len != 0) {
            out.append(bytes.data() + i, len);
            i += len;
        } else {
            out.append("\xEF\xBF\xBD");
            // bad is at least 1 whenever len is 0, so the loop moves on at every turn.
            i += bad;
        }
    }
}

std::string DecodeUTF8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    AppendDecodedUTF8(out, bytes);
    return out;
}

#if defined(GLOSSMITH_WIDE_UTF8)
namespace {

// Thirty-two bytes at a time with AVX2, by looking up each byte's high
// nibble and its predecessor's two nibbles in three tables of the faults a
// pair of bytes may show, then asking the bytes after a three- or four-byte
// lead to be continuations (the method of Keiser and Lemire, "Validating
// UTF-8 in less than one instruction per byte", 2021). Only says whether the
// whole text is well-formed; where it is not, the byte path finds the place.
enum : std::uint8_t {
    kTooShort = 1 << 0,       // a lead, then no continuation
    kTooLong = 1 << 1,        // ASCII, then a continuation
    kOverlong3 = 1 << 2,      // E0 80..9F
    kTooLarge = 1 << 3,       // F4 90..BF, F5..FF
    kSurrogate = 1 << 4,      // ED A0..BF
    kOverlong2 = 1 << 5,      // C0, C1
    kTooLarge1000 = 1 << 6,   // F5..FF 80..8F
    kOverlong4 = 1 << 6,      // F0 80..8F
    kTwoConts = 1 << 7,       // a continuation after one: right only 3rd or 4th in a sequence
    kCarry = kTooShort | kTooLong | kTwoConts,
};

constexpr std::uint8_t kFirstHigh[16] = {
    kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
    kTwoConts, kTwoConts, kTwoConts, kTwoConts,
    kTooShort | kOverlong2, kTooShort, kTooShort | kOverlong3 | kSurrogate,
    kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
constexpr std::uint8_t kFirstLow[16] = {
    kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,
    kCarry | kTooLarge, kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000 | kSurrogate, kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000};
constexpr std::uint8_t kSecondHigh[16] = {
    kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
    kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
    kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
    kTooShort, kTooShort, kTooShort, kTooShort};
// A lead this high in the last three places of a block waits for the next.
constexpr std::uint8_t kLastLeads[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEF, 0xDF, 0xBF};

#define GLOSSMITH_AVX2 __attribute__((target("avx2")))

GLOSSMITH_AVX2 inline __m256i Table(const std::uint8_t* t)
{
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)));
}

GLOSSMITH_AVX2 inline __m256i Load(const unsigned char* at)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// The faults of a text read so far, block by block.
struct TWideCheck {
    __m256i prev, error, incomplete;
};

GLOSSMITH_AVX2 inline void Step(TWideCheck& check, __m256i input)
{
    if (_mm256_movemask_epi8(input) == 0) {
        // ASCII: right unless the last block ended inside a sequence.
        check.error = _mm256_or_si256(check.error, check.incomplete);
    } else {
        const __m256i nibble = _mm256_set1_epi8(0x0F);
        const __m256i carried = _mm256_permute2x128_si256(check.prev, input, 0x21);
        const __m256i prev1 = _mm256_alignr_epi8(input, carried, 15);
        const __m256i prev2 = _mm256_alignr_epi8(input, carried, 14);
        const __m256i prev3 = _mm256_alignr_epi8(input, carried, 13);
        const __m256i special = _mm256_and_si256(
            _mm256_and_si256(_mm256_shuffle_epi8(Table(kFirstHigh), _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble)),
                             _mm256_shuffle_epi8(Table(kFirstLow), _mm256_and_si256(prev1, nibble))),
            _mm256_shuffle_epi8(Table(kSecondHigh), _mm256_and_si256(_mm256_srli_epi16(input, 4), nibble)));
        // The second byte after a lead of three or more, and the third after
        // one of four, must be continuations.
        const __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
        const __m256i fourth = _mm256_subs_epu8(prev3, _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
        const __m256i must =
            _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
        check.error = _mm256_or_si256(check.error, _mm256_xor_si256(must, special));
        check.incomplete =
            _mm256_subs_epu8(input, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kLastLeads)));
    }
    check.prev = input;
}

GLOSSMITH_AVX2 bool IsUTF8Wide(const unsigned char* p, std::size_t n)
{
    TWideCheck check{_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
    if (n < 32) {
        // The text, then NULs: a sequence cut by the end meets one and fails.
        alignas(32) unsigned char block[32] = {};
        std::memcpy(block, p, n);
        Step(check, Load(block));
    } else {
        std::size_t i = 0;
        for (; n - i > 32; i += 32)
            Step(check, Load(p + i));
        // The last 32 bytes again where they overlap the block before (its
        // bytes are read as what stands before them), then as if ASCII
        // followed: a sequence cut by the end fails.
        if (i != n - 32) {
            if (n >= 64) {
                check.prev = Load(p + n - 64);
            } else {
                alignas(32) unsigned char before[32] = {};
                std::memcpy(before + (64 - n), p, n - 32);
                check.prev = Load(before);
            }
        }
        Step(check, Load(p + n - 32));
        check.error = _mm256_or_si256(check.error, check.incomplete);
    }
    return _mm256_testz_si256(check.error, check.error) != 0;
}

bool HasAVX2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

}  // namespace
#endif

std::size_t FindInvalidUTF8(std::string_view text)
{
#if defined(GLOSSMITH_WIDE_UTF8)
    // Below this a text is soon read byte by byte.
    if (text.size() >= 16 && HasAVX2() && IsUTF8Wide(reinterpret_cast<const unsigned char*>(text.data()), text.size()))
        return std::string_view::npos;
#endif
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // ASCII sixteen (or eight) bytes at a time, then up to the first
        // other byte in one step.
#if defined(__SSE2__)
        if (n - i >= 16) {
            const auto high = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))));
            if (high == 0) {
                i += 16;
                continue;
            }
            i += static_cast<std::size_t>(std::countr_zero(high));
        } else
#endif
        if (n - i >= 16 && AsciiWord(text.data() + i) && AsciiWord(text.data() + i + 8)) {
            i += 16;
            continue;
        }
        if (n - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p + i, sizeof word);
            const std::uint64_t high = word & 0x8080808080808080ull;
            if (high == 0) {
                i += 8;
                continue;
            }
            if (std::endian::native == std::endian::little)
                i += static_cast<std::size_t>(std::countr_zero(high)) / 8;
        }
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        // Sequences checked in place, as many as follow each other.
        while (i < n && p[i] >= 0x80) {
            const unsigned c = p[i];
            const std::size_t left = n - i;
            if (c >= 0xC2 && c <= 0xDF) {
                if (left < 2 || (p[i + 1] & 0xC0) != 0x80)
                    return i;
                i += 2;
            } else if (c >= 0xE0 && c <= 0xEF) {
                const unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
                if (left < 3 || p[i + 1] < lo || p[i + 1] > hi || (p[i + 2] & 0xC0) != 0x80)
                    return i;
                i += 3;
            } else if (c >= 0xF0 && c <= 0xF4) {
                const unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
                if (left < 4 || p[i + 1] < lo || p[i + 1] > hi || (p[i + 2] & 0xC0) != 0x80 ||
                    (p[i + 3] & 0xC0) != 0x80)
                    return i;
                i += 4;
            } else {
                return i;
            }
        }
    }
    return std::string_view::npos;
}

char32_t CodePointAt(std::string_view text, std::size_t i, std::size_t& length)
{
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
        length = 1;
        return c;
    }
    const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    // The mask strips the length marker from the lead: for E2 82 AC extra is 2 and 0x3F >> 2 is
    // 0x0F, so cp goes 0x2, 0x82, 0x20AC.
    char32_t cp = c & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < text.size(); ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    length = static_cast<std::size_t>(extra) + 1;
    return cp;
}

void AppendUTF8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // For U+20AC, 0x20AC >> 12 is 2, giving E2; the next two groups of six bits give 82 and
        // AC.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

TTextEncoding SniffTextEncoding(std::string_view head, std::size_t& markSize)
{
    // 0x100 equals no byte and is above 0x7F, so a head shorter than four bytes fails the tests
    // that look past its end.
    const auto at = [&](std::size_t i) { return i < head.size() ? static_cast<unsigned char>(head[i]) : 0x100u; };
    markSize = 0;
    if (at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
        markSize = 3;
        return TTextEncoding::UTF8;
    }
    // Has to come before the UTF-16 test, since the little-endian mark FF FE 00 00 begins with FF
    // FE.
    if ((at(0) == 0xFF && at(1) == 0xFE && at(2) == 0 && at(3) == 0) ||
        (at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF))
        return TTextEncoding::UTF32;
    if ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == 0xFE && at(1) == 0xFF)) {
        markSize = 2;
        return at(0) == 0xFF ? TTextEncoding::UTF16LE : TTextEncoding::UTF16BE;
    }
    // "l\0o\0" or "\0l\0o": ASCII in UTF-16; no UTF-8 text starts so.
    if (head.size() >= 2 && ((at(0) != 0 && at(0) < 0x80 && at(1) == 0) || (at(0) == 0 && at(1) != 0 && at(1) < 0x80)))
        return TTextEncoding::UTF16WithoutMark;
    return TTextEncoding::UTF8;
}

std::size_t AppendUTF16AsUTF8(std::string_view bytes, bool bigEndian, bool final, std::string& out, bool& bad)
{
    // What precedes the returned offset is in out even when bad is set.
    bad = false;
    const auto unit = [&](std::size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? char32_t(a) << 8 | b : char32_t(b) << 8 | a;
    };
    std::size_t i = 0;
    while (i + 2 <= bytes.size()) {
        const char32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 4 > bytes.size()) {
                bad = final;
                return i;
            }
            const char32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) {
                bad = true;
                return i;
            }
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            AppendUTF8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
            i += 4;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            bad = true;
            return i;
        } else {
            if (u < 0x80)
                out.push_back(static_cast<char>(u));
            else
                AppendUTF8(out, u);
            i += 2;
        }
    }
    bad = final && i < bytes.size();
    return i;
}

std::size_t UTF16Length(std::string_view utf8)
{
    // Eight bytes at a time: every byte but a continuation byte (10xxxxxx)
    // starts a character, and a 4-byte lead (11110xxx) needs two units.
    std::size_t units = 0;
    std::size_t i = 0;
    for (; utf8.size() - i >= 8; i += 8) {
        const std::uint64_t w = scan::LoadWord(utf8.data() + i);
        // The shifts bring the lower bits of each byte under its bit 7. What spills in from the
        // neighbour lands in the lowest bits, which kHighs masks off.
        const std::uint64_t continuation = w & ~(w << 1) & scan::kHighs;
        const std::uint64_t fourByteLead = w & (w << 1) & (w << 2) & (w << 3) & scan::kHighs;
        // Each byte is judged by itself, so a sequence may straddle two words and byte order does
        // not matter. A 4-byte character followed by "abcd" gives 8 - 3 + 1 = 6 units.
        units += 8 - CountHighBits(continuation) + CountHighBits(fourByteLead);
    }
    for (const char ch : utf8.substr(i)) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c & 0xC0) != 0x80)
            units += c >= 0xF0 ? 2 : 1;  // a 4-byte sequence needs a surrogate pair
    }
    return units;
}

}  // namespace glossmith
