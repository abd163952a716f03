#include "batch/convert.h"

#include <cctype>
#include <cstdint>
#include <ctime>

#include "formats/csv.h"
#include "formats/po.h"
#include "formats/xliff.h"
#include "data/exchange.h"
#include "support/fileio.h"

namespace glossmith {

namespace {

std::string Where(const std::string& path, std::size_t line)
{
    return line == 0 ? path : path + ":" + std::to_string(line);
}

// "2026-12-15 07:40+0000", the form of gettext's header dates.
std::string Now()
{
    const std::time_t now = std::time(nullptr);
    char text[32] = "";
    if (const std::tm* utc = std::gmtime(&now))
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M+0000", utc);
    return text;
}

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

}  // namespace

std::string LanguageFromFileName(const std::string& path)
{
    const std::string stem = FromPath(ToPath(path).stem());
    // ll, lll, ll_CC, ll-CC, ll_CC@variant
    std::size_t i = 0;
    while (i < stem.size() && std::islower(static_cast<unsigned char>(stem[i])))
        ++i;
    if (i < 2 || i > 3)
        return "";
    if (i == stem.size())
        return stem;
    if (stem[i] != '_' && stem[i] != '-')
        return "";
    std::size_t j = i + 1;
    while (j < stem.size() && std::isalnum(static_cast<unsigned char>(stem[j])))
        ++j;
    if (j - i - 1 < 2 || j - i - 1 > 4)
        return "";
    if (j < stem.size() && stem[j] == '@')
        j = stem.size();
    return j == stem.size() ? stem : "";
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
    std::vector<std::size_t> lines;  // of the items read from the exchange file
    if (options.from == TFormat::Exchange)
        LoadItemsFromXML(items, reporter, in, lines);

    // The line of the entry each item was made from or matched with, 0: none
    // yet. Only for the error about a second entry.
    TItemLines entryLines;
    const auto secondEntry = [&](const TUnit& unit, std::size_t first) {
        return TTranslationFileError::At(in, unit.line,
                                         "a second entry for item " + ItemIdentity(unit.fileName, unit.id) +
                                             " (the first is on line " + std::to_string(first) + ")");
    };
    if (options.to == TFormat::Exchange) {
        result.base = !options.base.empty() ? options.base : FileExists(out) ? out : std::string();
        if (!result.base.empty()) {
            LoadItemsFromXML(items, reporter, result.base);
            entryLines.Resize(items.Count());
            std::string identity;
            ReadUnits(in, options.from, reporter, [&](TUnit& unit) {
                TMyItem* item = items.GetByID(unit.fileName, unit.id);
                if (item == nullptr)
                    throw TTranslationFileError::At(in, unit.line,
                                                    "entry " + ItemIdentity(unit.fileName, unit.id) +
                                                        " is not in the exchange file '" + result.base + "'");
                if (const std::size_t first = entryLines.Get(item->Index()); first != 0)
                    throw secondEntry(unit, first);
                entryLines.Set(item->Index(), unit.line == 0 ? 1 : unit.line);
                ++result.matched;
                if (unit.fuzzy) {
                    ++result.fuzzy;
                    return;
                }
                // Like msgmerge's fuzzy: a translation of another text is no
                // translation of this one.
                if (unit.value != item->ItemValue()) {
                    ++result.sourceChanged;
                    AssignItemIdentity(identity, unit.fileName, unit.id);
                    reporter.Warn(Where(in, unit.line) + ": item " + identity +
                                  ": its text differs from the exchange file's; " +
                                  (options.takeChanged ? "the translation is taken (--take-changed)"
                                                       : "the translation is not taken (--take-changed takes it)"));
                    if (!options.takeChanged)
                        return;
                }
                item->SetItemTranslation(std::move(unit.translation));
            });
            result.notInInput = items.Count() - result.matched;
        }
    }
    if (options.from != TFormat::Exchange && result.base.empty()) {
        ReadUnits(in, options.from, reporter, [&](TUnit& unit) {
            if (const TMyItem* first = items.GetByID(unit.fileName, unit.id))
                throw secondEntry(unit, entryLines.Get(first->Index()));
            TMyItem* item = items.Add(unit.fileName, unit.id);
            entryLines.Set(item->Index(), unit.line);
            item->SetItemValue(std::move(unit.value));
            if (unit.fuzzy)
                ++result.fuzzy;
            else
                item->SetItemTranslation(std::move(unit.translation));
        });
    }
    result.items = items.Count();

    if (options.to == TFormat::Exchange) {
        SaveItemsToXML(items, reporter, out);
        return result;
    }

    // An identity twice: the import takes the first item, so the first is
    // written; a PO with both would not even pass msgfmt.
    TWriteOptions write = options.write;
    std::vector<bool> skip;
    if (options.from == TFormat::Exchange) {
        std::size_t index = 0;
        items.ForEach([&](const TMyItem& item) {
            TMyItem* first = items.GetByID(item.ItemFileName(), item.ItemIDNum());
            if (first != &item) {
                if (skip.empty())
                    skip.resize(items.Count(), false);
                skip[index] = true;
                ++result.duplicates;
                reporter.Warn(Where(in, lines[index]) + ": item " + ItemIdentity(item.ItemFileName(), item.ItemIDNum()) +
                              " appears again (first on line " + std::to_string(lines[first->Index()]) +
                              "); only the first is written, as the import uses the first");
            }
            ++index;
        });
        if (!skip.empty())
            write.skip = &skip;
    }
    result.items -= result.duplicates;
    if (options.to == TFormat::Po || options.to == TFormat::Xliff) {
        if (write.targetLanguage.empty())
            write.targetLanguage = LanguageFromFileName(out);
        if (write.targetLanguage.empty())
            reporter.Warn(out + ": no language given and none in the file name; the header names none "
                                "(give --language LANG)");
        result.language = write.targetLanguage;
    }
    if (write.date.empty())
        write.date = Now();

    std::string content;
    WriteFileAtomically(out, [&](TOutputFile& file) {
        write.flush = [&](const std::string& part) { file.Write(part); };
        switch (options.to) {
        case TFormat::Po:
            // gettext reserves U+0004 as its context separator: such an entry
            // comes back exactly here, but msgfmt refuses it. Say so.
            items.ForEach([&](const TMyItem& item) {
                if (write.Skipped(item.Index()))
                    return;
                if (item.ItemValue().find('\x04') != std::string::npos ||
                    item.ItemTranslation().find('\x04') != std::string::npos) {
                    ++result.gettextReserved;
                    reporter.Warn(out + ": item " + ItemIdentity(item.ItemFileName(), item.ItemIDNum()) +
                                  ": its text holds U+0004, which gettext tools refuse (glossmith-cli reads it back)");
                }
            });
            WritePO(content, items, write);
            break;
        case TFormat::Xliff: WriteXLIFF(content, items, write); break;
        case TFormat::Csv: WriteCSV(content, items, write, ','); break;
        case TFormat::Tsv: WriteCSV(content, items, write, '\t'); break;
        case TFormat::Exchange: break;
        }
        file.Write(content);
    });
    return result;
}

}  // namespace glossmith
