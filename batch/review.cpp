// SPDX-License-Identifier: MIT
#include "batch/review.h"

#include "data/items.h"

namespace glossmith {

namespace {

bool Final(std::string_view state)
{
    return state.empty() || state == kStateTranslated;
}

}  // namespace

void TakeEntryReview(const TUnit& unit, std::string_view itemTranslation, std::string& state,
                     std::vector<std::string>& notes)
{
    if (!unit.notes.empty())
        notes = unit.notes;
    if (unit.translation.empty())
        return;
    // The file says nothing of it: the item's state stands for its own
    // translation, and a new one is final.
    if (!unit.stateGiven) {
        if (unit.translation != itemTranslation)
            state.clear();
        return;
    }
    if (!Final(unit.state)) {
        state = unit.state;
        return;
    }
    if (state == kStateReviewed && unit.translation == itemTranslation)
        return;
    if (Final(state))
        return;
    state = unit.state;
}

}  // namespace glossmith
