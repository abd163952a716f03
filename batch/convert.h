// SPDX-License-Identifier: MIT
// The convert command: the exchange file to and from PO, XLIFF and CSV, and
// the reading of any of these files as units for the check and the
// statistics.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "batch/units.h"
#include "data/filescope.h"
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
    // An entry without a translation clears its item's translation, rather
    // than leaving it as it is (reported either way).
    bool clearUntranslated = false;
    // Where an entry's translation and its item's both changed since the
    // file was written (a conflict), take the entry's rather than keep the
    // item's (reported either way).
    bool preferFile = false;
    // A PO file to write every conflict to, for review; none when empty.
    std::string conflicts;
    // Where the choices above are made when the need is met (the window
    // asks the user): given how many entries and the place of the first,
    // true takes them as they are / leaves them out. Asked before anything
    // is written; unset, the options above decide alone.
    using TAsk = std::function<bool(std::size_t count, const std::string& first)>;
    TAsk askTakeChanged;
    TAsk askSkipMissing;
    // Out of the exchange file over a PO, XLIFF, CSV or TSV file holding
    // translations or comments: replace it, keeping the earlier one beside
    // it as a dated .bak copy. Unset, askReplace (given the counts; the
    // window asks the user) decides, else the conversion is refused with
    // TTranslationWorkError.
    bool replace = false;
    std::function<bool(std::size_t translations, std::size_t comments)> askReplace;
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
        std::string clearUntranslated = "--clear-untranslated";
        std::string preferFile = "--prefer-file";
        std::string conflicts = "--conflicts FILE.po";
        std::string replace = "--replace";
    } words;
    TWriteOptions write;
    // Only the items of these data files are written (all when it holds
    // no pattern). Into the exchange file a returned part changes only the
    // data files it names, so no pattern is needed there.
    TFileScope files;
};

struct TConvertResult {
    bool stopped = false;          // a stop was asked for: nothing was written
    std::size_t items = 0;         // items written
    std::string base;              // the base used, if any
    std::size_t matched = 0;       // entries matched with an item of the base
    std::size_t notInInput = 0;    // base items that no entry names (kept as they were)
    std::size_t fuzzy = 0;         // translations marked as not final, taken as needing review
    std::size_t sourceChanged = 0; // entries whose text differs from the base item's and found no other item
    bool tookChanged = false;      // their translations were taken (takeChanged, or so answered)
                                   // of their text (not taken), or were taken as they are (takeChanged)
    std::size_t moved = 0;         // entries whose text is now at another item, which took their translation
    std::size_t rewritten = 0;     // entries whose text differs from their item's only in its line ends or
                                   // indentation (a spreadsheet's LF for CR LF), which took their translation
    std::size_t missing = 0;       // entries of items the base does not have, left out (skipMissing)
    std::size_t blank = 0;         // entries without a translation whose item kept its own (or, with
                                   // clearUntranslated, lost it)
    std::size_t replaced = 0;      // translations taken in place of a different one of the base
    std::size_t conflicts = 0;     // entries whose translation met another one of their item: the base's
                                   // stayed (the entry's with preferFile, where both changed since written)
    std::size_t conflictsWritten = 0;  // of them in options.conflicts
    std::size_t notFinalKept = 0;  // entries marked as not final that left a final translation of the base
    std::size_t duplicates = 0;    // later items of an identity seen before, not written
    std::size_t gettextReserved = 0; // PO entries holding U+0004, which gettext tools refuse
    std::size_t omegatBreakers = 0;  // PO entries holding U+2028, U+2029 or U+0085, which OmegaT breaks
    std::string language;          // the language the PO or XLIFF header names
    std::size_t files = 0;         // into a folder: the files written, one per data file
    std::string keptCopy;          // the dated copy of the earlier OUT, when one was kept
    std::size_t keptCopies = 0;    // into a folder: the earlier files kept as dated copies
};

// A translation file that a new one would have replaced holds work of its
// translator: its counts, or why it could not be read (then it may).
class TTranslationWorkError : public TError {
public:
    TTranslationWorkError(const std::string& path, std::size_t translations, std::size_t comments,
                          const std::string& replaceWords);
    TTranslationWorkError(const std::string& path, const TError& unreadable, const std::string& replaceWords);
    std::size_t Translations() const { return FTranslations; }
    std::size_t Comments() const { return FComments; }

private:
    std::size_t FTranslations = 0, FComments = 0;
};

// True when out names a folder to write one file per data file into: it
// ends in a folder separator, or is an existing folder.
bool IsFolderOutput(const std::string& out);
// The file of a folder output for the items of the data file fileName:
// "text/menu.po" for text\menu.std as PO (the data file's extension
// replaced by the format's). Throws TError for a name that would leave the
// folder (a part "..", a drive, a leading separator).
std::string PartFileName(std::string_view fileName, TFormat format);

// Converts in (of options.from) into out (of options.to), replacing out
// atomically. Matching into a base (see ConvertIntoBase): the base items'
// texts stay, their translations come from the entries; an entry whose text
// the base now has at another item goes there. Entries marked as not final
// are not taken, and named. Warns of each later item of an identity seen
// before (only the first is written, the one the import uses) and of each PO
// entry that gettext tools will refuse. Out of the exchange file over a
// translation file that holds work: see TConvertOptions::replace.
TConvertResult ConvertFile(const std::string& in, const std::string& out, const TConvertOptions& options,
                           TReporter& reporter);

}  // namespace glossmith
