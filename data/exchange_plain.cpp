#include "data/exchange.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <pugixml.hpp>

#include "data/exchange_internal.h"
#include "support/errors.h"
#include "support/fileio.h"
#include "support/platform.h"
#include "support/textcodec.h"
#include "support/wordscan.h"
#include "support/xmlscan.h"

namespace glossmith {

using namespace exchange_detail;
using namespace scan;

namespace {

// The exchange file in the writer's own plain form, read a block at a time
// and handed on item by item, without building a document. The form: an
// optional byte-order mark, an optional declaration (UTF-8), the root items
// holding only item elements, each holding only the elements FileName, ID,
// Value and Translation, at most once each, in any order, with text that
// uses the predefined entities and character references, and whitespace
// between elements. Anything else, or any value the general reader would
// refuse, makes Read() give up with the reason; the caller then reads the
// file through the general reader, which hands on the items after those
// handed on here, or gives the exact error. Texts come out exactly as the
// general reader gives them. Text after the end of <items> is refused here
// at once, however large the file has grown meanwhile.
class TPlainReader {
public:
    TPlainReader(TReporter& reporter, const std::string& fileName, bool lines, const TItemSink& sink,
                 long long itemCount = kCountItems)
        : FReporter(reporter), FFileName(fileName), FLines(lines), FSink(sink), FItemCount(itemCount)
    {
    }

    // Counts the item tags (unless the count is known or not wanted), then
    // reads; false when the file is not in the plain form (the progress
    // maximum is set either way).
    bool Read()
    {
        const bool counted = FItemCount != kUncounted;
        const long long count = FItemCount == kCountItems ? CountItems() : counted ? FItemCount : 0;
        FReporter.SetStatus(kStatusLoad);
        FReporter.SetMax(TProgress::Item, count);
        FReporter.SetPosition(TProgress::Item, 0);

        TInputFile in(FFileName);
        xml::TScanner scanner(in);
        scanner.CountLines(FLines);
        FScanner = &scanner;
        try {
            scanner.Prologue();
            scanner.SkipBlanks();
            if (!scanner.Take("<items>"))
                xml::TScanner::GiveUp("no <items> where the document starts");
            for (;;) {
                // Keep a good stretch of the file ahead, so that an item
                // rarely runs past the end of the buffer.
                scanner.Ensure(kLookahead);
                bool item = false;
                scanner.Retrying([&] { item = ReadItem(); });
                if (!item)
                    break;
                FItem.line = scanner.LineOf(FLineTag);
                FSink(FItem);
                ++FRead;
                FReporter.Step(TProgress::Item);
                FReporter.ProcessEvents();
            }
            Epilogue();
            if (counted && FRead != count)
                xml::TScanner::GiveUp("another number of items than the file held when it was counted");
        } catch (const xml::TScanner::TGiveUp& giveUp) {
            FWhy = giveUp.why;
            FWhyLine = scanner.LineOf(scanner.Here());
            return false;
        }
        return true;
    }

    // Items handed on so far: where the item progress stands.
    long long ItemsRead() const { return FRead; }
    // Why it gave up, with the line where (when lines are counted).
    std::string WhyNot() const { return "line " + std::to_string(FWhyLine) + ": " + FWhy; }

private:
    // Occurrences of tag (which starts with "<") in text: every "<" is found
    // eight bytes at a time and compared.
    static long long CountTags(std::string_view text, std::string_view tag)
    {
        long long count = 0;
        const char* p = text.data();
        const char* const end = p + text.size();
        const auto at = [&](const char* q) {
            return static_cast<std::size_t>(end - q) >= tag.size() && std::memcmp(q, tag.data(), tag.size()) == 0;
        };
        for (; std::endian::native == std::endian::little && end - p >= 9; p += 8) {
            // A "<" followed by the tag's second byte, in the same lane of
            // two overlapping words; stray flags are weeded out by comparing.
            for (std::uint64_t m = HasByte(LoadWord(p), '<') & HasByte(LoadWord(p + 1), tag[1]); m != 0; m &= m - 1)
                count += at(p + std::countr_zero(m) / 8);
        }
        for (; p < end; ++p)
            count += *p == '<' && at(p);
        return count;
    }

