#include "batch/units.h"

#include "data/exchange.h"
#include "formats/csv.h"
#include "formats/po.h"
#include "formats/xliff.h"
#include "support/fileio.h"

namespace glossmith {

namespace {

std::vector<TUnit> ReadForeign(const std::string& path, TFormat format)
{
    const std::string data = ReadWholeFile(path);
    switch (format) {
    case TFormat::Po: return ReadPO(data, path);
    case TFormat::Xliff: return ReadXLIFF(data, path);
    case TFormat::Csv:
    case TFormat::Tsv: return ReadCSV(data, path);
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
    std::vector<std::size_t> lines;
    LoadItemsFromXML(items, reporter, path, lines);
    std::vector<TUnit> units(items.Count());
    const std::string* name = nullptr;  // items of one data file follow each other
    for (std::size_t i = 0; i < units.size(); ++i) {
        TMyItem* item = items.Items(i);
        TUnit& unit = units[i];
        if (name != nullptr && *name == item->ItemFileName())
            unit.fileName = units[i - 1].fileName;
        else
            unit.fileName = item->ItemFileName();
        name = &item->ItemFileName();
        unit.id = item->ItemIDNum();
        unit.value = item->TakeItemValue();
        unit.translation = item->TakeItemTranslation();
        unit.line = lines[i];
    }
    return units;
}

void ReadUnits(const std::string& path, TFormat format, TReporter& reporter, const TUnitSink& sink)
{
    for (TUnit& unit : ReadUnits(path, format, reporter))
        sink(unit);
}

}  // namespace glossmith
