// SPDX-License-Identifier: MIT
// What the exchange file's two readers share: status texts, where an item
// stands for messages, and the element reader of the document reader.
#pragma once

#include <cstdint>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "data/exchange.h"
#include "data/items.h"
#include "support/errors.h"
#include "support/report.h"
#include "support/textcodec.h"

namespace glossmith::exchange_detail {


// Line of a byte offset in the file, for messages; 0 when unknown.
std::size_t LineAt(const std::string& fileName, std::ptrdiff_t offset);

inline const char* NodeKind(pugi::xml_node_type type)
{
    switch (type) {
    case pugi::node_pcdata: return "text";
    case pugi::node_cdata: return "CDATA section";
    case pugi::node_comment: return "comment";
    case pugi::node_pi: return "processing instruction";
    case pugi::node_declaration: return "declaration";
    case pugi::node_doctype: return "document type declaration";
    default: return "node";
    }
}

inline bool IsBlank(const char* text)
{
    for (; *text; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r')
            return false;
    return true;
}

// Where an item stands, for messages; built into text only on failure.
struct TWhere {
    long long index = 0;
    const char* fileName = nullptr;
    const std::int32_t* id = nullptr;

    std::string Describe() const
    {
        // Appended piece by piece: GCC 12 takes "literal" + std::to_string()
        // for an overlapping copy (-Wrestrict).
        std::string text = "item ";
        text += std::to_string(index);
        if (fileName != nullptr) {
            text += " (";
            text += fileName;
            if (id != nullptr) {
                text += ':';
                text += std::to_string(*id);
            }
            text += ')';
        }
        return text;
    }
};

// What a message says the State of an item may be.
inline constexpr const char* kStateList = "needs-review, translated or reviewed";

// Gives an item the state and notes of the view it was read from.
inline void TakeReview(TMyItem& item, const TItemView& view)
{
    if (!view.state.empty())
        item.SetItemState(std::string(view.state));
    if (!view.notes.empty())
        item.SetItemNotes(std::vector<std::string>(view.notes.begin(), view.notes.end()));
}

// Reads the exchange file's items; knows the file and the item for messages.
class TLoader {
public:
    TLoader(const std::string& fileName) : FFileName(fileName) {}

    [[noreturn]] void Fail(pugi::xml_node at, const std::string& what) const
    {
        throw TExchangeError::At(FFileName, LineAt(FFileName, at.offset_debug()), what);
    }

    // The single text of the first child element called name; "" when it is
    // missing or empty.
    const char* Text(pugi::xml_node item, const char* name, const TWhere& where) const
    {
        return Text(item.child(name), where);
    }
    // The same of element itself.
    const char* Text(pugi::xml_node element, const TWhere& where) const
    {
        const char* name = element.name();
        if (!element)
            return "";
        const pugi::xml_node first = element.first_child();
        if (!first)
            return "";
        if (first.next_sibling() || (first.type() != pugi::node_pcdata && first.type() != pugi::node_cdata))
            Fail(element, where.Describe() + ": element '" + name + "' does not contain a single text node");
        const char* text = first.value();
        if (FindInvalidUTF8(text) != std::string_view::npos)
            Fail(element, where.Describe() + ": element '" + name + "' is not valid UTF-8");
        return text;
    }

private:
    const std::string& FFileName;
};

// The general reader: the whole file as an XML document, handing on its
// items from the index shown on (those before were handed on by an earlier
// reader of the same file). Reports like LoadItemsFromXML; the caller resets
// the status and the progress. The item progress starts at shown and moves
// on only once the items read pass it, so that it never moves back. With
// lines, each item carries its line as LoadItemsFromXML gives it (else 0).
// reached, when given, receives the index of the item being read: on an
// error, how many items stand before its place (0 when the file itself is
// refused).
TReadEnd LoadDocument(TReporter& reporter, const std::string& fileName, long long shown, bool lines,
                      const TItemSink& sink, long long* reached = nullptr);

// The block reader of the writer's own form alone, for tests: false, with
// the reason and its line in whyNot, when it gave up; the items read until
// then have been handed on.
bool ReadPlainItems(TReporter& reporter, const std::string& fileName, const TItemSink& sink, std::string& whyNot);

// The steps behind TExchangeReader.
// The plain reader, the document reader where it gives up.
// Each ends early, returning Stopped, where the reporter's StopAsked() says
// so after it let events through; a stopped load appends nothing.
TReadEnd ReadItems(TReporter& reporter, const std::string& fileName, const TItemSink& sink, bool lines,
                   long long itemCount);
TReadEnd LoadItems(TMyItems& items, TReporter& reporter, const std::string& fileName,
                   std::vector<std::size_t>* lines);
long long ReadInHalves(TReporter& reporter, const std::string& fileName, const TItemSink& first,
                       const TItemSink& second, bool counted);
// The document reader alone, with the status and progress reset after it.
TReadEnd ReadDocument(TReporter& reporter, const std::string& fileName, bool lines, const TItemSink& sink);
TReadEnd LoadDocumentItems(TMyItems& items, TReporter& reporter, const std::string& fileName,
                           std::vector<std::size_t>* lines);
std::vector<std::size_t> ItemLines(const std::string& fileName, const std::vector<std::size_t>& indices);

// ReadItems on a second thread, a few blocks of items ahead of the caller,
// who takes them one at a time. With progress, Next() shows there what the
// reading would show (its status and item bar, a step per item) and lets
// its events through after each item and while it waits for the reading;
// without, nothing is reported. Where progress's StopAsked() says so after
// its events, Next() returns nullptr and Stopped() says why. The
// destructor stops the reading, which ends on a flag it checks after each
// item.
class TItemsAhead {
public:
    TItemsAhead(const std::string& fileName, bool lines, long long itemCount, TReporter* progress = nullptr);
    ~TItemsAhead();
    TItemsAhead(const TItemsAhead&) = delete;
    TItemsAhead& operator=(const TItemsAhead&) = delete;

    const TItemView* Next();
    long long Counted() const { return FCounted; }
    bool Stopped() const { return FStopped; }

private:
    struct TState;
    std::unique_ptr<TState> FState;
    TItemView FItem;
    long long FCounted = 0;
    bool FStopped = false;
};

}  // namespace glossmith::exchange_detail
