// SPDX-License-Identifier: MIT
// What the fuzz targets share: a scratch exchange file, the texts of a
// collection, and a check that stops the run with a message when a property
// does not hold.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include <unistd.h>

#include "batch/convert.h"
#include "batch/convert_context.h"
#include "data/datafile.h"
#include "formats/po.h"
#include "formats/xliff.h"
#include "formats/csv.h"
#include "support/errors.h"
#include "data/exchange.h"
#include "data/exchange_internal.h"
#include "support/fileio.h"
#include "data/items.h"
#include "support/report.h"
#include "support/xmlscan.h"

namespace glossmith::fuzz {

inline constexpr const char* kRelativeName = "text\\fuzz.std";

// Stops the run (libFuzzer then saves the input) when a property fails.
inline void Require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "property failed: %s\n", what);
        std::abort();
    }
}

// A scratch file of this process for the exchange file routines, which work
// on paths. Memory-backed where there is such a folder: the saves flush to
// disk, which would slow every run down to the disk's pace.
inline std::string ScratchPath(const char* name)
{
    std::error_code ec;
    const std::filesystem::path folder =
        std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                      : std::filesystem::temp_directory_path();
    return (folder / ("glossmith-fuzz-" + std::to_string(::getpid()) + "-" + name)).string();
}

inline void WriteScratch(const std::string& path, std::string_view bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    Require(f != nullptr, "scratch file can be created");
    Require(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(), "scratch file can be written");
    std::fclose(f);
}

// The text the rebuild writes for each item, in collection order.
inline std::vector<std::string> Texts(const TMyItems& items)
{
    std::vector<std::string> texts;
    items.ForEach([&](const TMyItem& item) {
        texts.push_back(item.ItemTranslation().empty() ? item.ItemValue() : item.ItemTranslation());
    });
    return texts;
}

// Exports items to an exchange file, loads it back and rebuilds source from
// what was loaded; returns the texts the rebuilt file reads back with.
inline std::vector<std::string> RoundTripTexts(const TMyItems& items, std::string_view source)
{
    static const std::string xml = ScratchPath("export.xml");
    TNullReporter reporter;
    SaveItemsToXML(items, reporter, xml);
    TMyItems loaded;
    LoadItemsFromXML(loaded, reporter, xml);
    const std::string rebuilt = BuildDataFile(source, "fuzz.std", kRelativeName, loaded, reporter);
    TMyItems back;
    Require(TDataFileReader::FromBytes(rebuilt).Read(back, reporter, kRelativeName), "a rebuilt file reads completely");
    Require(!TDataFileReader::FromBytes(rebuilt).Unkept().Any(), "a rebuilt file holds nothing the next rebuild drops");
    return Texts(back);
}

// True when both collections hold the same items in the same order.
inline bool SameItems(const TMyItems& a, const TMyItems& b)
{
    if (a.Count() != b.Count())
        return false;
    for (std::size_t i = 0; i < a.Count(); ++i) {
        const TMyItem& x = *a.Items(i);
        const TMyItem& y = *b.Items(i);
        if (x.ItemFileName() != y.ItemFileName() || x.ItemIDNum() != y.ItemIDNum() ||
            x.ItemValue() != y.ItemValue() || x.ItemTranslation() != y.ItemTranslation() ||
            x.ItemState() != y.ItemState() || x.ItemNotes() != y.ItemNotes())
            return false;
    }
    return true;
}

// Gives every third item a translation, so that rebuilds mix both texts.
inline void TranslateSome(TMyItems& items)
{
    for (std::size_t i = 0; i < items.Count(); i += 3) {
        TMyItem& item = *items.Items(i);
        item.SetItemTranslation("\xC3\xA9" + item.ItemValue());
    }
}

// A rebuilt file keeps the header and every entry byte it does not lay out,
// and reads back completely with the text of each item.
inline void CheckRebuilt(std::string_view source, std::string_view rebuilt, TMyItems& items)
{
    TNullReporter reporter;
    TMyItems back;
    Require(TDataFileReader::FromBytes(rebuilt).Read(back, reporter, kRelativeName), "a rebuilt file reads completely");
    Require(back.Count() == items.Count(), "one entry per item read");
    Require(rebuilt.substr(0, kHeaderSize) == source.substr(0, kHeaderSize), "header kept");
    for (std::size_t n = 0; n < back.Count(); ++n) {
        const TMyItem* item = items.GetByID(kRelativeName, static_cast<std::int32_t>(n));
        Require(item != nullptr, "every entry has its item");
        const std::string& text = item->ItemTranslation().empty() ? item->ItemValue() : item->ItemTranslation();
        Require(back.Items(n)->ItemValue() == text, "rebuilt text reads back");
        const std::size_t at = kHeaderSize + kEntrySize * n;
        for (std::size_t b = 0; b < kEntrySize; ++b) {
            const bool laidOut = (b >= kEntryLengthOffset && b < kEntryLengthOffset + 2) ||
                                 (b >= kEntryLengthBlockOffset && b < kEntryLengthBlockOffset + 2) ||
                                 (b >= kEntryOffsetOffset && b < kEntryOffsetOffset + 4);
            Require(laidOut || rebuilt[at + b] == source[at + b], "uninterpreted entry bytes kept");
        }
    }
}

