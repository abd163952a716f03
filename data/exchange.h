// SPDX-License-Identifier: MIT
// The XML exchange file that translators work on:
//
//   <items>
//     <item>
//       <FileName>text\menu.std</FileName>
//       <ID>0</ID>
//       <Value>...</Value>
//       <Translation>...</Translation>
//       <State>needs-review</State>      (optional: see kStateNeedsReview)
//       <Note>...</Note>                 (optional, any number)
//     </item>
//
// State and Note come after Translation and are written only where an item
// has them, so a file without review data is what it always was; readers
// that know only the first four elements find them by name and are not
// disturbed by the others.
//   </items>
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/items.h"
#include "support/fileio.h"
#include "support/report.h"

namespace glossmith {

// Writes every item, in collection order, to fileName. The file is replaced
// atomically: an earlier file stays as it was until the new one is complete.
// Texts come back exactly as written, whitespace and control characters
// included. beforeRename, when given, runs just before the file is put in
// place; what it throws leaves the earlier file as it was. Where the
// reporter's StopAsked() says so after an item, nothing is written.
TWriteEnd SaveItemsToXML(const TMyItems& items, TReporter& reporter, const std::string& fileName,
                         const std::function<void()>& beforeRename = {});

// Writes the exchange file one item at a time onto out (a file being written
// by WriteFileAtomically): the bytes SaveItemsToXML writes for the same items.
class TExchangeWriter {
public:
    explicit TExchangeWriter(TOutputFile& out);
    // state and notes are written only when not empty.
    void Add(std::string_view fileName, std::int32_t id, std::string_view value, std::string_view translation,
             std::string_view state = {}, std::span<const std::string> notes = {});
    // Closes the document; nothing may be added after it.
    void Finish();

private:
    TOutputFile& FOut;
    std::string FChunk;
    std::string FFileName, FFileNameLine;  // of the item before: a run of one data file escapes it once
    bool FFileNameKnown = false;
};

namespace exchange_detail {
// The status texts while the exchange file is written and read.
inline constexpr const char* kStatusSave = "Exporting data to XML...";
inline constexpr const char* kStatusLoad = "Importing data from XML...";
}  // namespace exchange_detail

// One item as a reader hands it on; the views hold only during the call.
struct TItemView {
    std::string_view fileName;
    std::int32_t id = 0;
    std::string_view value;
    std::string_view translation;
    std::size_t line = 0;  // of its Translation element, or of the item where it has none
    std::string_view state;             // empty where the item has none
    std::span<const std::string> notes;  // in document order
};
using TItemSink = std::function<void(const TItemView&)>;

// How the items are counted before they are read (TReadOptions::itemCount),
// or the number a caller that read the file just before found.
// kCountItems: counted first (a quick pass) for the progress, where the
// reporter shows it (ShowsProgress). kUncounted: not counted. kCountAlways:
// counted whether or not a progress bar shows them, for a caller that sizes
// its tables by Counted().
inline constexpr long long kCountItems = -1, kUncounted = -2, kCountAlways = -3;

// How a reading ended: at the end of the file, or early, at a stop asked
// for (the reporter's StopAsked(), checked after each item).
enum class TReadEnd { Done, Stopped };

struct TReadOptions {
    // Each item's line (TItemView::line); without, every line is 0, which
    // saves a pass over every text for callers that do not show them.
    bool lines = true;
    long long itemCount = kCountItems;
    // Read() reads on a second thread, a few blocks of items ahead of the
    // sink, which works on the last ones meanwhile. Next() always reads so.
    bool ahead = false;
    // Load() and Read() go through a whole XML document in memory, whatever
    // the file's form: what a file in the writer's plain form gives read a
    // block at a time.
    bool document = false;
};

// The reader of an exchange file: one item per child of the root element
// items, in document order. It throws TExchangeError naming the file and
// line on anything it cannot read. A file in the writer's own form is read
// a block at a time; any other as a whole document, with the same result.
// It reports on reporter: the status, the item bar (a step per item) and
// the events after each item; where reporter's StopAsked() says so after
// them, the reading ends there and says it stopped.
class TExchangeReader {
public:
    TExchangeReader(TReporter& reporter, const std::string& fileName, const TReadOptions& options = {});
    ~TExchangeReader();
    TExchangeReader(const TExchangeReader&) = delete;
    TExchangeReader& operator=(const TExchangeReader&) = delete;

    // Appends the items to items, and their lines to lines where given
    // (lines are counted only then). On an error nothing is appended, except
    // the items before a bad item; when stopped, nothing.
    TReadEnd Load(TMyItems& items, std::vector<std::size_t>* lines = nullptr);

    // Hands every item on to sink as it is read, without keeping them: on an
    // error some may have been handed on already: all those before a bad
    // item, and for a file that is not well-formed XML perhaps some of its
    // first ones (Load appends none then). When stopped, the items handed
    // on are only those before the stop.
    TReadEnd Read(const TItemSink& sink);

    // The pull form: the next item, valid until the next call; nullptr after
    // the last. It reads on a second thread, a few blocks ahead; where the
    // reporter shows progress, Next() shows there what the reading would show
    // and lets its events through after each item and while it waits.
    // Throws what the reading threw, after the items handed on before it.
    // Where a stop was asked for, nullptr, and Stopped() says so. Ending the
    // reader early stops the reading.
    const TItemView* Next();
    bool Stopped() const;
    // The items the reading counted before its first, once Next() has been
    // called; 0 where it did not count. A file not in the writer's plain
    // form may hold another number of items: a size to plan with, no more.
    long long Counted() const;

    // For a caller that needs neither the items' lines nor all items in one
    // sequence: a large file in the writer's plain form is read in two
    // halves at once, the items of the first handed to first on this
    // thread, those of the second to second on another, each half in
    // document order; returns how many items the first half held. When the
    // file is small, not in the plain form, or anything about it is off (it
    // changed meanwhile, say), or a stop was asked for, returns -1: what the
    // sinks were given is to be dropped and the file read with Read(), which
    // gives the exact error (or stops at once).
    // Only a file that cannot be read at all throws. Counted first unless
    // itemCount is kUncounted.
    long long ReadHalves(const TItemSink& first, const TItemSink& second);

    // The line of each item of a file that loaded without error, by its
    // position among the items (0, 1, ...; the collection's order). indices
    // must be sorted; the result has one line per index (0 when the file has
    // fewer items). One pass over the file, without holding it as a
    // document; nothing is reported.
    std::vector<std::size_t> LinesOf(const std::vector<std::size_t>& indices);

private:
    struct TAhead;
    TReporter& FReporter;
    const std::string FFileName;
    const TReadOptions FOptions;
    std::unique_ptr<TAhead> FAhead;  // the reading of Next()
};

// The reader's collection form: appends the file's items to items. Where a
// stop was asked for, nothing is appended; reporter.StopAsked() says so.
void LoadItemsFromXML(TMyItems& items, TReporter& reporter, const std::string& fileName);

// Converts an ID text: optional leading spaces, optional sign, then decimal
// digits, or hexadecimal digits after "$", "x" or "0x". False when the text
// is not such a number or does not fit 32 bits.
bool ParseItemID(const char* text, std::int32_t& value);

// Appends text to out with the escaping of the exchange file: markup
// characters as entities, CR and other control characters as character
// references, so that reading gives back exactly the same text.
void AppendEscapedXML(std::string& out, std::string_view text);

}  // namespace glossmith
