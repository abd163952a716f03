// What the XLIFF writer and readers share, and the document reader behind
// the plain one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "formats/xliff.h"

namespace glossmith::xliff_detail {

inline constexpr std::string_view kNamespace12 = "urn:oasis:names:tc:xliff:document:1.2";
inline constexpr std::string_view kNamespace11 = "urn:oasis:names:tc:xliff:document:1.1";
inline constexpr std::string_view kNamespace20 = "urn:oasis:names:tc:xliff:document:2.0";

// The character of a placeholder's text "U+0001" (four to six hexadecimal
// digits); false when it is none, or one no text can hold.
bool ControlCharCode(std::string_view code, char32_t& cp);

// States that mark a translation as not final, as Translate Toolkit reads them.
bool NotFinal(std::string_view state);

// The document reader, handing on the units after the first skip ones (which
// the plain reader has handed on already).
void ReadDocument(std::string_view data, const std::string& path, const TUnitSink& sink, std::size_t skip);

}  // namespace glossmith::xliff_detail
