#include "data/exchange.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <pugixml.hpp>

#include "data/exchange_internal.h"
#include "support/errors.h"
#include "support/fileio.h"
#include "support/platform.h"
#include "support/textcodec.h"
#include "support/wordscan.h"

namespace glossmith {

using namespace exchange_detail;
using namespace scan;

namespace {

// The first occurrence of what in [begin, begin + size), or nullptr.
const char* FindBytes(const char* begin, std::size_t size, std::string_view what)
{
    return platform::FindBytes(begin, size, what);
}

// The exchange file in the writer's own plain form, read a block at a time
// and handed on item by item, without building a document. The form: an optional
// byte-order mark, an optional declaration (UTF-8), the root items holding
// only item elements, each holding only the elements FileName, ID, Value and
// Translation, at most once each, in any order, with text that uses the
// predefined entities and character references, and whitespace between
// elements. Anything else, or any value the general reader would refuse,
// makes Read() give up; the caller then reads the file through the general
// reader, which hands on the items after those handed on here, or gives the
// exact error. Texts come out exactly as the general reader gives them.
class TPlainReader {
public:
    TPlainReader(TReporter& reporter, const std::string& fileName, bool lines, const TItemSink& sink)
        : FReporter(reporter), FFileName(fileName), FLines(lines), FSink(sink)
    {
    }

    // Counts the item tags, then reads; false when the file is not in the
    // plain form (the progress maximum is set either way).
    bool Read()
    {
        const long long count = CountItems();
        FReporter.SetStatus(kStatusLoad);
        FReporter.SetMax(TProgress::Item, count);
        FReporter.SetPosition(TProgress::Item, 0);

        TInputFile in(FFileName);
        FIn = &in;
        FBuffer.reset(new char[FCapacity]);
        FEnd = FPos = 0;
        FEof = false;
        if (!Prologue())
            return false;
        if (FLines)
            FLine += CountLines(FBuffer.get(), FBuffer.get() + FPos);
        for (;;) {
            // Keep a good stretch of the file ahead, so that an item rarely
            // runs past the end of the buffer.
            if (FEnd - FPos < kLookahead && !FEof)
                Refill();
            const char* end = FBuffer.get() + FEnd;
            const char* from = FBuffer.get() + FPos;
            const char* p = SkipSpace(from, end);
            FLineTag = p;
            if (!Take(p, end, "<item>")) {
                if (end - p < 8 && Refill())
                    continue;
                break;
            }
            if (!ReadItem(p, end)) {
                // Stopped at the end of the buffer: read on and try the item again.
                if (end - p < 64 && Refill())
                    continue;
                return false;
            }
            FItem.line = 0;
            if (FLines) {
                FLine += CountLines(from, FLineTag);
                FItem.line = FLine;
                FLine += CountLines(FLineTag, p);
            }
            FPos = static_cast<std::size_t>(p - FBuffer.get());
            FSink(FItem);
            ++FRead;
            FReporter.Step(TProgress::Item);
            FReporter.ProcessEvents();
        }
        return FRead == count && Epilogue();
    }

    // Items handed on so far: where the item progress stands.
    long long ItemsRead() const { return FRead; }

private:
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    static std::size_t CountLines(const char* from, const char* to)
    {
        return static_cast<std::size_t>(std::count(from, to, '\n'));
    }

    static const char* SkipSpace(const char* p, const char* end)
    {
        while (p < end && IsSpace(*p))
            ++p;
        return p;
    }

    template <std::size_t N>
    static bool Take(const char*& p, const char* end, const char (&what)[N])
    {
        constexpr std::size_t n = N - 1;
        if (static_cast<std::size_t>(end - p) < n || std::memcmp(p, what, n) != 0)
            return false;
        p += n;
        return true;
    }

