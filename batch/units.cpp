#include "batch/units.h"

#include "data/exchange.h"
#include "formats/csv.h"
#include "formats/po.h"
#include "formats/xliff.h"

namespace glossmith {

void ReadUnits(const std::string& path, TFormat format, TReporter& reporter, const TUnitSink& sink)
{
    if (format == TFormat::Exchange) {
        // One unit for all items: its strings keep their room from item to item.
        TUnit unit;
        ReadItemsFromXML(reporter, path, [&](const TItemView& item) {
            unit.fileName.assign(item.fileName);
            unit.id = item.id;
            unit.value.assign(item.value);
            unit.translation.assign(item.translation);
            unit.fuzzy = false;
            unit.line = item.line;
            sink(unit);
        });
        return;
    }
    // The foreign files a block at a time: a whole game's file is never held.
    switch (format) {
    case TFormat::Po: ReadPOFile(path, sink); break;
    case TFormat::Xliff: ReadXLIFFFile(path, sink); break;
    case TFormat::Csv:
    case TFormat::Tsv: ReadCSVFile(path, sink); break;
    case TFormat::Exchange: break;
    }
}

std::vector<TUnit> ReadUnits(const std::string& path, TFormat format, TReporter& reporter)
{
    std::vector<TUnit> units;
    ReadUnits(path, format, reporter, [&](TUnit& unit) { units.push_back(std::move(unit)); });
    return units;
}

}  // namespace glossmith
