// SPDX-License-Identifier: MIT
// Sixteen bytes at a time: the writers' search for the next byte of a text
// that needs a look (an escape, a character to report), where most bytes
// stand for themselves.
#pragma once

#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace glossmith::bytescan {

#if defined(__SSE2__)
using TBytes = __m128i;

inline TBytes Load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
// All sixteen bytes c.
inline TBytes Splat(unsigned char c) { return _mm_set1_epi8(static_cast<char>(c)); }
// 0xFF in each byte of v that equals c, 0 elsewhere.
inline TBytes Equal(TBytes v, unsigned char c) { return _mm_cmpeq_epi8(v, Splat(c)); }
// The same for the bytes below 0x20.
inline TBytes Control(TBytes v) { return _mm_cmpeq_epi8(_mm_min_epu8(v, Splat(0x1F)), v); }
inline TBytes Or(TBytes a, TBytes b) { return _mm_or_si128(a, b); }
// a without the bytes b marks.
inline TBytes Without(TBytes a, TBytes b) { return _mm_andnot_si128(b, a); }
// One bit per byte, the first byte's lowest.
inline unsigned Mask(TBytes marked) { return static_cast<unsigned>(_mm_movemask_epi8(marked)); }
#else
// Elsewhere the bytes are looked at one at a time: these only let the
// callers' marks compile.
struct TBytes {};
inline TBytes Equal(TBytes, unsigned char) { return {}; }
inline TBytes Control(TBytes) { return {}; }
inline TBytes Or(TBytes, TBytes) { return {}; }
inline TBytes Without(TBytes, TBytes) { return {}; }
#endif

// The first byte from p on (within the text [begin, end)) that needs a
// look: marks(TBytes) marks such bytes of sixteen at once, needs(unsigned
// char) tells one byte. end when none does. The last bytes of a text of at
// least sixteen are tested in the sixteen that end it.
template <class TMarks, class TNeeds>
const char* NextMarked(const char* p, const char* begin, const char* end, TMarks marks, TNeeds needs)
{
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16)
        if (const unsigned mask = Mask(marks(Load(p))); mask != 0)
            return p + std::countr_zero(mask);
    if (p < end && end - begin >= 16) {
        const unsigned mask = Mask(marks(Load(end - 16))) >> (16 - (end - p));
        return mask != 0 ? p + std::countr_zero(mask) : end;
    }
#else
    (void)begin;
    (void)marks;
#endif
    while (p < end && !needs(static_cast<unsigned char>(*p)))
        ++p;
    return p;
}

}  // namespace glossmith::bytescan