    // Fills the buffer after what is still unread; false at the end of the file.
    bool Refill()
    {
        if (FEof)
            return false;
        if (FPos > 0) {
            std::memmove(FBuffer.get(), FBuffer.get() + FPos, FEnd - FPos);
            FEnd -= FPos;
            FPos = 0;
        }
        if (FEnd == FCapacity) {
            // One item larger than the buffer: make room for it.
            std::unique_ptr<char[]> larger(new char[FCapacity * 2]);
            std::memcpy(larger.get(), FBuffer.get(), FEnd);
            FBuffer = std::move(larger);
            FCapacity *= 2;
        }
        const std::size_t n = FIn->Read(FBuffer.get() + FEnd, FCapacity - FEnd);
        FEnd += n;
        FEof = n == 0;
        return n > 0;
    }

    // Occurrences of tag (which starts with "<") in text: every "<" is found
    // eight bytes at a time and compared.
    static long long CountTags(std::string_view text, std::string_view tag)
    {
        long long count = 0;
        const char* p = text.data();
        const char* const end = p + text.size();
        const auto at = [&](const char* q) {
            return static_cast<std::size_t>(end - q) >= tag.size() && std::memcmp(q, tag.data(), tag.size()) == 0;
        };
        for (; std::endian::native == std::endian::little && end - p >= 9; p += 8) {
            // A "<" followed by the tag's second byte, in the same lane of
            // two overlapping words; stray flags are weeded out by comparing.
            for (std::uint64_t m = HasByte(LoadWord(p), '<') & HasByte(LoadWord(p + 1), tag[1]); m != 0; m &= m - 1)
                count += at(p + std::countr_zero(m) / 8);
        }
        for (; p < end; ++p)
            count += *p == '<' && at(p);
        return count;
    }

    long long CountItems()
    {
        static constexpr std::string_view kTag = "<item>";
        TInputFile in(FFileName);
        std::unique_ptr<char[]> block(new char[FCapacity]);
        std::size_t kept = 0;  // the end of the last block, in case a tag spans two
        long long count = 0;
        for (;;) {
            const std::size_t n = in.Read(block.get() + kept, FCapacity - kept);
            if (n == 0)
                break;
            const std::string_view text(block.get(), kept + n);
            count += CountTags(text, kTag);
            kept = std::min(text.size(), kTag.size() - 1);
            std::memmove(block.get(), block.get() + text.size() - kept, kept);
        }
        return count;
    }

    bool Prologue()
    {
        while (FEnd - FPos < 256 && Refill()) {
        }
        const char* p = FBuffer.get() + FPos;
        const char* end = FBuffer.get() + FEnd;
        Take(p, end, "\xEF\xBB\xBF");
        if (Take(p, end, "<?xml")) {
            if (p == end || !IsSpace(*p))
                return false;
            const char* close = FindBytes(p, static_cast<std::size_t>(end - p), "?>");
            if (close == nullptr)
                return false;
            // Another encoding would make the general reader convert the text.
            const std::string_view declaration(p, static_cast<std::size_t>(close - p));
            if (declaration.find('\0') != std::string_view::npos)
                return false;  // the general reader stops at a NUL: not well-formed
            const std::size_t encoding = declaration.find("encoding");
            if (encoding != std::string_view::npos) {
                std::size_t at = encoding + 8;
                while (at < declaration.size() && IsSpace(declaration[at]))
                    ++at;
                if (at >= declaration.size() || declaration[at] != '=')
                    return false;
                ++at;
                while (at < declaration.size() && IsSpace(declaration[at]))
                    ++at;
                if (declaration.size() - at < 7 || (declaration[at] != '"' && declaration[at] != '\''))
                    return false;
                const char quote = declaration[at];
                std::string value(declaration.substr(at + 1, 5));
                for (char& c : value)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                if (value != "utf-8" || declaration[at + 6] != quote)
                    return false;
            }
            p = close + 2;
        }
        p = SkipSpace(p, end);
        if (!Take(p, end, "<items>"))
            return false;
        FPos = static_cast<std::size_t>(p - FBuffer.get());
        return true;
    }

    // After the last item: the closing root tag and whitespace to the end.
    bool Epilogue()
    {
        while (Refill()) {
        }
        const char* p = SkipSpace(FBuffer.get() + FPos, FBuffer.get() + FEnd);
        if (!Take(p, FBuffer.get() + FEnd, "</items>"))
            return false;
        return SkipSpace(p, FBuffer.get() + FEnd) == FBuffer.get() + FEnd;
    }

