// The check of translations against their sources: what the game needs from
// a text must survive its translation.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/common.h"

namespace glossmith {

// Everything a translation loses or adds against its source, one message per
// finding, in a fixed order: printf-style placeholders (%s, %d, %1$s, %%
// excluded) and brace placeholders ({0}, {name}) compared as multisets,
// markup-like tags (by name and kind), the number of line breaks, leading
// and trailing whitespace, control characters. Empty when all is kept.
std::vector<std::string> CheckTranslation(std::string_view source, std::string_view translation);

struct TCheckSummary {
    std::size_t translated = 0;  // items whose translation was checked
    std::size_t findings = 0;
    std::size_t itemsWithFindings = 0;
};

// Checks every translated unit (not the fuzzy ones) and hands each finding to
// report as "path:LINE: item FileName:ID: message".
TCheckSummary CheckUnits(const std::vector<TUnit>& units, const std::string& path,
                         const std::function<void(const std::string& line)>& report);

// The closing line of a check: "path: 3 problems in 2 of 40 translated items".
std::string CheckSummaryLine(const TCheckSummary& summary, const std::string& path);

}  // namespace glossmith
