// SPDX-License-Identifier: MIT
// The one XML scanner under every reader that does not build a document:
// the fast readers of the exchange file and of XLIFF, and the scanners that
// say what is wrong with a file a parser refused or let through.
//
// It reads XML from memory or from a file a block at a time, and knows the
// byte-order mark and declaration, tags with attributes, text with entity
// and character references (one rule for all of them), CR folding and line
// numbers. Two ways of reading share it:
// - strict, for the fast readers: only the plain syntax a writer writes;
//   anything else makes it give up (TScanner::TGiveUp, with the reason), and
//   the caller hands the file to a document reader, which has the last word;
// - lenient, for the damage scanners: Next() walks any bytes, markup by
//   markup, and never gives up.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/fileio.h"
#include "support/wordscan.h"

namespace glossmith::xml {

// Line feeds in [from, to), sixteen bytes at a time where the processor
// has them (a counter per byte, summed before it can overflow), else eight.
// A reader asks for every line of its file, so this is a pass over all of
// it.
inline std::size_t CountLines(const char* from, const char* to)
{
    std::size_t n = 0;
#if defined(__SSE2__)
    const __m128i lineFeed = _mm_set1_epi8('\n');
    while (to - from >= 16) {
        const char* const stop = from + std::min<std::ptrdiff_t>((to - from) / 16, 255) * 16;
        __m128i counts = _mm_setzero_si128();
        for (; from < stop; from += 16)
            counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), lineFeed));
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        n += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) + static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
    }
#endif
    for (; to - from >= 8; from += 8)
        n += scan::CountMarked(scan::BytesEqual(scan::LoadWord(from), '\n'));
    for (; from < to; ++from)
        n += *from == '\n';
    return n;
}

// What a byte may be in the plain syntax, looked up.
enum : unsigned char { kNameStart = 1, kNameChar = 2, kBlank = 4, kValueStop = 8 };
constexpr std::array<unsigned char, 256> MakeClasses()
{
    std::array<unsigned char, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        const bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        classes[c] = (start ? kNameStart | kNameChar : 0) |
                     ((c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':' ? kNameChar : 0) |
                     (c == ' ' || c == '\t' || c == '\n' || c == '\r' ? kBlank : 0) |
                     // Parsers turn blanks in attribute values into spaces;
                     // a "<" or NUL is no value.
                     // References are looked at where they stand.
                     (c == '"' || c == '\'' || c == '<' || c == '&' || c == '\t' || c == '\n' || c == '\r' || c == 0
                          ? kValueStop
                          : 0);
    }
    return classes;
}
inline constexpr std::array<unsigned char, 256> kClasses = MakeClasses();
inline bool Has(char c, unsigned char what) { return (kClasses[static_cast<unsigned char>(c)] & what) != 0; }
inline bool IsBlank(char c) { return Has(c, kBlank); }
inline bool IsNameStart(char c) { return Has(c, kNameStart); }

// A character a character reference may name: any but NUL, a surrogate or
// one beyond U+10FFFF.
inline bool IsReferable(char32_t code)
{
    return code != 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
}

// A reference at the start of a text ("&..."), by the one rule: "&name;" with
// one of the five names XML defines, or "&#digits;" / "&#xhex;" naming a
// character other than NUL, a surrogate or one beyond U+10FFFF.
struct TReference {
    enum TKind { kEntity, kCharacter, kBadCharacter, kUndefined, kStray } kind;
    std::size_t size;  // its bytes, ";" included (kStray: those looked at)
    char32_t code;     // kEntity and kCharacter: the character it stands for
};
TReference ReadReference(std::string_view text);
// Why a reference that is not kEntity or kCharacter is none, for messages:
// "undefined entity '&nbsp;' (...)" and the like.
std::string BadReferenceText(std::string_view text, const TReference& reference);

// The first fault in an XML text that parsers pass over, in file order: a
// reference the rule above refuses (parsers hand such a one on as text), or
// text or an element after the end of the root element (parsers drop it).
// The bytes may be in any encoding a parser reads (UTF-16 and UTF-32
// included); offset is a byte offset in data. Stops, finding nothing, at a
// document type declaration, which callers refuse on their own.
bool FindFault(std::string_view data, std::size_t& offset, std::string& what);

// The byte offset of the first NUL character (U+0000, which no XML document
// may hold) in data, in the encoding a parser would read it in; false when
// there is none.
bool FindNulCharacter(std::string_view data, std::size_t& offset);

// Markup as the lenient walk sees it.
struct TMarkup {
    enum TKind { kText, kStartTag, kEndTag, kComment, kCData, kPI, kDeclaration, kDoctype } kind;
    const char* at;          // its first byte (text and tags: valid until the next refill; a comment,
                             // CDATA section, processing instruction or declaration read on past the
                             // end of the buffer moved it)
    std::uint64_t offset;    // its offset in the file or text
    std::string_view name;   // of a tag (may be empty)
    std::string_view body;   // a text; a start tag's attributes; valid until the next refill
    bool empty;              // a start tag <name/>
    bool cut;                // the file ends inside it
};

