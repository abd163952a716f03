#include "formats/xliff.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <pugixml.hpp>

#include "support/damage.h"
#include "support/fileio.h"
#include "support/textcodec.h"
#include "support/wordscan.h"

namespace glossmith {

using namespace scan;

namespace {

// The character of a placeholder's text "U+0001" (four to six hexadecimal
// digits); false when it is none, or one no text can hold.
bool ControlCharCode(std::string_view code, char32_t& cp)
{
    cp = 0;
    bool ok = code.size() >= 6 && code.size() <= 8 && code.substr(0, 2) == "U+";
    for (std::size_t i = 2; ok && i < code.size(); ++i) {
        const int digit = DigitValue(code[i], 16);
        ok = digit >= 0;
        cp = cp * 16 + static_cast<char32_t>(digit);
    }
    return ok && cp != 0 && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
}

// True for the characters XML 1.0 has no place for, not even as references.
bool NotXMLChar(char32_t cp)
{
    return (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || cp == 0xFFFE || cp == 0xFFFF;
}

// Element text: markup escaped, CR as a reference (a raw one would be read
// as a line feed), characters XML cannot hold as placeholders.
void AppendText(std::string& out, std::string_view text)
{
    int placeholder = 0;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin;
    const char* run = p;  // start of the bytes not yet appended
    // Most bytes stand for themselves: only markup, control characters and
    // the lead byte of U+FFFE and U+FFFF need a look.
    const auto flags = [](std::uint64_t w) {
        return HasControl(w) | HasByte(w, '&') | HasByte(w, '<') | HasByte(w, '>') | HasByte(w, 0xEF);
    };
    while (p < end) {
        // Eight bytes at a time straight to the first byte that needs a look
        // (the lowest flag is always a true one).
        if (end - p >= 8) {
            const std::uint64_t m = flags(LoadWord(p));
            if (m == 0) {
                p += 8;
                continue;
            }
            if constexpr (std::endian::native == std::endian::little)
                p += std::countr_zero(m) / 8;
        }
        const auto u = static_cast<unsigned char>(*p);
        if ((u >= 0x20 && u != '&' && u != '<' && u != '>' && u != 0xEF) || u == '\n' || u == '\t') {
            ++p;
            continue;
        }
        const std::size_t i = static_cast<std::size_t>(p - begin);
        std::size_t length = 1;
        const char32_t cp = CodePointAt(text, i, length);
        const char* escape = nullptr;
        switch (cp) {
        case '&': escape = "&amp;"; break;
        case '<': escape = "&lt;"; break;
        case '>': escape = "&gt;"; break;
        case '\r': escape = "&#13;"; break;
        default:
            if (!NotXMLChar(cp)) {
                p += std::min(length, static_cast<std::size_t>(end - p));
                continue;
            }
        }
        out.append(run, static_cast<std::size_t>(p - run));
        if (escape != nullptr) {
            out.append(escape);
        } else {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
            out.append("<ph id=\"").append(std::to_string(++placeholder)).append("\" ctype=\"");
            out.append(kControlCharType).append("\">").append(code).append("</ph>");
        }
        p += std::min(length, static_cast<std::size_t>(end - p));
        run = p;
    }
    out.append(run, static_cast<std::size_t>(end - run));
}

void AppendAttribute(std::string& out, std::string_view text, const std::string& identity)
{
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        const char32_t cp = CodePointAt(text, i, length);
        switch (cp) {
        case '&': out.append("&amp;"); break;
        case '<': out.append("&lt;"); break;
        case '>': out.append("&gt;"); break;
        case '"': out.append("&quot;"); break;
        case '\t': out.append("&#9;"); break;
        case '\n': out.append("&#10;"); break;
        case '\r': out.append("&#13;"); break;
        default:
            if (NotXMLChar(cp))
                throw TTranslationFileError("item " + identity +
                                            ": its file name holds a control character, which XLIFF cannot carry");
            out.append(text.substr(i, length));
        }
        i += length;
    }
}

constexpr std::string_view kNamespace12 = "urn:oasis:names:tc:xliff:document:1.2";
constexpr std::string_view kNamespace11 = "urn:oasis:names:tc:xliff:document:1.1";

// States that mark a translation as not final, as Translate Toolkit reads them.
bool NotFinal(std::string_view state)
{
    return state == "new" || state == "needs-translation" || state == "needs-adaptation" || state == "needs-l10n" ||
           state.substr(0, 13) == "needs-review-";
}

// The namespace declarations in force at an element: each element that
// declares some links a scope to its parent's.
struct TScope {
    const TScope* parent = nullptr;
    std::vector<std::pair<std::string_view, std::string_view>> prefixes;  // prefix ("" default) -> URI

    std::string_view Find(std::string_view prefix) const
    {
        for (const TScope* s = this; s != nullptr; s = s->parent)
            for (auto it = s->prefixes.rbegin(); it != s->prefixes.rend(); ++it)
                if (it->first == prefix)
                    return it->second;
        return {};
    }
};

// An element of XLIFF is found by its namespace URI, whatever prefix the
// file gives it: a file without namespace (XLIFF 1.0 and 1.1 often have none)
// counts as XLIFF too.
class TXLIFFReader {
public:
    TXLIFFReader(std::string_view data, const std::string& path, const TUnitSink& sink)
        : FData(data), FPath(path), FSink(sink)
    {
    }

