// SPDX-License-Identifier: MIT
#include "batch/carry.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <unordered_set>

#include "data/exchange.h"
#include "formats/common.h"
#include "support/layout.h"

namespace glossmith {

std::string TCarryOver::Key(std::string_view fileName, std::int32_t id)
{
    std::string key(fileName);
    key.push_back('\0');  // no file name holds one
    key.append(std::to_string(id));
    return key;
}

std::uint64_t TCarryOver::PlaceHash(std::string_view fileName, std::string_view value)
{
    return std::hash<std::string_view>()(fileName) * 0x9E3779B97F4A7C15ull ^ std::hash<std::string_view>()(value);
}

std::uint64_t TCarryOver::UntranslatedHash(std::string_view fileName, std::int32_t id, std::string_view value)
{
    return PlaceHash(fileName, value) * 31 + static_cast<std::uint32_t>(id);
}

TCarryOver::TCarryOver(const std::string& xmlFile)
{
    TNullReporter quiet;
    TExchangeReader(quiet, xmlFile).Read([&](const TItemView& item) {
        if (item.translation.empty()) {
            FUntranslated.push_back(UntranslatedHash(item.fileName, item.id, item.value));
            FUntranslatedByPlace.emplace_back(PlaceHash(item.fileName, item.value), item.id);
            if (!item.state.empty() || !item.notes.empty())
                FUntranslatedReview.try_emplace(Key(item.fileName, item.id) + '\0' + std::string(item.value),
                                                std::string(item.state),
                                                std::vector<std::string>(item.notes.begin(), item.notes.end()));
            return;
        }
        FOld.push_back({std::string(item.fileName), item.id, std::string(item.value), std::string(item.translation),
                        item.line, false, std::string(item.state),
                        std::vector<std::string>(item.notes.begin(), item.notes.end())});
        const std::size_t index = FOld.size() - 1;
        FByIdentity.emplace(Key(item.fileName, item.id), index);  // the first one stays, as the import uses it
        FByText.emplace(FOld.back().value, index);
        FByPlace.emplace_back(PlaceHash(item.fileName, item.value), static_cast<std::uint32_t>(index));
        if (!InLayoutForm(item.value)) {
            std::string key = LayoutKey(item.value);
            if (FByLayout.find(key) == FByLayout.end())
                FByLayout.emplace(FLayoutKeys.emplace_back(std::move(key)), index);
        }
    });
    std::sort(FByPlace.begin(), FByPlace.end());
    std::sort(FUntranslated.begin(), FUntranslated.end());
    std::sort(FUntranslatedByPlace.begin(), FUntranslatedByPlace.end());
}

TCarryOver::~TCarryOver() = default;

std::size_t TCarryOver::FindByLayout(std::string_view value) const
{
    // Either text may be the rewritten one: the earlier one (ElementTree's
    // LF for a CR LF, a formatter's indentation) is found by the new one's
    // form among the earlier texts not in their form, or, when the new one is
    // not in its form, as that form itself.
    const bool inForm = InLayoutForm(value);
    const std::string key = inForm ? std::string() : LayoutKey(value);
    const std::string_view form = inForm ? value : std::string_view(key);
    if (FByLayout.empty() && inForm)
        return FOld.size();
    if (const auto at = FByLayout.find(form);
        at != FByLayout.end() && DiffersOnlyInLayout(value, FOld[at->second].value))
        return at->second;
    if (!inForm)
        if (const auto at = FByText.find(form); at != FByText.end() && DiffersOnlyInLayout(value, form))
            return at->second;
    return FOld.size();
}

std::size_t TCarryOver::Nearest(std::string_view fileName, std::int32_t id, std::string_view value,
                                bool& untranslated) const
{
    untranslated = false;
    const std::uint64_t place = PlaceHash(fileName, value);
    std::size_t best = FOld.size();
    std::int64_t distance = 0, bestId = 0;
    // Nearest first; of two as near, the earlier (an insertion moves a text
    // up).
    const auto nearer = [&](std::int64_t otherId) {
        const std::int64_t d = std::abs(otherId - id);
        return (best == FOld.size() && !untranslated) || d < distance || (d == distance && otherId < bestId);
    };
    const std::pair<std::uint64_t, std::uint32_t> first{place, 0};
    for (auto at = std::lower_bound(FByPlace.begin(), FByPlace.end(), first);
         at != FByPlace.end() && at->first == place; ++at) {
        const TOld& old = FOld[at->second];
        if (old.fileName != fileName || old.value != value || !nearer(old.id))
            continue;
        best = at->second;
        distance = std::abs(static_cast<std::int64_t>(old.id) - id);
        bestId = old.id;
    }
    // An untranslated one nearer: the text's own earlier place had none.
    const std::pair<std::uint64_t, std::int32_t> firstUntranslated{place, INT32_MIN};
    for (auto at = std::lower_bound(FUntranslatedByPlace.begin(), FUntranslatedByPlace.end(), firstUntranslated);
         at != FUntranslatedByPlace.end() && at->first == place; ++at) {
        if (!nearer(at->second))
            continue;
        best = FOld.size();
        untranslated = true;
        distance = std::abs(static_cast<std::int64_t>(at->second) - id);
        bestId = at->second;
    }
    return best;
}

const std::string& TCarryOver::Take(std::string_view fileName, std::int32_t id, std::string_view value)
{
    static const std::string kNone;
    const std::size_t ordinal = FTaken++;
    FTakenState.clear();
    FTakenNotes.clear();
    std::size_t index = FOld.size();
    bool rewritten = false;
    if (const auto at = FByIdentity.find(Key(fileName, id));
        at != FByIdentity.end() &&
        (FOld[at->second].value == value || (rewritten = DiffersOnlyInLayout(value, FOld[at->second].value)))) {
        index = at->second;
        ++FOwn;
    } else if (!FUntranslated.empty() && std::binary_search(FUntranslated.begin(), FUntranslated.end(),
                                                                 UntranslatedHash(fileName, id, value))) {
        ++FKeptUntranslated;  // its own: none, and it stays so
        if (!FUntranslatedReview.empty())
            if (const auto at = FUntranslatedReview.find(Key(fileName, id) + '\0' + std::string(value));
                at != FUntranslatedReview.end()) {
                FTakenState = at->second.first;
                FTakenNotes = at->second.second;
            }
        return kNone;
    } else if (bool untranslated = false; (index = Nearest(fileName, id, value, untranslated)) != FOld.size()) {
        ++FFollowed;
    } else if (untranslated) {
        ++FKeptUntranslated;  // its text moved, untranslated, within its data file
        return kNone;
    } else if (const auto same = FByText.find(value); same != FByText.end()) {
        index = same->second;
        ++FSameText;
    } else if ((rewritten = (index = FindByLayout(value)) != FOld.size())) {
        ++FSameText;
    }
    if (index == FOld.size())
        return kNone;
    FOld[index].taken = true;
    ++FCarried;
    // The state goes with the translation; notes only to the item's own
    // place (its identity, or where its text moved within its data file).
    FTakenState = FOld[index].state;
    if (FOld[index].fileName == fileName)
        FTakenNotes = FOld[index].notes;
    if (rewritten)
        FRewritten.Add(ordinal, ItemIdentity(fileName, id));
    return FOld[index].translation;
}

TCarryOver::TSummary TCarryOver::Summary() const
{
    TSummary summary;
    summary.carried = FCarried;
    summary.own = FOwn;
    summary.followed = FFollowed;
    summary.sameText = FSameText;
    summary.keptUntranslated = FKeptUntranslated;
    summary.translations = FOld.size();
    summary.rewritten = FRewritten;
    // An earlier translation has its place when a new item of its text took
    // it, from this earlier item or from another with the same text and translation.
    struct TPairHash {
        std::size_t operator()(const std::pair<std::string_view, std::string_view>& p) const
        {
            return std::hash<std::string_view>()(p.first) * 31 + std::hash<std::string_view>()(p.second);
        }
    };
    std::unordered_set<std::pair<std::string_view, std::string_view>, TPairHash> placed;
    for (const TOld& old : FOld)
        if (old.taken)
            placed.emplace(old.value, old.translation);
    for (const TOld& old : FOld) {
        if (old.taken || placed.count({old.value, old.translation}) != 0)
            continue;
        if (summary.unplaced++ == 0) {
            summary.firstUnplaced = old.fileName + ":" + std::to_string(old.id);
            summary.firstUnplacedLine = old.line;
        }
    }
    return summary;
}

}  // namespace glossmith