class TScanner {
public:
    // Thrown by the strict reading when the bytes are not in the plain form
    // it knows; why is a static text.
    struct TGiveUp {
        const char* why;
    };
    [[noreturn]] static void GiveUp(const char* why) { throw TGiveUp{why}; }

    // Plain members without initializers: a tag is made for every element,
    // and its attributes are only read as far as count says.
    struct TAttribute {
        const char* name;
        std::size_t nameSize;
        const char* value;  // as written, between its quotes
        std::size_t valueSize;
    };
    static constexpr int kMaxAttributes = 16;
    struct TTag {
        const char* at;  // its "<"
        std::string_view name;
        int count;
        bool empty;    // <name/>
        bool foreign;  // a prefix or a namespace declaration of its own
        TAttribute attributes[kMaxAttributes];
    };

    // Over a text held in memory.
    explicit TScanner(std::string_view data)
        : FBegin(data.data()), FP(FBegin), FEnd(FBegin + data.size()), FLineAt(FBegin), FEof(true)
    {
    }
    // Over a file, read a block at a time.
    explicit TScanner(TInputFile& in)
        : FIn(&in), FBuffer(new char[kBlock]), FCapacity(kBlock)
    {
        FBegin = FP = FEnd = FLineAt = FBuffer.get();
    }

    // --- The buffer ---
    const char* Here() const { return FP; }
    const char* End() const { return FEnd; }
    void MoveTo(const char* p) { FP = p; }
    bool AtEof() const { return FEof; }
    // For a file read from offset on (before anything was read): the
    // offsets given are the file's.
    void StartAt(std::uint64_t offset) { FBase = offset; }
    // The offset in the file (or text) of a byte in the buffer.
    std::uint64_t Offset(const char* at) const { return FBase + static_cast<std::uint64_t>(at - FBegin); }

    // Lines are counted unless switched off (then LineOf gives 0).
    void CountLines(bool on) { FCounting = on; }
    // The line of a place at or after the last one asked for.
    std::size_t LineOf(const char* at)
    {
        if (!FCounting)
            return 0;
        FLine += xml::CountLines(FLineAt, at);
        FLineAt = at;
        return FLine;
    }

    // Keeps what is unread from the cursor on and reads more of the file
    // after it (into a larger buffer when all of it is unread); false at the
    // end of the file. Pointers into the buffer are invalid after it.
    bool Refill();
    // Reads on although the end of the file was met: for a file that grows
    // while it is read.
    void ReadOn() { FEof = FIn == nullptr; }
    // At least n bytes ahead of the cursor, where the file has as much.
    void Ensure(std::size_t n)
    {
        while (static_cast<std::size_t>(FEnd - FP) < n && Refill()) {
        }
    }

    // Runs read(), which reads from the cursor and hands nothing on. When it
    // gives up near the end of the buffer with more of the file to come, the
    // cursor goes back, more of the file is read and read() runs again.
    template <typename F>
    void Retrying(F&& read)
    {
        for (;;) {
            const char* start = FP;
            const std::size_t line = LineOf(start);
            try {
                read();
                return;
            } catch (const TGiveUp&) {
                if (FEof || FEnd - FP >= kNearEnd)
                    throw;
                FP = FLineAt = start;
                FLine = line;
                Refill();
            }
        }
    }

    // --- Strict reading ---
    bool Take(std::string_view what)
    {
        if (static_cast<std::size_t>(FEnd - FP) < what.size() || std::memcmp(FP, what.data(), what.size()) != 0)
            return false;
        FP += what.size();
        return true;
    }
    bool StartsWith(std::string_view what) const
    {
        return static_cast<std::size_t>(FEnd - FP) >= what.size() && std::memcmp(FP, what.data(), what.size()) == 0;
    }
    void SkipBlanks()
    {
        // On a copy: a store of the cursor per byte would wait on the last.
        const char* p = FP;
        while (p < FEnd && IsBlank(*p))
            ++p;
        FP = p;
    }
    // Blanks to the first byte that is none, reading on as needed; false
    // when the file ends first.
    bool SkipBlanksOn()
    {
        for (;;) {
            SkipBlanks();
            if (FP != FEnd)
                return true;
            if (!Refill())
                return false;
        }
    }

    // An optional byte-order mark and XML declaration in UTF-8.
    void Prologue();
    std::string_view Name()
    {
        const char* start = FP;
        if (FP == FEnd || !IsNameStart(*FP))
            GiveUp("a name of a form the plain reader does not know");
        // On a copy, as in SkipBlanks.
        const char* p = FP + 1;
        while (p < FEnd && Has(*p, kNameChar))
            ++p;
        FP = p;
        return std::string_view(start, static_cast<std::size_t>(p - start));
    }
    // A start tag at the cursor ("<" and a name start).
    void StartTag(TTag& tag);
    // The end tag of name at the cursor ("</").
    void EndTag(std::string_view name);
    bool AtEndTag() const { return FP[1] == '/'; }
    // The value of an attribute (empty when there is none, as parsers give
    // it), decoded into storage when it holds references.
    static std::string_view Attribute(const TTag& tag, std::string_view name, std::string& storage);
    // Passes over an element and everything in it.
    void Skip(const TTag& tag);