// The three fuzz targets' bodies, also run by the test suite over the kept
// crash inputs.

// Reader: a file read completely comes back with the same texts after
// export, load and rebuild.
inline void CheckDataFile(std::string_view bytes)
{
    TNullReporter reporter;
    TMyItems read;
    // What a rebuild drops lies in the file, counted once.
    const TUnkeptBytes unkept = TDataFileReader::FromBytes(bytes).Unkept();
    Require(unkept.after + unkept.between + unkept.extraBytes <= bytes.size(), "unkept bytes lie in the file");
    if (!TDataFileReader::FromBytes(bytes).Read(read, reporter, kRelativeName))
        return;
    Require(RoundTripTexts(read, bytes) == Texts(read), "read, export, load, rebuild, read gives the same texts");
}

// The exchange file converted to PO item by item as it is read: the PO
// writer's bytes for the loaded items, the later ones of an identity left
// out; for a file the loader refuses, the loader's error and no file.
inline void CheckConvertedToPO(const std::string& input, TMyItems& loaded, const std::string* loadError)
{
    static const std::string po = ScratchPath("converted.po");
    RemoveFile(po);
    TNullReporter reporter;
    TConvertOptions options;
    options.from = TFormat::Exchange;
    options.to = TFormat::Po;
    options.write.targetLanguage = "fr";
    options.write.date = "2026-12-15 07:40+0000";
    std::string error;
    try {
        ConvertFile(input, po, options, reporter);
    } catch (const TError& e) {
        error = e.what();
    }
    if (loadError != nullptr) {
        Require(error == *loadError, "converting fails as loading does");
        Require(!FileExists(po) && !FileExists(po + ".tmp"), "a failed conversion leaves no file");
        return;
    }
    Require(error.empty(), "what loads converts to PO");
    std::vector<bool> skip(loaded.Count(), false);
    loaded.ForEach([&](const TMyItem& item) {
        skip[item.Index()] = loaded.GetByID(item.ItemFileName(), item.ItemIDNum()) != &item;
    });
    options.write.skip = &skip;
    // Each entry with its place in the game, as convert writes it.
    std::string expected;
    {
        TContextWriter writer(std::make_unique<TPOWriter>(expected, options.write));
        loaded.ForEach([&](const TMyItem& item) {
            if (!options.write.Skipped(item.Index()))
                writer.Item(item.ItemFileName(), item.ItemIDNum(), item.ItemValue(), item.ItemTranslation(),
                            TReview{item.ItemState(), item.ItemNotes(), std::nullopt});
        });
        writer.End();
    }
    Require(ReadWholeFile(po) == expected, "converting item by item writes the PO of the loaded items");
}

// Loader: the block reader of the writer's form and the document reader
// agree, the item-by-item reader hands on what the loader appends (or fails
// alike), and what they load survives a save and a second load unchanged.
inline void CheckExchange(std::string_view bytes)
{
    static const std::string input = ScratchPath("input.xml"), again = ScratchPath("again.xml");
    WriteScratch(input, bytes);
    TNullReporter reporter;
    TMyItems loaded, document, streamed;
    bool refused = false, documentRefused = false;
    std::string loadError, streamError;
    try {
        LoadItemsFromXML(loaded, reporter, input);
    } catch (const TError& e) {
        refused = true;  // refused with a message: fine
        loadError = e.what();
    }
    try {
        TExchangeReader(reporter, input).Read([&](const TItemView& v) {
            TMyItem* item = streamed.Add(v.fileName, v.id);
            item->SetItemValue(std::string(v.value));
            item->SetItemTranslation(std::string(v.translation));
            item->SetItemState(std::string(v.state));
            item->SetItemNotes(std::vector<std::string>(v.notes.begin(), v.notes.end()));
        });
    } catch (const TError& e) {
        streamError = e.what();
    }
    Require(streamError == loadError, "reading item by item fails as loading does");
    Require(refused || SameItems(loaded, streamed), "reading item by item gives the items loaded");
    CheckConvertedToPO(input, loaded, refused ? &loadError : nullptr);
    try {
        TExchangeReader(reporter, input, {.document = true}).Load(document);
    } catch (const TError&) {
        documentRefused = true;
    }
    Require(refused == documentRefused, "both readers refuse the same files");
    if (refused)
        return;
    std::size_t badAt = 0;
    std::string bad;
    Require(!xml::FindFault(bytes, badAt, bad),
            "a file with an undefined entity, a stray & or text after the root is refused");
    Require(SameItems(loaded, document), "both readers load the same items");
    SaveItemsToXML(loaded, reporter, again);
    TMyItems reloaded;
    LoadItemsFromXML(reloaded, reporter, again);
    Require(SameItems(loaded, reloaded), "load, save, load gives the same items");
}