    // Hands on the units after the first skip ones (which a reader before
    // this one has handed on already).
    void Read(std::size_t skip)
    {
        FSkip = skip;
        pugi::xml_document doc;
        const pugi::xml_parse_result parsed =
            doc.load_buffer(FData.data(), FData.size(), pugi::parse_default | pugi::parse_ws_pcdata);
        if (!parsed) {
            std::string message;
            std::size_t line = 0;
            if (ExplainXMLFailure(FData, static_cast<std::size_t>(parsed.offset), message, line))
                throw TTranslationFileError::At(FPath, line, message);
            throw TTranslationFileError::At(FPath, LineOfOffset(FData, static_cast<std::size_t>(parsed.offset)),
                                            std::string("not well-formed XML: ") + parsed.description());
        }
        const TScope top;
        for (pugi::xml_node root : doc.children()) {
            if (root.type() != pugi::node_element)
                continue;
            TScope scope;
            const TScope& at = Enter(root, top, scope);
            if (!IsXLIFF(root, at, "xliff"))
                throw TTranslationFileError::At(FPath, Line(root),
                                                "the top-level element is <" + std::string(root.name()) +
                                                    ">, not XLIFF's <xliff> (namespace " +
                                                    std::string(kNamespace12) + ")");
            for (pugi::xml_node file : root.children()) {
                TScope fileScope;
                const TScope& inFile = Enter(file, at, fileScope);
                if (!IsXLIFF(file, inFile, "file"))
                    continue;
                for (pugi::xml_node body : file.children()) {
                    TScope bodyScope;
                    const TScope& inBody = Enter(body, inFile, bodyScope);
                    if (IsXLIFF(body, inBody, "body"))
                        ReadUnits(body, inBody, file.attribute("original").value());
                }
            }
            return;
        }
        throw TTranslationFileError::At(FPath, 0, "no top-level element 'xliff'");
    }

private:
    static std::string_view LocalName(pugi::xml_node node)
    {
        const std::string_view name = node.name();
        const std::size_t colon = name.find(':');
        return colon == std::string_view::npos ? name : name.substr(colon + 1);
    }

    // The scope inside node: scope when node declares nothing, else storage
    // filled with its declarations.
    static const TScope& Enter(pugi::xml_node node, const TScope& scope, TScope& storage)
    {
        for (pugi::xml_attribute a : node.attributes()) {
            const std::string_view name = a.name();
            if (name == "xmlns")
                storage.prefixes.emplace_back("", a.value());
            else if (name.substr(0, 6) == "xmlns:")
                storage.prefixes.emplace_back(name.substr(6), a.value());
        }
        if (storage.prefixes.empty())
            return scope;
        storage.parent = &scope;
        return storage;
    }

    static bool IsXLIFF(pugi::xml_node node, const TScope& scope, std::string_view local)
    {
        if (node.type() != pugi::node_element || LocalName(node) != local)
            return false;
        const std::string_view name = node.name();
        const std::size_t colon = name.find(':');
        const std::string_view uri = scope.Find(colon == std::string_view::npos ? "" : name.substr(0, colon));
        if (colon != std::string_view::npos && uri.empty())
            return false;  // an undeclared prefix
        return uri.empty() || uri == kNamespace12 || uri == kNamespace11;
    }

    // The first XLIFF child element called local, with its scope in storage.
    static pugi::xml_node Child(pugi::xml_node parent, const TScope& scope, std::string_view local, TScope& storage,
                                const TScope*& inside)
    {
        for (pugi::xml_node node : parent.children()) {
            if (node.type() != pugi::node_element || LocalName(node) != local)
                continue;
            storage = TScope{};
            inside = &Enter(node, scope, storage);
            if (IsXLIFF(node, *inside, local))
                return node;
        }
        return {};
    }

    // Lines of nodes met in document order, counted forward once.
    std::size_t Line(pugi::xml_node node)
    {
        const std::ptrdiff_t offset = node.offset_debug();
        if (offset < 0)
            return 0;
        const std::size_t to = std::min(static_cast<std::size_t>(offset), FData.size());
        if (to >= FLineAt)
            FLine += static_cast<std::size_t>(std::count(FData.begin() + FLineAt, FData.begin() + to, '\n'));
        else
            FLine -= static_cast<std::size_t>(std::count(FData.begin() + to, FData.begin() + FLineAt, '\n'));
        FLineAt = to;
        return FLine;
    }

    [[noreturn]] void Fail(pugi::xml_node at, const std::string& what)
    {
        throw TTranslationFileError::At(FPath, Line(at), what);
    }

    // Groups and segment markers are read by recursion: a file that nests
    // them deeper than any tool does is refused rather than left to run out
    // of stack.
    static constexpr int kMaxDepth = 1000;

    // trans-units may stand in groups, nested at any depth up to kMaxDepth.
    void ReadUnits(pugi::xml_node parent, const TScope& scope, const char* original, int depth = 0)
    {
        if (depth > kMaxDepth)
            Fail(parent, "<group> elements nested more than " + std::to_string(kMaxDepth) + " deep");
        for (pugi::xml_node node : parent.children()) {
            if (node.type() != pugi::node_element)
                continue;
            TScope storage;
            const TScope& inside = Enter(node, scope, storage);
            if (IsXLIFF(node, inside, "group"))
                ReadUnits(node, inside, original, depth + 1);
            else if (IsXLIFF(node, inside, "trans-unit") &&
                     std::string_view(node.attribute("restype").value()) != "x-gettext-domain-header")
                ReadUnit(node, inside, original);  // a PO header carried over by a converter is no item
        }
    }

