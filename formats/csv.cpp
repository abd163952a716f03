// SPDX-License-Identifier: MIT
#include "formats/csv.h"

#include <algorithm>
#include <cctype>
#include <deque>

#include "support/damage.h"
#include "support/textcodec.h"
#include "support/wordscan.h"

namespace glossmith {

namespace {

constexpr std::string_view kBOM = "\xEF\xBB\xBF";

// Every field is quoted: spreadsheet programs then keep blanks, line breaks
// and delimiters inside it as text.
void AppendField(std::string& out, std::string_view text)
{
    out.push_back('"');
    for (std::size_t quote; (quote = text.find('"')) != std::string_view::npos; text.remove_prefix(quote + 1))
        out.append(text.substr(0, quote + 1)).push_back('"');
    out.append(text).push_back('"');
}

std::string Lower(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

class TCSVReader {
public:
    TCSVReader(TTextBlocks& text, const std::string& path) : FText(text), FData(text.Text()), FPath(path) {}

    void Read(const TUnitSink& sink)
    {
        while (!Begin())
            ReadOn();
        std::size_t line = 0;
        TUnit unit;  // handed on, then reused
        while (NextRow(line)) {
            const std::vector<std::string_view>& row = FRow;
            if (row.size() == 1 && row[0].empty())
                continue;  // a blank line
            if (row.size() != FColumns.size())
                Fail(line, "a row must have " + std::to_string(FColumns.size()) + " fields (" + ColumnList() +
                               "), this one has " + std::to_string(row.size()));
            if (!ParseItemIdentity(Location(row[0]), unit.fileName, unit.id))
                Fail(line, "location '" + std::string(row[0]) + "' is not an item identity FileName:ID");
            for (const std::string_view text : row) {
                switch (FindTextFault(text)) {
                case TTextFault::NotUTF8:
                    Fail(line, "row " + std::string(row[0]) + " is not valid UTF-8" + kNotUTF8Hint);
                case TTextFault::Zero:
                    Fail(line, "row " + std::string(row[0]) + " holds a zero character, which a data file cannot");
                case TTextFault::None: break;
                }
            }
            unit.value.assign(row[1]);
            unit.translation.assign(row[2]);
            unit.state.clear();
            unit.stateGiven = std::find(FColumns.begin(), FColumns.end(), kState) != FColumns.end();
            unit.notes.clear();
            unit.base.clear();
            for (std::size_t i = 3; i < row.size(); ++i) {
                if (FColumns[i] == kState)
                    ReadState(row[i], row[0], line, unit);
                else if (FColumns[i] == kNote)
                    SplitNotes(row[i], unit.notes);
                else
                    ReadBase(row[i], row[0], line, unit);
            }
            unit.fuzzy = unit.state == kStateNeedsReview;
            unit.line = line;
            unit.row = FRowNo;
            sink(unit);
        }
    }

private:
    // The columns a header may name after location, source and target.
    enum TColumn { kLocation, kSource, kTarget, kState, kNote, kBase };

    static bool ColumnOf(std::string_view name, TColumn& column)
    {
        if (name == "state" || name == "status")
            column = kState;
        else if (name == "note" || name == "notes" || name == "comment" || name == "comments")
            column = kNote;
        else if (name == "base")
            column = kBase;
        else
            return false;
        return true;
    }

    std::string ColumnList() const
    {
        static const char* const kNames[] = {"location", "source", "target", "state", "note", "base"};
        std::string list;
        for (const TColumn column : FColumns)
            list.append(list.empty() ? "" : ", ").append(kNames[column]);
        return list;
    }

    // A state as the exchange file names it (any case; "fuzzy" too), or
    // empty; it counts only where the row has a translation.
    void ReadState(std::string_view text, std::string_view location, std::size_t line, TUnit& unit) const
    {
        const std::string state = Lower(Trimmed(text));
        if (state == "fuzzy")
            unit.state.assign(kStateNeedsReview);
        else if (IsItemState(state))
            unit.state = state;
        else
            Fail(line, "row " + std::string(location) + ": state '" + std::string(text) +
                           "' is not needs-review, translated or reviewed (or empty)");
        if (unit.translation.empty())
            unit.state.clear();
    }

    // The record written in the base column, or nothing where it is empty.
    void ReadBase(std::string_view text, std::string_view location, std::size_t line, TUnit& unit) const
    {
        const std::string_view base = Trimmed(text);
        if (base.empty())
            return;
        if (!IsTranslationRecord(base))
            Fail(line, "row " + std::string(location) + ": base '" + std::string(text) +
                           "' is not a record glossmith-cli wrote; leave the base column as it was written");
        unit.base.assign(base);
    }

    static std::string_view Trimmed(std::string_view s)
    {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
            s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
            s.remove_suffix(1);
        return s;
    }

    // The location as written, or undone where Translate Toolkit's po2csv
    // wrote it as PO escapes it ("text\\menu.std:0"): two backslashes in a
    // row are one, as no file name of the game holds two.
    std::string_view Location(std::string_view location)
    {
        if (location.find("\\\\") == std::string_view::npos)
            return location;
        FLocation.clear();
        for (std::size_t i = 0; i < location.size(); ++i) {
            FLocation.push_back(location[i]);
            i += location[i] == '\\' && i + 1 < location.size() && location[i + 1] == '\\';
        }
        return FLocation;
    }

    // Where a row is read up to: one ends within the text held, at the end
    // of the file, or goes on beyond what is held (it is read again once
    // more of the file is there).
    enum class TAt { Text, End, Held };
    TAt At(std::size_t pos) const
    {
        if (pos < FData.size())
            return TAt::Text;
        return FText.AtEnd() ? TAt::End : TAt::Held;
    }
    // How reading a row ended.
    enum class TRow { Read, End, NeedMore };

    // The byte-order mark and the header row; false where they go on beyond
    // the text held.
    bool Begin()
    {
        FPos = 0;
        if (FData.size() < kBOM.size() && !FText.AtEnd())
            return false;
        if (FData.substr(0, kBOM.size()) == kBOM)
            FPos = kBOM.size();
        FRowNo = 1;
        switch (At(FPos)) {
        case TAt::Held: return false;
        case TAt::End: Fail(1, "the file is empty; expected the header row location,source,target");
        case TAt::Text: break;
        }
        return Header();
    }

    // More of the file behind what is held; the views of the text move.
    void ReadOn()
    {
        FText.More();
        FData = FText.Text();
    }

    // The header row, with ',', ';' (spreadsheet programs in some languages)
    // or a tab between its fields; it sets the delimiter of the rows. False
    // where it goes on beyond the text held.
    bool Header()
    {
        const std::size_t start = FPos;
        std::size_t line = 0;
        for (const char delimiter : {',', ';', '\t'}) {
            FDelimiter = delimiter;
            FPos = start;
            FLine = 1;
            FRowNo = 0;
            try {
                if (ReadRow(line) == TRow::NeedMore)
                    return false;
            } catch (const TTranslationFileError&) {
                continue;
            }
            if (TakeColumns())
                return true;
            if (!FBadColumn.empty())
                Fail(1, FBadColumn);
        }
        // Say what the first row holds instead.
        if (FData.find('\n', start) == std::string_view::npos && !FText.AtEnd())
            return false;
        const std::size_t end = std::min(FData.find('\n', start), FData.size());
        std::string_view first = FData.substr(start, end - start);
        if (!first.empty() && first.back() == '\r')
            first.remove_suffix(1);
        std::size_t counts[3] = {};
        const char delimiters[3] = {',', ';', '\t'};
        for (char c : first)
            for (int i = 0; i < 3; ++i)
                counts[i] += c == delimiters[i];
        const int most = static_cast<int>(std::max_element(counts, counts + 3) - counts);
        std::string found;
        if (counts[most] == 0) {
            found = "no ',', ';' or tab";
        } else {
            FDelimiter = delimiters[most];
            FPos = start;
            FLine = 1;
            FRowNo = 0;
            try {
                if (ReadRow(line) == TRow::NeedMore)
                    return false;
                found = std::to_string(FRow.size());
                found.append(" fields separated by ").append(Separators(delimiters[most]));
            } catch (const TTranslationFileError&) {
                found = std::string("fields separated by ").append(Separators(delimiters[most]));
            }
        }
        std::string shown;
        for (char c : first.substr(0, 80))
            shown += c == '\t' ? std::string("\\t") : std::string(1, c);
        if (first.size() > 80)
            shown += "...";
        std::string message = "the first row must be the header location,source,target (with ',', ';' or tabs "
                              "between); it holds '" + shown + "': " + found;
        std::string name;
        std::int32_t id = 0;
        if (!FRow.empty() && counts[most] != 0 && ParseItemIdentity(FRow[0], name, id))
            message += "; it looks like an entry, so the header row is missing";
        FRowNo = 1;
        Fail(1, message);
    }

    // The columns of the header row read last, when it is location, source,
    // target and known columns after them, each once. A header that starts
    // so and names another column leaves the reason in FBadColumn.
    bool TakeColumns()
    {
        FBadColumn.clear();
        if (FRow.size() < 3 || Lower(FRow[0]) != "location" || Lower(FRow[1]) != "source" ||
            Lower(FRow[2]) != "target")
            return false;
        FColumns = {kLocation, kSource, kTarget};
        for (std::size_t i = 3; i < FRow.size(); ++i) {
            TColumn column;
            if (!ColumnOf(Lower(Trimmed(FRow[i])), column)) {
                FBadColumn = "the header names a column '" + std::string(FRow[i]) +
                             "', which is none of location, source, target, state, note and base";
                return false;
            }
            if (std::find(FColumns.begin(), FColumns.end(), column) != FColumns.end()) {
                FBadColumn = "the header names the column '" + std::string(FRow[i]) + "' twice";
                return false;
            }
            FColumns.push_back(column);
        }
        return true;
    }

    // What a message calls the delimiter, piece by piece (GCC 12 takes
    // "literal" + std::string for an overlapping copy, -Wrestrict).
    static std::string Separators(char delimiter)
    {
        if (delimiter == '\t')
            return "tabs";
        std::string text(1, '\'');
        text.push_back(delimiter);
        text.push_back('\'');
        return text;
    }

    // Names the row as a spreadsheet numbers it (the header is row 1, a
    // text with line breaks one row) and the file's line.
    [[noreturn]] void Fail(std::size_t line, const std::string& what) const
    {
        throw TTranslationFileError::At(FPath, line, FRowNo, what);
    }

    // The first '"' of the text held from pos on, or npos; breaks receives
    // the number of line ends before it.
    std::size_t FindQuote(std::size_t pos, std::size_t& breaks) const
    {
        std::size_t count = 0;
        for (; pos + 8 <= FData.size(); pos += 8) {
            const std::uint64_t word = scan::LoadLittle(FData.data() + pos);
            const std::uint64_t quotes = scan::BytesEqual(word, '"');
            const std::uint64_t lineEnds = scan::BytesEqual(word, '\n');
            if (quotes != 0) {
                breaks = count + scan::CountMarked(lineEnds & ((quotes & -quotes) - 1));
                return pos + scan::FirstMarked(quotes);
            }
            count += scan::CountMarked(lineEnds);
        }
        for (; pos < FData.size(); ++pos) {
            if (FData[pos] == '"') {
                breaks = count;
                return pos;
            }
            count += FData[pos] == '\n';
        }
        return std::string_view::npos;
    }

    // Reads the record after the one read last into FRow, reading on in the
    // file where it goes beyond what is held; line receives the line it
    // starts on. False at the end.
    bool NextRow(std::size_t& line)
    {
        FText.Consume(FPos);
        FData = FText.Text();
        FPos = 0;
        const std::size_t first = FLine, firstRow = FRowNo;
        TRow row;
        while ((row = ReadRow(line)) == TRow::NeedMore) {
            FPos = 0;
            FLine = first;
            FRowNo = firstRow;
            ReadOn();
        }
        return row == TRow::Read;
    }

    // Reads one record at FPos into FRow; line receives the line it starts
    // on. A field is a view of the text, or of a buffer of its own where
    // doubled quotes had to be undone; either holds until the next row.
    TRow ReadRow(std::size_t& line)
    {
        FRow.clear();
        if (const TAt at = At(FPos); at != TAt::Text)
            return at == TAt::End ? TRow::End : TRow::NeedMore;
        line = FLine;
        ++FRowNo;
        for (;;) {
            std::string_view field;
            if (FPos < FData.size() && FData[FPos] == '"') {
                if (!ReadQuoted(field))
                    return TRow::NeedMore;
            } else if (!ReadUnquoted(field)) {
                return TRow::NeedMore;
            }
            FRow.push_back(field);
            switch (At(FPos)) {
            case TAt::Held: return TRow::NeedMore;
            case TAt::End: return TRow::Read;
            case TAt::Text: break;
            }
            const char c = FData[FPos++];
            if (c == FDelimiter)
                continue;
            if (c == '\r') {
                const TAt at = At(FPos);
                if (at == TAt::Held)
                    return TRow::NeedMore;
                if (at == TAt::Text && FData[FPos] == '\n')
                    ++FPos;
            }
            ++FLine;
            return TRow::Read;
        }
    }

    // The field at FPos, up to its delimiter or line end; false where it
    // goes on beyond the text held.
    bool ReadUnquoted(std::string_view& field)
    {
        const std::size_t begin = FPos;
        while (FPos < FData.size() && FData[FPos] != FDelimiter && FData[FPos] != '\r' && FData[FPos] != '\n') {
            if (FData[FPos] == '"')
                Fail(FLine, "a double quote inside an unquoted field");
            ++FPos;
        }
        if (At(FPos) == TAt::Held)
            return false;
        field = FData.substr(begin, FPos - begin);
        return true;
    }

    // The quoted field whose opening quote is at FPos; false where it goes
    // on beyond the text held.
    bool ReadQuoted(std::string_view& field)
    {
        const std::size_t quoteLine = FLine;
        ++FPos;
        std::string* unescaped = nullptr;  // once a doubled quote is met
        for (;;) {
            // Up to the next quote at once.
            std::size_t breaks = 0;
            const std::size_t quote = FindQuote(FPos, breaks);
            if (quote == std::string_view::npos && !FText.AtEnd())
                return false;
            if (quote == std::string_view::npos)
                Fail(quoteLine, "a quoted field is not closed");
            const std::string_view run = FData.substr(FPos, quote - FPos);
            FLine += breaks;
            FPos = quote + 1;
            const TAt at = At(FPos);
            if (at == TAt::Held)
                return false;
            const bool doubled = at == TAt::Text && FData[FPos] == '"';
            if (!doubled && unescaped == nullptr) {
                field = run;
                break;
            }
            if (unescaped == nullptr) {
                if (FBuffers.size() <= FRow.size())
                    FBuffers.resize(FRow.size() + 1);
                unescaped = &FBuffers[FRow.size()];
                unescaped->clear();
            }
            unescaped->append(run);
            if (doubled) {
                unescaped->push_back('"');
                ++FPos;
                continue;
            }
            field = *unescaped;
            break;
        }
        const TAt at = At(FPos);
        if (at == TAt::Held)
            return false;
        if (at == TAt::Text && FData[FPos] != FDelimiter && FData[FPos] != '\r' && FData[FPos] != '\n')
            Fail(FLine, "text after the closing quote of a field");
        return true;
    }

    TTextBlocks& FText;
    std::string_view FData;  // the text held; FPos is an offset into it
    const std::string& FPath;
    std::size_t FPos = 0;
    std::size_t FLine = 1;
    std::size_t FRowNo = 0;  // of the row read last, or being read
    char FDelimiter = ',';
    std::vector<std::string_view> FRow;  // the fields of the row read last
    std::deque<std::string> FBuffers;    // by field number, kept from row to row (and in place)
    std::string FLocation;               // a location undone
    std::vector<TColumn> FColumns;       // of the header row
    std::string FBadColumn;
};

}  // namespace

TCSVWriter::TCSVWriter(std::string& out, const TWriteOptions& options, char delimiter)
    : FOut(out), FOptions(options), FDelimiter(delimiter)
{
    out.append(kBOM);
    out.append("location").push_back(delimiter);
    out.append("source").push_back(delimiter);
    out.append("target").push_back(delimiter);
    out.append("state").push_back(delimiter);
    out.append("note").push_back(delimiter);
    out.append("base\r\n");
}

void TCSVWriter::Item(std::string_view fileName, std::int32_t id, std::string_view value,
                      std::string_view translation, const TReview& review)
{
    AssignItemIdentity(FIdentity, fileName, id);
    AppendField(FOut, FIdentity);
    FOut.push_back(FDelimiter);
    AppendField(FOut, value);
    FOut.push_back(FDelimiter);
    AppendField(FOut, translation);
    FOut.push_back(FDelimiter);
    AppendField(FOut, translation.empty() ? std::string_view() : review.state);
    FOut.push_back(FDelimiter);
    AppendField(FOut, JoinNotes(review.notes));
    FOut.push_back(FDelimiter);
    AppendField(FOut, TranslationRecord(review.base.value_or(translation)));
    FOut.append("\r\n");
    FOptions.Flush(FOut);
}

void WriteCSV(std::string& out, const TMyItems& items, const TWriteOptions& options, char delimiter)
{
    TCSVWriter writer(out, options, delimiter);
    items.ForEach([&](const TMyItem& item) {
        if (!options.Skipped(item.Index()))
            writer.Item(item.ItemFileName(), item.ItemIDNum(), item.ItemValue(), item.ItemTranslation(),
                        TReview{item.ItemState(), item.ItemNotes(), std::nullopt});
    });
    writer.End();
}

void ReadCSV(std::string_view data, const std::string& path, const TUnitSink& sink)
{
    TTextBlocks text(data, path);
    ReadNamingConflicts(data, path, [&] { TCSVReader(text, path).Read(sink); });
}

void ReadCSVFile(const std::string& path, const TUnitSink& sink, std::size_t blockSize)
{
    TTextBlocks text(path, blockSize);
    ReadFileNamingConflicts(path, [&] { TCSVReader(text, path).Read(sink); });
}

std::vector<TUnit> ReadCSV(std::string_view data, const std::string& path)
{
    std::vector<TUnit> units;
    ReadCSV(data, path, [&units](TUnit& unit) { units.push_back(std::move(unit)); });
    return units;
}

}  // namespace glossmith