// Rebuild from the bytes with the items the reader took from them, some
// translated: a rebuild that succeeds reads back completely with the items'
// texts and keeps every byte it does not lay out.
inline void CheckRebuild(std::string_view bytes)
{
    TNullReporter reporter;
    TMyItems items;
    TDataFileReader::FromBytes(bytes).Read(items, reporter, kRelativeName);
    TranslateSome(items);
    std::string rebuilt;
    try {
        rebuilt = BuildDataFile(bytes, "fuzz.std", kRelativeName, items, reporter);
    } catch (const TDataFileError&) {
        return;  // damaged source or missing item: refused with a message
    }
    CheckRebuilt(bytes, rebuilt, items);
    // Untranslated entries keep their text bytes exactly, valid UTF-8 or not.
    const TDataFileReader before = TDataFileReader::FromBytes(bytes), after = TDataFileReader::FromBytes(rebuilt);
    for (std::size_t n = 0; n < items.Count(); ++n)
        if (items.GetByID(kRelativeName, static_cast<std::int32_t>(n))->ItemTranslation().empty())
            Require(after.EntryText(n) == before.EntryText(n), "untouched entries keep their bytes");
}

// The translation file readers on arbitrary bytes. PO and CSV: the file read
// a few bytes at a time gives exactly what the whole text gives (the same
// units in the same order, or the same error). XLIFF: the reader of the
// writer's own form, with its hand-over to the document reader, gives what
// the document reader alone gives, from the text and from the file. The
// first byte picks the reader and the block size.
namespace translation_detail {
struct TOutcome {
    std::string units;  // every unit handed on, in order
    std::string error;  // "" when the reading ended well
    bool operator==(const TOutcome&) const = default;
};

inline TOutcome Outcome(const std::function<void(const TUnitSink&)>& read)
{
    TOutcome out;
    try {
        read([&out](TUnit& u) {
            out.units += ItemIdentity(u.fileName, u.id) + '\0' + u.value + '\0' + u.translation + '\0' +
                         std::to_string(u.fuzzy) + ' ' + std::to_string(u.line) + '\n';
        });
    } catch (const TError& e) {
        out.error = std::string("error: ") + e.what();
    }
    return out;
}

}  // namespace translation_detail

inline void CheckTranslation(std::string_view bytes)
{
    using translation_detail::Outcome;
    using translation_detail::TOutcome;
    if (bytes.empty())
        return;
    const auto first = static_cast<unsigned char>(bytes[0]);
    const bool po = (first & 1) != 0;
    const std::size_t blockSize = 1 + (first >> 2);
    const std::string_view text = bytes.substr(1);
    static const std::string path = ScratchPath("translation.txt");
    WriteScratch(path, text);
    if ((first & 2) != 0) {
        // The document reader parses the whole file before its first unit;
        // the plain one may have handed on units before it hands over and
        // the document reader fails. So: the same units, or the same error.
        const TOutcome document =
            Outcome([&](const TUnitSink& sink) { xliff_detail::ReadXLIFFDocument(text, path, sink); });
        for (const TOutcome& other : {Outcome([&](const TUnitSink& sink) { ReadXLIFF(text, path, sink); }),
                                      Outcome([&](const TUnitSink& sink) { ReadXLIFFFile(path, sink); })})
            Require(document.error.empty() ? other == document : other.error == document.error,
                    "the XLIFF readers of text and file give what the document reader gives");
        return;
    }
    const TOutcome whole = Outcome([&](const TUnitSink& sink) {
        po ? ReadPO(text, path, sink) : ReadCSV(text, path, sink);
    });
    const TOutcome blocks = Outcome([&](const TUnitSink& sink) {
        po ? ReadPOFile(path, sink, blockSize) : ReadCSVFile(path, sink, blockSize);
    });
    Require(whole == blocks, "read in blocks, a file gives what its whole text gives");
}

}  // namespace glossmith::fuzz