    bool Identify(pugi::xml_node unit, const TScope& scope, const char* original, TUnit& out) const
    {
        for (pugi::xml_node group : unit.children()) {
            TScope storage;
            const TScope& inGroup = Enter(group, scope, storage);
            if (!IsXLIFF(group, inGroup, "context-group"))
                continue;
            const char* file = nullptr;
            const char* line = nullptr;
            for (pugi::xml_node context : group.children()) {
                TScope contextStorage;
                if (!IsXLIFF(context, Enter(context, inGroup, contextStorage), "context"))
                    continue;
                const std::string_view type = context.attribute("context-type").value();
                if (type == "sourcefile")
                    file = context.child_value();
                else if (type == "linenumber")
                    line = context.child_value();
            }
            if (file != nullptr && line != nullptr &&
                ParseItemIdentity(std::string(file) + ":" + line, out.fileName, out.id))
                return true;
        }
        if (ParseItemIdentity(unit.attribute("resname").value(), out.fileName, out.id))
            return true;
        for (pugi::xml_node note : unit.children()) {
            TScope storage;
            if (IsXLIFF(note, Enter(note, scope, storage), "note") &&
                std::string_view(note.attribute("from").value()) == "developer" &&
                ParseItemIdentity(note.child_value(), out.fileName, out.id))
                return true;
        }
        return *original != '\0' &&
               ParseItemIdentity(std::string(original) + ":" + unit.attribute("id").value(), out.fileName, out.id);
    }

    void ReadUnit(pugi::xml_node node, const TScope& scope, const char* original)
    {
        TUnit unit;
        if (!Identify(node, scope, original, unit))
            Fail(node, std::string("trans-unit '") + node.attribute("id").value() +
                           "' has no item identity (a location context, a resname FileName:ID, or its file's "
                           "original and a numeric id)");
        const std::string identity = ItemIdentity(unit.fileName, unit.id);
        unit.line = Line(node);
        TScope sourceScope, targetScope;
        const TScope* inSource = nullptr;
        const TScope* inTarget = nullptr;
        const pugi::xml_node source = Child(node, scope, "source", sourceScope, inSource);
        if (!source)
            Fail(node, "trans-unit " + identity + " has no source");
        ReadInline(source, *inSource, unit.value, identity, "source");
        if (const pugi::xml_node target = Child(node, scope, "target", targetScope, inTarget)) {
            unit.line = Line(target);
            ReadInline(target, *inTarget, unit.translation, identity, "target");
            unit.fuzzy = !unit.translation.empty() && NotFinal(target.attribute("state").value());
        }
        Check(node, unit.fileName, identity, "the item's file name");
        Check(source, unit.value, identity, "source");
        Check(node, unit.translation, identity, "target");
        if (FSkip > 0)
            --FSkip;
        else
            FSink(unit);
    }

    void Check(pugi::xml_node at, const std::string& text, const std::string& identity, const char* what)
    {
        if (FindInvalidUTF8(text) != std::string::npos)
            Fail(at, "trans-unit " + identity + ": " + what + " is not valid UTF-8");
        if (text.find('\0') != std::string::npos)
            Fail(at, "trans-unit " + identity + ": " + what + " holds a zero character, which a data file cannot");
    }

    // The text of a source or target. Of inline elements only the control
    // character placeholders written by WriteXLIFF and segment markers are
    // read; any other stands for markup the game's texts do not have, and is
    // an error rather than dropped.
    void ReadInline(pugi::xml_node element, const TScope& scope, std::string& out, const std::string& identity,
                    const char* what, int depth = 0)
    {
        if (depth > kMaxDepth)
            Fail(element, "trans-unit " + identity + ": <mrk> elements in its " + what + " nested more than " +
                              std::to_string(kMaxDepth) + " deep");
        for (pugi::xml_node node : element.children()) {
            switch (node.type()) {
            case pugi::node_pcdata:
            case pugi::node_cdata: out.append(node.value()); break;
            case pugi::node_element: {
                TScope storage;
                const TScope& inside = Enter(node, scope, storage);
                if (IsXLIFF(node, inside, "ph") && std::string_view(node.attribute("ctype").value()) == kControlCharType) {
                    AppendControlChar(node, out, identity);
                } else if (IsXLIFF(node, inside, "mrk") && std::string_view(node.attribute("mtype").value()) == "seg") {
                    ReadInline(node, inside, out, identity, what, depth + 1);
                } else {
                    Fail(node, "trans-unit " + identity + ": inline element <" + std::string(node.name()) +
                                   "> in its " + what +
                                   " stands for markup the game's texts do not have; write it as plain text "
                                   "(glossmith-cli drops nothing)");
                }
                break;
            }
            default: break;  // comments and processing instructions are no text
            }
        }
    }

    void AppendControlChar(pugi::xml_node ph, std::string& out, const std::string& identity)
    {
        const std::string_view code = ph.child_value();
        char32_t cp = 0;
        if (!ControlCharCode(code, cp))
            Fail(ph, "trans-unit " + identity + ": placeholder '" + std::string(code) +
                         "' is not a character code U+XXXX");
        AppendUTF8(out, cp);
    }

