// SPDX-License-Identifier: MIT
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

// The review state (TUnit::state) of a target with a translation, from its
// state, its state-qualifier and its unit's approved="yes": "final" and
// "signed-off" are reviewed, states that are not final and qualifiers of a
// suggestion (fuzzy-match, mt-suggestion, tm-suggestion, leveraged-mt,
// rejected-...) need review, an approved unit without a state is reviewed,
// "translated" is translated, and anything else says nothing.
std::string_view TargetState(std::string_view state, std::string_view qualifier, bool approved);

// The developer's note of a unit whose target WriteXLIFF filled with a copy
// of its source (for OmegaT, which shows only units with a target): such a
// target that is still its source is no translation, and one that differs
// is the translator's, whatever state OmegaT left it in ("new").
inline constexpr std::string_view kSourceCopyNote =
    "glossmith-target: a copy of the source, for OmegaT; not a translation until it is changed";
// Applies that rule to a unit read with such a note; state is the target's
// state attribute as written in the file.
void TakeSourceCopy(TUnit& unit, std::string_view state);

// The target state and approval WriteXLIFF writes for a review state.
const char* WrittenTargetState(std::string_view state);


// The document reader, handing on the units after the first skip ones (which
// the plain reader has handed on already).
void ReadDocument(std::string_view data, const std::string& path, const TUnitSink& sink, std::size_t skip);

}  // namespace glossmith::xliff_detail
