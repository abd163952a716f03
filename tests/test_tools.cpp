// The files of glossmith-cli convert, proven with the translators' own tools
// from Debian: msgfmt -c (gettext), pocount, po2xliff and xliff2po
// (translate-toolkit) and xmllint (libxml2-utils). A test whose tool is
// missing is skipped and says which package brings it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "data/exchange.h"
#include "tests/test_helpers.h"
#include "tools/corpus.h"

namespace glossmith {
namespace {

using test::TRecordingReporter;
using test::TRunResult;
using test::TTempDir;

// Full path of a program on PATH, or "" when it is not installed.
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

#define REQUIRE_TOOL(var, name, package)                                                               \
    const std::string var = FindTool(name);                                                            \
    if (var.empty())                                                                                   \
        GTEST_SKIP() << name << " is not installed (Debian package " package "; scripts/setup.sh installs it)";

struct TRow {
    std::string fileName;
    std::int32_t id;
    std::string value, translation;
    bool operator==(const TRow&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TRow& r)
{
    return os << r.fileName << ":" << r.id << " " << ::testing::PrintToString(r.value) << " -> "
              << ::testing::PrintToString(r.translation);
}

std::vector<TRow> Load(const std::string& path)
{
    TMyItems items;
    TRecordingReporter reporter;
    LoadItemsFromXML(items, reporter, path);
    std::vector<TRow> rows;
    items.ForEach([&](const TMyItem& i) {
        rows.push_back({i.ItemFileName(), i.ItemIDNum(), i.ItemValue(), i.ItemTranslation()});
    });
    return rows;
}

void Save(const std::vector<TRow>& rows, const std::string& path)
{
    TMyItems items;
    for (const TRow& r : rows) {
        TMyItem* item = items.Add(r.fileName, r.id);
        item->SetItemValue(r.value);
        item->SetItemTranslation(r.translation);
    }
    TRecordingReporter reporter;
    SaveItemsToXML(items, reporter, path);
}

// A translation that keeps the text's outer whitespace, as msgfmt -c wants.
std::string Translated(const std::string& value)
{
    const std::size_t first = value.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return value;
    const std::size_t last = value.find_last_not_of(" \t\r\n");
    return value.substr(0, first) + "« " + value.substr(first, last + 1 - first) + " »" + value.substr(last + 1);
}

struct TCounts {
    long translated = -1, fuzzy = -1, untranslated = -1;
};

// pocount --csv: file, translated, words, words, fuzzy, words, untranslated, ...
TCounts PoCount(const std::string& pocount, const std::string& file, const std::filesystem::path& cwd)
{
    const TRunResult r = test::Run(pocount, {"--csv", file}, cwd);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);  // header
    std::getline(lines, line);
    std::vector<long> fields;
    std::stringstream cells(line.substr(line.find(',') + 1));
    std::string cell;
    while (std::getline(cells, cell, ','))
        fields.push_back(std::atol(cell.c_str()));
    TCounts c;
    if (fields.size() >= 6) {
        c.translated = fields[0];
        c.fuzzy = fields[3];
        c.untranslated = fields[5];
    } else {
        ADD_FAILURE() << "pocount gave: " << r.out << r.err;
    }
    return c;
}

class Tools : public ::testing::Test {
protected:
    // A generated game tree, exported, with about a third translated and a
    // few texts that need care in every format.
    void SetUp() override
    {
        TCorpusOptions options;
        options.seed = 11;
        options.entries = 300;
        options.files = 5;
        WriteCorpus(dir / "root", options);
        const TRunResult r = Cmd({"export", "root"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        rows = Load(dir / "export.xml");
        for (std::size_t i = 0; i < rows.size(); i += 3)
            rows[i].translation = Translated(rows[i].value);
        const std::vector<TRow> extra = {
            {"text\\extra.std", 0, "Say \"hi\"\tto C:\\Saves\\", "Dis \"salut\"\tà C:\\Saves\\"},
            {"text\\extra.std", 1, "Line\r\nwith CR LF", "Ligne\r\navec CR LF"},
            {"text\\extra.std", 2, "<b>Bold</b> & 100% {0} %s", ""},
            {"text\\extra.std", 3, "  padded  ", "  rembourré  "},
            {"text\\extra.std", 4, "two\nlines\n", "deux\nlignes\n"},
            {"text\\extra.std", 5, "", ""},
        };
        rows.insert(rows.end(), extra.begin(), extra.end());
        Save(rows, dir / "export.xml");
        translated = untranslated = 0;
        for (const TRow& row : rows) {
            translated += !row.translation.empty();
            untranslated += row.translation.empty() && !row.value.empty();
        }
    }
    TRunResult Cmd(const std::vector<std::string>& args) { return test::Run(test::CliPath(), args, dir.Path()); }

    TTempDir dir;
    std::vector<TRow> rows;
    long translated = 0, untranslated = 0;
};

TEST_F(Tools, MsgfmtAcceptsThePO)
{
    REQUIRE_TOOL(msgfmt, "msgfmt", "gettext");
    ASSERT_EQ(Cmd({"convert", "export.xml", "fr.po", "--language", "fr"}).exitCode, 0);
    const TRunResult r = test::Run(msgfmt, {"-c", "-o", "/dev/null", "fr.po"}, dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("error"), std::string::npos) << r.err;
}

TEST_F(Tools, MsgfmtAcceptsEveryTextTheExchangeFileCanHold)
{
    REQUIRE_TOOL(msgfmt, "msgfmt", "gettext");
    // All control characters but U+0004, gettext's context separator.
    std::string controls;
    for (int c = 1; c < 0x20; ++c)
        if (c != 4)
            controls.push_back(static_cast<char>(c));
    Save({{"a.std", 0, controls + "\x7F", "x" + controls + "\x7F"},
          {"a.std", 1, "\r", "\r"},
          {"a.std", 2, "\xEF\xBF\xBE\xEF\xBF\xBF \xC2\x85", ""},
          {"a.std", 3, " ", "  "},
          {"a.std", 4, "\n", "\n"}},
         dir / "hard.xml");
    ASSERT_EQ(Cmd({"convert", "hard.xml", "hard.po"}).exitCode, 0);
    const TRunResult r = test::Run(msgfmt, {"-c", "-o", "/dev/null", "hard.po"}, dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.err;

    // U+0004 cannot pass msgfmt; the conversion says so and keeps it.
    Save({{"a.std", 0, "x\x04y", ""}}, dir / "eot.xml");
    const TRunResult eot = Cmd({"convert", "eot.xml", "eot.po"});
    EXPECT_EQ(eot.exitCode, 0);
    EXPECT_NE(eot.err.find("eot.po: item a.std:0: its text holds U+0004, which gettext tools refuse"),
              std::string::npos)
        << eot.err;
    EXPECT_NE(test::Run(msgfmt, {"-c", "-o", "/dev/null", "eot.po"}, dir.Path()).exitCode, 0);
    ASSERT_EQ(Cmd({"convert", "eot.po", "eot-back.xml"}).exitCode, 0);
    EXPECT_EQ(Load(dir / "eot-back.xml"), (std::vector<TRow>{{"a.std", 0, "x\x04y", ""}}));
}

TEST_F(Tools, XmllintFindsTheXLIFFWellFormed)
{
    REQUIRE_TOOL(xmllint, "xmllint", "libxml2-utils");
    rows.push_back({"text\\extra.std", 9, "bell\x07 and form feed\x0C \xEF\xBF\xBF", "cloche\x07"});
    Save(rows, dir / "export.xml");
    ASSERT_EQ(Cmd({"convert", "export.xml", "fr.xlf"}).exitCode, 0);
    const TRunResult r = test::Run(xmllint, {"--noout", "fr.xlf"}, dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

TEST_F(Tools, PocountCountsWhatStatsCountsInPOAndXLIFF)
{
    REQUIRE_TOOL(pocount, "pocount", "translate-toolkit");
    ASSERT_EQ(Cmd({"convert", "export.xml", "fr.po"}).exitCode, 0);
    ASSERT_EQ(Cmd({"convert", "export.xml", "fr.xlf"}).exitCode, 0);
    const TRunResult stats = Cmd({"stats", "export.xml"});
    EXPECT_NE(stats.out.find(" " + std::to_string(translated) + " translated, " + std::to_string(untranslated) +
                             " untranslated, 1 empty"),
              std::string::npos)
        << stats.out;
    for (const char* file : {"fr.po", "fr.xlf"}) {
        SCOPED_TRACE(file);
        const TCounts c = PoCount(pocount, file, dir.Path());
        EXPECT_EQ(c.translated, translated);
        EXPECT_EQ(c.fuzzy, 0);
        EXPECT_EQ(c.untranslated, untranslated);
    }
}

TEST_F(Tools, FilesWrittenByTranslateToolkitComeBack)
{
    REQUIRE_TOOL(po2xliff, "po2xliff", "translate-toolkit");
    REQUIRE_TOOL(xliff2po, "xliff2po", "translate-toolkit");
    ASSERT_EQ(Cmd({"convert", "export.xml", "fr.po"}).exitCode, 0);
    ASSERT_EQ(Cmd({"convert", "export.xml", "fr.xlf"}).exitCode, 0);

    // PO -> Translate Toolkit's XLIFF -> exchange file, made from it alone.
    TRunResult r = test::Run(po2xliff, {"fr.po", "tt.xlf"}, dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = Cmd({"convert", "tt.xlf", "from-xlf.xml"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Load(dir / "from-xlf.xml"), rows);

    // XLIFF -> Translate Toolkit's PO -> exchange file, made from it alone.
    r = test::Run(xliff2po, {"fr.xlf", "tt.po"}, dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = Cmd({"convert", "tt.po", "from-po.xml"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Load(dir / "from-po.xml"), rows);

    // And into the exchange file itself: matched by identity, nothing changes.
    const std::string before = test::ReadFile(dir.Path() / "export.xml");
    r = Cmd({"convert", "tt.po", "export.xml"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(test::ReadFile(dir.Path() / "export.xml"), before);
}

TEST_F(Tools, ATranslationMadeInTheToolReachesTheGame)
{
    REQUIRE_TOOL(msgfmt, "msgfmt", "gettext");
    // A translator's round: PO out, translated (here by hand), checked by
    // msgfmt, back into the exchange file, imported into the data files.
    ASSERT_EQ(Cmd({"convert", "export.xml", "fr.po"}).exitCode, 0);
    std::string po = test::ReadFile(dir.Path() / "fr.po");
    const std::string entry = "msgctxt \"text\\\\extra.std:2\"\nmsgid \"<b>Bold</b> & 100% {0} %s\"\nmsgstr \"\"\n";
    const std::size_t at = po.find(entry);
    ASSERT_NE(at, std::string::npos);
    po.replace(at, entry.size(), "msgctxt \"text\\\\extra.std:2\"\nmsgid \"<b>Bold</b> & 100% {0} %s\"\n"
                                 "msgstr \"<b>Gras</b> & 100 % {0} %s\"\n");
    test::WriteFile(dir.Path() / "fr.po", po);
    const TRunResult checked = test::Run(msgfmt, {"-c", "-o", "/dev/null", "fr.po"}, dir.Path());
    EXPECT_EQ(checked.exitCode, 0) << checked.err;
    ASSERT_EQ(Cmd({"convert", "fr.po", "export.xml"}).exitCode, 0);
    // The « » of these translations are characters no text of the game uses.
    EXPECT_EQ(Cmd({"check", "export.xml", "--skip", "glyphs"}).exitCode, 0);
    const TRunResult dry = Cmd({"import", "root", "--dry-run"});
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_NE(dry.out.find("Nothing was written."), std::string::npos);
    ASSERT_EQ(Cmd({"import", "root"}).exitCode, 0);
    ASSERT_EQ(Cmd({"export", "root", "--xml", "again.xml"}).exitCode, 0);
    // The game's data files now hold the translations as their texts.
    std::map<std::pair<std::string, std::int32_t>, std::string> expected;
    for (const TRow& row : Load(dir / "export.xml"))
        expected[{row.fileName, row.id}] = row.translation.empty() ? row.value : row.translation;
    const std::vector<TRow> again = Load(dir / "again.xml");
    ASSERT_EQ(again.size(), rows.size() - 6) << "every item but the six of a data file the game does not have";
    std::size_t translatedInGame = 0;
    for (const TRow& row : again) {
        EXPECT_EQ(row.value, expected.at({row.fileName, row.id})) << row;
        translatedInGame += row.value.find("« ") != std::string::npos;
    }
    EXPECT_EQ(translatedInGame, static_cast<std::size_t>(translated) - 4) << "the extra items' translations aside";
}

}  // namespace
}  // namespace glossmith
