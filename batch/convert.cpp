#include "batch/convert.h"

#include <pugixml.hpp>

#include "formats/csv.h"
#include "formats/po.h"
#include "formats/xliff.h"
#include "data/exchange.h"
#include "support/fileio.h"

namespace glossmith {

namespace {

bool IsBlank(const char* text)
{
    for (; *text; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r')
            return false;
    return true;
}

// The line of each item's Translation element (or of the item) in an exchange
// file that the loader has read without error, in item order.
std::vector<std::size_t> ExchangeLines(const std::string& path)
{
    std::string data = ReadWholeFile(path);
    const std::string copy = data;
    pugi::xml_document doc;
    const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_comments |
                             pugi::parse_pi;
    std::vector<std::size_t> lines;
    if (!doc.load_buffer_inplace(data.data(), data.size(), options))
        return lines;
    for (pugi::xml_node child : doc.child("items").children()) {
        if (child.type() == pugi::node_pcdata && IsBlank(child.value()))
            continue;
        const pugi::xml_node at = child.child("Translation") ? child.child("Translation") : child;
        const std::ptrdiff_t offset = at.offset_debug();
        lines.push_back(offset < 0 ? 0 : LineOfOffset(copy, static_cast<std::size_t>(offset)));
    }
    return lines;
}

std::vector<TUnit> ReadForeign(const std::string& path, TFormat format)
{
    const std::string data = ReadWholeFile(path);
    switch (format) {
    case TFormat::Po: return ReadPO(data, path);
    case TFormat::Xliff: return ReadXLIFF(data, path);
    case TFormat::Csv: return ReadCSV(data, path);
    case TFormat::Exchange: break;
    }
    return {};
}

}  // namespace

std::vector<TUnit> ReadUnits(const std::string& path, TFormat format, TReporter& reporter)
{
    if (format != TFormat::Exchange)
        return ReadForeign(path, format);
    TMyItems items;
    LoadItemsFromXML(items, reporter, path);
    const std::vector<std::size_t> lines = ExchangeLines(path);
    std::vector<TUnit> units;
    units.reserve(items.Count());
    for (std::size_t i = 0; i < items.Count(); ++i) {
        const TMyItem* item = items.Items(i);
        TUnit unit;
        unit.fileName = item->ItemFileName();
        unit.id = item->ItemIDNum();
        unit.value = item->ItemValue();
        unit.translation = item->ItemTranslation();
        unit.line = i < lines.size() ? lines[i] : 0;
        units.push_back(std::move(unit));
    }
    return units;
}

TConvertResult ConvertFile(const std::string& in, const std::string& out, const TConvertOptions& options,
                           TReporter& reporter)
{
    if (options.from == options.to)
        throw TError("nothing to convert: '" + in + "' and '" + out + "' are both " + FormatName(options.from) +
                     " files");
    if (!options.base.empty() && options.to != TFormat::Exchange)
        throw TError("a base exchange file is only used when converting into the exchange file");

    TConvertResult result;
    TMyItems items;
    std::vector<TUnit> units;
    if (options.from == TFormat::Exchange)
        LoadItemsFromXML(items, reporter, in);
    else
        units = ReadForeign(in, options.from);

    if (options.to == TFormat::Exchange) {
        result.base = !options.base.empty() ? options.base : FileExists(out) ? out : std::string();
        if (!result.base.empty()) {
            LoadItemsFromXML(items, reporter, result.base);
            std::vector<std::size_t> matchedAt(items.Count(), 0);  // line of the entry, 0: none yet
            for (const TUnit& unit : units) {
                const std::string identity = ItemIdentity(unit.fileName, unit.id);
                TMyItem* item = items.GetByID(unit.fileName, unit.id);
                if (item == nullptr)
                    throw TTranslationFileError::At(in, unit.line,
                                                    "entry " + identity + " is not in the exchange file '" +
                                                        result.base + "'");
                std::size_t& first = matchedAt[item->Index()];
                if (first != 0)
                    throw TTranslationFileError::At(in, unit.line,
                                                    "a second entry for item " + identity + " (the first is on line " +
                                                        std::to_string(first) + ")");
                first = unit.line == 0 ? 1 : unit.line;
                ++result.matched;
                if (unit.value != item->ItemValue()) {
                    ++result.sourceChanged;
                    reporter.Log(in + ":" + std::to_string(unit.line) + ": item " + identity +
                                 ": its text differs from the exchange file's");
                }
                if (unit.fuzzy)
                    ++result.fuzzy;
                else
                    item->SetItemTranslation(unit.translation);
            }
            result.notInInput = items.Count() - result.matched;
        }
    }
    if (options.from != TFormat::Exchange && result.base.empty()) {
        for (const TUnit& unit : units) {
            TMyItem* item = items.Add(unit.fileName, unit.id);
            item->SetItemValue(unit.value);
            if (unit.fuzzy)
                ++result.fuzzy;
            else
                item->SetItemTranslation(unit.translation);
        }
    }
    result.items = items.Count();

    if (options.to == TFormat::Exchange) {
        SaveItemsToXML(items, reporter, out);
        return result;
    }
    std::string content;
    switch (options.to) {
    case TFormat::Po:
        // gettext reserves U+0004 as its context separator: such an entry
        // comes back exactly here, but msgfmt refuses it. Say so.
        items.ForEach([&](const TMyItem& item) {
            if (item.ItemValue().find('\x04') != std::string::npos ||
                item.ItemTranslation().find('\x04') != std::string::npos) {
                ++result.gettextReserved;
                reporter.Log(out + ": item " + ItemIdentity(item.ItemFileName(), item.ItemIDNum()) +
                             ": its text holds U+0004, which gettext tools refuse (glossmith-cli reads it back)");
            }
        });
        WritePO(content, items, options.write);
        break;
    case TFormat::Xliff: WriteXLIFF(content, items, options.write); break;
    case TFormat::Csv: WriteCSV(content, items); break;
    case TFormat::Exchange: break;
    }
    WriteFileAtomically(out, [&](TOutputFile& file) { file.Write(content); });
    return result;
}

}  // namespace glossmith
