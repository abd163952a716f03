// SPDX-License-Identifier: MIT
// Carrying the translations of an earlier exchange file over into a new
// export of the same game, item by item, so that a second export loses no
// translator's work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "batch/convert_report.h"
#include "support/report.h"

namespace glossmith {

// The translated items of an earlier exchange file, and what becomes of
// them as the items of a new export come by, one at a time. Only translated
// items are kept, each with its identity and text: not the earlier file's
// whole collection.
class TCarryOver {
public:
    // Reads the translated items of the exchange file at xmlFile; errors of
    // a damaged file are passed on.
    explicit TCarryOver(const std::string& xmlFile);
    ~TCarryOver();
    TCarryOver(const TCarryOver&) = delete;
    TCarryOver& operator=(const TCarryOver&) = delete;

    // Translated items of the earlier file.
    std::size_t Translations() const { return FOld.size(); }

    // The translation a new item takes: that of the earlier item with the
    // same identity when its text is unchanged (none when that item was
    // untranslated: it stays so), else that of the nearest earlier
    // translated item of the same data file with the same text (a text moved
    // by an insertion or a deletion), else that of the first earlier
    // translated item with the same text (as the merge matches); empty when
    // there is none. A text that an XML tool rewrote in the
    // earlier file (its line ends or indentation, see DiffersOnlyInLayout)
    // counts as unchanged, and such an item is counted. The new items come
    // in the order of the new export. The reference holds while this object
    // lives.
    const std::string& Take(std::string_view fileName, std::int32_t id, std::string_view value);

    // The review state and notes of the earlier item whose translation the
    // last Take() gave, or of the earlier item of the same identity and text
    // that was untranslated (empty when none).
    const std::string& TakenState() const { return FTakenState; }
    const std::vector<std::string>& TakenNotes() const { return FTakenNotes; }

    struct TSummary {
        std::size_t carried = 0;       // new items that took a translation:
        std::size_t own = 0;           //   their own earlier one (same identity, same text)
        std::size_t followed = 0;      //   that of their text elsewhere in their data file
        std::size_t sameText = 0;      //   that of the same text in another data file
        std::size_t keptUntranslated = 0;  // new items untranslated before, text unchanged, left so
        std::size_t translations = 0;  // translated items of the earlier file
        // Earlier translations that no new item of the same text took.
        std::size_t unplaced = 0;
        std::string firstUnplaced;      // its FileName:ID
        std::size_t firstUnplacedLine = 0;  // its line in the earlier file
        // New items that took the translation of a text an XML tool
        // rewrote, as FileName:ID.
        TPlaces rewritten;
    };
    TSummary Summary() const;

private:
    struct TOld {
        std::string fileName;
        std::int32_t id = 0;
        std::string value, translation;
        std::size_t line = 0;
        bool taken = false;
        std::string state;
        std::vector<std::string> notes;
    };
    static std::string Key(std::string_view fileName, std::int32_t id);
    static std::uint64_t PlaceHash(std::string_view fileName, std::string_view value);
    static std::uint64_t UntranslatedHash(std::string_view fileName, std::int32_t id, std::string_view value);
    // The earlier item of fileName with value nearest to id, when it was
    // translated; FOld.size() when there is none or the nearest was not
    // (untranslated then true).
    std::size_t Nearest(std::string_view fileName, std::int32_t id, std::string_view value, bool& untranslated) const;
    // The earlier item whose text differs from value only as an XML tool
    // rewrites it (see DiffersOnlyInLayout), the first of that text; or
    // FOld.size().
    std::size_t FindByLayout(std::string_view value) const;

    std::deque<TOld> FOld;  // in file order; a deque keeps each in place for the views below
    std::unordered_map<std::string, std::size_t> FByIdentity;     // the first of each identity
    std::unordered_map<std::string_view, std::size_t> FByText;    // the first of each text
    // The first of each text not in its layout form (see LayoutKey), by that
    // form: few texts, blanks at their ends or around a line break.
    std::deque<std::string> FLayoutKeys;
    std::unordered_map<std::string_view, std::size_t> FByLayout;
    // Sorted tables, a few bytes an item (a whole game's untranslated items
    // among them): the translated items by a hash of data file and text
    // (compared on use); the untranslated ones by a hash of identity and
    // text, and their numbers by the hash of data file and text.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> FByPlace;
    std::vector<std::uint64_t> FUntranslated;
    std::vector<std::pair<std::uint64_t, std::int32_t>> FUntranslatedByPlace;
    std::string FTakenState;
    std::vector<std::string> FTakenNotes;
    // The state and notes of untranslated earlier items that have any, by
    // identity (few: an item sent back with a note).
    std::unordered_map<std::string, std::pair<std::string, std::vector<std::string>>> FUntranslatedReview;
    std::size_t FCarried = 0, FTaken = 0, FOwn = 0, FFollowed = 0, FSameText = 0, FKeptUntranslated = 0;
    TPlaces FRewritten;
};

}  // namespace glossmith
