// SPDX-License-Identifier: MIT
// What an item's review state and notes become when an entry of a
// translation file comes back to it, for every route that takes entries
// into the exchange file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "formats/common.h"

namespace glossmith {

// The state and notes of an item whose translation was itemTranslation when
// unit, its entry, gives it unit.translation. An entry without a translation
// leaves the state as it is; one marked as not final makes it needs-review;
// one the file calls reviewed makes it reviewed. A final entry keeps a
// reviewed item reviewed while its translation is the same, and a final
// item (translated, or without a state) as it was; otherwise the item takes
// what the entry says ("translated", or nothing where the format cannot say
// more than "not fuzzy"). Where the file says nothing of the state (no state
// column, an XLIFF target without state), the item keeps its state while
// its translation is the same, and a new translation is final. The entry's notes replace the item's where it has
// any: a file or column without notes never erases them.
void TakeEntryReview(const TUnit& unit, std::string_view itemTranslation, std::string& state,
                     std::vector<std::string>& notes);

}  // namespace glossmith
