// The convert command: the exchange file to and from PO, XLIFF and CSV, and
// the reading of any of these files as units for the check and the
// statistics.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "batch/units.h"
#include "formats/common.h"
#include "data/items.h"
#include "support/report.h"

namespace glossmith {

struct TConvertOptions {
    TFormat from = TFormat::Exchange;
    TFormat to = TFormat::Po;
    // Going back into the exchange file: the exchange file whose items the
    // entries are matched with, by identity. Empty: the output file when it
    // exists, else none (the items are made from the entries alone).
    std::string base;
    // Take the translation of an entry whose text differs from its item's
    // (reported either way), rather than moving it to an item of its text.
    bool takeChanged = false;
    // Leave out the entries of items the base does not have (reported),
    // rather than ending with an error.
    bool skipMissing = false;
    // Where the choices above are made when the need is met (the window
    // asks the user): given how many entries and the place of the first,
    // true takes them as they are / leaves them out. Asked before anything
    // is written; unset, the options above decide alone.
    using TAsk = std::function<bool(std::size_t count, const std::string& first)>;
    TAsk askTakeChanged;
    TAsk askSkipMissing;
    // The same question about changed texts, given the first few entries
    // with both texts, so that the user sees what would be taken; asked in
    // place of askTakeChanged when set.
    struct TChangedText {
        std::string place;        // "fr.csv: row 3 (line 4) a.std:1"
        std::string text;         // the item's text now
        std::string oldText;      // the text the entry was translated from
        std::string translation;
    };
    std::function<bool(std::size_t count, const std::vector<TChangedText>& first)> askTakeChangedTexts;
    // How the messages name the merge and the choices above where the user
    // sees them: the command line's options, the window's menu entries (an
    // empty one is offered nowhere).
    struct {
        std::string merge = "glossmith-cli merge";
        std::string takeChanged = "--take-changed";
        std::string skipMissing = "--skip-missing";
    } words;
    TWriteOptions write;
};

struct TConvertResult {
    std::size_t items = 0;         // items written
    std::string base;              // the base used, if any
    std::size_t matched = 0;       // entries matched with an item of the base
    std::size_t notInInput = 0;    // base items that no entry names (kept as they were)
    std::size_t fuzzy = 0;         // translations marked as not final, not taken
    std::size_t sourceChanged = 0; // entries whose text differs from the base item's and found no other item
    bool tookChanged = false;      // their translations were taken (takeChanged, or so answered)
                                   // of their text (not taken), or were taken as they are (takeChanged)
    std::size_t moved = 0;         // entries whose text is now at another item, which took their translation
    std::size_t rewritten = 0;     // entries whose text differs from their item's only in its line ends or
                                   // indentation (a spreadsheet's LF for CR LF), which took their translation
    std::size_t missing = 0;       // entries of items the base does not have, left out (skipMissing)
    std::size_t duplicates = 0;    // later items of an identity seen before, not written
    std::size_t gettextReserved = 0; // PO entries holding U+0004, which gettext tools refuse
    std::string language;          // the language the PO or XLIFF header names
};

// Converts in (of options.from) into out (of options.to), replacing out
// atomically. Matching into a base (see ConvertIntoBase): the base items'
// texts stay, their translations come from the entries; an entry whose text
// the base now has at another item goes there. Entries marked as not final
// are not taken, and named. Warns of each later item of an identity seen
// before (only the first is written, the one the import uses) and of each PO
// entry that gettext tools will refuse.
TConvertResult ConvertFile(const std::string& in, const std::string& out, const TConvertOptions& options,
                           TReporter& reporter);

}  // namespace glossmith
