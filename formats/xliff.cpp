#include "formats/xliff.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <pugixml.hpp>

#include "support/damage.h"
#include "support/textcodec.h"
#include "support/wordscan.h"

namespace glossmith {

using namespace scan;

namespace {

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
        if (u >= 0x20 && u != '&' && u != '<' && u != '>' && u != 0xEF) {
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
    TXLIFFReader(std::string_view data, const std::string& path) : FData(data), FPath(path) {}

    std::vector<TUnit> Read()
    {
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
            return std::move(FUnits);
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

    // trans-units may stand in groups, nested at any depth.
    void ReadUnits(pugi::xml_node parent, const TScope& scope, const char* original)
    {
        for (pugi::xml_node node : parent.children()) {
            if (node.type() != pugi::node_element)
                continue;
            TScope storage;
            const TScope& inside = Enter(node, scope, storage);
            if (IsXLIFF(node, inside, "group"))
                ReadUnits(node, inside, original);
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

    // States that mark a translation as not final, as Translate Toolkit reads them.
    static bool NotFinal(std::string_view state)
    {
        return state == "new" || state == "needs-translation" || state == "needs-adaptation" ||
               state == "needs-l10n" || state.substr(0, 13) == "needs-review-";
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
        FUnits.push_back(std::move(unit));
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
                    const char* what)
    {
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
                    ReadInline(node, inside, out, identity, what);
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
        bool ok = code.size() >= 6 && code.size() <= 8 && code.substr(0, 2) == "U+";
        for (std::size_t i = 2; ok && i < code.size(); ++i) {
            const int digit = DigitValue(code[i], 16);
            ok = digit >= 0;
            cp = cp * 16 + static_cast<char32_t>(digit);
        }
        if (!ok || cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            Fail(ph, "trans-unit " + identity + ": placeholder '" + std::string(code) +
                         "' is not a character code U+XXXX");
        AppendUTF8(out, cp);
    }

    std::string_view FData;
    const std::string& FPath;
    std::vector<TUnit> FUnits;
    std::size_t FLineAt = 0, FLine = 1;  // the line at byte FLineAt
};

}  // namespace

void WriteXLIFF(std::string& out, const TMyItems& items, const TWriteOptions& options)
{
    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">\n");
    bool isOpen = false;
    std::uint32_t open = 0;  // the interned file name of the open <file> element
    // Items of one data file follow each other: their file name is escaped
    // once, and an identity is that name, a colon and the ID's digits.
    std::string name;
    items.ForEach([&](const TMyItem& item) {
        if (options.Skipped(item.Index()))
            return;
        if (!isOpen || open != item.FileNameIndex()) {
            const std::string identity = ItemIdentity(item.ItemFileName(), item.ItemIDNum());
            if (isOpen)
                out.append("    </body>\n  </file>\n");
            name.clear();
            AppendAttribute(name, item.ItemFileName(), identity);
            out.append("  <file original=\"").append(name).append("\" source-language=\"");
            AppendAttribute(out, options.sourceLanguage, identity);
            if (!options.targetLanguage.empty()) {
                out.append("\" target-language=\"");
                AppendAttribute(out, options.targetLanguage, identity);
            }
            out.append("\" datatype=\"plaintext\">\n    <body>\n");
            open = item.FileNameIndex();
            isOpen = true;
        }
        char digits[16];
        const std::string_view id(digits, static_cast<std::size_t>(
                                              std::to_chars(digits, digits + sizeof digits, item.ItemIDNum()).ptr - digits));
        const bool translated = !item.ItemTranslation().empty();
        out.append("      <trans-unit id=\"").append(id).append("\" resname=\"").append(name).append(":").append(id);
        out.append(translated ? "\" approved=\"yes\"" : "\"").append(" xml:space=\"preserve\">\n");
        out.append("        <source>");
        AppendText(out, item.ItemValue());
        out.append("</source>\n");
        if (translated) {
            out.append("        <target state=\"translated\">");
            AppendText(out, item.ItemTranslation());
            out.append("</target>\n");
        }
        // The identity once more as a note for the translator, which
        // converters (xliff2po) carry into PO as an extracted comment: the
        // PO they make still names every item. A location context-group
        // would say it a third time, and Translate Toolkit reads those only
        // in XLIFF made from PO, so none is written.
        out.append("        <note from=\"developer\">").append(name).append(":").append(id).append("</note>\n");
        out.append("      </trans-unit>\n");
        options.Flush(out);
    });
    if (isOpen)
        out.append("    </body>\n  </file>\n");
    out.append("</xliff>\n");
}

std::vector<TUnit> ReadXLIFF(std::string_view data, const std::string& path)
{
    return TXLIFFReader(data, path).Read();
}

void ReadXLIFF(std::string_view data, const std::string& path, const TUnitSink& sink)
{
    for (TUnit& unit : ReadXLIFF(data, path))
        sink(unit);
}

}  // namespace glossmith
