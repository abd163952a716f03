// SPDX-License-Identifier: MIT
#include "data/exchange.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <mutex>
#include <condition_variable>
#include <atomic>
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
#include "support/guard.h"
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
// Value, Translation and State, at most once each, and Note elements, in any
// order, with text that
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
        // A count nobody sees is not worth a pass over the file.
        const long long itemCount = FItemCount == kCountItems && !FReporter.ShowsProgress() ? kUncounted : FItemCount;
        const bool counted = itemCount != kUncounted;
        const long long count = itemCount == kCountItems ? CountItems() : counted ? itemCount : 0;
        if (FReporter.StopAsked()) {
            FStopped = true;
            return true;
        }
        FReporter.SetStatus(kStatusLoad);
        FReporter.SetMax(TProgress::Item, count);
        FReporter.SetPosition(TProgress::Item, 0);

        TInputFile in(FFileName);
        if (FFrom != 0)
            in.ReadFrom(FFrom);
        xml::TScanner scanner(in);
        scanner.StartAt(FFrom);
        scanner.CountLines(FLines && FFrom == 0 && FTo == 0);
        FScanner = &scanner;
        try {
            if (FFrom == 0) {
                scanner.Prologue();
                scanner.SkipBlanks();
                if (!scanner.Take("<items>"))
                    xml::TScanner::GiveUp("no <items> where the document starts");
            }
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
                if (FReporter.StopAsked()) {
                    FStopped = true;
                    return true;
                }
            }
            if (FTo == 0)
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

    // Reads only a part of the file: from the "<" of an item's tag after the
    // start of <items> up to the "<" of another (or the end of the file when
    // to is 0). Lines are not counted then, and a part that does not end at
    // an item is not in the plain form.
    void Part(std::uint64_t from, std::uint64_t to)
    {
        FFrom = from;
        FTo = to;
    }

    // Items handed on so far: where the item progress stands.
    long long ItemsRead() const { return FRead; }
    // Whether Read() ended early on a stop asked for (StopAsked).
    bool Stopped() const { return FStopped; }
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

    long long CountItems() { return CountItemTags(FReporter, FFileName, 0, 0); }

public:
    // Occurrences of "<item>" from offset from up to to (0: the end).
    static long long CountItemTags(TReporter& reporter, const std::string& fileName, std::uint64_t from,
                                   std::uint64_t to)
    {
        static constexpr std::string_view kTag = "<item>";
        static constexpr std::size_t kBlock = 1 << 20;
        TInputFile in(fileName);
        if (from != 0 || to != 0)
            in.ReadFrom(from, to == 0 ? ~0ull : to - from);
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
            reporter.ProcessEvents();
            if (reporter.StopAsked())
                break;
        }
        return count;
    }

