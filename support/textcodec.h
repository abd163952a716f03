// SPDX-License-Identifier: MIT
// UTF-8 helpers: decoding with replacement, validation, UTF-16 lengths.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace glossmith {

// Returns the bytes as valid UTF-8: every ill-formed sequence is replaced by
// U+FFFD, one replacement per maximal ill-formed subpart (as the Unicode
// standard recommends). Valid input comes back unchanged.
std::string DecodeUTF8(std::string_view bytes);

// Appends the decoded form of bytes to out (same rules as DecodeUTF8).
void AppendDecodedUTF8(std::string& out, std::string_view bytes);

// Byte offset of the first ill-formed sequence, or npos when the text is valid.
std::size_t FindInvalidUTF8(std::string_view text);

// The code point of the sequence at text[i] of a valid UTF-8 text; length
// receives the sequence's byte count.
char32_t CodePointAt(std::string_view text, std::size_t i, std::size_t& length);

// Appends the UTF-8 form of a code point (at most U+10FFFF, no surrogate).
void AppendUTF8(std::string& out, char32_t cp);

// The value of c as a digit of base 10 or 16 (either case); -1 when it is
// none.
inline int DigitValue(char c, int base)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Number of UTF-16 code units of a valid UTF-8 text.
std::size_t UTF16Length(std::string_view utf8);

// The encoding the first bytes of a text file show (four, or all it has):
// a byte-order mark, or zero bytes beside ASCII that only UTF-16 has.
enum class TTextEncoding { UTF8, UTF16LE, UTF16BE, UTF16WithoutMark, UTF32 };
// markSize receives the length of the byte-order mark (0 when none).
TTextEncoding SniffTextEncoding(std::string_view head, std::size_t& markSize);

// Appends the UTF-8 form of the UTF-16 text in bytes (in the byte order
// given) to out and returns the number of bytes used: all of them, but for
// a unit cut short or a high surrogate whose pair is not there yet at the
// end, which wait for more unless final. A surrogate without its pair stops
// it there, with bad set.
std::size_t AppendUTF16AsUTF8(std::string_view bytes, bool bigEndian, bool final, std::string& out, bool& bad);

}  // namespace glossmith