    std::string_view FData;
    const std::string& FPath;
    const TUnitSink& FSink;
    std::size_t FSkip = 0;
    std::size_t FLineAt = 0, FLine = 1;  // the line at byte FLineAt
};

// What a byte may be in XLIFF's syntax, looked up: the plain reader reads
// tags a byte at a time.
enum : unsigned char { kNameStart = 1, kNameChar = 2, kBlank = 4, kValueStop = 8 };
constexpr std::array<unsigned char, 256> Classes()
{
    std::array<unsigned char, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        const bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        classes[c] = (start ? kNameStart | kNameChar : 0) |
                     ((c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':' ? kNameChar : 0) |
                     (c == ' ' || c == '\t' || c == '\n' || c == '\r' ? kBlank : 0) |
                     // The general reader turns blanks in attribute
                     // values into spaces; a "<" or NUL is no value.
                     (c == '"' || c == '\'' || c == '<' || c == '\t' || c == '\n' || c == '\r' || c == 0 ? kValueStop
                                                                                                 : 0);
    }
    return classes;
}
constexpr std::array<unsigned char, 256> kClasses = Classes();

// XLIFF in the form WriteXLIFF writes it, read straight from the bytes
// without building a document: a whole game's XLIFF held as a document takes
// several times its size. It reads what the general reader reads, in the
// same way (the same first source and target, the same identity from a
// location context, resname, developer note or file and id), but only in
// plain syntax: an optional byte-order mark and UTF-8 declaration, elements
// without prefixes whose attributes are quoted and written name="value",
// and text with the predefined entities and character references. The
// namespace may only be declared on <xliff>, as XLIFF 1.2's, 1.1's or none.
// Any other thing (comments, CDATA, prefixes, other inline elements, a unit
// without identity or source, text that is not UTF-8 ...) makes it give up:
// the general reader then reads the file, which gives the same units or the
// error that belongs to the file.
//
// A file is read a block at a time. Between the children of the elements
// above the trans-units the buffer is refilled; a child that runs past its
// end is read again once more of the file is in. Nothing of the buffer is
// kept across a refill but the names of those elements.
class TPlainXLIFFReader {
public:
    // Over a document held in memory.
    TPlainXLIFFReader(std::string_view data, const TUnitSink& sink)
        : FBegin(data.data()), FP(FBegin), FEnd(FBegin + data.size()), FLineAt(FBegin), FEof(true), FSink(sink)
    {
    }

    // Over a file, read a block at a time.
    TPlainXLIFFReader(TInputFile& in, const TUnitSink& sink)
        : FIn(&in), FBuffer(new char[kBlock]), FCapacity(kBlock), FSink(sink)
    {
        FBegin = FP = FEnd = FLineAt = FBuffer.get();
    }

    // True when the whole file was read; false when it gave up (on a file
    // in another form, not necessarily a damaged one).
    bool Read()
    {
        try {
            Document();
            return true;
        } catch (const TGiveUp& giveUp) {
            FWhy = giveUp.why;
            FWhyLine = FLine + CountLines(FLineAt, std::max(FP, FLineAt));
            return false;
        }
    }

    // The units handed on before it gave up.
    std::size_t Handed() const { return FHanded; }
    // Why it gave up, with the line where.
    std::string WhyNot() const { return "line " + std::to_string(FWhyLine) + ": " + FWhy; }

private:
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
        bool empty;     // <name/>
        bool foreign;   // a prefix or a namespace declaration of its own
        TAttribute attributes[kMaxAttributes];
    };

    static constexpr std::size_t kBlock = std::size_t{1} << 20;
    // At least this much of the file is in the buffer before a child of the
    // elements above the trans-units is read, where the file has as much.
    static constexpr std::size_t kLookahead = 64 << 10;
    // A fault this close to the end of the buffer may only mean that the
    // buffer ends there.
    static constexpr std::ptrdiff_t kNearEnd = 64;

    static bool Has(char c, unsigned char what) { return (kClasses[static_cast<unsigned char>(c)] & what) != 0; }
    static bool IsBlank(char c) { return Has(c, kBlank); }
    static bool IsNameStart(char c) { return Has(c, kNameStart); }

    // Line feeds in [from, to), eight bytes at a time.
    static std::size_t CountLines(const char* from, const char* to)
    {
        std::size_t n = 0;
        for (; to - from >= 8; from += 8) {
            const std::uint64_t x = LoadWord(from) ^ (kOnes * '\n');
            // A 1 in each byte of x that is zero, exactly; their sum.
            const std::uint64_t zero = (~(((x & ~kHighs) + ~kHighs) | x) & kHighs) >> 7;
            n += static_cast<std::size_t>((zero * kOnes) >> 56);
        }
        for (; from < to; ++from)
            n += *from == '\n';
        return n;
    }

    // The line of a place at or after the last one asked for.
    std::size_t LineOf(const char* at)
    {
        FLine += CountLines(FLineAt, at);
        FLineAt = at;
        return FLine;
    }

    // Keeps what is unread from FP on, and reads more of the file after it
    // (into a larger buffer when all of it is unread); false at the end of
    // the file.
    bool Refill()
    {
        if (FEof)
            return false;
        LineOf(FP);
        const std::size_t kept = static_cast<std::size_t>(FEnd - FP);
        if (FP == FBegin && kept == FCapacity) {
            std::unique_ptr<char[]> larger(new char[FCapacity * 2]);
            std::memcpy(larger.get(), FBegin, kept);
            FBuffer = std::move(larger);
            FCapacity *= 2;
        } else if (FP != FBegin) {
            std::memmove(FBuffer.get(), FP, kept);
        }
        FBegin = FP = FLineAt = FBuffer.get();
        FEnd = FBegin + kept;
        const std::size_t n = FIn->Read(FBuffer.get() + kept, FCapacity - kept);
        FEnd += n;
        FEof = n == 0;
        return n > 0;
    }

