// SPDX-License-Identifier: MIT
// Language tags as translation files and their names carry them.
#pragma once

#include <string>
#include <string_view>

namespace glossmith {

// A language tag: an ISO 639-1 code, optionally with a region (two letters
// or three digits) after '_' or '-', and a variant after '@': "fr", "pt_BR",
// "pt-BR", "es-419", "sr@latin".
bool IsLanguageTag(std::string_view tag);

// The language a file's name gives: its stem when that is a language tag
// ("fr.po", "pt_BR.xlf"), else "" ("out.po", "new.pot", "pl-v2.po").
std::string LanguageFromFileName(const std::string& path);

}  // namespace glossmith
