// SPDX-License-Identifier: MIT
// CSV files for spreadsheet programs (RFC 4180, UTF-8 with a byte-order
// mark): a header row "location,source,target,state,note,base", then one row
// per item with its identity ("text\menu.std:12"), its text, its
// translation, its review state, its notes (an empty line between two) and
// the record of the exchange file's translation. Of the header the first
// three columns are required; state, note and base may follow in any order
// (status for state, notes or comment for note), or not at all.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "formats/common.h"
#include "data/items.h"

namespace glossmith {

// A CSV file one row at a time; the byte-order mark and the header row are
// appended when it is made. out and options must outlive it.
class TCSVWriter final : public TItemWriter {
public:
    TCSVWriter(std::string& out, const TWriteOptions& options, char delimiter = ',');
    using TItemWriter::Item;
    void Item(std::string_view fileName, std::int32_t id, std::string_view value, std::string_view translation,
              const TReview& review) override;

private:
    std::string& FOut;
    const TWriteOptions& FOptions;
    char FDelimiter;
    std::string FIdentity;  // reused per item
};

// Appends the whole file: byte-order mark, header row, one row per item in
// collection order (but the skipped ones), every row ended by CR LF, fields
// separated by delimiter (a tab for .tsv).
void WriteCSV(std::string& out, const TMyItems& items, const TWriteOptions& options, char delimiter = ',');

// Reads the rows of a CSV file in file order. The byte-order mark is
// optional; the header row is required and also tells the delimiter (a
// spreadsheet program may save with ';' or tabs). Throws TTranslationFileError
// naming path and line.
void ReadCSV(std::string_view data, const std::string& path, const TUnitSink& sink);
// The same from the file at path, read blockSize bytes at a time.
void ReadCSVFile(const std::string& path, const TUnitSink& sink, std::size_t blockSize = kTextBlockSize);
// The same, collected.
std::vector<TUnit> ReadCSV(std::string_view data, const std::string& path);

}  // namespace glossmith
