// SPDX-License-Identifier: MIT
// The game's ".std" data files: big-endian string tables.
//
//   header       10 bytes   4 + 2 bytes kept as they are, entry count (BE, signed)
//   entry table  36 × count one TFileItem per string, in sequence-number order
//   string block            block marker, then each text as UTF-8 plus a zero byte
//   end marker    4 bytes   block marker
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/items.h"
#include "support/fileio.h"
#include "support/report.h"

namespace glossmith {

// The layout, in bytes. Integers the program interprets are big-endian; the
// other bytes of the header and of each entry are kept as they are.
inline constexpr std::size_t kHeaderSize = 10;
inline constexpr std::size_t kCountOffset = 6;  // signed 32-bit entry count
inline constexpr std::size_t kEntrySize = 36;
// The fields of an entry, in TFileItem's order. ItemID and Offset are signed
// 32-bit, Length and LengthBlock unsigned 16-bit; the Unk fields are not
// interpreted.
inline constexpr std::size_t kEntryItemIDOffset = 0;
inline constexpr std::size_t kEntryLengthOffset = 4;        // text length in UTF-16 code units
inline constexpr std::size_t kEntryUnk10Offset = 6;
inline constexpr std::size_t kEntryUnk11Offset = 8;
inline constexpr std::size_t kEntryUnk12Offset = 10;
inline constexpr std::size_t kEntryLengthBlockOffset = 12;  // UTF-8 bytes, terminator not counted
inline constexpr std::size_t kEntryUnk20Offset = 14;
inline constexpr std::size_t kEntryUnk21Offset = 16;
inline constexpr std::size_t kEntryUnk22Offset = 18;
inline constexpr std::size_t kEntryOffsetOffset = 20;       // absolute position of the text
inline constexpr std::size_t kEntryUnk31Offset = 24;
inline constexpr std::size_t kEntryUnk32Offset = 28;
inline constexpr std::size_t kEntryUnk33Offset = 32;
// Opens and closes the string block.
inline constexpr char kBlockMarker[4] = {0x0A, 0x0B, 0x0C, 0x0D};
inline constexpr const char* kTranExtension = ".tran";

// The in-memory entry is the on-disk one, field for field.
static_assert(sizeof(TFileItem) == kEntrySize);
static_assert(offsetof(TFileItem, ItemID) == kEntryItemIDOffset);
static_assert(offsetof(TFileItem, Length) == kEntryLengthOffset);
static_assert(offsetof(TFileItem, Unk10) == kEntryUnk10Offset);
static_assert(offsetof(TFileItem, Unk11) == kEntryUnk11Offset);
static_assert(offsetof(TFileItem, Unk12) == kEntryUnk12Offset);
static_assert(offsetof(TFileItem, LengthBlock) == kEntryLengthBlockOffset);
static_assert(offsetof(TFileItem, Unk20) == kEntryUnk20Offset);
static_assert(offsetof(TFileItem, Unk21) == kEntryUnk21Offset);
static_assert(offsetof(TFileItem, Unk22) == kEntryUnk22Offset);
static_assert(offsetof(TFileItem, Offset) == kEntryOffsetOffset);
static_assert(offsetof(TFileItem, Unk31) == kEntryUnk31Offset);
static_assert(offsetof(TFileItem, Unk32) == kEntryUnk32Offset);
static_assert(offsetof(TFileItem, Unk33) == kEntryUnk33Offset);
static_assert(kEntryUnk33Offset + sizeof(TFileItem::Unk33) == kEntrySize);
static_assert(kCountOffset + 4 == kHeaderSize);

// The most an entry's Length and LengthBlock can say: a text longer than
// this, in UTF-8 bytes or in UTF-16 units, cannot be written into a data file.
inline constexpr std::size_t kMaxEntryText = 0xFFFF;
// Empty when text fits an entry; else how long it is, for instance "70000
// UTF-8 bytes and 70000 UTF-16 units long; an entry of a data file holds at
// most 65535 of each".
std::string TooLongForEntry(std::string_view text);

// Reads the zero-terminated UTF-8 string at offset in data. Returns the number
// of bytes before the terminator (or before the end of data when there is no
// terminator) and stores the decoded text, with ill-formed UTF-8 replaced by
// U+FFFD. An offset at or beyond the end gives 0 and the empty text.
std::size_t ReadZeroTerminatedUTF8(std::string_view data, std::size_t offset, std::string& text);

// Said of a data file's bytes when they are the whole file.
inline constexpr std::size_t kWholeFile = static_cast<std::size_t>(-1);

// The bytes of a data file that a rebuild does not keep: it writes the
// header, the entry table the header counts and each of those entries' texts
// once, between two block markers, and nothing else.
struct TUnkeptBytes {
    std::size_t count = 0;          // the entries the header counts
    std::size_t after = 0;          // behind the string block (after its closing marker)
    std::size_t between = 0;        // inside the string block, in no entry's text
    std::size_t sharedEntries = 0;  // entries whose text begins inside another one's
    std::size_t extraEntries = 0;   // entries after those the header counts, before the block
    std::size_t extraBytes = 0;     // those entries with the texts only they point at
    bool Any() const;
};

// Where a reading hands each entry's text, in entry order; the view lasts
// until the next call.
using TTextSink = std::function<void(std::int32_t n, std::string_view text)>;

// The one reader of a data file: its bytes, from a path or held in memory,
// read into items of a collection or as texts handed to a sink.
class TDataFileReader {
public:
    // The bytes of the data file at path as the reader takes them: from the
    // start through its texts and the marker that closes them, when its
    // header's entry table fits in it (bytes behind the closing marker are
    // not read: see Unkept()); of any other only the header (what there is of
    // it), so that a damaged count costs no memory. Memory that cannot be had
    // is a TFileError naming the file. withStamp: Stamp() says what the file
    // was when it was opened. A FIFO, device or socket is not read
    // (TFileError). The file must exist (the callers look first).
    static TDataFileReader FromFile(const std::string& path, bool withStamp = false);
    // Bytes held in memory, not copied: the whole file, or what a reader of
    // the file at a path took of a file of fileSize bytes.
    static TDataFileReader FromBytes(std::string_view bytes, std::size_t fileSize = kWholeFile);
    // Bytes() may point into the reader: it stays where it is made.
    TDataFileReader(const TDataFileReader&) = delete;
    TDataFileReader& operator=(const TDataFileReader&) = delete;