    long long CountItems()
    {
        static constexpr std::string_view kTag = "<item>";
        static constexpr std::size_t kBlock = 1 << 20;
        TInputFile in(FFileName);
        std::unique_ptr<char[]> block(new char[kBlock]);
        std::size_t kept = 0;  // the end of the last block, in case a tag spans two
        long long count = 0;
        for (;;) {
            const std::size_t n = in.Read(block.get() + kept, kBlock - kept);
            if (n == 0)
                break;
            const std::string_view text(block.get(), kept + n);
            count += CountTags(text, kTag);
            kept = std::min(text.size(), kTag.size() - 1);
            std::memmove(block.get(), block.get() + text.size() - kept, kept);
            // A whole game's file takes a good part of a second.
            FReporter.ProcessEvents();
        }
        return count;
    }

    // After the last item: the closing root tag and blanks to the end.
    void Epilogue()
    {
        xml::TScanner& scanner = *FScanner;
        scanner.SkipBlanksOn();
        scanner.Ensure(16);
        if (!scanner.Take("</items>"))
            xml::TScanner::GiveUp("something other than an item in <items>");
        // Another program may have written on meanwhile.
        scanner.ReadOn();
        if (!scanner.SkipBlanksOn())
            return;
        if (*scanner.Here() == '<')
            xml::TScanner::GiveUp("markup after the end of <items>");
        throw TExchangeError::At(FFileName, LineAt(FFileName, static_cast<std::ptrdiff_t>(scanner.Offset(scanner.Here()))),
                                 "not well-formed XML: text after the end of the root element");
    }

    // The text of a field, checked to be UTF-8 as the general reader checks it.
    std::string_view Text(int field)
    {
        xml::TScanner& scanner = *FScanner;
        scanner.High() = 0;
        const std::string_view text = scanner.Text(FDecoded[field]);
        if ((scanner.High() & kHighs) != 0 && FindInvalidUTF8(text) != std::string_view::npos)
            xml::TScanner::GiveUp("text that is not UTF-8");
        return text;
    }

    // One item from its "<item>" to the end of its "</item>", into FItem;
    // false at the end of <items>, where the cursor stays.
    bool ReadItem()
    {
        xml::TScanner& scanner = *FScanner;
        scanner.SkipBlanks();
        FLineTag = scanner.Here();
        if (!scanner.Take("<item>")) {
            if (scanner.StartsWith("</items>"))
                return false;
            xml::TScanner::GiveUp("something other than an item in <items>");
        }
        std::string_view fields[kFields];
        bool seen[kFields] = {};
        for (;;) {
            scanner.SkipBlanks();
            if (scanner.Take("</item>"))
                break;
            int field;
            if (scanner.Take("<FileName")) {
                field = kFileName;
            } else if (scanner.Take("<ID")) {
                field = kID;
            } else if (scanner.Take("<Value")) {
                field = kValue;
            } else if (scanner.Take("<Translation")) {
                field = kTranslation;
                FLineTag = scanner.Here() - 12;
            } else {
                xml::TScanner::GiveUp("an element other than FileName, ID, Value and Translation in an item");
            }
            if (seen[field])
                xml::TScanner::GiveUp("an element twice in one item");
            seen[field] = true;
            if (scanner.Take("/>"))
                continue;
            if (!scanner.Take(">"))
                xml::TScanner::GiveUp("a tag of a form the plain reader does not know");
            fields[field] = Text(field);
            const bool closed = field == kFileName ? scanner.Take("</FileName>")
                                : field == kID     ? scanner.Take("</ID>")
                                : field == kValue  ? scanner.Take("</Value>")
                                                   : scanner.Take("</Translation>");
            if (!closed)
                xml::TScanner::GiveUp("an element inside a field of an item");
        }
        FIdText.assign(fields[kID]);
        if (!ParseItemID(FIdText.c_str(), FItem.id))
            xml::TScanner::GiveUp("an ID that is not a 32-bit number");
        FItem.fileName = fields[kFileName];
        FItem.value = fields[kValue];
        FItem.translation = fields[kTranslation];
        return true;
    }

