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

#include "support/errors.h"
#include "support/fileio.h"
#include "support/platform.h"
#include "support/textcodec.h"

namespace glossmith {

namespace {

constexpr const char* kStatusSave = "Exporting data to XML...";
constexpr const char* kStatusLoad = "Importing data from XML...";

void AppendElement(std::string& out, const char* name, std::string_view text)
{
    out.append("    <").append(name);
    if (text.empty()) {
        out.append("/>\r\n");
        return;
    }
    out.push_back('>');
    AppendEscapedXML(out, text);
    out.append("</").append(name).append(">\r\n");
}

// Line of a byte offset in the file, for messages; 0 when unknown.
std::size_t LineAt(const std::string& fileName, std::ptrdiff_t offset)
{
    if (offset < 0)
        return 0;
    try {
        const std::string data = ReadWholeFile(fileName);
        const auto end = std::min<std::size_t>(static_cast<std::size_t>(offset), data.size());
        std::size_t line = 1;
        for (std::size_t i = 0; i < end; ++i)
            line += data[i] == '\n';
        return line;
    } catch (const TError&) {
        return 0;
    }
}

const char* NodeKind(pugi::xml_node_type type)
{
    switch (type) {
    case pugi::node_pcdata: return "text";
    case pugi::node_cdata: return "CDATA section";
    case pugi::node_comment: return "comment";
    case pugi::node_pi: return "processing instruction";
    case pugi::node_declaration: return "declaration";
    case pugi::node_doctype: return "document type declaration";
    default: return "node";
    }
}

bool IsBlank(const char* text)
{
    for (; *text; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r')
            return false;
    return true;
}

// Where an item stands, for messages; built into text only on failure.
struct TWhere {
    long long index = 0;
    const char* fileName = nullptr;
    const std::int32_t* id = nullptr;

    std::string Describe() const
    {
        std::string text = "item " + std::to_string(index);
        if (fileName != nullptr) {
            text += std::string(" (") + fileName;
            if (id != nullptr)
                text += ":" + std::to_string(*id);
            text += ")";
        }
        return text;
    }
};

// Reads the exchange file's items; knows the file and the item for messages.
class TLoader {
public:
    TLoader(const std::string& fileName) : FFileName(fileName) {}

    [[noreturn]] void Fail(pugi::xml_node at, const std::string& what) const
    {
        throw TExchangeError::At(FFileName, LineAt(FFileName, at.offset_debug()), what);
    }

    // The single text of the first child element called name; "" when it is
    // missing or empty.
    const char* Text(pugi::xml_node item, const char* name, const TWhere& where) const
    {
        const pugi::xml_node element = item.child(name);
        if (!element)
            return "";
        const pugi::xml_node first = element.first_child();
        if (!first)
            return "";
        if (first.next_sibling() || (first.type() != pugi::node_pcdata && first.type() != pugi::node_cdata))
            Fail(element, where.Describe() + ": element '" + name + "' does not contain a single text node");
        const char* text = first.value();
        if (FindInvalidUTF8(text) != std::string_view::npos)
            Fail(element, where.Describe() + ": element '" + name + "' is not valid UTF-8");
        return text;
    }

private:
    const std::string& FFileName;
};

// Word-at-a-time tests on 8 bytes (the usual bit tricks).
constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

std::uint64_t LoadWord(const char* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Non-zero when some byte of word equals c.
std::uint64_t HasByte(std::uint64_t word, unsigned char c)
{
    const std::uint64_t x = word ^ (kOnes * c);
    return (x - kOnes) & ~x & kHighs;
}

// Non-zero when some byte of word is below 0x20.
std::uint64_t HasControl(std::uint64_t word)
{
    return (word - kOnes * 0x20) & ~word & kHighs;
}

// The first occurrence of what in [begin, begin + size), or nullptr.
const char* FindBytes(const char* begin, std::size_t size, std::string_view what)
{
    return platform::FindBytes(begin, size, what);
}

// The exchange file in the writer's own plain form, read a block at a time
// straight into items, without building a document. The form: an optional
// byte-order mark, an optional declaration (UTF-8), the root items holding
// only item elements, each holding only the elements FileName, ID, Value and
// Translation, at most once each, in any order, with text that uses the
// predefined entities and character references, and whitespace between
// elements. Anything else, or any value the general reader would refuse,
// makes Read() give up; the caller then removes what it added and reads the
// file through the general reader, which gives the same items or the exact
// error. Texts come out exactly as the general reader gives them.
class TPlainReader {
public:
    TPlainReader(TMyItems& items, TReporter& reporter, const std::string& fileName)
        : FItems(items), FReporter(reporter), FFileName(fileName)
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
        long long read = 0;
        for (;;) {
            // Keep a good stretch of the file ahead, so that an item rarely
            // runs past the end of the buffer.
            if (FEnd - FPos < kLookahead && !FEof)
                Refill();
            const char* end = FBuffer.get() + FEnd;
            const char* p = SkipSpace(FBuffer.get() + FPos, end);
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
            FPos = static_cast<std::size_t>(p - FBuffer.get());
            ++read;
            FReporter.Step(TProgress::Item);
            FReporter.ProcessEvents();
        }
        return read == count && Epilogue();
    }

private:
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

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
            const char c = *p;
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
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

    // One item, from the whitespace before "<item>" to the end of "</item>".
    // One item, after its "<item>" to the end of its "</item>". On failure p
    // stays near the place, so that the caller can tell whether the item
    // merely ran past the end of the buffer.
    bool ReadItem(const char*& p, const char* end)
    {
        enum { kFileName, kID, kValue, kTranslation, kFields };
        std::string_view fields[kFields];
        bool seen[kFields] = {};
        std::string decoded[kFields];  // texts that needed decoding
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
            else if (Take(p, end, "<Translation"))
                field = kTranslation;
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
                decoded[field] = FScratch;
                text = decoded[field];
            }
            fields[field] = text;
            const bool closed = field == kFileName ? Take(p, end, "</FileName>")
                                : field == kID     ? Take(p, end, "</ID>")
                                : field == kValue  ? Take(p, end, "</Value>")
                                                   : Take(p, end, "</Translation>");
            if (!closed)
                return false;
        }
        const std::string idText(fields[kID]);
        std::int32_t id = 0;
        if (!ParseItemID(idText.c_str(), id))
            return false;
        TMyItem* item = FItems.Add(fields[kFileName], id);
        item->SetItemValue(std::string(fields[kValue]));
        item->SetItemTranslation(std::string(fields[kTranslation]));
        return true;
    }

