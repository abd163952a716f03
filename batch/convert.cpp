#include "batch/convert.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "formats/language.h"
#include "formats/registry.h"
#include "batch/convert_base.h"
#include "batch/convert_report.h"
#include "batch/units.h"
#include "data/exchange.h"
#include "data/identity.h"
#include "support/fileio.h"
#include "support/lock.h"
#include "support/memory.h"

namespace glossmith {

namespace {

// A line number per item, 0 for none: four bytes each while the lines fit
// (a million items cost 4 MB, not a vector of units), eight from the first
// that does not.
class TItemLines {
public:
    void Resize(std::size_t count)
    {
        FNarrow.resize(FWide ? 0 : count, 0);
        FWideLines.resize(FWide ? count : 0, 0);
    }
    std::size_t Get(std::size_t index) const
    {
        if (FWide)
            return index < FWideLines.size() ? FWideLines[index] : 0;
        return index < FNarrow.size() ? FNarrow[index] : 0;
    }
    void Set(std::size_t index, std::size_t line)
    {
        if (!FWide && line > UINT32_MAX) {
            FWideLines.assign(FNarrow.begin(), FNarrow.end());
            FNarrow = {};
            FWide = true;
        }
        if (FWide)
            Put(FWideLines, index, line);
        else
            Put(FNarrow, index, static_cast<std::uint32_t>(line));
    }

private:
    template <typename T>
    static void Put(std::vector<T>& lines, std::size_t index, T line)
    {
        if (index >= lines.size())
            lines.resize(index + 1, 0);
        lines[index] = line;
    }
    bool FWide = false;
    std::vector<std::uint32_t> FNarrow;
    std::vector<std::size_t> FWideLines;
};

// The line of the first item of each identity of an exchange file, to name
// it when the identity comes again.
class TFirstLines {
public:
    // True, with the line noted for (fileName, id) in first, when that
    // identity was noted before; else notes line for it.
    bool Seen(std::string_view fileName, std::int32_t id, std::size_t line, std::size_t& first)
    {
        return FLines.Repeats(FNames.Intern(fileName), id, line, first);
    }

private:
    TNameTable FNames;
    TFirstPlaces FLines;
};

std::unique_ptr<TItemWriter> MakeWriter(TFormat format, std::string& out, const TWriteOptions& options)
{
    if (const auto writer = FormatRow(format).writer)
        return writer(out, options);
    throw TError(std::string("no writer for ") + FormatName(format) + " files");
}

// Writes the items feed hands on, one at a time, into out, a PO, XLIFF or
// CSV file, replacing it atomically: an error midway leaves it as it was.
// Items from an exchange file (named by in) may repeat an identity: only the
// first is written.
void WriteForeign(const std::string& in, bool fromExchange, const std::string& out, const TConvertOptions& options,
                  TReporter& reporter, TConvertResult& result, const std::function<void(const TItemSink&)>& feed)
{
    TWriteOptions write = options.write;
    const bool namesLanguage = FormatRow(options.to).namesLanguage;
    const bool languageMissing =
        namesLanguage && write.targetLanguage.empty() && (write.targetLanguage = LanguageFromFileName(out)).empty();
    if (namesLanguage)
        result.language = write.targetLanguage;
    if (write.date.empty())
        write.date = PODateNow();
    result.items = 0;

    std::string content;
    WriteFileAtomically(out, [&](TOutputFile& file) {
        write.flush = [&](const std::string& part) { file.Write(part); };
        const std::unique_ptr<TItemWriter> writer = MakeWriter(options.to, content, write);
        TFirstLines firstLines;
        // Each kind of warning is one line, however many items it is about:
        // the line for a single one, else a count with the first places.
        TPlaces repeated, reserved;
        std::string oneRepeated, oneReserved;
        std::size_t ordinal = 0;
        feed([&](const TItemView& item) {
            ++ordinal;
            // An identity twice: the import takes the first item, so the
            // first is written; a PO with both would not even pass msgfmt.
            if (std::size_t first = 0; fromExchange && firstLines.Seen(item.fileName, item.id, item.line, first)) {
                ++result.duplicates;
                if (repeated.Count() == 0)
                    oneRepeated = EntryWhere(in, item.line, item.fileName, item.id) + " appears again (first on line " +
                                  std::to_string(first) + "); only the first is written, as the import uses the first";
                repeated.Add(ordinal, Place(in, item.line, item.fileName, item.id) + " (first on line " +
                                          std::to_string(first) + ")");
                return;
            }
            // gettext reserves U+0004 as its context separator: such an entry
            // comes back exactly here, but msgfmt refuses it. Say so.
            if ((options.to == TFormat::Po || options.to == TFormat::Pot) && (item.value.find('\x04') != std::string_view::npos ||
                                              item.translation.find('\x04') != std::string_view::npos)) {
                ++result.gettextReserved;
                if (reserved.Count() == 0)
                    oneReserved = out + ": item " + ItemIdentity(item.fileName, item.id) +
                                  ": its text holds U+0004, which gettext tools refuse (glossmith-cli reads it back)";
                reserved.Add(ordinal, Place(in, item.line, item.fileName, item.id));
            }
            writer->Item(item.fileName, item.id, item.value, item.translation);
            ++result.items;
        });
        writer->End();
        if (repeated.Count() == 1)
            reporter.Warn(oneRepeated);
        else if (repeated.Count() > 1)
            reporter.Warn(repeated.Line("items that appear again (only the first of each is written, as the import "
                                        "uses the first)"));
        if (reserved.Count() == 1)
            reporter.Warn(oneReserved);
        else if (reserved.Count() > 1)
            reporter.Warn(reserved.Line(out + ": items whose text holds U+0004, which gettext tools refuse "
                                              "(glossmith-cli reads them back)"));
        if (languageMissing)
            reporter.Warn(out + ": no language given and none in the file name; the header names none "
                                "(give --language LANG)");
        file.Write(content);
    });
}

}  // namespace

TConvertResult ConvertFile(const std::string& in, const std::string& out, const TConvertOptions& options,
                           TReporter& reporter)
{
    if (options.from == options.to)
        throw TError("nothing to convert: '" + in + "' and '" + out + "' are both " + FormatName(options.from) +
                     " files");
    if (!options.base.empty() && options.to != TFormat::Exchange)
        throw TError("a base exchange file is only used when converting into the exchange file");
    const TLock lock = TLock::File(out);  // one writer of the output at a time

    TConvertResult result;
    if (options.from == TFormat::Exchange) {
        // An input that cannot be opened is named before the output is
        // touched; then the items go straight from the one to the other.
        { TInputFile probe(in); }
        WriteForeign(in, true, out, options, reporter, result,
                     [&](const TItemSink& sink) { ReadItemsFromXML(reporter, in, sink); });
        return result;
    }

    TMyItems items;

    // The line (and in a spreadsheet's file the row) of the entry each item
    // was made from, 0: none yet. Only for the error about a second entry.
    TItemLines entryLines, entryRows;
    const auto secondEntry = [&](const TUnit& unit, std::size_t index) {
        return TTranslationFileError::At(in, unit.line, unit.row,
                                         "a second entry for item " + ItemIdentity(unit.fileName, unit.id) +
                                             " (the first is on " +
                                             LineOrRow(entryLines.Get(index), entryRows.Get(index)) + ")");
    };
    if (options.to == TFormat::Exchange) {
        result.base = !options.base.empty() ? options.base : FileExists(out) ? out : std::string();
        if (!result.base.empty()) {
            ConvertIntoBase(in, out, options, reporter, result);
            return result;
        }
    }
    if (options.from != TFormat::Exchange && result.base.empty()) {
        TPlaces fuzzy;
        ReadUnits(in, options.from, reporter, [&](TUnit& unit) {
            if (const TMyItem* first = items.GetByID(unit.fileName, unit.id))
                throw secondEntry(unit, first->Index());
            TMyItem* item = items.Add(unit.fileName, unit.id);
            entryLines.Set(item->Index(), unit.line);
            if (unit.row != 0)
                entryRows.Set(item->Index(), unit.row);
            if (unit.fuzzy)
                fuzzy.Add(item->Index(), Place(in, unit.line, unit.fileName, unit.id, unit.row));
            item->SetItemValue(std::move(unit.value));
            if (!unit.fuzzy)
                item->SetItemTranslation(std::move(unit.translation));
        });
        result.fuzzy = fuzzy.Count();
        if (fuzzy.Count() > 0)
            reporter.Warn(fuzzy.Line(kNotFinalEntries));
    }
    if (options.to != TFormat::Exchange) {
        WriteForeign(in, false, out, options, reporter, result, [&](const TItemSink& sink) {
            items.ForEach([&](const TMyItem& item) {
                TItemView view;
                view.fileName = item.ItemFileName();
                view.id = item.ItemIDNum();
                view.value = item.ItemValue();
                view.translation = item.ItemTranslation();
                sink(view);
            });
        });
        return result;
    }
    result.items = items.Count();
    SaveItemsToXML(items, reporter, out);
    return result;
}

}  // namespace glossmith
