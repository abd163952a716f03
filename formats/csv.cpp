#include "formats/csv.h"

#include <algorithm>
#include <cctype>

#include "support/textcodec.h"

namespace glossmith {

namespace {

constexpr std::string_view kBOM = "\xEF\xBB\xBF";

// Every field is quoted: spreadsheet programs then keep blanks, line breaks
// and delimiters inside it as text.
void AppendField(std::string& out, std::string_view text)
{
    out.push_back('"');
    for (char c : text) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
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
    TCSVReader(std::string_view data, const std::string& path) : FData(data), FPath(path) {}

    std::vector<TUnit> Read()
    {
        if (FData.substr(0, kBOM.size()) == kBOM)
            FPos = kBOM.size();
        std::vector<std::string> row;
        std::size_t line = 0;
        if (!NextRow(row, line))
            Fail(1, "the file is empty; expected the header row location,source,target");
        std::vector<std::string> names;
        for (const std::string& field : row)
            names.push_back(Lower(field));
        if (names != std::vector<std::string>{"location", "source", "target"}) {
            // A spreadsheet program in some languages saves with ';'.
            if (row.size() == 1 && Lower(row[0]) == "location;source;target") {
                FDelimiter = ';';
            } else {
                Fail(line, "the first row must be the header location,source,target");
            }
        }
        std::vector<TUnit> units;
        while (NextRow(row, line)) {
            if (row.size() == 1 && row[0].empty())
                continue;  // a blank line
            if (row.size() != 3)
                Fail(line, "a row must have 3 fields (location, source, target), this one has " +
                               std::to_string(row.size()));
            TUnit unit;
            if (!ParseItemIdentity(row[0], unit.fileName, unit.id))
                Fail(line, "location '" + row[0] + "' is not an item identity FileName:ID");
            for (const std::string* text : {&row[0], &row[1], &row[2]}) {
                if (FindInvalidUTF8(*text) != std::string::npos)
                    Fail(line, "row " + row[0] + " is not valid UTF-8 (save the file as UTF-8)");
                if (text->find('\0') != std::string::npos)
                    Fail(line, "row " + row[0] + " holds a zero character, which a data file cannot");
            }
            unit.value = std::move(row[1]);
            unit.translation = std::move(row[2]);
            unit.line = line;
            units.push_back(std::move(unit));
        }
        return units;
    }

private:
    [[noreturn]] void Fail(std::size_t line, const std::string& what) const
    {
        throw TTranslationFileError::At(FPath, line, what);
    }

    // Reads one record; line receives the line it starts on. False at the end.
    bool NextRow(std::vector<std::string>& row, std::size_t& line)
    {
        row.clear();
        if (FPos >= FData.size())
            return false;
        line = FLine;
        std::string field;
        for (;;) {
            if (FPos < FData.size() && FData[FPos] == '"') {
                const std::size_t quoteLine = FLine;
                ++FPos;
                for (;;) {
                    if (FPos >= FData.size())
                        Fail(quoteLine, "a quoted field is not closed");
                    const char c = FData[FPos++];
                    if (c == '"') {
                        if (FPos < FData.size() && FData[FPos] == '"') {
                            field.push_back('"');
                            ++FPos;
                            continue;
                        }
                        break;
                    }
                    FLine += c == '\n';
                    field.push_back(c);
                }
                if (FPos < FData.size() && FData[FPos] != FDelimiter && FData[FPos] != '\r' && FData[FPos] != '\n')
                    Fail(FLine, "text after the closing quote of a field");
            } else {
                while (FPos < FData.size() && FData[FPos] != FDelimiter && FData[FPos] != '\r' &&
                       FData[FPos] != '\n') {
                    if (FData[FPos] == '"')
                        Fail(FLine, "a double quote inside an unquoted field");
                    field.push_back(FData[FPos++]);
                }
            }
            row.push_back(std::move(field));
            field.clear();
            if (FPos >= FData.size())
                return true;
            const char c = FData[FPos++];
            if (c == FDelimiter)
                continue;
            if (c == '\r' && FPos < FData.size() && FData[FPos] == '\n')
                ++FPos;
            ++FLine;
            return true;
        }
    }

    std::string_view FData;
    const std::string& FPath;
    std::size_t FPos = 0;
    std::size_t FLine = 1;
    char FDelimiter = ',';
};

}  // namespace

void WriteCSV(std::string& out, const TMyItems& items)
{
    out.append(kBOM);
    out.append("location,source,target\r\n");
    items.ForEach([&](const TMyItem& item) {
        AppendField(out, ItemIdentity(item.ItemFileName(), item.ItemIDNum()));
        out.push_back(',');
        AppendField(out, item.ItemValue());
        out.push_back(',');
        AppendField(out, item.ItemTranslation());
        out.append("\r\n");
    });
}

std::vector<TUnit> ReadCSV(std::string_view data, const std::string& path)
{
    return TCSVReader(data, path).Read();
}

}  // namespace glossmith