    TMyItems& FItems;
    TReporter& FReporter;
    const std::string& FFileName;
    TInputFile* FIn = nullptr;
    static constexpr std::size_t kLookahead = 64 << 10;
    std::size_t FCapacity = 1 << 20;
    std::unique_ptr<char[]> FBuffer;
    std::size_t FPos = 0, FEnd = 0;  // the unread part of the buffer
    bool FEof = false;
    std::string FScratch;
};

}  // namespace

void AppendEscapedXML(std::string& out, std::string_view text)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    const char* run = p;  // start of the pending run of plain bytes
    const auto flags = [](std::uint64_t w) {
        return HasControl(w) | HasByte(w, '&') | HasByte(w, '<') | HasByte(w, '>') | HasByte(w, 0x7F);
    };
    while (p < end) {
        // Skip plain bytes eight at a time, straight to the first byte that
        // needs a look (the lowest flag is always a true one); the last few
        // bytes are tested with the word that ends the text.
        if (end - p >= 8) {
            const std::uint64_t m = flags(LoadWord(p));
            if (m == 0) {
                p += 8;
                continue;
            }
            if constexpr (std::endian::native == std::endian::little)
                p += std::countr_zero(m) / 8;
        } else if (text.size() >= 8 && flags(LoadWord(end - 8)) == 0) {
            break;
        }
        const auto c = static_cast<unsigned char>(*p);
        const char* entity;
        char ref[8];
        if (c == '&') {
            entity = "&amp;";
        } else if (c == '<') {
            entity = "&lt;";
        } else if (c == '>') {
            entity = "&gt;";
        } else if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) {
            // CR and the other control characters travel as character
            // references: a raw CR would be read back as a line feed.
            std::snprintf(ref, sizeof ref, "&#%u;", c);
            entity = ref;
        } else {
            ++p;
            continue;
        }
        out.append(run, static_cast<std::size_t>(p - run));
        out.append(entity);
        run = ++p;
    }
    out.append(run, static_cast<std::size_t>(end - run));
}

bool ParseItemID(const char* text, std::int32_t& value)
{
    const char* p = text;
    while (*p == ' ')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    int base = 10;
    if (*p == '$' || *p == 'x' || *p == 'X') {
        base = 16;
        ++p;
    } else if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    if (*p == '\0')
        return false;
    std::int64_t magnitude = 0;
    for (; *p; ++p) {
        int digit;
        if (*p >= '0' && *p <= '9')
            digit = *p - '0';
        else if (base == 16 && *p >= 'a' && *p <= 'f')
            digit = *p - 'a' + 10;
        else if (base == 16 && *p >= 'A' && *p <= 'F')
            digit = *p - 'A' + 10;
        else
            return false;
        magnitude = magnitude * base + digit;
        if (magnitude > std::int64_t{1} << 32)
            return false;
    }
    const std::int64_t result = negative ? -magnitude : magnitude;
    if (result < INT32_MIN || result > INT32_MAX)
        return false;
    value = static_cast<std::int32_t>(result);
    return true;
}

