// SPDX-License-Identifier: MIT
// The import: the translated exchange file written back into every data file
// below ROOT. Its reading of the exchange file (one data file's items at a
// time where the file keeps the order the export writes, else the whole
// file), its walk over the data files, what it warns of and what it refuses,
// and the command that puts the new data files in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "batch/command_frame.h"
#include "batch/export.h"
#include "batch/walk.h"
#include "data/datafile.h"
#include "data/items.h"
#include "support/fileio.h"
#include "support/report.h"

namespace glossmith {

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

// The FileName and ID of an item the warnings name.
struct TItemPlace {
    std::string_view fileName;
    std::int32_t id = 0;
    // "text\menu.std:12"
    std::string Name() const;
};
// The place of the item at a position the warnings name.
using TPlaceOf = std::function<TItemPlace(std::size_t index)>;

// One line per kind of warning: its count, then the first maxPlaces places
// (line in xmlFile and FileName:ID, from placeOf).
std::vector<std::string> WarningLines(const TImportWarnings& warnings, const TPlaceOf& placeOf,
                                      const std::string& xmlFile, std::size_t maxPlaces = 5);

// The FileName and ID of the items the warnings name, kept as the walk goes
// (or looked up in the collection, when it holds the whole file).
class TImportPlaces {
public:
    void UseItems(const TMyItems& items) { FItems = &items; }
    void Note(std::size_t index, std::string_view fileName, std::int32_t id);
    // Once every place is noted.
    void Seal();
    TItemPlace Of(std::size_t index) const;
    TPlaceOf Lookup() const
    {
        return [this](std::size_t index) { return Of(index); };
    }

private:
    struct TEntry {
        std::size_t index;
        std::uint32_t name;
        std::int32_t id;
    };
    const TMyItems* FItems = nullptr;
    std::vector<TEntry> FEntries;
    std::vector<std::string> FNames;
};

// The import refuses a translation longer than a data file's entry can hold
// (TooLongForEntry): the first such item of the exchange file ends the import
// (or its dry run) before any data file is replaced.
class TTooLongTranslation {
public:
    // Decides for the item at index (its position in the exchange file):
    // true when its translation is the first one found too long, which is
    // noted. Once one is noted, nothing more is looked at.
    bool Note(std::size_t index, std::string_view fileName, std::int32_t id, std::string_view translation);
    bool Found() const { return !FWhy.empty(); }
    // Its error: names the item, its line in xmlFile and its length.
    [[noreturn]] void Refuse(const std::string& xmlFile) const;

private:
    std::size_t FIndex = 0;
    std::string FFileName, FWhy;
    std::int32_t FId = 0;
};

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

// Writes each new version to its ".tran" file; Finish() puts them in place.
// The import holds ROOT's lock, so the leftovers of killed runs beside the
// data files are removed on the way.
class TWritingSink : public TImportSink {
public:
    ~TWritingSink() override { Abandon(); }
    void Take(TReporter& reporter, const std::string& path, const std::string& relativeName,
              const TFileStamp& stamp, std::string_view source, std::string content) override;
    void Abandon() noexcept override;
    // Replaces each data file in one atomic step; notes in result the ones
    // that could not be. First, every data file must still be the one that
    // was read: if another program changed one meanwhile, nothing is
    // replaced. Reports each file, so that the window goes on painting
    // through the renames. A folder that cannot be flushed afterwards is a
    // TNotDurableError naming it.
    void Finish(TReporter& reporter, TFolderResult& result);

private:
    void RemoveLeftovers(const std::string& path);
    void SyncFolders(TReporter& reporter, const std::vector<std::string>& folders);

    struct TBuilt {
        std::string tran, path;
        TFileStamp stamp;
    };
    TFlusher FFlusher;
    std::vector<TBuilt> FBuilt;
    std::map<std::string, std::vector<std::string>> FLeftovers;  // by folder: names ending in ".tran"
};

// The import's walk over the whole collection: reads and rebuilds every
// data file below root from items, hands each to sink, and notes the
// warnings (none are looked for when warnings is null). Errors end the walk
// (after sink.Abandon()). partial: only the data files that items name are
// read and rebuilt; the others are counted in leftAsTheyAre.
TFolderResult ImportWalk(TMyItems& items, TReporter& reporter, const std::string& root, TImportSink& sink,
                         TImportWarnings* warnings, bool partial = false);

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

// The import up to handing each data file's new content to sink. Reads
// xmlFile once, on a second thread, while the data files below root are
// rebuilt here a data file at a time, in the order the export writes them:
// items holds one data file's items at a time. Whatever ends the import is
// what a reading of the whole file first would find, in that order: an
// error of the file, the first translation too long for an entry, then an
// error of the walk (with the walk's log lines before it: they are held
// until the file has been read). Where the file does not hold each data
// file's items together and in the order of the data files below root, the
// walk's work is dropped, the log says where the order breaks and the whole
// file is loaded into items before the walk (ImportWalk). Either way the
// same data files, errors and warnings; places receives the items the
// warnings name. Errors end the walk after sink.Abandon().
// Translations marked needs-review are left out (each item keeps its Value,
// and warnings list it as NeedsReview) unless useFuzzy. partial: only the
// data files the exchange file names are read and rebuilt (on either path);
// the others are counted in the result's leftAsTheyAre.
TFolderResult ImportFromExchange(TMyItems& items, TReporter& reporter, const std::string& root,
                                 const std::string& xmlFile, TImportSink& sink, TImportWarnings& warnings,
                                 TImportPlaces& places, bool useFuzzy = false, bool partial = false);

// The log line of an import (or its dry run) with --partial that left data
// files as they are, for instance "12 data files below ROOT that the exchange
// file does not name were left as they are (--partial)"; empty when none was.
std::string LeftAsTheyAreLine(std::size_t left, const std::string& root);

// The import command: every data file below root rebuilt from xmlFile and
// put in place. Each kind of warning is reported with reporter.Warn() (one
// line, see WarningLines) before any data file is replaced; strict makes
// them an error instead, and no data file is changed.
TFolderResult ImportCommand(TCommandState& state, TReporter& reporter, const std::string& root,
                            const std::string& xmlFile = kExportFileName, const TImportOptions& options = {});

}  // namespace glossmith
