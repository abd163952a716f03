#include "data/exchange.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <pugixml.hpp>

#include "data/errors.h"
#include "data/fileio.h"
#include "data/textcodec.h"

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

}  // namespace

void AppendEscapedXML(std::string& out, std::string_view text)
{
    std::size_t run = 0;  // start of the pending run of plain bytes
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const char* entity = nullptr;
        char ref[8];
        switch (c) {
        case '&': entity = "&amp;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        case '\t':
        case '\n': continue;
        default:
            if (c >= 0x20 && c != 0x7F)
                continue;
            // CR and the other control characters travel as character
            // references: a raw CR would be read back as a line feed.
            std::snprintf(ref, sizeof ref, "&#%u;", c);
            entity = ref;
        }
        out.append(text.data() + run, i - run);
        out.append(entity);
        run = i + 1;
    }
    out.append(text.data() + run, text.size() - run);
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
        std::string chunk;
        chunk.reserve(1 << 16);
        chunk.append("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\r\n<items>\r\n");
        items.ForEach([&](const TMyItem& item) {
            chunk.append("  <item>\r\n");
            AppendElement(chunk, "FileName", item.ItemFileName());
            AppendElement(chunk, "ID", std::to_string(item.ItemIDNum()));
            AppendElement(chunk, "Value", item.ItemValue());
            AppendElement(chunk, "Translation", item.ItemTranslation());
            chunk.append("  </item>\r\n");
            if (chunk.size() >= (1 << 16) - 512) {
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

void LoadItemsFromXML(TMyItems& items, TReporter& reporter, const std::string& fileName)
{
    TGuard reset([&] {
        reporter.ClearStatus();
        reporter.SetPosition(TProgress::Item, 0);
    });
    std::string data = ReadWholeFile(fileName);

    // Whitespace-only text is kept where it is an element's whole content
    // (a text of blanks), and dropped between elements (the indentation).
    // Comments and processing instructions are kept as nodes so that they
    // are refused inside items rather than silently skipped.
    const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_comments |
                             pugi::parse_pi;
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer_inplace(data.data(), data.size(), options);
    if (!parsed)
        throw TExchangeError::At(fileName, LineAt(fileName, parsed.offset),
                                 std::string("not well-formed XML: ") + parsed.description());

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

}  // namespace glossmith
