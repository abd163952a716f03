// SPDX-License-Identifier: MIT
// The file formats, one row each: what names it, how it is read and written,
// and whether its files name their language. A new format is one file pair
// in formats/ (its reader and writer) and one row in registry.cpp.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/common.h"
#include "support/report.h"

namespace glossmith {

struct TFormatRow {
    TFormat format;
    // Its name for --from and --to, lower case, and other names taken there
    // (its other extensions, a longer name), separated by blanks.
    const char* name;
    const char* aliases;
    // What messages call it: "Wrote 3 items to 'fr.po' (PO)."
    const char* title;
    // The extensions that stand for it, lower case, without the dot,
    // separated by blanks; any case is taken.
    const char* extensions;
    // Whether a file of another extension is of this format, from the start
    // of its text (as UTF-8, the byte-order mark left out): spreadsheets
    // save "Unicode Text" as .txt. None where the extension must say it.
    bool (*sniff)(std::string_view start);
    // Hands the entries of the file at path to sink in file order; reporter
    // hears of progress. Throws TError naming the file.
    void (*read)(const std::string& path, TReporter& reporter, const TUnitSink& sink);
    // A writer appending to out, or none where the format is written
    // otherwise (the exchange file, which convert writes item by item
    // itself).
    std::unique_ptr<TItemWriter> (*writer)(std::string& out, const TWriteOptions& options);
    // Its files name the language of their translations (a PO or XLIFF
    // header): the language comes from --language or the file's name.
    bool namesLanguage;
};

// The comments of a PO file that its reader passes over, and that no file
// Glossmith writes holds: each entry's previous text ("#| msgid") and each
// obsolete entry ("#~ msgid"). 0 for other formats. Throws TFileError.
std::size_t CountUnreadComments(const std::string& path, TFormat format);

// Every format, in the order of TFormat.
std::span<const TFormatRow> Formats();
const TFormatRow& FormatRow(TFormat format);

// The names --from and --to take, the primary names first.
std::vector<std::string> FormatNames();
// "exchange, po, xliff, csv or tsv"
std::string FormatNameList();
// What the formats are called, the exchange file left out: "PO, XLIFF,
// CSV, TSV or PO template", for help texts.
std::string FormatTitleList();
// The first extension of a format, without the dot: "xlf" for XLIFF; what
// a file written in it is named with.
std::string FormatExtension(TFormat format);
// The extensions that stand for every format: ".xml, .po, .xlf/.xliff, ...".
std::string FormatExtensionList();

}  // namespace glossmith
