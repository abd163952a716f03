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
    // same identity when its text is unchanged, else that of the first
    // earlier translated item with the same text (as the merge matches);
    // empty when there is none. The reference holds while this object lives.
    const std::string& Take(std::string_view fileName, std::int32_t id, std::string_view value);

    struct TSummary {
        std::size_t carried = 0;       // new items that took a translation
        std::size_t translations = 0;  // translated items of the earlier file
        // Earlier translations that no new item of the same text took.
        std::size_t unplaced = 0;
        std::string firstUnplaced;      // its FileName:ID
        std::size_t firstUnplacedLine = 0;  // its line in the earlier file
    };
    TSummary Summary() const;

private:
    struct TOld {
        std::string fileName;
        std::int32_t id = 0;
        std::string value, translation;
        std::size_t line = 0;
        bool taken = false;
    };
    static std::string Key(std::string_view fileName, std::int32_t id);

    std::deque<TOld> FOld;  // in file order; a deque keeps each in place for the views below
    std::unordered_map<std::string, std::size_t> FByIdentity;     // the first of each identity
    std::unordered_map<std::string_view, std::size_t> FByText;    // the first of each text
    std::size_t FCarried = 0;
};

}  // namespace glossmith