void SaveItemsToXML(const TMyItems& items, TReporter& reporter, const std::string& fileName)
{
    TGuard reset([&] {
        reporter.ClearStatus();
        reporter.SetPosition(TProgress::Item, 0);
    });
    reporter.SetStatus(kStatusSave);
    reporter.SetPosition(TProgress::Item, 0);
    reporter.SetMax(TProgress::Item, static_cast<long long>(items.Count()));

    // Streamed into the temporary file item by item; the target only gets
    // the name once the whole document is on disk.
    WriteFileAtomically(fileName, [&](TOutputFile& out) {
        // Chunks larger than the file's own buffer go to the file directly.
        constexpr std::size_t kChunk = 1 << 18;
        std::string chunk;
        chunk.reserve(kChunk);
        chunk.append("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\r\n<items>\r\n");
        // Items of one data file follow each other: their file name line is
        // escaped once.
        std::string fileNameLine;
        std::uint32_t fileNameOf = 0;
        bool fileNameKnown = false;
        items.ForEach([&](const TMyItem& item) {
            chunk.append("  <item>\r\n");
            if (!fileNameKnown || item.FileNameIndex() != fileNameOf) {
                fileNameLine.clear();
                AppendElement(fileNameLine, "FileName", item.ItemFileName());
                fileNameOf = item.FileNameIndex();
                fileNameKnown = true;
            }
            chunk.append(fileNameLine);
            char id[16];
            const auto idEnd = std::to_chars(id, id + sizeof id, item.ItemIDNum()).ptr;
            AppendElement(chunk, "ID", std::string_view(id, static_cast<std::size_t>(idEnd - id)));
            AppendElement(chunk, "Value", item.ItemValue());
            AppendElement(chunk, "Translation", item.ItemTranslation());
            chunk.append("  </item>\r\n");
            if (chunk.size() >= kChunk - 4096) {
                out.Write(chunk);
                chunk.clear();
            }
            reporter.Step(TProgress::Item);
            reporter.ProcessEvents();
        });
        chunk.append("</items>\r\n");
        out.Write(chunk);
    });
}

namespace {

// The general reader: the whole file as an XML document. Reports like
// LoadItemsFromXML; the caller resets the status and the progress.
void LoadDocument(TMyItems& items, TReporter& reporter, const std::string& fileName)
{
    std::string data = ReadWholeFile(fileName);

    // Whitespace-only text is kept where it is an element's whole content
    // (a text of blanks), and dropped between elements (the indentation).
    // Comments and processing instructions are kept as nodes so that they
    // are refused inside items rather than silently skipped.
    // A document type declaration is kept as a node so that it can be
    // refused: its entities would otherwise reach the data files as
    // unexpanded "&name;" texts. Nothing in it is expanded or read.
    const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_comments |
                             pugi::parse_pi | pugi::parse_doctype;
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer_inplace(data.data(), data.size(), options);
    if (!parsed)
        throw TExchangeError::At(fileName, LineAt(fileName, parsed.offset),
                                 std::string("not well-formed XML: ") + parsed.description());
    for (pugi::xml_node node : doc.children())
        if (node.type() == pugi::node_doctype)
            throw TExchangeError::At(fileName, LineAt(fileName, node.offset_debug()),
                                     "a document type declaration is not allowed in an exchange file");

    const pugi::xml_node root = doc.child("items");
    if (!root)
        throw TExchangeError::At(fileName, 0, "no top-level element 'items'");
    reporter.SetStatus(kStatusLoad);

    TLoader loader(fileName);
    long long count = 0;
    for (pugi::xml_node child : root.children())
        count += !(child.type() == pugi::node_pcdata && IsBlank(child.value()));
    reporter.SetMax(TProgress::Item, count);
    reporter.SetPosition(TProgress::Item, 0);

    long long index = 0;
    for (pugi::xml_node child : root.children()) {
        if (child.type() == pugi::node_pcdata && IsBlank(child.value()))
            continue;
        TWhere where{index};
        if (child.type() != pugi::node_element)
            loader.Fail(child, where.Describe() + ": a " + NodeKind(child.type()) + " is not an item");

        where.fileName = loader.Text(child, "FileName", where);
        std::int32_t id = 0;
        const char* idText = loader.Text(child, "ID", where);
        if (!ParseItemID(idText, id))
            loader.Fail(child.child("ID") ? child.child("ID") : child,
                        where.Describe() + ": ID '" + idText + "' is not a valid integer");
        where.id = &id;
        const char* value = loader.Text(child, "Value", where);
        const char* translation = loader.Text(child, "Translation", where);

        TMyItem* item = items.Add(where.fileName, id);
        item->SetItemValue(value);
        item->SetItemTranslation(translation);
        ++index;
        reporter.Step(TProgress::Item);
        reporter.ProcessEvents();
    }
}

}  // namespace

void LoadItemsFromXMLDocument(TMyItems& items, TReporter& reporter, const std::string& fileName)
{
    TGuard reset([&] {
        reporter.ClearStatus();
        reporter.SetPosition(TProgress::Item, 0);
    });
    LoadDocument(items, reporter, fileName);
}

void LoadItemsFromXML(TMyItems& items, TReporter& reporter, const std::string& fileName)
{
    TGuard reset([&] {
        reporter.ClearStatus();
        reporter.SetPosition(TProgress::Item, 0);
    });
    // A whole game's file held as a document takes several times its own
    // size in memory; the writer's plain form is read without one.
    const std::size_t before = items.Count();
    try {
        TPlainReader plain(items, reporter, fileName);
        if (plain.Read())
            return;
    } catch (...) {
        items.Truncate(before);
        throw;
    }
    items.Truncate(before);
    reporter.SetPosition(TProgress::Item, 0);
    LoadDocument(items, reporter, fileName);
}

}  // namespace glossmith
