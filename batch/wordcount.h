// SPDX-License-Identifier: MIT
// Words of a text, counted as Translate Toolkit's pocount counts them, so
// that a team's figures agree whichever tool gave them.
#pragma once

#include <cstddef>
#include <string_view>

namespace glossmith {

// The words of UTF-8 text as pocount counts a source: <br>, <br/> and
// <br /> are line breaks, other markup tags are taken out, a period between
// two characters that are no digits ends a word with them ("a.b" counts as
// none, "1.5" as one), then the runs between blanks count where they hold
// anything but punctuation. Digits are those of ASCII, Arabic-Indic,
// Devanagari and full-width forms; word characters of tag names are ASCII
// letters, digits, '_' and any character beyond ASCII that is no blank or
// punctuation.
std::size_t CountWords(std::string_view text);

}  // namespace glossmith