    enum { kFileName, kID, kValue, kTranslation, kFields };

    TReporter& FReporter;
    const std::string& FFileName;
    const bool FLines;  // the line of each item is wanted
    const TItemSink& FSink;
    const long long FItemCount;
    xml::TScanner* FScanner = nullptr;
    TItemView FItem;                 // the item read last
    std::string FDecoded[kFields];   // its texts that needed decoding
    std::string FIdText;
    const char* FLineTag = nullptr;  // the item's Translation tag, else its item tag
    static constexpr std::size_t kLookahead = 64 << 10;
    long long FRead = 0;
    const char* FWhy = "";
    std::size_t FWhyLine = 0;
};

// Hands on every item: the plain reader first; where it gives up, the
// document reader goes on after the items already handed on. reached
// receives how many items stand before the place of an error: those handed
// on that the document reader, too, would have handed on before it.
void ReadItems(TReporter& reporter, const std::string& fileName, bool lines, const TItemSink& sink,
               long long& reached, long long itemCount = kCountItems)
{
    TGuard reset([&] {
        reporter.ClearStatus();
        reporter.SetPosition(TProgress::Item, 0);
    });
    // A whole game's file held as a document takes several times its own
    // size in memory; the writer's plain form is read without one.
    reached = 0;
    long long shown = 0;
    {
        TPlainReader plain(reporter, fileName, lines, sink, itemCount);
        if (plain.Read())
            return;
        shown = plain.ItemsRead();
    }
    LoadDocument(reporter, fileName, shown, lines, sink, &reached);
}

void LoadItems(TMyItems& items, TReporter& reporter, const std::string& fileName, std::vector<std::size_t>* lines)
{
    const std::size_t before = items.Count();
    const std::size_t linesBefore = lines != nullptr ? lines->size() : 0;
    long long reached = 0;
    try {
        ReadItems(reporter, fileName, lines != nullptr, [&](const TItemView& view) {
            TMyItem* item = items.Add(view.fileName, view.id);
            item->SetItemValue(std::string(view.value));
            item->SetItemTranslation(std::string(view.translation));
            if (lines != nullptr)
                lines->push_back(view.line);
        }, reached);
    } catch (...) {
        // As the document reader leaves it: nothing when the file is not
        // well-formed, else the items before the bad one.
        items.Truncate(before + static_cast<std::size_t>(reached));
        if (lines != nullptr)
            lines->resize(linesBefore);
        throw;
    }
}

}  // namespace

namespace exchange_detail {

bool ReadPlainItems(TReporter& reporter, const std::string& fileName, const TItemSink& sink, std::string& whyNot)
{
    TPlainReader plain(reporter, fileName, true, sink);
    if (plain.Read())
        return true;
    whyNot = plain.WhyNot();
    return false;
}

}  // namespace exchange_detail

void LoadItemsFromXML(TMyItems& items, TReporter& reporter, const std::string& fileName)
{
    LoadItems(items, reporter, fileName, nullptr);
}

void LoadItemsFromXML(TMyItems& items, TReporter& reporter, const std::string& fileName,
                      std::vector<std::size_t>& lines)
{
    LoadItems(items, reporter, fileName, &lines);
}

void ReadItemsFromXML(TReporter& reporter, const std::string& fileName, const TItemSink& sink, bool lines,
                      long long itemCount)
{
    long long reached = 0;
    ReadItems(reporter, fileName, lines, sink, reached, itemCount);
}

}  // namespace glossmith
