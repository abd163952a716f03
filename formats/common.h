// SPDX-License-Identifier: MIT
// Translation files of other tools around the exchange file: gettext PO,
// XLIFF 1.2 and CSV. Their readers give the entries a file holds as units;
// their writers take the items of an exchange file.
#pragma once

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/damage.h"
#include "support/errors.h"
#include "support/fileio.h"
#include "support/textcodec.h"
#include "support/wordscan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace glossmith {

// Tsv is the CSV form with tabs between fields, as spreadsheets export it;
// Pot a PO template, the texts without translations.
enum class TFormat { Exchange, Po, Xliff, Csv, Tsv, Pot };

// One entry of a translation file: the item it belongs to, its texts, and the
// line where its translation stands (where the entry starts when it has none).
struct TUnit {
    std::string fileName;
    std::int32_t id = 0;
    std::string value;
    std::string translation;
    // The file marks the translation as not final (PO "fuzzy", XLIFF state
    // "new", "needs-translation", "needs-adaptation", "needs-l10n" or
    // "needs-review-..."): tools do not use it, and neither do we. Always
    // the same as state == kStateNeedsReview.
    bool fuzzy = false;
    std::size_t line = 0;
    // In a file of a spreadsheet's rows (CSV, TSV), the row of the entry as a
    // spreadsheet numbers it (see LineOrRow), which every message about the
    // entry names; 0 in other files.
    std::size_t row = 0;
    // The review state as the exchange file names it (data/items.h: empty,
    // "needs-review", "translated" or "reviewed"); PO fuzzy and XLIFF's
    // states that are not final are "needs-review".
    std::string state{};
    // False where the file says nothing of the entry's state, so that an
    // empty state is no word of "final": a CSV or TSV file without a state
    // column, an XLIFF target without state or approval.
    bool stateGiven = true;
    // The translators' and reviewers' notes: PO translator comments, XLIFF
    // notes other than the developer's, the note column of CSV and TSV.
    std::vector<std::string> notes{};
    // The three-way record: TranslationRecord() of the translation the
    // exchange file had for this entry when the file was written; empty
    // where the file holds none (a file of another tool).
    std::string base{};
    // Where several files are read as one (a folder of them): the position
    // of the unit's file in their list, which line and row are in; 0 for a
    // file read alone.
    std::size_t file = 0;
};

// Takes the entries of a file one at a time, in file order, so that a whole
// game's file is never held as units. The unit belongs to the reader and is
// reused for the next entry: move out what is to be kept.
using TUnitSink = std::function<void(TUnit&)>;

// A PO, XLIFF or CSV file is not what its reader can read.
class TTranslationFileError : public TError {
public:
    using TError::TError;
    // line 0 means "no line known".
    static TTranslationFileError At(const std::string& path, std::size_t line, const std::string& what)
    {
        return TTranslationFileError(path, line, what);
    }
    // The same naming a row of a spreadsheet's file (when row is not 0).
    static TTranslationFileError At(const std::string& path, std::size_t line, std::size_t row,
                                    const std::string& what)
    {
        return TTranslationFileError(path, line, row, what);
    }
};

// Runs read(), a reader of data; when it fails on a file that holds git
// conflict markers, the error names the first marker instead: a merge left
// unresolved says so rather than what it broke.
template <typename F>
auto ReadNamingConflicts(std::string_view data, const std::string& path, F&& read) -> decltype(read())
{
    try {
        return read();
    } catch (const TTranslationFileError&) {
        std::size_t line = 0;
        std::string marker;
        if (FindConflictMarker(data, line, marker))
            throw TTranslationFileError::At(path, line, ConflictMarkerMessage(marker));
        throw;
    }
}

// The same for a reader of the file at path: the file is read again to look
// for markers only once the reader has failed.
template <typename F>
void ReadFileNamingConflicts(const std::string& path, F&& read)
{
    try {
        read();
    } catch (const TTranslationFileError&) {
        std::size_t line = 0;
        std::string marker;
        bool found = false;
        try {
            found = FindConflictMarker(ReadWholeFile(path), line, marker);
        } catch (const TError&) {
            // Gone or unreadable now: the reader's own error stands.
        }
        if (found)
            throw TTranslationFileError::At(path, line, ConflictMarkerMessage(marker));
        throw;
    }
}

