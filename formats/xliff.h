// SPDX-License-Identifier: MIT
// XLIFF 1.2 files: one <file> per data file (original = its relative name),
// one <trans-unit> per item (id = the sequence number; resname and a
// developer note = the identity "FileName:ID"), the text in <source>, the
// translation in <target> (its state the review state: needs-review-translation,
// translated, or signed-off for a reviewed one; approved="yes" on every unit
// with a translation that is final), the
// record of the exchange file's translation in a second developer note
// "glossmith-base: ...", and each note of translators and reviewers as a
// <note from="translator">. Characters that XML 1.0 cannot hold travel as
// <ph ctype="x-control-char">U+0001</ph> placeholders.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "formats/common.h"
#include "data/items.h"

namespace glossmith {

inline constexpr const char* kControlCharType = "x-control-char";

// An XLIFF document one unit at a time; the XML declaration and the root are
// appended when it is made. A run of items of one data file makes one <file>
// element. Item() throws TTranslationFileError when a file name holds a
// character XML cannot carry. out and options must outlive it.
class TXLIFFWriter final : public TItemWriter {
public:
    TXLIFFWriter(std::string& out, const TWriteOptions& options);
    using TItemWriter::Item;
    void Item(std::string_view fileName, std::int32_t id, std::string_view value, std::string_view translation,
              const TReview& review) override;
    void End() override;

private:
    std::string& FOut;
    const TWriteOptions& FOptions;
    bool FIsOpen = false;
    std::string FOpenFile;  // the data file of the open <file> element
    std::string FName;      // its name escaped for an attribute
    TRecordWriter FRecords;
};

// Appends a whole XLIFF document with the items in collection order; a run
// of items of one data file makes one <file> element. Throws
// TTranslationFileError when a file name holds a character XML cannot carry.
void WriteXLIFF(std::string& out, const TMyItems& items, const TWriteOptions& options);

// Reads the trans-units of an XLIFF 1.2 document in document order and hands
// them on one at a time. A unit's item comes from its location context (as
// Translate Toolkit writes it), its resname "FileName:ID", a developer note
// "FileName:ID", or its file's original and its own id. A PO header carried
// over by a converter is skipped. Throws TTranslationFileError naming path
// and line; the units before the fault may have been handed on by then.
void ReadXLIFF(std::string_view data, const std::string& path, const TUnitSink& sink);
// The same, collected.
std::vector<TUnit> ReadXLIFF(std::string_view data, const std::string& path);
// The same from the file at path, which is read a block at a time unless it
// is in another form than WriteXLIFF's (then it is read whole). Throws
// TFileError when it cannot be read.
void ReadXLIFFFile(const std::string& path, const TUnitSink& sink);

// The two readers behind ReadXLIFF, for tests that hold them side by side.
namespace xliff_detail {
// XLIFF in WriteXLIFF's own form, read without a document. False, with the
// reason and its line in whyNot, when the file is in another form; the
// units read until then have been handed on.
bool ReadPlainXLIFF(std::string_view data, const TUnitSink& sink, std::string& whyNot);
// Any XLIFF, through a document.
void ReadXLIFFDocument(std::string_view data, const std::string& path, const TUnitSink& sink);
}  // namespace xliff_detail

}  // namespace glossmith
