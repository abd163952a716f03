// SPDX-License-Identifier: MIT
// The export, import and merge commands and the frame they share. The front
// ends gather the inputs (from dialogs or arguments) and call these. The
// data file walk, the export and the command frame have headers of their
// own, included here.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "data/datafile.h"
#include "data/filescope.h"
#include "data/items.h"
#include "support/errors.h"
#include "support/fileio.h"
#include "support/report.h"
#include "batch/command_frame.h"
#include "batch/export.h"
#include "batch/walk.h"

namespace glossmith {

inline constexpr const char* kTranslatedFileName = "translated.xml";

// Where the exchange file and the data files disagree. The import goes on
// as the items say; these are reported as warnings.
enum class TImportWarning {
    UntranslatedValueDiffers,  // no translation; the Value written is not the data file's text
    TranslatedValueDiffers,    // a translation made for another text than the data file's
    RewrittenByXmlTool,        // a Value whose line ends or indentation an XML tool changed (the data
                               // file's text is taken as the Value)
    BlankTranslation,          // a translation of blanks only, for a text that is not
    Duplicate,                 // an item whose FileName and ID an earlier item has
    NotInData,                 // an item of a data file not under root, or of an ID it does not have
    NeedsReview,               // a translation marked needs-review, left out (TImportOptions::useFuzzy)
    NoDataFiles,               // no data file under root, while the exchange file has items
};
inline constexpr std::size_t kImportWarningKinds = 8;

struct TImportWarnings {
    // By kind: the positions of the items concerned in the collection (and
    // so in the exchange file), in that order. NoDataFiles has none.
    std::vector<std::size_t> items[kImportWarningKinds];
    bool noDataFiles = false;
    std::size_t exchangeItems = 0;

    std::size_t Count(TImportWarning kind) const;
    bool Any() const;
    // Any warning of the exchange file and the data files disagreeing: all
    // but the translations left out for review, which --strict lets pass.
    bool AnyDisagreement() const;
};

// One line per kind of warning: its count, then the first maxPlaces places
// (line in xmlFile and FileName:ID).
std::vector<std::string> WarningLines(const TImportWarnings& warnings, const TMyItems& items,
                                      const std::string& xmlFile, std::size_t maxPlaces = 5);
// The same where the items are no longer held: placeOf gives the FileName
// and ID of the item at a position the warnings name.
struct TItemPlace {
    std::string_view fileName;
    std::int32_t id = 0;
};
using TPlaceOf = std::function<TItemPlace(std::size_t index)>;
std::vector<std::string> WarningLines(const TImportWarnings& warnings, const TPlaceOf& placeOf,
                                      const std::string& xmlFile, std::size_t maxPlaces = 5);

// Where the import's walk hands each data file's new content: a sink that
// writes it to the ".tran" file and later puts that in place, or one that
// only measures it (the dry run).
class TImportSink {
public:
    virtual ~TImportSink() = default;
    // The new content of the data file at path, from its old bytes source;
    // stamp is the data file's when it was read. reporter is the walk's: what
    // the sink says or waits for goes through it.
    virtual void Take(TReporter& reporter, const std::string& path, const std::string& relativeName,
                      const TFileStamp& stamp, std::string_view source, std::string content) = 0;
    // The walk failed: undo what Take() did.
    virtual void Abandon() noexcept {}
};

// The import's walk: reads and rebuilds every data file below root from
// items, hands each to sink, and notes the warnings (none are looked for
// when warnings is null). Errors end the walk (after sink.Abandon()).
// partial: only the data files that items name are read and rebuilt; the
// others are counted in leftAsTheyAre.
TFolderResult ImportWalk(TMyItems& items, TReporter& reporter, const std::string& root, TImportSink& sink,
                         TImportWarnings* warnings, bool partial = false);

// Rebuilds every data file below root from items. All new versions are
// written first; if any cannot be built, none is put in place and the error
// is passed on. Then, if every data file is still the one that was read
// (else none is replaced: an error names the one that changed), each is
// replaced in one atomic step. A folder that cannot be flushed afterwards is
// a TNotDurableError. The caller holds ROOT's lock (the commands take it).
// warnings, when given, receive what the walk found; without them nothing is
// looked for (the rebuild is the same either way).
TFolderResult ImportFolder(TMyItems& items, TReporter& reporter, const std::string& root,
                           TImportWarnings* warnings = nullptr);

// Ends the import (or its dry run) before any data file is read when a
// translation is longer than a data file's entry can hold: the error names
// the first such item, its line in xmlFile and its length.
void RefuseTooLongTranslations(const TMyItems& items, const std::string& xmlFile);
// Its error for the item at index (FileName and ID as given), whose
// translation is tooLong (see TooLongForEntry).
[[noreturn]] void ThrowTooLongTranslation(const std::string& xmlFile, std::size_t index, std::string_view fileName,
                                          std::int32_t id, const std::string& tooLong);

struct TImportOptions {
    // Any warning of a disagreement, and bytes of a data file it does not
    // keep, are an error that changes nothing.
    bool strict = false;
    // Write translations marked needs-review too (msgfmt's --use-fuzzy);
    // without, their entries keep their text and one warning names them.
    bool useFuzzy = false;
    // Rebuild only the data files the exchange file names; the others are
    // not read and stay exactly as they are (a part of the game tried alone).
    bool partial = false;
};

// The log line of an import (or its dry run) with --partial that left data
// files as they are, for instance "12 data files below ROOT that the exchange
// file does not name were left as they are (--partial)"; empty when none was.
std::string LeftAsTheyAreLine(std::size_t left, const std::string& root);

// The import reports each kind of warning with reporter.Warn() (one line,
// see WarningLines) before any data file is replaced; strict makes them an
// error instead, and no data file is changed.
TFolderResult ImportCommand(TCommandState& state, TReporter& reporter, const std::string& root,
                            const std::string& xmlFile = kExportFileName, const TImportOptions& options = {});
struct TMergeOptions {
    // A PO file to write with a fuzzy entry for each item left untranslated
    // whose text is like a translated one of the older file (msgmerge's
    // likeness, at least 0.8); none when empty.
    std::string suggestions;
    // An item of the older file without a translation clears the
    // translation of a fresh item of its text, rather than leaving it as it
    // is (reported either way).
    bool clearUntranslated = false;
    // How the messages name that choice where the user sees it; empty:
    // offered nowhere.
    std::string clearWords = "--clear-untranslated";
    // Also log every item left untranslated because its text changed, one
    // line each, after the warning that counts them (the window's log).
    bool listChanged = false;
};
// The merge streams firstFile to outputFile, each item given the translation
// of the first item of secondFile with the same text (or, where an XML tool
// rewrote the line ends or indentation of one of them, the same text but for
// those: warned about); an item that had a translation of its own in
// secondFile, other than the first of its text, takes that one. An older
// item without a translation never clears a fresh item's translation
// (unless options.clearUntranslated). Logs how many items got a
// translation; warns of the fresh items whose translation was replaced by a
// different one, of those whose blank in secondFile left theirs, of those
// left untranslated whose text differs from the one their identity had
// translated in secondFile, and of the translations of secondFile whose
// text no item has.
void MergeCommand(TCommandState& state, TReporter& reporter, const std::string& firstFile,
                  const std::string& secondFile, const std::string& outputFile, const TMergeOptions& options = {});

}  // namespace glossmith
