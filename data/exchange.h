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
// place; what it throws leaves the earlier file as it was.
void SaveItemsToXML(const TMyItems& items, TReporter& reporter, const std::string& fileName,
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

// Appends one item per child of the root element items, in document order.
// Throws TExchangeError naming the file and line on anything it cannot read;
// nothing is appended then, except the items before a bad item. A file in
// the writer's own form is read a block at a time; any other goes through
// LoadItemsFromXMLDocument, with the same result.
void LoadItemsFromXML(TMyItems& items, TReporter& reporter, const std::string& fileName);
// The same, also giving the line of each item appended, in order: the line of
// its Translation element, or of the item where it has none. For messages
// about items (the check, the converters) without reading the file again.
void LoadItemsFromXML(TMyItems& items, TReporter& reporter, const std::string& fileName,
                      std::vector<std::size_t>& lines);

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

// Reads the items of an exchange file one at a time, in document order,
// without keeping them: what LoadItemsFromXML would append, each once, with
// the same errors and the same reporting. Items are handed on as they are
// read, so on an error some may have been handed on already: all those
// before a bad item, and for a file that is not well-formed XML perhaps some
// of its first ones (LoadItemsFromXML appends none then).
// Without lines the items' lines are not counted (each line is 0), which
// saves a pass over every text for callers that do not show them.
// itemCount: kCountItems counts the items first (a quick pass) for the
// progress, where the reporter shows it (ShowsProgress); a caller that read
// the file just before passes the number it found, and kUncounted leaves
// the count out.
inline constexpr long long kCountItems = -1, kUncounted = -2;
void ReadItemsFromXML(TReporter& reporter, const std::string& fileName, const TItemSink& sink, bool lines = true,
                      long long itemCount = kCountItems);

// ReadItemsFromXML on a second thread, a few blocks of items ahead of the
// caller, who takes them one at a time: reading and decoding the next items
// while the caller works on the last ones. With progress, Next() shows there
// what the reading would show (its status and item bar, a step per item)
// and lets its events through after each item and while it waits for the
// reading; without, nothing is reported. Ending it early (the destructor)
// stops the reading. itemCount as for ReadItemsFromXML, or kCountAlways:
// the items are counted first whether or not a progress bar shows them, for
// a caller that sizes its tables by Counted().
inline constexpr long long kCountAlways = -3;
class TItemsAhead {
public:
    TItemsAhead(const std::string& fileName, bool lines, long long itemCount, TReporter* progress = nullptr);
    ~TItemsAhead();
    TItemsAhead(const TItemsAhead&) = delete;
    TItemsAhead& operator=(const TItemsAhead&) = delete;

    // The next item, valid until the next call; nullptr after the last.
    // Throws what the reading threw, after the items handed on before it.
    const TItemView* Next();
    // The items the reading counted before its first, once Next() has been
    // called; 0 where it did not count. A file not in the writer's plain
    // form may hold another number of items: a size to plan with, no more.
    long long Counted() const { return FCounted; }

private:
    struct TState;
    std::unique_ptr<TState> FState;
    TItemView FItem;
    long long FCounted = 0;
};

// For a caller that needs neither the items' lines nor all items in one
// sequence: a large file in the writer's plain form is read in two halves at
// once, the items of the first handed to first on this thread, those of the
// second to second on another, each half in document order; returns how many
// items the first half held. When the file is small, not in the plain form,
// or anything about it is off (it changed meanwhile, say), returns -1: what
// the sinks were given is to be dropped and the file read with
// ReadItemsFromXML, which gives the exact error. Only a file that cannot be
// read at all throws. The progress is as ReadItemsFromXML shows it; without
// counted, the items are not counted first (for a reporter that shows no
// progress, as kUncounted).
long long ReadItemsInHalves(TReporter& reporter, const std::string& fileName, const TItemSink& first,
                            const TItemSink& second, bool counted = true);

// The same through a whole XML document in memory, for any well-formed file.
void LoadItemsFromXMLDocument(TMyItems& items, TReporter& reporter, const std::string& fileName,
                              std::vector<std::size_t>* lines = nullptr);

// The line of each item of an exchange file that loaded without error, by
// its position among the items (0, 1, ...; the collection's order). indices
// must be sorted; the result has one line per index (0 when the file has
// fewer items). One pass over the file, without holding it as a document.
std::vector<std::size_t> ItemLines(const std::string& fileName, const std::vector<std::size_t>& indices);

// Converts an ID text: optional leading spaces, optional sign, then decimal
// digits, or hexadecimal digits after "$", "x" or "0x". False when the text
// is not such a number or does not fit 32 bits.
bool ParseItemID(const char* text, std::int32_t& value);

// Appends text to out with the escaping of the exchange file: markup
// characters as entities, CR and other control characters as character
// references, so that reading gives back exactly the same text.
void AppendEscapedXML(std::string& out, std::string_view text);

}  // namespace glossmith