// The first byte from p on that is a or b, or end: sixteen bytes at a time
// where the processor has them, else eight. The readers' lines and strings
// are short, so a library search's setup per call would cost more than the
// search.
inline const char* FindEither(const char* p, const char* end, char a, char b)
{
#if defined(__SSE2__)
    const __m128i wantA = _mm_set1_epi8(a), wantB = _mm_set1_epi8(b);
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const auto marks =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, wantA), _mm_cmpeq_epi8(v, wantB))));
        if (marks != 0)
            return p + std::countr_zero(marks);
    }
#endif
    for (; end - p >= 8; p += 8) {
        const std::uint64_t word = scan::LoadLittle(p);
        if (const std::uint64_t marks = scan::BytesEqual(word, a) | scan::BytesEqual(word, b))
            return p + scan::FirstMarked(marks);
    }
    while (p < end && *p != a && *p != b)
        ++p;
    return p;
}

// True when text is ASCII without zero characters: no byte above 0x7F,
// none zero (FindTextFault finds nothing in it).
inline bool IsPlainASCII(std::string_view text)
{
    const char* p = text.data();
    const char* const end = p + text.size();
#if defined(__SSE2__)
    __m128i seen = _mm_setzero_si128();
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        seen = _mm_or_si128(seen, _mm_or_si128(v, _mm_cmpeq_epi8(v, _mm_setzero_si128())));
    }
    if (_mm_movemask_epi8(seen) != 0)
        return false;
#endif
    std::uint64_t seen8 = 0;
    for (; end - p >= 8; p += 8) {
        const std::uint64_t word = scan::LoadWord(p);
        seen8 |= word | ((word - scan::kOnes) & ~word);
    }
    for (; p < end; ++p)
        seen8 |= static_cast<unsigned char>(*p) | (*p == '\0' ? 0x80u : 0u);
    return (seen8 & scan::kHighs) == 0;
}

// The text of a translation file as a reader goes through it from start to
// end: all of it in memory, or a file read a block at a time, so that a whole
// game's file is never held at once (nor its pages freshly faulted in).
inline constexpr std::size_t kTextBlockSize = std::size_t{256} << 10;
// Text in UTF-16 with a byte-order mark ("Unicode Text" of spreadsheets) is
// read as its UTF-8 form, the mark left out; UTF-16 without a mark and
// UTF-32 are refused, naming what they are.
class TTextBlocks {
public:
    // data is of the file at path, which errors name.
    TTextBlocks(std::string_view data, const std::string& path);
    // Opens path to read it blockSize bytes at a time (more for a longer
    // line); throws TFileError naming it.
    TTextBlocks(const std::string& path, std::size_t blockSize);
    TTextBlocks(const TTextBlocks&) = delete;
    TTextBlocks& operator=(const TTextBlocks&) = delete;

    // What is held and not yet consumed. Views of it hold until More().
    std::string_view Text() const { return FText; }
    // True when nothing of the file lies beyond Text().
    bool AtEnd() const { return FAtEnd; }
    void Consume(std::size_t count) { FText.remove_prefix(count); }
    // Reads on behind Text(), which moves to the front of the buffer (and the
    // buffer grows when Text() fills it); at the end of the file AtEnd()
    // becomes true instead. Throws TFileError naming the file.
    void More();
    // The next line without its '\n', consumed; false when nothing is left.
    // The view holds until the next call.
    bool NextLine(std::string_view& line)
    {
        for (;;) {
            const char* const last = FText.data() + FText.size();
            const char* const at = FindEither(FText.data(), last, '\n', '\n');
            if (at != last) {
                const auto end = static_cast<std::size_t>(at - FText.data());
                line = FText.substr(0, end);
                FText.remove_prefix(end + 1);
                return true;
            }
            if (FAtEnd) {
                line = FText;
                FText.remove_prefix(FText.size());
                return !line.empty();
            }
            More();
        }
    }

private:
    // Up to room bytes of the UTF-8 form of a UTF-16 file into to; 0 at its
    // end.
    std::size_t ReadDecoded(char* to, std::size_t room);
    // A fault in the UTF-16 is raised only when the reader asks for text
    // beyond it, so that a file gives the same error however it is read: the
    // reader's own error when it stops earlier, else this one.
    void NoteFault(std::size_t breaks, std::size_t bytesLeft);

