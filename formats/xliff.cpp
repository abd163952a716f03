#include "formats/xliff.h"

#include <cstdio>
#include <pugixml.hpp>

#include "support/textcodec.h"

namespace glossmith {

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
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        const char32_t cp = CodePointAt(text, i, length);
        switch (cp) {
        case '&': out.append("&amp;"); break;
        case '<': out.append("&lt;"); break;
        case '>': out.append("&gt;"); break;
        case '\r': out.append("&#13;"); break;
        default:
            if (NotXMLChar(cp)) {
                char code[16];
                std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
                out.append("<ph id=\"").append(std::to_string(++placeholder)).append("\" ctype=\"");
                out.append(kControlCharType).append("\">").append(code).append("</ph>");
            } else {
                out.append(text.substr(i, length));
            }
        }
        i += length;
    }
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

class TXLIFFReader {
public:
    TXLIFFReader(std::string_view data, const std::string& path) : FData(data), FPath(path) {}

    std::vector<TUnit> Read()
    {
        pugi::xml_document doc;
        const pugi::xml_parse_result parsed =
            doc.load_buffer(FData.data(), FData.size(), pugi::parse_default | pugi::parse_ws_pcdata);
        if (!parsed)
            throw TTranslationFileError::At(FPath, LineOfOffset(FData, static_cast<std::size_t>(parsed.offset)),
                                            std::string("not well-formed XML: ") + parsed.description());
        const pugi::xml_node root = doc.child("xliff");
        if (!root)
            throw TTranslationFileError::At(FPath, 0, "no top-level element 'xliff'");
        for (pugi::xml_node file : root.children("file"))
            ReadUnits(file.child("body"), file.attribute("original").value());
        return std::move(FUnits);
    }

private:
    std::size_t Line(pugi::xml_node node) const
    {
        const std::ptrdiff_t offset = node.offset_debug();
        return offset < 0 ? 0 : LineOfOffset(FData, static_cast<std::size_t>(offset));
    }

    [[noreturn]] void Fail(pugi::xml_node at, const std::string& what) const
    {
        throw TTranslationFileError::At(FPath, Line(at), what);
    }

    // trans-units may stand in groups, nested at any depth.
    void ReadUnits(pugi::xml_node parent, const char* original)
    {
        for (pugi::xml_node node : parent.children()) {
            if (node.type() != pugi::node_element)
                continue;
            if (std::string_view(node.name()) == "group")
                ReadUnits(node, original);
            else if (std::string_view(node.name()) == "trans-unit" &&
                     std::string_view(node.attribute("restype").value()) != "x-gettext-domain-header")
                ReadUnit(node, original);  // a PO header carried over by a converter is no item
        }
    }