private:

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
        if (FTo != 0 && scanner.Offset(scanner.Here()) >= FTo) {
            if (scanner.Offset(scanner.Here()) > FTo)
                xml::TScanner::GiveUp("a part that does not end where an item starts");
            return false;
        }
        if (!scanner.Take("<item>")) {
            if (scanner.StartsWith("</items>"))
                return false;
            xml::TScanner::GiveUp("something other than an item in <items>");
        }
        std::string_view fields[kAll];
        bool seen[kAll] = {};
        std::size_t notes = 0;
        int next = 0;  // in the writer's own layout, the field that comes next
        for (;;) {
            int field;
            // The writer's layout is taken a field at a time in one compare;
            // anything else, from where it first differs, the general way.
            if (next <= kFields && TakeWriters(next)) {
                if (next == kFields)
                    break;
                field = next++;
                if (field == kTranslation)
                    FLineTag = scanner.Here() - 12;
            } else {
                next = kFields + 1;
                scanner.SkipBlanks();
                if (scanner.Take("</item>"))
                    break;
                if (scanner.Take("<FileName")) {
                    field = kFileName;
                } else if (scanner.Take("<ID")) {
                    field = kID;
                } else if (scanner.Take("<Value")) {
                    field = kValue;
                } else if (scanner.Take("<Translation")) {
                    field = kTranslation;
                    FLineTag = scanner.Here() - 12;
                } else if (scanner.Take("<State")) {
                    field = kState;
                } else if (scanner.Take("<Note")) {
                    field = kNote;
                } else {
                    xml::TScanner::GiveUp("an element other than FileName, ID, Value, Translation, State and Note "
                                          "in an item");
                }
            }
            if (field != kNote && seen[field])
                xml::TScanner::GiveUp("an element twice in one item");
            seen[field] = true;
            if (field == kNote) {
                if (notes == FNotes.size())
                    FNotes.emplace_back();
                FNotes[notes].clear();
            }
            if (scanner.Take("/>")) {
                notes += field == kNote;
                continue;
            }
            if (!scanner.Take(">"))
                xml::TScanner::GiveUp("a tag of a form the plain reader does not know");
            fields[field] = Text(field);
            const bool closed = field == kFileName      ? scanner.Take("</FileName>")
                                : field == kID          ? scanner.Take("</ID>")
                                : field == kValue       ? scanner.Take("</Value>")
                                : field == kTranslation ? scanner.Take("</Translation>")
                                : field == kState       ? scanner.Take("</State>")
                                                        : scanner.Take("</Note>");
            if (!closed)
                xml::TScanner::GiveUp("an element inside a field of an item");
            if (field == kNote)
                FNotes[notes++].assign(fields[kNote]);
        }
        if (!IsItemState(fields[kState]))
            xml::TScanner::GiveUp("a State that is none of the known ones");
        FIdText.assign(fields[kID]);
        if (!ParseItemID(FIdText.c_str(), FItem.id))
            xml::TScanner::GiveUp("an ID that is not a 32-bit number");
        if (!seen[kFileName])
            xml::TScanner::GiveUp("an item without FileName");
        FItem.fileName = fields[kFileName];
        FItem.value = fields[kValue];
        FItem.translation = fields[kTranslation];
        FItem.state = fields[kState];
        FItem.notes = std::span<const std::string>(FNotes.data(), notes);
        return true;
    }

    // kFields: the fields of the writer's layout for an item without review
    // data (State and Note follow Translation only where an item has them).
    enum { kFileName, kID, kValue, kTranslation, kFields, kState = kFields, kNote, kAll };

    // The line break and indent the writer (AppendElement and
    // TExchangeWriter::Add) puts before the tag of field, and that tag up to
    // its end or its ">" ("/>" where empty); kFields: the item's end tag.
    bool TakeWriters(int field)
    {
        xml::TScanner& scanner = *FScanner;
        switch (field) {
        case kFileName:
            return scanner.Take("\r\n    <FileName");
        case kID:
            return scanner.Take("\r\n    <ID");
        case kValue:
            return scanner.Take("\r\n    <Value");
        case kTranslation:
            return scanner.Take("\r\n    <Translation");
        default:
            return scanner.Take("\r\n  </item>");
        }
    }

    TReporter& FReporter;
    const std::string& FFileName;
    const bool FLines;  // the line of each item is wanted
    const TItemSink& FSink;
    const long long FItemCount;
    xml::TScanner* FScanner = nullptr;
    TItemView FItem;                 // the item read last
    std::string FDecoded[kAll];      // its texts that needed decoding
    std::vector<std::string> FNotes; // its notes, each keeping its room for the next item
    std::string FIdText;
    const char* FLineTag = nullptr;  // the item's Translation tag, else its item tag
    static constexpr std::size_t kLookahead = 64 << 10;
    long long FRead = 0;
    std::uint64_t FFrom = 0, FTo = 0;  // the part read (0, 0: the whole file)
    const char* FWhy = "";
    std::size_t FWhyLine = 0;
    bool FStopped = false;
};