    std::string_view FText;
    bool FAtEnd = false;
    std::unique_ptr<TInputFile> FFile;
    std::vector<char> FBuffer;
    // A UTF-16 file: its bytes not yet decoded, its UTF-8 form not yet in
    // the buffer, and the line breaks decoded so far (to name a place).
    std::string FPath;
    int FWide = 0;  // 1: little-endian, 2: big-endian
    bool FRawAtEnd = false;
    std::string FRaw, FDecoded;
    std::size_t FDecodedAt = 0, FLines = 0;
    bool FFault = false, FFaultAtEnd = false;
    std::size_t FFaultBreaks = 0;
};

// Refuses a text file whose first bytes show an encoding that is not
// UTF-8 and that the readers do not decode (UTF-16 without a byte-order
// mark, UTF-32), naming it; returns the encoding otherwise.
TTextEncoding CheckTextEncoding(std::string_view head, const std::string& path, std::size_t& markSize);
// A whole text file in UTF-16 with a byte-order mark turned into UTF-8 (the
// mark left out); true when it was. Refuses what CheckTextEncoding refuses.
bool DecodeUTF16File(std::string& data, const std::string& path);

// Settings of the written files.
// The date PO headers give ("2026-12-15 07:40+0000"): SOURCE_DATE_EPOCH when
// it is set (an error when it is not a number), else the modification time
// of the newest of inputs, so that the same input gives the same bytes; the
// clock only when no input can be asked.
std::string PODateOf(const std::vector<std::string>& inputs);

struct TWriteOptions {
    std::string sourceLanguage = "en";
    // XLIFF for OmegaT, which shows only units with a target: each
    // untranslated unit gets a copy of its source as a target of state
    // "new", which reads back as untranslated until it is changed.
    bool sourceCopies = false;
    std::string targetLanguage;  // empty: not stated
    std::string date;            // PO header dates, "2026-12-15 07:40+0000"; empty: now
    // Items not to write, by index (the later ones of a duplicate identity);
    // none when absent.
    const std::vector<bool>* skip = nullptr;
    bool Skipped(std::size_t index) const { return skip != nullptr && (*skip)[index]; }
    // Takes what the writer has appended so far once it is large (a whole
    // game's file is never held at once); the writer then clears it. None:
    // everything stays in the string.
    std::function<void(const std::string&)> flush;
    void Flush(std::string& out) const
    {
        if (flush && out.size() >= (std::size_t{1} << 20)) {
            flush(out);
            out.clear();
        }
    }
};

// The short digest of a translation that a written file records per entry
// (TUnit::base): "g" and 15 lower-case hexadecimal digits (a text no
// spreadsheet takes for a number). An empty translation has one too, so that
// "was untranslated" is recorded as well.
std::string TranslationRecord(std::string_view translation);
// The same into record, for writers that make one per entry.
inline constexpr std::size_t kRecordSize = 16;
void WriteTranslationRecord(std::string_view translation, char (&record)[kRecordSize]);
// Appends records to a writer's text: the record of no translation, which
// every untranslated entry carries, is made once.
class TRecordWriter {
public:
    void Append(std::string& out, std::string_view translation);

private:
    bool FEmptyKnown = false;
    char FEmpty[kRecordSize] = {};
};
// Whether text has the form of a record (what a reader takes as one).
bool IsTranslationRecord(std::string_view text);
// What stands before the record where a format writes it in a comment or a
// note: "#. glossmith-base: 0123456789abcdef" in PO, a developer's note of
// that text in XLIFF.
inline constexpr std::string_view kRecordLabel = "glossmith-base: ";
// The record of a comment or note text, when it is one ("" otherwise).
std::string_view RecordInComment(std::string_view text);