    std::string_view Bytes() const { return FBytes; }
    // The data file's size, kWholeFile for whole bytes given in memory.
    std::size_t FileSize() const { return FSize; }
    const TFileStamp& Stamp() const { return FStamp; }
    // Hands the bytes on; the reader holds none afterwards.
    std::string TakeBytes();

    // What of the data file a rebuild would not keep; nothing for a file
    // whose header or entry table is damaged (the readings say so).
    TUnkeptBytes Unkept() const;

    // Appends the items held in the bytes under relativeName, logging the
    // two failure lines on damage. An entry table that does not fit in the
    // file is damage at once: no item is added. Logs nothing else. Returns
    // false when the bytes could not be read completely.
    bool Read(TMyItems& items, TReporter& reporter, const std::string& relativeName) const;
    // The same reading without items: hands text(n, value) each entry's
    // text, as the reading into items would give the items it appends (a
    // complete file's values, none of a damaged one's).
    bool Read(TReporter& reporter, const TTextSink& text) const;

    // The raw bytes of entry n's text, when the entry table is complete:
    // from the entry's offset up to the zero byte (or the end); empty when
    // the offset lies outside the bytes.
    std::string_view EntryText(std::size_t n) const;

private:
    TDataFileReader(const std::string& path, bool withStamp);
    TDataFileReader(std::string_view bytes, std::size_t fileSize);