    // Reads the children of an element above the trans-units, each through
    // read(child). A child that fails near the end of the buffer is read
    // again with more of the file in it: nothing of it has been handed on.
    template <typename F>
    void Children(const std::string& name, F&& read)
    {
        TTag child;
        for (;;) {
            if (FEnd - FP < static_cast<std::ptrdiff_t>(kLookahead))
                Refill();
            const char* start = FP;
            const std::size_t line = LineOf(FP);
            try {
                if (!Child(name, child))
                    return;
                read(child);
            } catch (const TGiveUp&) {
                if (FEof || FEnd - FP >= kNearEnd)
                    throw;
                FP = start;
                FLine = line;
                FLineAt = start;
                Refill();
            }
        }
    }

    void SkipBlanks()
    {
        while (FP < FEnd && IsBlank(*FP))
            ++FP;
    }

    bool Take(std::string_view what)
    {
        if (static_cast<std::size_t>(FEnd - FP) < what.size() || std::memcmp(FP, what.data(), what.size()) != 0)
            return false;
        FP += what.size();
        return true;
    }

    std::string_view Name()
    {
        const char* start = FP;
        if (FP == FEnd || !IsNameStart(*FP))
            GiveUp("a name of a form the plain reader does not know");
        while (FP < FEnd && Has(*FP, kNameChar))
            ++FP;
        return std::string_view(start, static_cast<std::size_t>(FP - start));
    }

    // A start tag at FP ("<" and a name start).
    void StartTag(TTag& tag)
    {
        tag.at = FP++;
        tag.name = Name();
        tag.count = 0;
        tag.foreign = tag.name.find(':') != std::string_view::npos;
        for (;;) {
            const char* before = FP;
            SkipBlanks();
            if (FP == FEnd)
                GiveUp("the file ends inside a tag");
            if (*FP == '>') {
                ++FP;
                tag.empty = false;
                return;
            }
            if (Take("/>")) {
                tag.empty = true;
                return;
            }
            if (FP == before || tag.count == kMaxAttributes)
                GiveUp("a tag of a form the plain reader does not know");
            TAttribute& a = tag.attributes[tag.count++];
            const std::string_view name = Name();
            a.name = name.data();
            a.nameSize = name.size();
            tag.foreign |= name == "xmlns";
            if (FEnd - FP < 2 || *FP != '=' || (FP[1] != '"' && FP[1] != '\''))
                GiveUp("an attribute not written name=\"value\"");
            const char quote = FP[1];
            FP += 2;
            a.value = FP;
            for (;;) {
                while (FP < FEnd && !Has(*FP, kValueStop))
                    ++FP;
                if (FP == FEnd)
                    GiveUp("the file ends inside an attribute");
                if (*FP == quote)
                    break;
                if (*FP != '"' && *FP != '\'')
                    GiveUp("an attribute value of a form the plain reader does not know");
                ++FP;  // the other quote
            }
            a.valueSize = static_cast<std::size_t>(FP - a.value);
            ++FP;
        }
    }

    // The end tag of name at FP ("</").
    void EndTag(std::string_view name)
    {
        FP += 2;
        if (Name() != name)
            GiveUp("an end tag that does not match its start tag");
        SkipBlanks();
        if (FP == FEnd || *FP != '>')
            GiveUp("an end tag of a form the plain reader does not know");
        ++FP;
    }

    // The value of an attribute (empty when there is none, as in the general
    // reader), decoded into storage when it holds references.
    static std::string_view Attribute(const TTag& tag, std::string_view name, std::string& storage)
    {
        for (int i = 0; i < tag.count; ++i) {
            const TAttribute& a = tag.attributes[i];
            if (std::string_view(a.name, a.nameSize) != name)
                continue;
            const std::string_view value(a.value, a.valueSize);
            if (value.find('&') == std::string_view::npos)
                return value;
            storage.clear();
            for (const char* p = value.data(); p < value.data() + value.size();) {
                if (*p == '&') {
                    p = Reference(p, value.data() + value.size(), storage);
                } else {
                    storage.push_back(*p);
                    ++p;
                }
            }
            return storage;
        }
        return {};
    }

