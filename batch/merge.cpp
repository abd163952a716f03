// The merge command: the fresh export streamed from its reader to the output,
// each item given the translation of the first older item with its text.
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "batch/commands.h"
#include "batch/convert_report.h"
#include "batch/translation_table.h"
#include "data/exchange.h"
#include "support/guard.h"
#include "support/layout.h"
#include "support/lock.h"

namespace glossmith {

namespace {

// The translated items of the older file, kept small: each its text's entry
// and its place (the file names of one data file's items held once).
class TOldTranslations {
public:
    void Add(TTranslationsByText::TEntry entry, std::size_t ordinal, std::string_view fileName, std::int32_t id,
             std::size_t line)
    {
        if (FNames.empty() || FNames.back() != fileName)
            FNames.emplace_back(fileName);
        FItems.push_back({entry, ordinal, line, static_cast<std::uint32_t>(FNames.size() - 1), id});
    }
    std::size_t Count() const { return FItems.size(); }
    // Those whose text no fresh item took.
    TPlaces Unplaced(const std::string& file) const
    {
        TPlaces places;
        for (const TItem& item : FItems)
            if (!TTranslationsByText::Taken(item.entry))
                places.Add(item.ordinal, Place(file, item.line, FNames[item.name], item.id));
        return places;
    }

private:
    struct TItem {
        TTranslationsByText::TEntry entry;
        std::size_t ordinal, line;
        std::uint32_t name;
        std::int32_t id;
    };
    std::vector<TItem> FItems;
    std::vector<std::string> FNames;
};

}  // namespace

void MergeCommand(TCommandState& state, TReporter& reporter, const std::string& firstFile,
                  const std::string& secondFile, const std::string& outputFile, const TMergeOptions& options)
{
    (void)options;
    RunCommandFrame(state, reporter, true, [&] {
        const TLock file = TLock::File(outputFile);
        // Of the older file only the first translation of each text is kept,
        // and the place of each translated item for the report; the fresh
        // file goes item by item from its reader to the output.
        TTranslationsByText translations;
        // The older texts with a translation by their layout key (see
        // DiffersOnlyInLayout): where an XML tool rewrote the line ends or
        // the indentation of one of the two files, the text is found there.
        TTranslationsByText byLayout;
        TOldTranslations old;
        reporter.BeginPhase(TPhase::LoadExchange, secondFile);
        try {
            std::size_t ordinal = 0;
            ReadItemsFromXML(reporter, secondFile, [&](const TItemView& item) {
                const TTranslationsByText::TEntry entry = translations.Insert(item.value, item.translation);
                if (!item.translation.empty()) {
                    old.Add(entry, ordinal, item.fileName, item.id, item.line);
                    if (!TTranslationsByText::Translation(entry).empty())
                        byLayout.Insert(LayoutKey(item.value), item.value);
                }
                ++ordinal;
            });
        } catch (...) {
            // The fresh file is read first as far as the user can tell: its
            // error, when it has one, is the one reported.
            const std::exception_ptr error = std::current_exception();
            ReadItemsFromXML(reporter, firstFile, [](const TItemView&) {}, false);
            std::rethrow_exception(error);
        }
        reporter.BeginPhase(TPhase::WriteExchange, outputFile);
        std::size_t items = 0, translated = 0;
        TPlaces rewritten;
        WriteFileAtomically(outputFile, [&](TOutputFile& out) {
            TExchangeWriter writer(out);
            ReadItemsFromXML(reporter, firstFile, [&](const TItemView& item) {
                std::string_view translation = item.translation;
                std::string_view oldText;
                if (translations.Take(item.value, translation)) {
                    translated += !translation.empty();
                } else if (byLayout.Find(LayoutKey(item.value), oldText) &&
                           DiffersOnlyInLayout(item.value, oldText) && translations.Take(oldText, translation)) {
                    ++translated;
                    rewritten.Add(items, Place(firstFile, item.line, item.fileName, item.id));
                }
                writer.Add(item.fileName, item.id, item.value, translation);
                ++items;
            });
            TGuard reset([&] { reporter.ClearStatus(); });
            reporter.SetStatus(exchange_detail::kStatusSave);
            writer.Finish();
        }, &reporter);
        reporter.Log(std::to_string(translated) + " of " + Counted(items, "item", "items") + " got a translation");
        if (rewritten.Count() > 0)
            reporter.Warn(rewritten.Line("items of " + firstFile + " whose text differs from one of " + secondFile +
                                         " only in its line ends or indentation, as an XML tool rewrites them, and "
                                         "which took its translation all the same"));
        if (const TPlaces unplaced = old.Unplaced(secondFile); unplaced.Count() > 0)
            reporter.Warn(Counted(unplaced.Count(), "translation", "translations") + " of " + secondFile +
                          " found no item with the same text, first at " + unplaced.List());
    });
}

}  // namespace glossmith