    std::size_t FSize = kWholeFile;
    TFileStamp FStamp;
    std::string FOwned;  // read from a path
    std::string_view FBytes;
};

// Appends one item per entry of the data file to items and logs its relative
// name. A missing file adds nothing; a file that cannot be opened throws.
// Damage inside the file is logged as the two failure lines and the items read
// so far stay. Returns false when the file could not be read completely.
// unkept, when given, receives what of it a rebuild would not keep.
bool ReadDataFile(TMyItems& items, TReporter& reporter, const std::string& fullPath,
                  const std::string& relativeName, TUnkeptBytes* unkept = nullptr);
// The same without items: each entry's text is handed to text; a missing
// file hands on nothing.
bool ReadDataFile(TReporter& reporter, const std::string& fullPath, const std::string& relativeName,
                  const TTextSink& text, TUnkeptBytes* unkept = nullptr);

// Where an entry's item and the text in its data file disagree.
enum class TDisagreement {
    UntranslatedValueDiffers,  // no translation, and Value is not the data file's text
    TranslatedValueDiffers,    // translated, and the data file holds neither Value nor translation
    BlankTranslation,          // a translation of blanks only for a text that is not
    RewrittenByXmlTool,        // Value is the data file's text but for its line ends or a formatter's
                               // indentation (see DiffersOnlyInLayout): the data file's text is taken
};

// What a rebuild notes besides the new content, for the import's warnings.
struct TBuildNotes {
    // By item index: set once an entry of a data file took the item.
    std::vector<std::uint8_t> used;
    // Called for each disagreement, with the entry's item.
    std::function<void(TDisagreement, const TMyItem&)> disagreement;
};

// Builds the new content of a data file from its old bytes: header and the
// uninterpreted entry bytes kept, texts from items (translation, else value)
// laid out anew. An entry without translation whose Value is the text read
// from the data file keeps its text bytes exactly, valid UTF-8 or not; so
// does one whose Value an XML tool rewrote (DiffersOnlyInLayout), whatever
// notes is.
// Throws TDataFileError naming path when the old bytes are damaged (before
// anything else: the entry and the byte position) or items lack an entry.
// notes, when given, receive the items used and the disagreements.
// fileSize: as for TDataFileReader.
std::string BuildDataFile(std::string_view source, const std::string& path, const std::string& relativeName,
                          TMyItems& items, TReporter& reporter, TBuildNotes* notes = nullptr,
                          std::size_t fileSize = kWholeFile);

// Creates a new ".tran" file beside the data file at fullPath (beside the
// file it points to, when it is a symbolic link), named as temporary files
// are (menu.std.0c4h8w1p5r2t.tran), and writes content into it durably, with
// the data file's permission bits. Returns its path; on any error no ".tran"
// file is left. With a flusher, it is made durable there (its Wait() gives
// the failure, and the caller removes the file then).
std::string WriteTranFile(const std::string& fullPath, std::string_view content, TFlusher* flusher = nullptr);

// A data file read and its new version built from the items.
struct TRebuiltDataFile {
    std::string source;   // the bytes read (as TDataFileReader takes them)
    std::size_t size = 0; // the data file's size
    TUnkeptBytes unkept;  // what of it the new version does not keep
    std::string content;  // the new version
    TFileStamp stamp;     // what the file was when it was opened
};

// The one rebuild of a data file, for the import (and the reference's
// RebuildDataFile): logs
// the relative name, reads the data file at fullPath and builds its new
// version from items (BuildDataFile; notes as there). Returns false, with
// nothing read, when the data file does not exist. Nothing is written.
bool RebuildDataFileContent(TMyItems& items, TReporter& reporter, const std::string& fullPath,
                            const std::string& relativeName, TRebuiltDataFile& rebuilt,
                            TBuildNotes* notes = nullptr);

// Puts the ".tran" file in place of the data file (of the file it points to,
// when it is a symbolic link: the link stays) in one atomic step. When
// that fails, logs ">> Unable to rename file " and the ".tran" path, leaves
// both files as they are and returns false.
bool ReplaceDataFile(TReporter& reporter, const std::string& tranPath, const std::string& fullPath);

}  // namespace glossmith