    bool Identify(pugi::xml_node unit, const char* original, TUnit& out) const
    {
        for (pugi::xml_node group : unit.children("context-group")) {
            const char* file = nullptr;
            const char* line = nullptr;
            for (pugi::xml_node context : group.children("context")) {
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
        for (pugi::xml_node note : unit.children("note"))
            if (std::string_view(note.attribute("from").value()) == "developer" &&
                ParseItemIdentity(note.child_value(), out.fileName, out.id))
                return true;
        return *original != '\0' &&
               ParseItemIdentity(std::string(original) + ":" + unit.attribute("id").value(), out.fileName, out.id);
    }

    void ReadUnit(pugi::xml_node node, const char* original)
    {
        TUnit unit;
        if (!Identify(node, original, unit))
            Fail(node, std::string("trans-unit '") + node.attribute("id").value() +
                           "' has no item identity (a location context, a resname FileName:ID, or its file's "
                           "original and a numeric id)");
        const std::string identity = ItemIdentity(unit.fileName, unit.id);
        const pugi::xml_node source = node.child("source");
        if (!source)
            Fail(node, "trans-unit " + identity + " has no source");
        ReadInline(source, unit.value, identity);
        unit.line = Line(node);
        if (const pugi::xml_node target = node.child("target")) {
            ReadInline(target, unit.translation, identity);
            const std::string_view state = target.attribute("state").value();
            unit.fuzzy = !unit.translation.empty() && (state == "new" || state == "needs-translation");
            unit.line = Line(target);
        }
        Check(node, unit.fileName, identity, "the item's file name");
        Check(source, unit.value, identity, "source");
        Check(node, unit.translation, identity, "target");
        FUnits.push_back(std::move(unit));
    }

    void Check(pugi::xml_node at, const std::string& text, const std::string& identity, const char* what) const
    {
        if (FindInvalidUTF8(text) != std::string::npos)
            Fail(at, "trans-unit " + identity + ": " + what + " is not valid UTF-8");
        if (text.find('\0') != std::string::npos)
            Fail(at, "trans-unit " + identity + ": " + what + " holds a zero character, which a data file cannot");
    }

    void ReadInline(pugi::xml_node element, std::string& out, const std::string& identity) const
    {
        for (pugi::xml_node node : element.children()) {
            switch (node.type()) {
            case pugi::node_pcdata:
            case pugi::node_cdata: out.append(node.value()); break;
            case pugi::node_element: {
                const std::string_view name = node.name();
                if (name == "ph" && std::string_view(node.attribute("ctype").value()) == kControlCharType) {
                    AppendControlChar(node, out, identity);
                } else if (name == "g" || name == "mrk") {
                    ReadInline(node, out, identity);
                } else {
                    Fail(node, "trans-unit " + identity + ": inline element <" + std::string(name) +
                                   "> stands for a code the game's texts do not have");
                }
                break;
            }
            default: break;  // comments and processing instructions are no text
            }
        }
    }

    void AppendControlChar(pugi::xml_node ph, std::string& out, const std::string& identity) const
    {
        const std::string_view code = ph.child_value();
        char32_t cp = 0;
        bool ok = code.size() >= 6 && code.size() <= 8 && code.substr(0, 2) == "U+";
        for (std::size_t i = 2; ok && i < code.size(); ++i) {
            const char c = code[i];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                     : -1;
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
};

}  // namespace

void WriteXLIFF(std::string& out, const TMyItems& items, const TWriteOptions& options)
{
    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">\n");
    bool isOpen = false;
    std::string open;  // file name of the open <file> element
    items.ForEach([&](const TMyItem& item) {
        const std::string identity = ItemIdentity(item.ItemFileName(), item.ItemIDNum());
        if (!isOpen || open != item.ItemFileName()) {
            if (isOpen)
                out.append("    </body>\n  </file>\n");
            out.append("  <file original=\"");
            AppendAttribute(out, item.ItemFileName(), identity);
            out.append("\" source-language=\"");
            AppendAttribute(out, options.sourceLanguage, identity);
            if (!options.targetLanguage.empty()) {
                out.append("\" target-language=\"");
                AppendAttribute(out, options.targetLanguage, identity);
            }
            out.append("\" datatype=\"plaintext\">\n    <body>\n");
            open = item.ItemFileName();
            isOpen = true;
        }
        const bool translated = !item.ItemTranslation().empty();
        out.append("      <trans-unit id=\"").append(std::to_string(item.ItemIDNum())).append("\" resname=\"");
        AppendAttribute(out, identity, identity);
        out.append(translated ? "\" approved=\"yes\"" : "\"").append(" xml:space=\"preserve\">\n");
        out.append("        <source>");
        AppendText(out, item.ItemValue());
        out.append("</source>\n");
        if (translated) {
            out.append("        <target state=\"translated\">");
            AppendText(out, item.ItemTranslation());
            out.append("</target>\n");
        }
        // The location in the form Translate Toolkit and the tools built on
        // it carry into PO references.
        out.append("        <context-group name=\"po-reference\" purpose=\"location\">"
                   "<context context-type=\"sourcefile\">");
        AppendAttribute(out, item.ItemFileName(), identity);
        out.append("</context><context context-type=\"linenumber\">")
            .append(std::to_string(item.ItemIDNum()))
            .append("</context></context-group>\n");
        // The identity once more as a note for the translator, which
        // converters carry into PO as an extracted comment.
        out.append("        <note from=\"developer\">");
        AppendAttribute(out, identity, identity);
        out.append("</note>\n");
        out.append("      </trans-unit>\n");
    });
    if (isOpen)
        out.append("    </body>\n  </file>\n");
    out.append("</xliff>\n");
}

std::vector<TUnit> ReadXLIFF(std::string_view data, const std::string& path)
{
    return TXLIFFReader(data, path).Read();
}

}  // namespace glossmith
