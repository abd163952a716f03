// SPDX-License-Identifier: MIT
// What the program calls a blank and a control character, in one place.
#pragma once

#include <string_view>

namespace glossmith {

// A blank: space, tab, LF or CR. A text made of these only shows as nothing;
// where its source is not, such a translation is a slip.
constexpr bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// True when text is empty or holds blanks only.
constexpr bool IsBlankText(std::string_view text)
{
    for (const char c : text)
        if (!IsBlank(c))
            return false;
    return true;
}

// The blanks at the start and at the end of text (all of it, both, when it
// is blank).
constexpr std::string_view LeadingBlanks(std::string_view text)
{
    std::size_t n = 0;
    while (n < text.size() && IsBlank(text[n]))
        ++n;
    return text.substr(0, n);
}

constexpr std::string_view TrailingBlanks(std::string_view text)
{
    std::size_t n = text.size();
    while (n > 0 && IsBlank(text[n - 1]))
        --n;
    return text.substr(n);
}

// A control character that a text may hold but no font shows: C0 controls
// other than tab, LF and CR (those are layout, counted on their own), DEL,
// and the C1 controls U+0080 to U+009F. Unicode counts the C1 range as
// controls too (category Cc), and it is how Windows-1252 punctuation looks
// once a tool has decoded it as Latin-1 (U+0092 for a curly apostrophe): the
// game's fonts show none of them, so a translation that gains one has lost a
// character.
constexpr bool IsControl(char32_t cp)
{
    return (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || (cp >= 0x7F && cp <= 0x9F);
}

}  // namespace glossmith