    // The first byte at or after p that is not plain text ("<", "&", CR or
    // NUL), or end.
    // Every byte passed is or-ed into high, so that a text without bytes
    // above 0x7F needs no UTF-8 check.
    static const char* ScanPlain(const char* p, const char* end, std::uint64_t& high)
    {
        while (end - p >= 8) {
            const std::uint64_t w = LoadWord(p);
            const std::uint64_t m = HasByte(w, '<') | HasByte(w, '&') | HasByte(w, '\r') | HasByte(w, 0);
            if (m != 0) {
                // The lowest flagged byte is a true match (false ones only
                // come above a true one), and bytes are in memory order.
                const int at = std::countr_zero(m) / 8;
                if constexpr (std::endian::native == std::endian::little) {
                    high |= w & ((std::uint64_t{1} << (8 * at)) - 1);
                    return p + at;
                }
                break;
            }
            high |= w;
            p += 8;
        }
        while (p < end && *p != '<' && *p != '&' && *p != '\r' && *p != '\0')
            high |= static_cast<unsigned char>(*p++);
        return p;
    }

    // The text up to the next "<", decoded: "\r\n" and "\r" become "\n",
    // entities and character references their characters. The result is
    // either the bytes in place or FScratch.
    bool Text(const char*& p, const char* end, std::string_view& text)
    {
        const char* start = p;
        std::uint64_t high = 0;
        p = ScanPlain(p, end, high);
        if (p == end)
            return false;
        if (*p == '<') {
            text = std::string_view(start, static_cast<std::size_t>(p - start));
            return (high & kHighs) == 0 || FindInvalidUTF8(text) == std::string_view::npos;
        }
        FScratch.assign(start, p);
        while (*p != '<') {
            if (*p == '\0')
                return false;
            if (*p == '\r') {
                FScratch.push_back('\n');
                p += p + 1 < end && p[1] == '\n' ? 2 : 1;
            } else if (!Reference(p, end)) {
                return false;
            }
            const char* next = ScanPlain(p, end, high);
            if (next == end) {
                p = next;
                return false;
            }
            FScratch.append(p, next);
            p = next;
        }
        text = FScratch;
        return (high & kHighs) == 0 || FindInvalidUTF8(text) == std::string_view::npos;
    }

