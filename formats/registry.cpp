// SPDX-License-Identifier: MIT
#include "formats/registry.h"

#include <algorithm>
#include <cctype>

#include "data/exchange.h"
#include "formats/csv.h"
#include "formats/po.h"
#include "formats/xliff.h"
#include "support/fileio.h"

namespace glossmith {

namespace {

void ReadExchangeUnits(const std::string& path, TReporter& reporter, const TUnitSink& sink)
{
    // One unit for all items: its strings keep their room from item to item.
    TUnit unit;
    TExchangeReader(reporter, path).Read([&](const TItemView& item) {
        unit.fileName.assign(item.fileName);
        unit.id = item.id;
        unit.value.assign(item.value);
        unit.translation.assign(item.translation);
        // A state says something of a translation only.
        unit.state.assign(item.translation.empty() ? std::string_view() : item.state);
        unit.notes.assign(item.notes.begin(), item.notes.end());
        unit.fuzzy = unit.state == kStateNeedsReview;
        unit.line = item.line;
        sink(unit);
    });
}

// The foreign files a block at a time: a whole game's file is never held.
void ReadPOUnits(const std::string& path, TReporter&, const TUnitSink& sink) { ReadPOFile(path, sink); }
void ReadXLIFFUnits(const std::string& path, TReporter&, const TUnitSink& sink) { ReadXLIFFFile(path, sink); }
// Serves both CSV and TSV; unlike the writers, it passes no delimiter on.
void ReadCSVUnits(const std::string& path, TReporter&, const TUnitSink& sink) { ReadCSVFile(path, sink); }

std::unique_ptr<TItemWriter> POWriter(std::string& out, const TWriteOptions& options)
{
    return std::make_unique<TPOWriter>(out, options);
}
std::unique_ptr<TItemWriter> POTWriter(std::string& out, const TWriteOptions& options)
{
    return std::make_unique<TPOWriter>(out, options, true);
}
std::unique_ptr<TItemWriter> XLIFFWriter(std::string& out, const TWriteOptions& options)
{
    return std::make_unique<TXLIFFWriter>(out, options);
}
std::unique_ptr<TItemWriter> CSVWriter(std::string& out, const TWriteOptions& options)
{
    return std::make_unique<TCSVWriter>(out, options, ',');
}
std::unique_ptr<TItemWriter> TSVWriter(std::string& out, const TWriteOptions& options)
{
    return std::make_unique<TCSVWriter>(out, options, '\t');
}

// The header row of a CSV or TSV file, its fields unquoted and in lower
// case, joined by delimiter.
std::string HeaderRow(std::string_view start, char delimiter)
{
    std::string_view line = start.substr(0, start.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    std::string row;
    for (const char c : line)
        if (c != '"')
            row.push_back(c == delimiter ? '|' : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return row;
}
// A header row of the three columns, and perhaps more after them.
bool IsHeaderRow(const std::string& row)
{
    return row == "location|source|target" || row.rfind("location|source|target|", 0) == 0;
}
bool SniffCSV(std::string_view start)
{
    return IsHeaderRow(HeaderRow(start, ',')) || IsHeaderRow(HeaderRow(start, ';'));
}
bool SniffTSV(std::string_view start) { return IsHeaderRow(HeaderRow(start, '\t')); }

// Aliases and extensions are lists separated by blanks. A null pointer means the format has no
// such function: only CSV and TSV are recognised by content, and the exchange format has no
// writer, so a caller must test before calling.
constexpr TFormatRow kFormats[] = {
    {TFormat::Exchange, "exchange", "xml", "exchange file", "xml", nullptr, ReadExchangeUnits, nullptr, false},
    {TFormat::Po, "po", "", "PO", "po", nullptr, ReadPOUnits, POWriter, true},
    {TFormat::Xliff, "xliff", "xlf", "XLIFF", "xlf xliff", nullptr, ReadXLIFFUnits, XLIFFWriter, true},
    {TFormat::Csv, "csv", "", "CSV", "csv", SniffCSV, ReadCSVUnits, CSVWriter, false},
    {TFormat::Tsv, "tsv", "", "TSV", "tsv", SniffTSV, ReadCSVUnits, TSVWriter, false},
    {TFormat::Pot, "pot", "", "PO template", "pot", nullptr, ReadPOUnits, POTWriter, false},
};

constexpr bool InFormatOrder()
{
    for (std::size_t i = 0; i < std::size(kFormats); ++i)
        if (static_cast<std::size_t>(kFormats[i].format) != i)
            return false;
    return true;
}

// True when word is one of the blank-separated words of list.
bool InList(std::string_view word, std::string_view list)
{
    while (!list.empty()) {
        // The minimum turns "not found" into the end of the list, so the last word needs no blank
        // after it. An empty list returns false at once, even for an empty word.
        const std::size_t end = std::min(list.find(' '), list.size());
        if (list.substr(0, end) == word)
            return true;
        list.remove_prefix(std::min(end + 1, list.size()));
    }
    return false;
}

void AddWords(std::vector<std::string>& out, std::string_view list)
{
    while (!list.empty()) {
        const std::size_t end = std::min(list.find(' '), list.size());
        if (end != 0)
            out.emplace_back(list.substr(0, end));
        // Also skips the blank, but never goes beyond the end of the list.
        list.remove_prefix(std::min(end + 1, list.size()));
    }
}

std::string Lower(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

}  // namespace

std::size_t CountUnreadComments(const std::string& path, TFormat format)
{
    std::size_t count = 0;
    if (format == TFormat::Po || format == TFormat::Pot) {
        // What the reader passes over: an entry's previous text and
        // obsolete entries, each one line "#| msgid" or "#~ msgid".
        TTextBlocks text(path, kTextBlockSize);
        std::string_view line;
        while (text.NextLine(line)) {
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
                line.remove_prefix(1);
            if (line.substr(0, 2) != "#|" && line.substr(0, 2) != "#~")
                continue;
            line.remove_prefix(2);
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
                line.remove_prefix(1);
            count += line.substr(0, 6) == "msgid " || line.substr(0, 6) == "msgid\"";
        }
    }
    return count;
}

std::span<const TFormatRow> Formats()
{
    // Checked at compile time: a row in the wrong place would make FormatRow return another
    // format's row.
    static_assert(InFormatOrder(), "kFormats lists the formats in the order of TFormat");
    return kFormats;
}

const TFormatRow& FormatRow(TFormat format)
{
    return kFormats[static_cast<std::size_t>(format)];
}

std::vector<std::string> FormatNames()
{
    std::vector<std::string> names;
    // Two passes put all the main names in front of the aliases.
    for (const TFormatRow& row : kFormats)
        names.emplace_back(row.name);
    for (const TFormatRow& row : kFormats)
        AddWords(names, row.aliases);
    return names;
}

std::string FormatNameList()
{
    std::string out;
    // Gives "exchange, po, xliff, csv, tsv or pot".
    for (std::size_t i = 0; i < std::size(kFormats); ++i)
        out.append(i == 0 ? "" : i + 1 == std::size(kFormats) ? " or " : ", ").append(kFormats[i].name);
    return out;
}

std::string FormatTitleList()
{
    std::vector<const char*> titles;
    for (const TFormatRow& row : kFormats)
        if (row.format != TFormat::Exchange)
            titles.push_back(row.title);
    std::string out;
    for (std::size_t i = 0; i < titles.size(); ++i)
        out.append(i == 0 ? "" : i + 1 == titles.size() ? " or " : ", ").append(titles[i]);
    return out;
}

std::string FormatExtension(TFormat format)
{
    const std::string_view extensions = FormatRow(format).extensions;
    return std::string(extensions.substr(0, extensions.find(' ')));
}

std::string FormatExtensionList()
{
    std::string out;
    for (const TFormatRow& row : kFormats) {
        std::vector<std::string> extensions;
        AddWords(extensions, row.extensions);
        out.append(out.empty() ? "" : ", ");
        for (std::size_t i = 0; i < extensions.size(); ++i)
            out.append(i == 0 ? "." : "/.").append(extensions[i]);
    }
    return out;
}

bool FormatFromName(std::string_view name, TFormat& format)
{
    std::string lower = Lower(name);
    // One leading dot is allowed, so ".PO" finds the same row as "po".
    if (!lower.empty() && lower.front() == '.')
        lower.erase(0, 1);
    for (const TFormatRow& row : kFormats)
        if (lower == row.name || InList(lower, row.aliases)) {
            format = row.format;
            return true;
        }
    return false;
}

bool FormatFromFileName(const std::string& path, TFormat& format)
{
    std::string extension = FromPath(ToPath(path).extension());
    if (extension.empty())
        return false;
    // The extension comes with its dot, which substr removes. A name ending in a bare dot leaves
    // an empty word, which matches no row.
    extension = Lower(std::string_view(extension).substr(1));
    for (const TFormatRow& row : kFormats)
        if (InList(extension, row.extensions)) {
            format = row.format;
            return true;
        }
    return false;
}

bool FormatFromContent(const std::string& path, TFormat& format)
{
    std::string start;
    try {
        TTextBlocks text(path, 4096);
        // One call may bring fewer than 4096 bytes, so it is repeated until there are enough or
        // the file ends.
        while (text.Text().size() < 4096 && !text.AtEnd())
            text.More();
        start.assign(text.Text().substr(0, 4096));
    } catch (const TError&) {
        return false;  // not there, or not text: the caller says what it expected
    }
    // A mark left in front would become part of the first column name, and no header row would
    // match.
    if (start.rfind("\xEF\xBB\xBF", 0) == 0)
        start.erase(0, 3);
    for (const TFormatRow& row : kFormats)
        if (row.sniff != nullptr && row.sniff(start)) {
            format = row.format;
            return true;
        }
    return false;
}

const char* FormatName(TFormat format)
{
    return FormatRow(format).title;
}

}  // namespace glossmith