// Hands on every item: the plain reader first; where it gives up, the
// document reader goes on after the items already handed on. reached
// receives how many items stand before the place of an error: those handed
// on that the document reader, too, would have handed on before it.
TReadEnd ReadItemsReached(TReporter& reporter, const std::string& fileName, bool lines, const TItemSink& sink,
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
            return plain.Stopped() ? TReadEnd::Stopped : TReadEnd::Done;
        shown = plain.ItemsRead();
    }
    return LoadDocument(reporter, fileName, shown, lines, sink, &reached);
}

// Files from this size on are read in two halves at once.
constexpr long long kHalvesFrom = 32ll << 20;

// The offset of the first "<item>" at or after the middle of the file
// (within a stretch after it), or 0.
std::uint64_t Middle(TInputFile& in, long long size)
{
    static constexpr std::size_t kLook = 256 << 10;
    const auto middle = static_cast<std::uint64_t>(size / 2);
    in.ReadFrom(middle, kLook);
    std::string stretch(kLook, '\0');
    std::size_t got = 0;
    while (got < kLook) {
        const std::size_t n = in.Read(stretch.data() + got, kLook - got);
        if (n == 0)
            break;
        got += n;
    }
    const std::size_t at = std::string_view(stretch.data(), got).find("<item>");
    return at == std::string_view::npos ? 0 : middle + at;
}

// The reporter of the half read here: its steps and those of the other
// half (counted in other) move the item bar of to, a few hundred at a time;
// its events go through.
class THalfProgress : public TNullReporter {
public:
    THalfProgress(TReporter& to, const std::atomic<long long>& other) : FTo(to), FOther(other) {}
    void Show() { FTo.SetPosition(TProgress::Item, FOwn + FOther.load(std::memory_order_relaxed)); }

protected:
    void DoStep(TProgress bar) override
    {
        if (bar == TProgress::Item && ++FOwn % 256 == 0)
            Show();
    }
    void DoProcessEvents() override { FTo.ProcessEvents(); }
    bool DoStopAsked() const override { return FTo.StopAsked(); }
    bool DoPaintsOnThisThread() const override { return FTo.PaintsOnThisThread(); }
    bool DoShowsProgress() const override { return FTo.ShowsProgress(); }

private:
    TReporter& FTo;
    const std::atomic<long long>& FOther;
    long long FOwn = 0;
};

// The other half's reporter: it counts the steps, and stops the reading
// once this half has ended.
class TStepCounter : public TNullReporter {
public:
    std::atomic<long long> steps{0};
    std::atomic<bool> stop{false};

protected:
    bool DoStopAsked() const override { return stop.load(std::memory_order_relaxed); }
    void DoStep(TProgress bar) override
    {
        if (bar == TProgress::Item)
            steps.fetch_add(1, std::memory_order_relaxed);
    }
};

}  // namespace

