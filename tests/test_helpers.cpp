// SPDX-License-Identifier: MIT
#include "tests/test_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

#include "data/datafile.h"
#include "data/exchange.h"
#include "support/textcodec.h"

namespace glossmith::test {

namespace fs = std::filesystem;

TTempDir::TTempDir(TPlace place)
{
    std::vector<fs::path> bases = {fs::temp_directory_path()};
    if (place == InMemory)
        bases.insert(bases.begin(), "/dev/shm");
    std::random_device rd;
    for (const fs::path& base : bases)
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::error_code ec;
            const fs::path candidate = base / ("glossmith-test-" + std::to_string(rd()));
            if (fs::create_directory(candidate, ec)) {
                FPath = candidate;
                return;
            }
            if (ec)
                break;  // not this base: it is missing or may not be written
        }
    throw std::runtime_error("cannot create a temporary folder");
}

TTempDir::~TTempDir()
{
    std::error_code ec;
    // Give back write access that a test may have taken away, then remove.
    for (auto it = fs::recursive_directory_iterator(FPath, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(FPath, ec);
}

namespace {

void Put16(std::string& s, std::uint16_t v)
{
    s += static_cast<char>(v >> 8);
    s += static_cast<char>(v & 0xFF);
}

void Put32(std::string& s, std::uint32_t v)
{
    Put16(s, static_cast<std::uint16_t>(v >> 16));
    Put16(s, static_cast<std::uint16_t>(v & 0xFFFF));
}

}  // namespace

std::string DataFileBytes(std::int32_t count, const std::vector<TEntrySpec>& entries, const std::string& tail)
{
    std::string s = "HDR1";
    s += '\x12';
    s += '\x34';
    Put32(s, static_cast<std::uint32_t>(count));
    for (const TEntrySpec& e : entries) {
        const std::string fill(2, static_cast<char>(e.fill));
        Put32(s, static_cast<std::uint32_t>(e.itemId));
        Put16(s, e.length);
        s += fill + fill + fill;
        Put16(s, e.lengthBlock);
        s += fill + fill + fill;
        Put32(s, static_cast<std::uint32_t>(e.offset));
        s += fill + fill + fill + fill + fill + fill;
    }
    return s + tail;
}

std::string WellFormedDataFile(const std::vector<std::string>& texts)
{
    std::vector<TEntrySpec> entries;
    std::string block;
    const std::size_t start = 10 + 36 * texts.size() + 4;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        TEntrySpec e;
        e.itemId = static_cast<std::int32_t>(1000 + i);
        e.length = static_cast<std::uint16_t>(UTF16Length(texts[i]));
        e.lengthBlock = static_cast<std::uint16_t>(texts[i].size());
        e.offset = static_cast<std::int32_t>(start + block.size());
        e.fill = static_cast<std::uint8_t>(0x40 + i);
        entries.push_back(e);
        block += texts[i];
        block += '\0';
    }
    const std::string marker = "\x0A\x0B\x0C\x0D";
    return DataFileBytes(static_cast<std::int32_t>(texts.size()), entries, marker + block + marker);
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    if (path.has_parent_path())
        fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::vector<TDataFileCase> DataFileCases()
{
    const std::string marker = "\x0A\x0B\x0C\x0D";
    const auto text = [](const std::string& s) { return s + std::string(1, '\0'); };
    const auto withCount = [](std::string bytes, std::uint32_t count) {
        for (std::size_t i = 0; i < 4; ++i)
            bytes[kCountOffset + i] = static_cast<char>(count >> (24 - 8 * i));
        return bytes;
    };
    const auto at = [](std::size_t position) { return "  Data stream position: " + std::to_string(position); };
    const std::string three = WellFormedDataFile({"one", "two", "three"});
    const std::string one = WellFormedDataFile({"alone"});
    // Where the texts of a file of n entries begin.
    const auto textsOf = [](std::size_t n) {
        return static_cast<std::int32_t>(kHeaderSize + n * kEntrySize + sizeof kBlockMarker);
    };
    // The import names the damage, not the exchange file, where the entry
    // table ends early: the read stops at the end of the file.
    const auto shortRead1 = [](std::size_t size) { return "entry 1: short read at offset " + std::to_string(size); };
    const std::string header = std::to_string(kHeaderSize);
    return {
        // Damage: the reader logs its two lines and keeps what it has read;
        // the import then refuses the file.
        {"empty file", "", {"  I = 0", at(0)}, {}, "file is 0 bytes long, shorter than the " + header + "-byte header"},
        {"shorter than the header", three.substr(0, kHeaderSize - 1), {"  I = 0", at(kHeaderSize - 1)}, {},
         "file is " + std::to_string(kHeaderSize - 1) + " bytes long, shorter than the " + header + "-byte header"},
        {"negative count", withCount(three, 0xFFFFFFFFu), {"  I = 0", at(kHeaderSize)}, {},
         "header gives a negative entry count (-1)"},
        {"largest count on a short file", withCount(one, 0x7FFFFFFFu), {"  I = 1", at(one.size())}, {}, shortRead1(one.size())},
        {"ends inside the entry table", three.substr(0, kHeaderSize + kEntrySize + 20),
         {"  I = 1", at(kHeaderSize + kEntrySize + 20)}, {}, shortRead1(kHeaderSize + kEntrySize + 20)},
        // Not damage: read completely, and rebuilt.
        {"no entries", DataFileBytes(0, {}, marker + marker), {}, {}, ""},
        {"offsets past the end and negative",
         DataFileBytes(3, {{1, 0, 0, 1 << 30}, {2, 0, 0, -5}, {3, 0, 0, textsOf(3) - 4}}, text("ok")), {},
         {"", "", "ok"}, ""},
        {"two entries share a text", DataFileBytes(2, {{1, 0, 0, textsOf(2)}, {2, 0, 0, textsOf(2)}}, marker + text("same")),
         {}, {"same", "same"}, ""},
        {"text without a terminator", DataFileBytes(1, {{1, 0, 0, textsOf(1)}}, marker + "no end"), {}, {"no end"}, ""},
        {"invalid UTF-8", DataFileBytes(1, {{1, 0, 0, textsOf(1)}}, marker + text("a\xFF" "b\xC0\x80") + marker), {},
         {"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD"}, ""},
    };
}

std::string CaseName(const std::string& name)
{
    std::string out = name;
    for (char& ch : out)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return out;
}

std::ostream& operator<<(std::ostream& os, const TRow& r)
{
    return os << r.fileName << ":" << r.id << " " << ::testing::PrintToString(r.value) << " -> "
              << ::testing::PrintToString(r.translation);
}

std::vector<TRow> Rows(const TMyItems& items)
{
    std::vector<TRow> rows;
    items.ForEach([&](const TMyItem& i) {
        rows.push_back({i.ItemFileName(), i.ItemIDNum(), i.ItemValue(), i.ItemTranslation()});
    });
    return rows;
}

void AddRows(TMyItems& items, const std::vector<TRow>& rows)
{
    for (const TRow& r : rows) {
        TMyItem* item = items.Add(r.fileName, r.id);
        item->SetItemValue(r.value);
        item->SetItemTranslation(r.translation);
    }
}

std::vector<TRow> Load(const std::string& path)
{
    TMyItems items;
    TNullReporter reporter;
    LoadItemsFromXML(items, reporter, path);
    return Rows(items);
}

void Save(const std::vector<TRow>& rows, const std::string& path)
{
    TMyItems items;
    AddRows(items, rows);
    TNullReporter reporter;
    SaveItemsToXML(items, reporter, path);
}

std::string CliPath()
{
    const char* chosen = std::getenv("GLOSSMITH_CLI");
    return chosen != nullptr && *chosen != '\0' ? chosen : GLOSSMITH_CLI_PATH;
}

std::string BuiltCliPath()
{
    return GLOSSMITH_CLI_PATH;
}

std::vector<std::string> CliPrefix()
{
    std::vector<std::string> words;
    const char* prefix = std::getenv("GLOSSMITH_CLI_PREFIX");
    std::istringstream in(prefix != nullptr ? prefix : "");
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

bool CliIsWindows()
{
    const std::string path = CliPath();
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".exe") == 0;
}

std::string Shown(std::string path)
{
    if (CliIsWindows())
        std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::vector<std::string> CommandLine(const std::string& program, const std::vector<std::string>& args)
{
    std::vector<std::string> words;
    if (program == CliPath())
        words = CliPrefix();
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

std::ostream& operator<<(std::ostream& os, const TItemText& t)
{
    return os << t.fileName << ":" << t.id << " [" << t.value << "] [" << t.translation << "]";
}

std::vector<TItemText> Texts(const TMyItems& items)
{
    std::vector<TItemText> out;
    items.ForEach([&](const TMyItem& i) {
        out.push_back({i.ItemFileName(), i.ItemIDNum(), i.ItemValue(), i.ItemTranslation()});
    });
    return out;
}

std::string ManyItems(int count, const std::string& inner)
{
    std::string items;
    for (int i = 0; i < count; ++i)
        items += "<item><FileName>a.std</FileName><ID>" + std::to_string(i) + "</ID>" + inner + "</item>\n";
    return items;
}

std::string FindTool(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

std::vector<std::string> EditLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

namespace {

std::string Joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

}  // namespace

void TypeInto(const fs::path& path, const TTyped& typed, const std::vector<std::string>& unsure)
{
    const auto isUnsure = [&](const std::string& identity) {
        return std::find(unsure.begin(), unsure.end(), identity) != unsure.end();
    };
    std::vector<std::string> lines = EditLines(ReadFile(path));
    const std::string ext = path.extension().string();
    std::string identity;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string& line = lines[i];
        if (ext == ".po") {
            if (line.rfind("msgctxt \"", 0) == 0) {
                identity = line.substr(9, line.size() - 10);
                for (std::size_t at = 0; (at = identity.find("\\\\", at)) != std::string::npos; ++at)
                    identity.erase(at, 1);  // a doubled backslash stands for one
                if (isUnsure(identity)) {
                    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i), "#, fuzzy");
                    ++i;
                }
            } else if (line.rfind("msgstr ", 0) == 0 && typed.count(identity) != 0) {
                line = "msgstr \"" + typed.at(identity) + "\"";
            }
        } else if (ext == ".xlf") {
            if (const auto at = line.find("resname=\""); at != std::string::npos)
                identity = line.substr(at + 9, line.find('"', at + 9) - at - 9);
            else if (line.find("<source>") != std::string::npos && typed.count(identity) != 0) {
                const std::string target = "        <target state=\"" +
                                           std::string(isUnsure(identity) ? "needs-review-translation" : "translated") +
                                           "\">" + typed.at(identity) + "</target>";
                if (i + 1 < lines.size() && lines[i + 1].find("<target") != std::string::npos)
                    lines[i + 1] = target;
                else
                    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, target);
            }
        } else {  // .csv: location, source, target and what follows, each field quoted
            const std::string id = line.substr(0, line.find(','));
            if (id.size() > 2 && typed.count(id.substr(1, id.size() - 2)) != 0) {
                const std::size_t source = line.find("\",\"") + 3;
                const std::size_t target = line.find("\",\"", source) + 3;
                const std::size_t end = line.find('"', target);
                if (isUnsure(id.substr(1, id.size() - 2)))
                    line.replace(end + 3, 0, "needs-review");  // the state field, after the target's
                line.replace(target, end - target, typed.at(id.substr(1, id.size() - 2)));
            }
        }
    }
    WriteFile(path, Joined(lines));
}

}  // namespace glossmith::test