// Notes in a format that holds them as one text (PO translator comments, a
// CSV cell): the notes one after the other with an empty line between.
std::string JoinNotes(std::span<const std::string> notes);
// The notes of such a text, replacing those of notes; lines that are blank
// part them, and an empty text holds none.
void SplitNotes(std::string_view text, std::vector<std::string>& notes);

// What a writer writes of an entry besides its texts.
struct TReview {
    TReview() = default;
    TReview(std::string_view state, std::span<const std::string> notes, std::optional<std::string_view> base)
        : state(state), notes(notes), base(base)
    {
    }
    std::string_view state;  // as TUnit::state
    std::span<const std::string> notes;
    // The translation to record as the exchange file's; none: the
    // translation written.
    std::optional<std::string_view> base;
    // Lines for the translator about where the text stands in the game (its
    // place, its neighbours, its length), written where the format keeps
    // notes for translators (PO "#.", an XLIFF note from the developer) and
    // read back as nothing.
    std::span<const std::string_view> context;
    // The same lines joined by line feeds, where the caller holds them so
    // (empty otherwise): a format that escapes them all alike takes them
    // in one piece.
    std::string_view contextText;
    // The text holds printf placeholders (PO "#, c-format", so that editors
    // and msgfmt -c compare them).
    bool cFormat = false;
};

// Writes a translation file one item at a time, so that a whole game's items
// never need to be held: a format's writer appends its start to out when it
// is made, one entry per Item(), and its close at End(); on the way it hands
// out to TWriteOptions::flush once large. Every entry carries the record of
// its translation (TUnit::base), which the readers give back.
class TItemWriter {
public:
    virtual ~TItemWriter() = default;
    void Item(std::string_view fileName, std::int32_t id, std::string_view value, std::string_view translation)
    {
        Item(fileName, id, value, translation, TReview{});
    }
    virtual void Item(std::string_view fileName, std::int32_t id, std::string_view value,
                      std::string_view translation, const TReview& review) = 0;
    virtual void End() {}
};

// The identity of an item as translators see it: "text\menu.std:12".
std::string ItemIdentity(std::string_view fileName, std::int32_t id);
// The same into out, replacing what it held (a buffer reused per item).
void AssignItemIdentity(std::string& out, std::string_view fileName, std::int32_t id);

// Splits "FileName:ID" at its last colon. False when there is no colon or the
// ID is not a decimal integer that fits 32 bits. The name may be empty, as
// it may be in the exchange file.
bool ParseItemIdentity(std::string_view text, std::string& fileName, std::int32_t& id);

// The format a file name's extension stands for (.xml is the exchange file),
// as the formats' table (formats/registry.h) says.
bool FormatFromFileName(const std::string& path, TFormat& format);
// The format the start of the file at path shows, for a file whose
// extension names none (a spreadsheet's "Unicode Text" .txt); false when
// none does or the file cannot be read.
bool FormatFromContent(const std::string& path, TFormat& format);
// The format of a --from/--to value: a format's name or another name of it
// (exchange or xml, po, xliff or xlf, csv, tsv).
bool FormatFromName(std::string_view name, TFormat& format);
// What messages call a format: "PO", "exchange file".
const char* FormatName(TFormat format);

// What a text read from a translation file holds that a data file cannot:
// bytes that are not UTF-8 (found first), or a zero character.
enum class TTextFault { None, NotUTF8, Zero };
// What a message adds to "... is not valid UTF-8".
inline constexpr const char* kNotUTF8Hint =
    ": the file may be in Windows-1252 or another 8-bit encoding; save it as UTF-8";
TTextFault FindTextFault(std::string_view text);

// Line of a byte offset in data, counting from 1.
std::size_t LineOfOffset(std::string_view data, std::size_t offset);

}  // namespace glossmith