namespace exchange_detail {

TReadEnd LoadItems(TMyItems& items, TReporter& reporter, const std::string& fileName,
                   std::vector<std::size_t>* lines)
{
    const std::size_t before = items.Count();
    const std::size_t linesBefore = lines != nullptr ? lines->size() : 0;
    long long reached = 0;
    TReadEnd end = TReadEnd::Done;
    try {
        end = ReadItemsReached(reporter, fileName, lines != nullptr, [&](const TItemView& view) {
            TMyItem* item = items.Add(view.fileName, view.id);
            item->SetItemValue(std::string(view.value));
            item->SetItemTranslation(std::string(view.translation));
            TakeReview(*item, view);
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
    if (end == TReadEnd::Stopped) {
        // Nothing half: a stopped load appends nothing.
        items.Truncate(before);
        if (lines != nullptr)
            lines->resize(linesBefore);
    }
    return end;
}

bool ReadPlainItems(TReporter& reporter, const std::string& fileName, const TItemSink& sink, std::string& whyNot)
{
    TPlainReader plain(reporter, fileName, true, sink);
    if (plain.Read())
        return true;
    whyNot = plain.WhyNot();
    return false;
}

// The second half of a file read in halves, on its own thread: its items
// as counted first, then whether it was read in the plain form, how many
// items it held and what it threw, each set under the mutex.
struct TSecondHalf {
    std::mutex mutex;
    std::condition_variable changed;
    long long count = -1;
    bool done = false, read = false;
    long long items = 0;
    std::exception_ptr error;

    void Read(TStepCounter& counter, const std::string& fileName, std::uint64_t middle, bool counted,
              const TItemSink& sink)
    {
        bool wasRead = false;
        long long held = 0;
        std::exception_ptr thrown;
        try {
            const long long counting = counted ? TPlainReader::CountItemTags(counter, fileName, middle, 0) : 0;
            {
                std::lock_guard lock(mutex);
                count = counting;
            }
            changed.notify_all();
            TPlainReader plain(counter, fileName, false, sink, kUncounted);
            plain.Part(middle, 0);
            wasRead = plain.Read();
            held = plain.ItemsRead();
        } catch (...) {
            thrown = std::current_exception();
        }
        std::lock_guard lock(mutex);
        done = true;
        read = wasRead;
        items = held;
        error = thrown;
        changed.notify_all();
    }
};

long long ReadInHalves(TReporter& reporter, const std::string& fileName, const TItemSink& first,
                       const TItemSink& second, bool counted)
{
    std::uint64_t middle = 0;
    {
        TInputFile in(fileName);
        const long long size = in.Size();
        if (size < kHalvesFrom)
            return -1;
        middle = Middle(in, size);
    }
    if (middle == 0)
        return -1;
    TGuard reset([&] {
        reporter.ClearStatus();
        reporter.SetPosition(TProgress::Item, 0);
    });
    reporter.SetStatus(kStatusLoad);
    reporter.SetMax(TProgress::Item, 0);
    reporter.SetPosition(TProgress::Item, 0);

    // The second half is counted and read on a second thread, the first here.
    TStepCounter counter;
    THalfProgress progress(reporter, counter.steps);
    TSecondHalf half;
    std::thread other([&] { half.Read(counter, fileName, middle, counted, second); });
    // However this half ends, the other is stopped where it stands and
    // waited for.
    TGuard joinAlways([&] {
        counter.stop = true;
        other.join();
    });
    // Waits until the other half has counted (or read) its items, letting
    // events through meanwhile; false when a stop was asked for meanwhile.
    const auto waitFor = [&](const auto& ready) {
        std::unique_lock lock(half.mutex);
        while (!half.changed.wait_for(lock, std::chrono::milliseconds(20), ready)) {
            lock.unlock();
            progress.Show();
            reporter.ProcessEvents();
            if (reporter.StopAsked())
                return false;
            lock.lock();
        }
        return true;
    };

    const long long firstCount = counted ? TPlainReader::CountItemTags(reporter, fileName, 0, middle) : 0;
    if (reporter.StopAsked() || !waitFor([&] { return half.count >= 0 || half.done; }))
        return -1;
    reporter.SetMax(TProgress::Item, firstCount + std::max(half.count, 0ll));
    TPlainReader plain(progress, fileName, false, first, kUncounted);
    plain.Part(0, middle);
    const bool firstRead = plain.Read();
    const long long firstItems = plain.ItemsRead();
    if (plain.Stopped())
        return -1;  // the reading in one piece stops at once, too
    if (!waitFor([&] { return half.done; }))
        return -1;
    progress.Show();
    if (half.error) {
        // A file that cannot be read is an error however it is read; the
        // rest is for the reading in one piece to say exactly.
        try {
            std::rethrow_exception(half.error);
        } catch (const TFileError&) {
            throw;
        } catch (...) {
            return -1;
        }
    }
    if (!firstRead || !half.read ||
        (counted && (firstItems != firstCount || firstItems + half.items != firstCount + half.count)))
        return -1;
    return firstItems;
}

TReadEnd ReadItems(TReporter& reporter, const std::string& fileName, const TItemSink& sink, bool lines,
                   long long itemCount)
{
    long long reached = 0;
    return ReadItemsReached(reporter, fileName, lines, sink, reached, itemCount);
}

}  // namespace exchange_detail
}  // namespace glossmith
