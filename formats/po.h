// SPDX-License-Identifier: MIT
// gettext PO files: one entry per item, its identity ("text\menu.std:12") in
// msgctxt and in a reference comment, msgid the text, msgstr the translation.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "formats/common.h"
#include "data/items.h"

namespace glossmith {

// A PO file one entry at a time; the header is appended when it is made.
// A template (.pot) holds the texts only: no translation, no language.
// out and options must outlive it.
class TPOWriter final : public TItemWriter {
public:
    TPOWriter(std::string& out, const TWriteOptions& options, bool isTemplate = false);
    using TItemWriter::Item;
    // Notes as translator comments ("# ", an empty "#" line between two),
    // the record as the extracted comment "#. glossmith-base: ...", a
    // translation that needs review marked fuzzy. A template writes the
    // record too (of the translation the exchange file has), so that
    // msgmerge, which takes extracted comments from the template, keeps it.
    void Item(std::string_view fileName, std::int32_t id, std::string_view value, std::string_view translation,
              const TReview& review) override;
    // An entry for review: translation is that of the older text previous,
    // which is like value; marked fuzzy, with previous as "#| msgid", as
    // msgmerge writes such an entry. Readers take nothing from it until a
    // translator clears the mark.
    void Suggestion(std::string_view fileName, std::int32_t id, std::string_view value, std::string_view translation,
                    std::string_view previous);

private:
    std::string& FOut;
    const TWriteOptions& FOptions;
    bool FTemplate;
    std::string FIdentity;  // reused per item
    // The data file of the last item, and the starts of its entries'
    // reference ("\n#: " and the escaped name and colon) and msgctxt.
    bool FFileKnown = false;
    bool FPlainContext = false;  // the msgctxt fits on one line
    std::string FFileName, FReference, FContext;
    TRecordWriter FRecords;
};

// Appends a whole PO file (header first) with one entry per item, in
// collection order.
void WritePO(std::string& out, const TMyItems& items, const TWriteOptions& options);

// Reads the entries of a PO file, in file order. Each entry's item comes from
// its msgctxt, or where that is not an item identity (files written by other
// tools), from its first reference comment that is, else from its first
// extracted comment ("#.") that is. Obsolete entries and the
// header are skipped. Translator comments are the unit's notes (an empty
// "#" line parts two), "#. glossmith-base: ..." its record, fuzzy its
// state "needs-review" (on a translation; an entry without one has no state). Throws TTranslationFileError naming path and line.
void ReadPO(std::string_view data, const std::string& path, const TUnitSink& sink);
// The same from the file at path, read blockSize bytes at a time.
void ReadPOFile(const std::string& path, const TUnitSink& sink, std::size_t blockSize = kTextBlockSize);
// The same, collected.
std::vector<TUnit> ReadPO(std::string_view data, const std::string& path);

}  // namespace glossmith
