// The convert command: the exchange file to and from PO, XLIFF and CSV, and
// the reading of any of these files as units for the check and the
// statistics.
#pragma once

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
    // (reported either way).
    bool takeChanged = false;
    TWriteOptions write;
};

struct TConvertResult {
    std::size_t items = 0;         // items written
    std::string base;              // the base used, if any
    std::size_t matched = 0;       // entries matched with an item of the base
    std::size_t notInInput = 0;    // base items that no entry names (kept as they were)
    std::size_t fuzzy = 0;         // translations marked as not final, not taken
    std::size_t sourceChanged = 0; // entries whose text differs from the base item's
    std::size_t duplicates = 0;    // later items of an identity seen before, not written
    std::size_t gettextReserved = 0; // PO entries holding U+0004, which gettext tools refuse
    std::string language;          // the language the PO or XLIFF header names
};

// Converts in (of options.from) into out (of options.to), replacing out
// atomically. Matching into a base: an entry whose item the base does not
// have, or a second entry for one item, is an error naming it; the base
// items' texts stay, their translations come from the entries. An entry with
// a fuzzy translation, or whose text differs from its item's (unless
// takeChanged), leaves the item's translation as it was. Warns of each entry
// whose text differs, of each later item of an identity seen before (only the
// first is written, the one the import uses) and of each PO entry that
// gettext tools will refuse.
TConvertResult ConvertFile(const std::string& in, const std::string& out, const TConvertOptions& options,
                           TReporter& reporter);

// The language a file name stands for, as translation platforms name their
// files ("fr.po", "pt_BR.xlf"); empty when the name is no language code.
std::string LanguageFromFileName(const std::string& path);

}  // namespace glossmith
