// SPDX-License-Identifier: MIT
// What the import says of the exchange file: its warnings and their lines,
// the places of the items they name, and its refusal of a translation too
// long for a data file's entry.
#include "batch/import.h"

#include <algorithm>

#include "data/exchange.h"
#include "support/errors.h"

namespace glossmith {

std::size_t TImportWarnings::Count(TImportWarning kind) const
{
    if (kind == TImportWarning::NoDataFiles)
        return noDataFiles ? exchangeItems : 0;
    return items[static_cast<std::size_t>(kind)].size();
}

bool TImportWarnings::AnyDisagreement() const
{
    for (std::size_t k = 0; k < kImportWarningKinds; ++k)
        if (static_cast<TImportWarning>(k) != TImportWarning::NeedsReview && Count(static_cast<TImportWarning>(k)) > 0)
            return true;
    return false;
}

bool TImportWarnings::Any() const
{
    for (std::size_t k = 0; k < kImportWarningKinds; ++k)
        if (Count(static_cast<TImportWarning>(k)) > 0)
            return true;
    return false;
}

std::string TItemPlace::Name() const
{
    return std::string(fileName) + ":" + std::to_string(id);
}

namespace {

const char* WarningText(TImportWarning kind)
{
    switch (kind) {
    case TImportWarning::UntranslatedValueDiffers:
        return "untranslated entries whose Value differs from the text in the data file (the import writes the Value)";
    case TImportWarning::TranslatedValueDiffers:
        return "translated entries whose Value differs from the text in the data file (translated from another "
               "text: is the exchange file older than the data, or from other data?)";
    case TImportWarning::RewrittenByXmlTool:
        return "Values an XML tool rewrote, changing only their line ends (CR LF or CR read as LF) or indenting "
               "them (taken as the text in the data file, which keeps its bytes)";
    case TImportWarning::BlankTranslation:
        return "translations made only of blanks where the Value is not";
    case TImportWarning::Duplicate:
        return "items that appear more than once (the first is used)";
    case TImportWarning::NotInData:
        return "items naming a data file that is not under ROOT or an ID that its data file does not have (not used)";
    case TImportWarning::NeedsReview:
        return "translations marked needs-review, left out of the game (their entries keep the text of the Value; "
               "--use-fuzzy writes them)";
    case TImportWarning::NoDataFiles:
        break;
    }
    return "";
}

}  // namespace

std::vector<std::string> WarningLines(const TImportWarnings& warnings, const TPlaceOf& placeOf,
                                      const std::string& xmlFile, std::size_t maxPlaces)
{
    // The lines of all places shown, found in one pass over the file.
    std::vector<std::size_t> shown;
    for (const std::vector<std::size_t>& kind : warnings.items)
        shown.insert(shown.end(), kind.begin(), kind.begin() + static_cast<std::ptrdiff_t>(std::min(maxPlaces, kind.size())));
    std::sort(shown.begin(), shown.end());
    shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    std::vector<std::size_t> lines;
    try {
        TNullReporter none;
        lines = TExchangeReader(none, xmlFile).LinesOf(shown);
    } catch (const TError&) {
        lines.assign(shown.size(), 0);  // the places still name the items
    }
    const auto lineOf = [&](std::size_t index) {
        return lines[static_cast<std::size_t>(std::lower_bound(shown.begin(), shown.end(), index) - shown.begin())];
    };

    std::vector<std::string> result;
    if (warnings.noDataFiles && warnings.exchangeItems > 0)
        result.push_back("no data file (" + std::string(kDataFileMask) + ") under ROOT, but the exchange file has " +
                         std::to_string(warnings.exchangeItems) + (warnings.exchangeItems == 1 ? " item" : " items") +
                         ": nothing was rebuilt");
    for (std::size_t k = 0; k < kImportWarningKinds; ++k) {
        const std::vector<std::size_t>& kind = warnings.items[k];
        if (kind.empty())
            continue;
        std::string line = std::string(WarningText(static_cast<TImportWarning>(k))) + ": " + std::to_string(kind.size());
        const std::size_t n = std::min(maxPlaces, kind.size());
        for (std::size_t i = 0; i < n; ++i)
            line += (i == 0 ? ", at " : ", ") + FilePlace(xmlFile, lineOf(kind[i])) + " " + placeOf(kind[i]).Name();
        if (kind.size() > n)
            line += ", and " + std::to_string(kind.size() - n) + " more";
        result.push_back(std::move(line));
    }
    return result;
}

void TImportPlaces::Note(std::size_t index, std::string_view fileName, std::int32_t id)
{
    // The items of one data file come together: their name is kept once.
    if (FNames.empty() || FNames.back() != fileName)
        FNames.emplace_back(fileName);
    FEntries.push_back({index, static_cast<std::uint32_t>(FNames.size() - 1), id});
}

void TImportPlaces::Seal()
{
    std::sort(FEntries.begin(), FEntries.end(), [](const TEntry& a, const TEntry& b) { return a.index < b.index; });
}

TItemPlace TImportPlaces::Of(std::size_t index) const
{
    if (FItems != nullptr) {
        const TMyItem& item = *FItems->Items(index);
        return {item.ItemFileName(), item.ItemIDNum()};
    }
    const auto at = std::lower_bound(FEntries.begin(), FEntries.end(), index,
                                     [](const TEntry& e, std::size_t i) { return e.index < i; });
    if (at == FEntries.end() || at->index != index)
        return {};
    return {FNames[at->name], at->id};
}

bool TTooLongTranslation::Note(std::size_t index, std::string_view fileName, std::int32_t id,
                               std::string_view translation)
{
    if (Found())
        return false;
    FWhy = TooLongForEntry(translation);
    if (FWhy.empty())
        return false;
    FIndex = index;
    FFileName = fileName;
    FId = id;
    return true;
}

void TTooLongTranslation::Refuse(const std::string& xmlFile) const
{
    std::size_t line = 0;
    try {
        TNullReporter none;
        line = TExchangeReader(none, xmlFile).LinesOf({FIndex}).at(0);
    } catch (const TError&) {
    }
    throw TExchangeError::At(xmlFile, line,
                             "item " + TItemPlace{FFileName, FId}.Name() + ": the translation is " + FWhy +
                                 "; shorten it (nothing was changed)");
}

std::string LeftAsTheyAreLine(std::size_t left, const std::string& root)
{
    if (left == 0)
        return std::string();
    return left == 1 ? "1 data file below " + root +
                           " that the exchange file does not name was left as it is (--partial)"
                     : std::to_string(left) + " data files below " + root +
                           " that the exchange file does not name were left as they are (--partial)";
}

}  // namespace glossmith
