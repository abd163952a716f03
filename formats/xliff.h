// XLIFF 1.2 files: one <file> per data file (original = its relative name),
// one <trans-unit> per item (id = the sequence number), the text in <source>,
// the translation in <target>. Characters that XML 1.0 cannot hold travel as
// <ph ctype="x-control-char">U+0001</ph> placeholders.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "formats/common.h"
#include "data/items.h"

namespace glossmith {

inline constexpr const char* kControlCharType = "x-control-char";

// Appends a whole XLIFF document with the items in collection order; a run
// of items of one data file makes one <file> element. Throws
// TTranslationFileError when a file name holds a character XML cannot carry.
void WriteXLIFF(std::string& out, const TMyItems& items, const TWriteOptions& options);

// Reads the trans-units of an XLIFF 1.2 document in document order. A unit's
// item comes from its location context (as Translate Toolkit writes it), its
// resname "FileName:ID", a developer note "FileName:ID", or its file's
// original and its own id. A PO header carried over by a converter is
// skipped. Throws
// TTranslationFileError naming path and line.
void ReadXLIFF(std::string_view data, const std::string& path, const TUnitSink& sink);
// The same, collected.
std::vector<TUnit> ReadXLIFF(std::string_view data, const std::string& path);

}  // namespace glossmith
