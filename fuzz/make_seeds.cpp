// SPDX-License-Identifier: MIT
// Writes the seed corpora of the fuzz targets: small game-like data files
// from the corpus generator, their exchange files, and the bad inputs the
// tools must refuse or read around.
//
//   glossmith-fuzz-seeds OUTDIR   ->  OUTDIR/datafile, OUTDIR/exchange, OUTDIR/rebuild,
//                                     OUTDIR/translation
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/datafile.h"
#include "data/exchange.h"
#include "formats/csv.h"
#include "formats/po.h"
#include "formats/xliff.h"
#include "support/fileio.h"
#include "tools/corpus.h"

namespace fs = std::filesystem;
using namespace glossmith;

namespace {

// Makes the folder first, since an ofstream creates files but not folders. Binary mode writes each
// byte as given, so seeds with CR, LF or invalid UTF-8 reach the disk unaltered, and truncation
// replaces a seed of the same name from an earlier run.
void Put(const fs::path& dir, const std::string& name, const std::string& bytes)
{
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The highest byte comes first: 0x00FFFFFF gives 00 FF FF FF. The braces build the string from
// four separate chars, so a zero byte is an ordinary character here and does not end it.
std::string BE32(std::uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A copy of a data file with the 4 bytes at offset replaced.
std::string Patched(std::string bytes, std::size_t offset, std::uint32_t value)
{
    // A file too short to hold the 4 bytes comes back unchanged; replacing a shorter tail would
    // make it longer, and an offset past the end would throw.
    if (bytes.size() >= offset + 4)
        bytes.replace(offset, 4, BE32(value));
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: glossmith-fuzz-seeds OUTDIR\n");
        return 2;
    }
    const fs::path out = argv[1];
    TCorpusRandom random(7);
    TNullReporter reporter;
    std::vector<std::string> good;
    for (std::size_t count : {0, 1, 2, 3, 5, 8, 13}) {
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < count; ++i)
            texts.push_back(MakeText(random));
        good.push_back(MakeDataFile(texts, random));
    }
    good.push_back(MakeDataFile({"caf\xC3\xA9", "\xFF\xFE bad \xC0\x80", "", " ", "a\rb\nc\td", "<&>\"'"}, random));

    std::vector<std::string> data = good;
    const std::string& sample = good[3];  // three entries
    data.push_back(sample.substr(0, 5));                                             // shorter than the header
    data.push_back(sample.substr(0, kHeaderSize + kEntrySize + 7));                  // ends inside the table
    data.push_back(sample.substr(0, sample.size() - 6));                             // last text without terminator
    data.push_back(Patched(sample, kCountOffset, 0xFFFFFFFFu));                      // count -1
    data.push_back(Patched(sample, kCountOffset, 0x7FFFFFFFu));                      // count 2147483647
    data.push_back(Patched(sample, kCountOffset, 0));                                // count 0
    data.push_back(Patched(sample, kHeaderSize + kEntryOffsetOffset, 0x80000000u));  // negative offset
    data.push_back(Patched(sample, kHeaderSize + kEntryOffsetOffset, 0x00FFFFFFu));  // offset past the end
    for (std::size_t i = 0; i < data.size(); ++i) {
        Put(out / "datafile", "seed-" + std::to_string(i), data[i]);
        Put(out / "rebuild", "seed-" + std::to_string(i), data[i]);
    }

    // Exchange files: the export of each good data file, then hostile ones.
    const std::string scratch = (out / "scratch.xml").string();
    std::size_t n = 0;
    for (const std::string& bytes : good) {
        TMyItems items;
        TDataFileReader::FromBytes(bytes).Read(items, reporter, "text\\menus\\menu.std");
        for (std::size_t i = 0; i < items.Count(); i += 2)
            items.Items(i)->SetItemTranslation("tr " + items.Items(i)->ItemValue());
        // Review data on some: a state, notes (one with markup and a line break).
        for (std::size_t i = 0; i < items.Count(); i += 3) {
            items.Items(i)->SetItemState(i % 2 == 0 ? "needs-review" : "reviewed");
            items.Items(i)->SetItemNotes({"checked", "a <b>note</b> &\nmore"});
        }
        SaveItemsToXML(items, reporter, scratch);
        Put(out / "exchange", "seed-" + std::to_string(n++), ReadWholeFile(scratch));
        // The same items as the translation target reads them: the first
        // byte picks CSV (0), PO (1) or XLIFF (2) and a block size.
        TWriteOptions options;
        options.targetLanguage = "fr";
        options.date = "2026-12-15 07:40+0000";
        std::string po, csv, xliff;
        WritePO(po, items, options);
        WriteCSV(csv, items, options);
        WriteXLIFF(xliff, items, options);
        const std::string name = "seed-" + std::to_string(n);
        Put(out / "translation", name + "-csv", std::string(1, static_cast<char>(0 | (5 << 2))) + csv);
        Put(out / "translation", name + "-po", std::string(1, static_cast<char>(1 | (7 << 2))) + po);
        Put(out / "translation", name + "-xliff", std::string(1, static_cast<char>(2 | (3 << 2))) + xliff);
    }
    fs::remove(scratch);
    const std::string item =
        "<item><FileName>a.std</FileName><ID>0</ID><Value>v</Value><Translation>t</Translation></item>";
    const std::vector<std::string> xml = {
        "",
        "not xml at all",
        "<?xml version=\"1.0\"?><items>" + item.substr(0, 40),
        "<!DOCTYPE items [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]><items><item><Value>&b;</Value>"
        "<ID>1</ID></item></items>",
        "<!DOCTYPE items [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><items><item><Value>&x;</Value><ID>1</ID></item>"
        "</items>",
        "<items>" + std::string(200, '<') + "</items>",
        "<items><item><ID>4294967296</ID></item><item><ID>-2147483649</ID></item><item><ID>$7fffffff</ID></item>"
        "<item><ID>0x</ID></item><item><ID> -12</ID></item></items>",
        "<items><item><ID>0</ID><Translation>a <b>bold</b> move</Translation></item></items>",
        "<items><item><ID>0</ID><Value>a<!-- note -->b</Value></item></items>",
        "<items><item><ID>0</ID><Value><![CDATA[<raw & text>]]></Value></item></items>",
        "<items><!-- comment --><other><ID>1</ID></other>stray text<?pi x?></items>",
        "<items><item><ID>0</ID><Value>&#1;&#13;&#x1F600;&amp;&lt;</Value></item></items>",
        "\xEF\xBB\xBF<items>" + item + "</items>",
        "<items><item><ID>0</ID><Value>\xC3\x28</Value></item></items>",
        "<items><item><Note>n</Note><ID>0</ID><State>needs-review</State><Note/><State>reviewed</State></item>"
        "<item><ID>1</ID><State>fuzzy</State></item><item><ID>2</ID><Note><b>x</b></Note></item></items>",
    };
    for (const std::string& bytes : xml)
        Put(out / "exchange", "seed-" + std::to_string(n++), bytes);
    return 0;
}
