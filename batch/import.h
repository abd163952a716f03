// SPDX-License-Identifier: MIT
// The import's reading of the exchange file: one data file's items at a time
// where the file keeps the order the export writes, else the whole file.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "batch/commands.h"
#include "data/datafile.h"

namespace glossmith {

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
// What ImportWalk and ImportFromExchange share. The warning a rebuild's
// disagreement is.
TImportWarning WarningOf(TDisagreement kind);
// Reads the data file at path and hands its new content, built from items, to
// sink; tranNames and the log as in the walk. What of it the new content
// does not keep is noted in result.
void RebuildForImport(TMyItems& items, TReporter& reporter, const std::string& path,
                      const std::string& relativeName, TBuildNotes* notes, TImportSink& sink,
                      std::map<std::string, std::string>& tranNames, TFolderResult& result);
// The items of items no entry took (used, by item): repeated ones, and those
// of other data (left out when there is no data file at all: said once for
// all). first is the position of items' first one in the exchange file;
// places, when given, receives each.
void NoteUnusedItems(TMyItems& items, const std::vector<std::uint8_t>& used, std::size_t first, bool noDataFiles,
                     TImportWarnings& warnings, TImportPlaces* places);

// Translations marked needs-review are left out (each item keeps its Value,
// and warnings list it as NeedsReview) unless useFuzzy. partial: only the
// data files the exchange file names are read and rebuilt (on either path);
// the others are counted in the result's leftAsTheyAre.
TFolderResult ImportFromExchange(TMyItems& items, TReporter& reporter, const std::string& root,
                                 const std::string& xmlFile, TImportSink& sink, TImportWarnings& warnings,
                                 TImportPlaces& places, bool useFuzzy = false, bool partial = false);

}  // namespace glossmith
