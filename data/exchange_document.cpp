// SPDX-License-Identifier: MIT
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
#include "support/damage.h"
#include "support/errors.h"
#include "support/fileio.h"
#include "support/platform.h"
#include "support/textcodec.h"
#include "support/wordscan.h"
#include "support/xmlscan.h"

namespace glossmith {

namespace exchange_detail {

namespace {

// ", only 'filename'" where item has a child element whose name is name but
// for case, else "".
std::string LikelyMisspelling(pugi::xml_node item, const char* name)
{
    const auto fold = [](std::string text) {
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    const std::string wanted = fold(name);
    for (pugi::xml_node element : item.children())
        if (element.type() == pugi::node_element && fold(element.name()) == wanted)
            return std::string(", only '") + element.name() + "'";
    return std::string();
}

}  // namespace

namespace {

// Parses data (in place) into doc and returns its root element items;
// refuses what is not a well-formed exchange file, naming the line.
// original, when given, gets the bytes as they were before the parse.
pugi::xml_node ParseDocument(const std::string& fileName, std::string& data, pugi::xml_document& doc,
                             std::string* original)
{
    // The parser would take a NUL for the end of the text, and blame the
    // tags that stand open there.
    if (std::size_t nul = 0; xml::FindNulCharacter(data, nul))
        throw TExchangeError::At(fileName, LineAt(fileName, static_cast<std::ptrdiff_t>(nul)),
                                 "a NUL byte, which an XML file cannot hold: the file is damaged (a crash or a disk "
                                 "fault may leave zeros behind) or is not a text file");

    // Whitespace-only text is kept where it is an element's whole content
    // (a text of blanks), and dropped between elements (the indentation).
    // Comments and processing instructions are kept as nodes so that they
    // are refused inside items rather than silently skipped.
    // A document type declaration is kept as a node so that it can be
    // refused: its entities would otherwise reach the data files as
    // unexpanded "&name;" texts. Nothing in it is expanded or read.
    const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_comments |
                             pugi::parse_pi | pugi::parse_doctype;
    // The parser passes unknown entities and stray "&" on as text, and drops
    // text after the root element; such a file is not well-formed and is
    // refused here (the in-place parse below changes the bytes, so look
    // first).
    std::size_t badAt = 0;
    std::string bad;
    const bool badReference = xml::FindFault(data, badAt, bad);
    // Lines are counted in the file's bytes, which the in-place parse
    // changes: they are kept apart when lines are wanted. (Parsing a copy
    // instead would word some errors differently.)
    if (original != nullptr)
        *original = data;
    const pugi::xml_parse_result parsed = doc.load_buffer_inplace(data.data(), data.size(), options);
    if (!parsed) {
        // The parse may have changed the bytes in place: look at the file.
        std::string message;
        std::size_t line = 0;
        if (ExplainXMLFailure(ReadWholeFile(fileName), static_cast<std::size_t>(parsed.offset), message, line))
            throw TExchangeError::At(fileName, line, message);
        throw TExchangeError::At(fileName, LineAt(fileName, parsed.offset),
                                 std::string("not well-formed XML: ") + parsed.description());
    }
    for (pugi::xml_node node : doc.children())
        if (node.type() == pugi::node_doctype)
            throw TExchangeError::At(fileName, LineAt(fileName, node.offset_debug()),
                                     "a document type declaration is not allowed in an exchange file");
    if (badReference)
        throw TExchangeError::At(fileName, LineAt(fileName, static_cast<std::ptrdiff_t>(badAt)),
                                 bad.insert(0, "not well-formed XML: "));

    const pugi::xml_node root = doc.child("items");
    if (!root)
        throw TExchangeError::At(fileName, 0, "no top-level element 'items'");
    return root;
}

}  // namespace

TReadEnd LoadDocument(TReporter& reporter, const std::string& fileName, long long shown, bool lines,
                      const TItemSink& sink, long long* reached)
{
    std::string data = ReadWholeFile(fileName);
    pugi::xml_document doc;
    std::string original;
    const pugi::xml_node root = ParseDocument(fileName, data, doc, lines ? &original : nullptr);
    reporter.SetStatus(kStatusLoad);

    TLoader loader(fileName);
    long long count = 0;
    for (pugi::xml_node child : root.children())
        count += !(child.type() == pugi::node_pcdata && IsBlank(child.value()));
    reporter.SetMax(TProgress::Item, count);
    reporter.SetPosition(TProgress::Item, std::min(shown, count));

    // Item offsets grow in document order: lines are counted once, forward.
    std::size_t lineAt = 0, line = 1;
    const auto lineOf = [&](pugi::xml_node node) {
        const std::ptrdiff_t offset = node.offset_debug();
        if (offset < 0)
            return std::size_t{0};
        const std::size_t to = std::min(static_cast<std::size_t>(offset), original.size());
        if (to >= lineAt)
            line += xml::CountLines(original.data() + lineAt, original.data() + to);
        else
            line -= xml::CountLines(original.data() + to, original.data() + lineAt);
        lineAt = to;
        return line;
    };

    std::vector<std::string> notes;  // the item's, each keeping its room for the next
    long long index = 0;
    for (pugi::xml_node child : root.children()) {
        if (child.type() == pugi::node_pcdata && IsBlank(child.value()))
            continue;
        if (reached != nullptr)
            *reached = index;
        TWhere where{index};
        if (child.type() != pugi::node_element)
            loader.Fail(child, where.Describe() + ": a " + NodeKind(child.type()) + " is not an item");

        // An item must say which entry it is: a misspelled element would
        // leave it without a data file or with entry 0.
        for (const char* name : {"FileName", "ID"})
            if (!child.child(name))
                loader.Fail(child, where.Describe() + ": the item has no element '" + name + "'" +
                                       LikelyMisspelling(child, name) +
                                       "; every item needs FileName and ID, written as here (names are "
                                       "case-sensitive)");
        where.fileName = loader.Text(child, "FileName", where);
        std::int32_t id = 0;
        const char* idText = loader.Text(child, "ID", where);
        if (!ParseItemID(idText, id))
            loader.Fail(child.child("ID") ? child.child("ID") : child,
                        where.Describe() + ": ID '" + idText + "' is not a valid integer");
        where.id = &id;
        const char* value = loader.Text(child, "Value", where);
        const char* translation = loader.Text(child, "Translation", where);
        const char* state = loader.Text(child, "State", where);
        if (!IsItemState(state))
            loader.Fail(child.child("State"), where.Describe() + ": State '" + state + "' is not " + kStateList);
        std::size_t noteCount = 0;
        for (pugi::xml_node note = child.child("Note"); note; note = note.next_sibling("Note")) {
            if (noteCount == notes.size())
                notes.emplace_back();
            notes[noteCount++].assign(loader.Text(note, where));
        }

        // The items before shown were handed on by an earlier reader.
        if (index >= shown)
            sink(TItemView{where.fileName, id, value, translation,
                           lines ? lineOf(child.child("Translation") ? child.child("Translation") : child) : 0, state,
                           std::span<const std::string>(notes.data(), noteCount)});
        if (++index > shown)
            reporter.Step(TProgress::Item);
        reporter.ProcessEvents();
        if (reporter.StopAsked()) {
            if (reached != nullptr)
                *reached = index;
            return TReadEnd::Stopped;
        }
    }
    if (reached != nullptr)
        *reached = index;
    return TReadEnd::Done;
}

TReadEnd ReadDocument(TReporter& reporter, const std::string& fileName, bool lines, const TItemSink& sink)
{
    TGuard reset([&] {
        reporter.ClearStatus();
        reporter.SetPosition(TProgress::Item, 0);
    });
    return LoadDocument(reporter, fileName, 0, lines, sink);
}

TReadEnd LoadDocumentItems(TMyItems& items, TReporter& reporter, const std::string& fileName,
                           std::vector<std::size_t>* lines)
{
    const std::size_t before = items.Count();
    const std::size_t linesBefore = lines != nullptr ? lines->size() : 0;
    const TReadEnd end = ReadDocument(reporter, fileName, lines != nullptr, [&](const TItemView& view) {
        TMyItem* item = items.Add(view.fileName, view.id);
        item->SetItemValue(std::string(view.value));
        item->SetItemTranslation(std::string(view.translation));
        TakeReview(*item, view);
        if (lines != nullptr)
            lines->push_back(view.line);
    });
    if (end == TReadEnd::Stopped) {
        items.Truncate(before);
        if (lines != nullptr)
            lines->resize(linesBefore);
    }
    return end;
}

}  // namespace exchange_detail
}  // namespace glossmith