    // The text up to the next tag as parsers give it: references decoded,
    // CR LF and a lone CR as LF; in place when nothing needed decoding, else
    // in scratch. Leaves the cursor at the "<" of a start or end tag. Every
    // byte passed is or-ed into High(), so that a text without bytes above
    // 0x7F needs no UTF-8 check.
    std::string_view Text(std::string& scratch)
    {
        const char* start = FP;
        FP = ScanPlain(FP, FEnd, FHigh);
        if (FP < FEnd && *FP == '<') {
            AfterText();
            return std::string_view(start, static_cast<std::size_t>(FP - start));
        }
        scratch.assign(start, FP);
        Decode(&scratch);
        return scratch;
    }
    // The same appended to out; nullptr: text that nobody reads.
    void AppendText(std::string* out)
    {
        const char* start = FP;
        FP = ScanPlain(FP, FEnd, FHigh);
        if (out != nullptr)
            out->append(start, static_cast<std::size_t>(FP - start));
        if (FP < FEnd && *FP == '<') {
            AfterText();
            return;
        }
        Decode(out);
    }
    std::uint64_t& High() { return FHigh; }

    // --- Lenient reading ---
    // The markup at the cursor, reading on as needed; false at the end.
    // A text comes whole from memory, in pieces from a file.
    bool Next(TMarkup& markup);

private:
    static constexpr std::size_t kBlock = std::size_t{1} << 20;
    // A fault this close to the end of the buffer may only mean that the
    // buffer ends there.
    static constexpr std::ptrdiff_t kNearEnd = 64;

    // The first byte at or after p that is not plain text ("<", "&", CR or
    // NUL), or end; every byte passed is or-ed into high.
    static const char* ScanPlain(const char* p, const char* end, std::uint64_t& high)
    {
#if defined(__SSE2__)
        // Sixteen bytes at a time; a byte above 0x7F passed shows in high as
        // its top bit.
        for (; end - p >= 16; p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i stops =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')), _mm_cmpeq_epi8(v, _mm_set1_epi8('&'))),
                             _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_setzero_si128())));
            const auto stop = static_cast<unsigned>(_mm_movemask_epi8(stops));
            const auto highs = static_cast<unsigned>(_mm_movemask_epi8(v));
            if (stop != 0) {
                const int at = std::countr_zero(stop);
                if ((highs & ((1u << at) - 1)) != 0)
                    high |= 0x80;
                return p + at;
            }
            if (highs != 0)
                high |= 0x80;
        }
#endif
        if constexpr (std::endian::native == std::endian::little) {
            while (end - p >= 8) {
                const std::uint64_t w = scan::LoadWord(p);
                const std::uint64_t m =
                    scan::HasByte(w, '<') | scan::HasByte(w, '&') | scan::HasByte(w, '\r') | scan::HasByte(w, 0);
                if (m != 0) {
                    // The lowest flag is a true one, and bytes are in memory order.
                    const int at = std::countr_zero(m) / 8;
                    high |= w & ((std::uint64_t{1} << (8 * at)) - 1);
                    return p + at;
                }
                high |= w;
                p += 8;
            }
        }
        while (p < end && *p != '<' && *p != '&' && *p != '\r' && *p != '\0')
            high |= static_cast<unsigned char>(*p++);
        return p;
    }
    // The rest of a text after its first reference, CR or NUL.
    void Decode(std::string* out);
    // The cursor is at "<": a start or end tag must follow.
    void AfterText()
    {
        if (FEnd - FP < 2 || (FP[1] != '/' && !IsNameStart(FP[1])))
            GiveUp("a comment, CDATA section, processing instruction or other markup the plain reader does not "
                   "know");
    }
    // Passes the cursor over the first end text from offset from on (from the
    // cursor), reading on as needed; false when the file ends first.
    bool SkipPast(std::size_t from, std::string_view endText);

    TInputFile* FIn = nullptr;  // none: the whole text is in memory
    std::unique_ptr<char[]> FBuffer;
    std::size_t FCapacity = 0;
    const char* FBegin = nullptr;  // the buffer: read up to FP, unread up to FEnd
    const char* FP = nullptr;
    const char* FEnd = nullptr;
    const char* FLineAt = nullptr;  // where FLine was counted to
    std::size_t FLine = 1;
    std::uint64_t FBase = 0;  // the offset of FBegin
    bool FEof = false;
    bool FCounting = true;
    std::uint64_t FHigh = 0;
    std::vector<std::string_view> FOpen;  // elements open while one is skipped
};

}  // namespace glossmith::xml