    // One entity or character reference at p into FScratch.
    bool Reference(const char*& p, const char* end)
    {
        char c = 0;
        if (Take(p, end, "&amp;"))
            c = '&';
        else if (Take(p, end, "&lt;"))
            c = '<';
        else if (Take(p, end, "&gt;"))
            c = '>';
        else if (Take(p, end, "&quot;"))
            c = '"';
        else if (Take(p, end, "&apos;"))
            c = '\'';
        if (c != 0) {
            FScratch.push_back(c);
            return true;
        }
        if (!Take(p, end, "&#"))
            return false;
        const bool hex = Take(p, end, "x");
        std::uint32_t code = 0;
        int digits = 0;
        for (; p < end && *p != ';'; ++p, ++digits) {
            const int digit = DigitValue(*p, hex ? 16 : 10);
            if (digit < 0)
                return false;
            if (digits >= 7)
                return false;
            code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
        }
        if (p == end || digits == 0 || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        ++p;  // ';'
        AppendUTF8(FScratch, code);
        return true;
    }

    // One item, after its "<item>" to the end of its "</item>", into FItem.
    // On failure p stays near the place, so that the caller can tell whether
    // the item merely ran past the end of the buffer.
    bool ReadItem(const char*& p, const char* end)
    {
        std::string_view fields[kFields];
        bool seen[kFields] = {};
        for (;;) {
            p = SkipSpace(p, end);
            if (Take(p, end, "</item>"))
                break;
            int field;
            if (Take(p, end, "<FileName"))
                field = kFileName;
            else if (Take(p, end, "<ID"))
                field = kID;
            else if (Take(p, end, "<Value"))
                field = kValue;
            else if (Take(p, end, "<Translation")) {
                field = kTranslation;
                FLineTag = p - 12;
            }
            else
                return false;
            if (seen[field])
                return false;
            seen[field] = true;
            if (Take(p, end, "/>"))
                continue;
            if (!Take(p, end, ">"))
                return false;
            std::string_view text;
            if (!Text(p, end, text))
                return false;
            // Keep texts decoded into the scratch buffer before it is reused.
            if (text.data() == FScratch.data()) {
                FDecoded[field] = FScratch;
                text = FDecoded[field];
            }
            fields[field] = text;
            const bool closed = field == kFileName ? Take(p, end, "</FileName>")
                                : field == kID     ? Take(p, end, "</ID>")
                                : field == kValue  ? Take(p, end, "</Value>")
                                                   : Take(p, end, "</Translation>");
            if (!closed)
                return false;
        }
        FIdText.assign(fields[kID]);
        if (!ParseItemID(FIdText.c_str(), FItem.id))
            return false;
        FItem.fileName = fields[kFileName];
        FItem.value = fields[kValue];
        FItem.translation = fields[kTranslation];
        return true;
    }

    enum { kFileName, kID, kValue, kTranslation, kFields };

    TReporter& FReporter;
    const std::string& FFileName;
    const bool FLines;  // the line of each item is wanted
    const TItemSink& FSink;
    TItemView FItem;                 // the item read last
    std::string FDecoded[kFields];   // its texts that needed decoding
    std::string FIdText;
    std::size_t FLine = 1;           // the line at FPos
    const char* FLineTag = nullptr;     // the item's Translation tag, else its item tag
    TInputFile* FIn = nullptr;
    static constexpr std::size_t kLookahead = 64 << 10;
    std::size_t FCapacity = 1 << 20;
    std::unique_ptr<char[]> FBuffer;
    std::size_t FPos = 0, FEnd = 0;  // the unread part of the buffer
    bool FEof = false;
    long long FRead = 0;
    std::string FScratch;
};

// Hands on every item: the plain reader first; where it gives up, the
// document reader goes on after the items already handed on. reached
// receives how many items stand before the place of an error: those handed
// on that the document reader, too, would have handed on before it.
void ReadItems(TReporter& reporter, const std::string& fileName, bool lines, const TItemSink& sink,
               long long& reached)
{
    TGuard reset([&] {
        reporter.ClearStatus();
        reporter.SetPosition(TProgress::Item, 0);
    });
    // A whole game's file held as a document takes several times its own
    // size in memory; the writer's plain form is read without one.
    reached = 0;
    long long shown = 0;
    {
        TPlainReader plain(reporter, fileName, lines, sink);
        if (plain.Read())
            return;
        shown = plain.ItemsRead();
    }
    LoadDocument(reporter, fileName, shown, lines, sink, &reached);
}

void LoadItems(TMyItems& items, TReporter& reporter, const std::string& fileName, std::vector<std::size_t>* lines)
{
    const std::size_t before = items.Count();
    const std::size_t linesBefore = lines != nullptr ? lines->size() : 0;
    long long reached = 0;
    try {
        ReadItems(reporter, fileName, lines != nullptr, [&](const TItemView& view) {
            TMyItem* item = items.Add(view.fileName, view.id);
            item->SetItemValue(std::string(view.value));
            item->SetItemTranslation(std::string(view.translation));
            if (lines != nullptr)
                lines->push_back(view.line);
        }, reached);
    } catch (...) {
        // As the document reader leaves it: nothing when the file is not
        // well-formed, else the items before the bad one.
        items.Truncate(before + static_cast<std::size_t>(reached));
        if (lines != nullptr)
            lines->resize(linesBefore);
        throw;
    }
}

}  // namespace

void LoadItemsFromXML(TMyItems& items, TReporter& reporter, const std::string& fileName)
{
    LoadItems(items, reporter, fileName, nullptr);
}

void LoadItemsFromXML(TMyItems& items, TReporter& reporter, const std::string& fileName,
                      std::vector<std::size_t>& lines)
{
    LoadItems(items, reporter, fileName, &lines);
}

void ReadItemsFromXML(TReporter& reporter, const std::string& fileName, const TItemSink& sink)
{
    long long reached = 0;
    ReadItems(reporter, fileName, true, sink, reached);
}

}  // namespace glossmith