    // One entity or character reference at p into out; after it.
    static const char* Reference(const char* p, const char* end, std::string& out)
    {
        static constexpr struct {
            std::string_view name;
            char c;
        } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        const std::string_view rest(p, static_cast<std::size_t>(end - p));
        for (const auto& e : kEntities) {
            if (rest.substr(0, e.name.size()) == e.name) {
                out.push_back(e.c);
                return p + e.name.size();
            }
        }
        if (rest.substr(0, 2) != "&#")
            GiveUp("an entity the plain reader does not know");
        p += 2;
        const bool hex = p < end && *p == 'x';
        p += hex ? 1 : 0;
        char32_t code = 0;
        int digits = 0;
        for (; p < end && *p != ';'; ++p, ++digits) {
            const int digit = DigitValue(*p, hex ? 16 : 10);
            if (digit < 0 || digits >= 7)
                GiveUp("a character reference of a form the plain reader does not know");
            code = code * (hex ? 16 : 10) + static_cast<char32_t>(digit);
        }
        if (p == end || digits == 0 || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            GiveUp("a character reference of a form the plain reader does not know");
        AppendUTF8(out, code);
        return p + 1;
    }

    // The first byte at or after p that is not plain text ("<", "&", CR or
    // NUL), or end. Every byte passed is or-ed into high, so that a text
    // without bytes above 0x7F needs no UTF-8 check.
    static const char* ScanPlain(const char* p, const char* end, std::uint64_t& high)
    {
        if constexpr (std::endian::native == std::endian::little) {
            while (end - p >= 8) {
                const std::uint64_t w = LoadWord(p);
                const std::uint64_t m = HasByte(w, '<') | HasByte(w, '&') | HasByte(w, '\r') | HasByte(w, 0);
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

    // The text up to the next tag, appended to out (nullptr: text that is no
    // part of any unit), as the general reader gives it: references decoded,
    // CR LF and a lone CR as LF. Leaves FP at the "<" of a start or end tag.
    void Text(std::string* out)
    {
        for (;;) {
            const char* run = FP;
            FP = ScanPlain(FP, FEnd, FHigh);
            if (out != nullptr)
                out->append(run, static_cast<std::size_t>(FP - run));
            if (FP == FEnd)
                GiveUp("the file ends inside an element");
            if (*FP == '<')
                break;
            if (*FP == '\0')
                GiveUp("a zero byte");
            if (*FP == '\r') {
                if (out != nullptr)
                    out->push_back('\n');
                FP += FP + 1 < FEnd && FP[1] == '\n' ? 2 : 1;
            } else if (out != nullptr) {
                FP = Reference(FP, FEnd, *out);
            } else {
                ++FP;  // references in text nobody reads need not be decoded
            }
        }
        if (FEnd - FP < 2 || (FP[1] != '/' && !IsNameStart(FP[1])))
            GiveUp("a comment, CDATA section, processing instruction or other markup the plain reader does not "
                   "know");
    }

    bool AtEndTag() const { return FP[1] == '/'; }

    // The next child element of an element named name; false at its end
    // tag, which is read. Text between children is passed over.
    bool Child(std::string_view name, TTag& child)
    {
        Text(nullptr);
        if (AtEndTag()) {
            EndTag(name);
            return false;
        }
        StartTag(child);
        return true;
    }

    // A child whose name and namespace the general reader looks at: the
    // plain reader only knows it without a prefix or namespace declaration
    // of its own.
    static bool Is(const TTag& tag, std::string_view name)
    {
        if (tag.foreign)
            GiveUp("an element with a namespace prefix or a namespace declared below <xliff>");
        return tag.name == name;
    }

    // Passes over an element and everything in it.
    void Skip(const TTag& tag)
    {
        if (tag.empty)
            return;
        FOpen.clear();
        FOpen.push_back(tag.name);
        TTag child;
        while (!FOpen.empty()) {
            Text(nullptr);
            if (AtEndTag()) {
                EndTag(FOpen.back());
                FOpen.pop_back();
            } else {
                StartTag(child);
                if (!child.empty)
                    FOpen.push_back(child.name);
            }
        }
    }

    void Prologue()
    {
        while (FEnd - FP < static_cast<std::ptrdiff_t>(kLookahead) && Refill()) {
        }
        Take("\xEF\xBB\xBF");
        if (!Take("<?xml"))
            return;
        if (FP == FEnd || !IsBlank(*FP))
            GiveUp("a declaration of a form the plain reader does not know");
        const char* close = FP;
        while (close + 1 < FEnd && !(close[0] == '?' && close[1] == '>'))
            ++close;
        if (close + 1 >= FEnd)
            GiveUp("a declaration longer than the plain reader reads");
        // Another encoding would make the general reader convert the text.
        const std::string_view declaration(FP, static_cast<std::size_t>(close - FP));
        if (declaration.find('\0') != std::string_view::npos)
            GiveUp("a zero byte");
        const std::size_t encoding = declaration.find("encoding");
        if (encoding != std::string_view::npos) {
            std::string value(declaration.substr(encoding + 8, 8));
            for (char& c : value)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (value != "=\"utf-8\"" && value != "='utf-8'")
                GiveUp("a declaration of an encoding other than UTF-8");
        }
        FP = close + 2;
    }

    void Document()
    {
        Prologue();
        SkipBlanks();
        if (FEnd - FP < 2 || *FP != '<' || !IsNameStart(FP[1]))
            GiveUp("no <xliff> element where the document starts");
        TTag root;
        StartTag(root);
        if (root.name != "xliff")
            GiveUp("the top-level element is not <xliff>");
        int declarations = 0;
        for (int i = 0; i < root.count; ++i) {
            const TAttribute& a = root.attributes[i];
            if (std::string_view(a.name, a.nameSize) != "xmlns")
                continue;
            const std::string_view uri(a.value, a.valueSize);
            if (++declarations > 1 || !(uri.empty() || uri == kNamespace12 || uri == kNamespace11))
                GiveUp("<xliff> declares a namespace that is not XLIFF 1.2's or 1.1's");
        }
        if (!root.empty) {
            Children("xliff", [this](const TTag& file) {
                if (Is(file, "file"))
                    File(file);
                else
                    Skip(file);
            });
        }
        // Nothing but blanks to the end of the file.
        for (;;) {
            SkipBlanks();
            if (FP != FEnd)
                GiveUp("more after the end of <xliff>");
            if (!Refill())
                break;
        }
    }

    void File(const TTag& file)
    {
        FOriginal.assign(Attribute(file, "original", FScratch));
        if (file.empty)
            return;
        Children(std::string(file.name), [this](const TTag& body) {
            if (Is(body, "body"))
                Units(body, 0);
            else
                Skip(body);
        });
    }

    // The trans-units of a body or group, groups nested at any depth.
    void Units(const TTag& parent, int depth)
    {
        if (parent.empty)
            return;
        if (depth > 64)
            GiveUp("groups nested deeper than the plain reader goes");
        Children(std::string(parent.name), [this, depth](const TTag& node) {
            if (Is(node, "group"))
                Units(node, depth + 1);
            else if (Is(node, "trans-unit") && Attribute(node, "restype", FScratch) != "x-gettext-domain-header")
                Unit(node);
            else
                Skip(node);  // a PO header carried over by a converter is no item
        });
    }

    // The text of an element that holds nothing but text (the general
    // reader's child_value()).
    void PlainText(const TTag& tag, std::string& out)
    {
        out.clear();
        if (tag.empty)
            return;
        Text(&out);
        if (!AtEndTag())
            GiveUp("an element in an element that holds text");
        EndTag(tag.name);
    }

    void Unit(const TTag& tag)
    {
        const std::size_t unitLine = LineOf(tag.at);
        std::size_t targetLine = 0;
        bool source = false, target = false, fromContext = false, fromNote = false;
        FUnit.value.clear();
        FUnit.translation.clear();
        FState.clear();
        FHigh = 0;
        if (!tag.empty) {
            TTag child;
            while (Child(tag.name, child)) {
                if (Is(child, "source") && !source) {
                    source = true;
                    Inline(child, FUnit.value, 0);
                } else if (Is(child, "target") && !target) {
                    target = true;
                    targetLine = LineOf(child.at);
                    FState.assign(Attribute(child, "state", FScratch));
                    Inline(child, FUnit.translation, 0);
                } else if (Is(child, "context-group") && !fromContext) {
                    fromContext = ContextGroup(child);
                } else if (Is(child, "note") && !fromNote && Attribute(child, "from", FScratch) == "developer") {
                    PlainText(child, FText);
                    fromNote = ParseItemIdentity(FText, FNoteFile, FNoteId);
                } else {
                    Skip(child);
                }
            }
        }
        // Which identity counts, in the general reader's order.
        if (fromContext) {
            FUnit.fileName.swap(FContextFile);
            FUnit.id = FContextId;
        } else if (ParseItemIdentity(Attribute(tag, "resname", FScratch), FUnit.fileName, FUnit.id)) {
        } else if (fromNote) {
            FUnit.fileName.swap(FNoteFile);
            FUnit.id = FNoteId;
        } else {
            FText.assign(FOriginal).push_back(':');
            FText.append(Attribute(tag, "id", FScratch));
            if (FOriginal.empty() || !ParseItemIdentity(FText, FUnit.fileName, FUnit.id))
                GiveUp("a trans-unit without item identity");
        }
        if (!source)
            GiveUp("a trans-unit without source");
        if ((FHigh & kHighs) != 0 && (FindInvalidUTF8(FUnit.value) != std::string::npos ||
                                      FindInvalidUTF8(FUnit.translation) != std::string::npos))
            GiveUp("text that is not UTF-8");
        if (!std::all_of(FUnit.fileName.begin(), FUnit.fileName.end(), [](char c) { return c > 0; }) &&
            (FindInvalidUTF8(FUnit.fileName) != std::string::npos || FUnit.fileName.find('\0') != std::string::npos))
            GiveUp("a file name that is not UTF-8 or holds a zero character");
        FUnit.fuzzy = !FUnit.translation.empty() && NotFinal(FState);
        FUnit.line = target ? targetLine : unitLine;
        FSink(FUnit);
        ++FHanded;
    }

    // A context-group; true when it holds a source file and a line number
    // that make an item identity.
    bool ContextGroup(const TTag& group)
    {
        if (group.empty)
            return false;
        bool file = false, line = false;
        TTag context;
        while (Child(group.name, context)) {
            if (!Is(context, "context")) {
                Skip(context);
                continue;
            }
            const std::string_view type = Attribute(context, "context-type", FScratch);
            if (type == "sourcefile") {
                PlainText(context, FContextFile);
                file = true;
            } else if (type == "linenumber") {
                PlainText(context, FContextLine);
                line = true;
            } else {
                Skip(context);
            }
        }
        if (!file || !line)
            return false;
        FText.assign(FContextFile).push_back(':');
        FText.append(FContextLine);
        return ParseItemIdentity(FText, FContextFile, FContextId);
    }

    // The text of a source or target: text, the control character
    // placeholders WriteXLIFF writes, and segment markers.
    void Inline(const TTag& tag, std::string& out, int depth)
    {
        if (tag.empty)
            return;
        if (depth > 64)
            GiveUp("markers nested deeper than the plain reader goes");
        TTag child;
        for (;;) {
            Text(&out);
            if (AtEndTag()) {
                EndTag(tag.name);
                return;
            }
            StartTag(child);
            if (Is(child, "ph") && Attribute(child, "ctype", FScratch) == kControlCharType) {
                PlainText(child, FText);
                ControlChar(FText, out);
            } else if (Is(child, "mrk") && Attribute(child, "mtype", FScratch) == "seg") {
                Inline(child, out, depth + 1);
            } else {
                GiveUp("an inline element other than a control character or a segment");
            }
        }
    }

    static void ControlChar(std::string_view code, std::string& out)
    {
        char32_t cp = 0;
        if (!ControlCharCode(code, cp))
            GiveUp("a placeholder that is no character code");
        AppendUTF8(out, cp);
    }

    TInputFile* FIn = nullptr;  // none: the whole document is in memory
    std::unique_ptr<char[]> FBuffer;
    std::size_t FCapacity = 0;
    const char* FBegin = nullptr;  // the buffer: read up to FP, unread up to FEnd
    const char* FP = nullptr;
    const char* FEnd = nullptr;
    const char* FLineAt = nullptr;  // where FLine was counted to
    std::size_t FLine = 1;
    bool FEof = false;
    const TUnitSink& FSink;
    std::size_t FHanded = 0;
    const char* FWhy = "";
    std::size_t FWhyLine = 0;
    std::uint64_t FHigh = 0;  // bytes of the unit's texts or-ed together
    TUnit FUnit;
    std::string FOriginal;  // of the <file> being read
    std::string FState;
    std::string FContextFile, FContextLine, FNoteFile, FText, FScratch;
    std::int32_t FContextId = 0, FNoteId = 0;
    std::vector<std::string_view> FOpen;  // elements open while one is skipped
};

}  // namespace

TXLIFFWriter::TXLIFFWriter(std::string& out, const TWriteOptions& options) : FOut(out), FOptions(options)
{
    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">\n");
}

void TXLIFFWriter::Item(std::string_view fileName, std::int32_t id, std::string_view value,
                        std::string_view translation)
{
    using namespace std::string_view_literals;
    std::string& out = FOut;
    // Items of one data file follow each other: their file name is escaped
    // once, and an identity is that name, a colon and the ID's digits.
    if (!FIsOpen || FOpenFile != fileName) {
        const std::string identity = ItemIdentity(fileName, id);
        if (FIsOpen)
            out.append("    </body>\n  </file>\n");
        FIsOpen = false;
        FName.clear();
        AppendAttribute(FName, fileName, identity);
        out.append("  <file original=\"").append(FName).append("\" source-language=\"");
        AppendAttribute(out, FOptions.sourceLanguage, identity);
        if (!FOptions.targetLanguage.empty()) {
            out.append("\" target-language=\"");
            AppendAttribute(out, FOptions.targetLanguage, identity);
        }
        out.append("\" datatype=\"plaintext\">\n    <body>\n");
        FOpenFile.assign(fileName);
        FIsOpen = true;
    }
    char digits[16];
    const std::string_view idText(
        digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, id).ptr - digits));
    const bool translated = !translation.empty();
    out.append("      <trans-unit id=\""sv).append(idText).append("\" resname=\""sv);
    out.append(FName).append(":"sv).append(idText);
    out.append(translated ? "\" approved=\"yes\""sv : "\""sv).append(" xml:space=\"preserve\">\n"sv);
    out.append("        <source>"sv);
    AppendText(out, value);
    out.append("</source>\n"sv);
    if (translated) {
        out.append("        <target state=\"translated\">"sv);
        AppendText(out, translation);
        out.append("</target>\n"sv);
    }
    // The identity once more as a note for the translator, which
    // converters (xliff2po) carry into PO as an extracted comment: the
    // PO they make still names every item. A location context-group
    // would say it a third time, and Translate Toolkit reads those only
    // in XLIFF made from PO, so none is written.
    out.append("        <note from=\"developer\">"sv).append(FName).append(":"sv).append(idText).append("</note>\n"sv);
    out.append("      </trans-unit>\n"sv);
    FOptions.Flush(out);
}

void TXLIFFWriter::End()
{
    if (FIsOpen)
        FOut.append("    </body>\n  </file>\n");
    FIsOpen = false;
    FOut.append("</xliff>\n");
}

void WriteXLIFF(std::string& out, const TMyItems& items, const TWriteOptions& options)
{
    TXLIFFWriter writer(out, options);
    items.ForEach([&](const TMyItem& item) {
        if (!options.Skipped(item.Index()))
            writer.Item(item.ItemFileName(), item.ItemIDNum(), item.ItemValue(), item.ItemTranslation());
    });
    writer.End();
}

std::vector<TUnit> ReadXLIFF(std::string_view data, const std::string& path)
{
    std::vector<TUnit> units;
    ReadXLIFF(data, path, [&](TUnit& unit) { units.push_back(std::move(unit)); });
    return units;
}

void ReadXLIFF(std::string_view data, const std::string& path, const TUnitSink& sink)
{
    TPlainXLIFFReader plain(data, sink);
    if (plain.Read())
        return;
    // The general reader gives the same units as far as the plain one went,
    // and hands on only those after.
    TXLIFFReader(data, path, sink).Read(plain.Handed());
}

void ReadXLIFFFile(const std::string& path, const TUnitSink& sink)
{
    std::size_t handed = 0;
    {
        TInputFile in(path);
        TPlainXLIFFReader plain(in, sink);
        if (plain.Read())
            return;
        handed = plain.Handed();
    }
    const std::string data = ReadWholeFile(path);
    TXLIFFReader(data, path, sink).Read(handed);
}

namespace xliff_detail {

bool ReadPlainXLIFF(std::string_view data, const TUnitSink& sink, std::string& whyNot)
{
    TPlainXLIFFReader plain(data, sink);
    if (plain.Read())
        return true;
    whyNot = plain.WhyNot();
    return false;
}

void ReadXLIFFDocument(std::string_view data, const std::string& path, const TUnitSink& sink)
{
    TXLIFFReader(data, path, sink).Read(0);
}

}  // namespace xliff_detail

}  // namespace glossmith
