// SPDX-License-Identifier: MIT
#include "formats/xliff.h"

#include <algorithm>
#include <cstdint>
#include <pugixml.hpp>
#include <vector>

#include "formats/xliff_internal.h"
#include "support/damage.h"
#include "support/textcodec.h"
#include "support/xmlscan.h"

namespace glossmith {

namespace xliff_detail {

// The character of a placeholder's text "U+0001" (four to six hexadecimal
// digits); false when it is none, or one no text can hold.
bool ControlCharCode(std::string_view code, char32_t& cp)
{
    cp = 0;
    bool ok = code.size() >= 6 && code.size() <= 8 && code.substr(0, 2) == "U+";
    for (std::size_t i = 2; ok && i < code.size(); ++i) {
        const int digit = DigitValue(code[i], 16);
        ok = digit >= 0;
        cp = cp * 16 + static_cast<char32_t>(digit);
    }
    return ok && xml::IsReferable(cp);
}

// States that mark a translation as not final, as Translate Toolkit reads them.
bool NotFinal(std::string_view state)
{
    return state == "new" || state == "needs-translation" || state == "needs-adaptation" || state == "needs-l10n" ||
           state.substr(0, 13) == "needs-review-";
}

std::string_view TargetState(std::string_view state, std::string_view qualifier, bool approved)
{
    if (state == "final" || state == "signed-off")
        return kStateReviewed;
    if (NotFinal(state) || qualifier == "fuzzy-match" || qualifier == "mt-suggestion" ||
        qualifier == "tm-suggestion" || qualifier == "leveraged-mt" || qualifier.substr(0, 9) == "rejected-")
        return kStateNeedsReview;
    if (approved && state.empty())
        return kStateReviewed;
    if (state == "translated")
        return kStateTranslated;
    return {};
}

void TakeSourceCopy(TUnit& unit, std::string_view state)
{
    if (unit.translation == unit.value) {
        unit.translation.clear();
        unit.state.clear();
    } else if (state == "new" && unit.state == kStateNeedsReview && !unit.translation.empty()) {
        unit.state = kStateTranslated;
    }
    unit.fuzzy = unit.state == kStateNeedsReview;
}

const char* WrittenTargetState(std::string_view state)
{
    if (state == kStateNeedsReview)
        return "needs-review-translation";
    if (state == kStateReviewed)
        return "signed-off";
    return "translated";
}

}  // namespace xliff_detail

using namespace xliff_detail;

namespace {

// The namespace declarations in force at an element: each element that
// declares some links a scope to its parent's.
struct TScope {
    const TScope* parent = nullptr;
    std::vector<std::pair<std::string_view, std::string_view>> prefixes;  // prefix ("" default) -> URI

    std::string_view Find(std::string_view prefix) const
    {
        for (const TScope* s = this; s != nullptr; s = s->parent)
            for (auto it = s->prefixes.rbegin(); it != s->prefixes.rend(); ++it)
                if (it->first == prefix)
                    return it->second;
        return {};
    }
};

// An element of XLIFF is found by its namespace URI, whatever prefix the
// file gives it: a file without namespace (XLIFF 1.0 and 1.1 often have none)
// counts as XLIFF too.
class TXLIFFReader {
public:
    TXLIFFReader(std::string_view data, const std::string& path, const TUnitSink& sink)
        : FData(data), FPath(path), FSink(sink)
    {
    }

    // Hands on the units after the first skip ones (which a reader before
    // this one has handed on already).
    void Read(std::size_t skip)
    {
        FSkip = skip;
        pugi::xml_document doc;
        // A document type declaration is kept as a node so that it can be
        // refused, as the exchange file refuses it: nothing in it is
        // expanded or read.
        const pugi::xml_parse_result parsed = doc.load_buffer(
            FData.data(), FData.size(), pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_doctype);
        if (!parsed) {
            std::string message;
            std::size_t line = 0;
            if (ExplainXMLFailure(FData, static_cast<std::size_t>(parsed.offset), message, line))
                throw TTranslationFileError::At(FPath, line, message);
            throw TTranslationFileError::At(FPath, LineOfOffset(FData, static_cast<std::size_t>(parsed.offset)),
                                            std::string("not well-formed XML: ") + parsed.description());
        }
        for (pugi::xml_node node : doc.children())
            if (node.type() == pugi::node_doctype)
                Fail(node, "a document type declaration is not allowed in an XLIFF file");
        // The parser passes unknown entities and stray "&" on as text, and
        // drops text after the root element: such a file is not well-formed.
        std::size_t faultAt = 0;
        std::string fault;
        if (xml::FindFault(FData, faultAt, fault))
            throw TTranslationFileError::At(FPath, LineOfOffset(FData, faultAt), "not well-formed XML: " + fault);
        const TScope top;
        for (pugi::xml_node root : doc.children()) {
            if (root.type() != pugi::node_element)
                continue;
            TScope scope;
            const TScope& at = Enter(root, top, scope);
            if (LocalName(root) == "xliff" && Namespace(root, at) == kNamespace20)
                throw TTranslationFileError::At(FPath, Line(root),
                                                "XLIFF 2.0 is not read: save or export the file as XLIFF 1.2");
            if (!IsXLIFF(root, at, "xliff"))
                throw TTranslationFileError::At(FPath, Line(root),
                                                "the top-level element is <" + std::string(root.name()) +
                                                    ">, not XLIFF's <xliff> (namespace " +
                                                    std::string(kNamespace12) + ")");
            for (pugi::xml_node file : root.children()) {
                TScope fileScope;
                const TScope& inFile = Enter(file, at, fileScope);
                if (!IsXLIFF(file, inFile, "file"))
                    continue;
                for (pugi::xml_node body : file.children()) {
                    TScope bodyScope;
                    const TScope& inBody = Enter(body, inFile, bodyScope);
                    if (IsXLIFF(body, inBody, "body"))
                        ReadUnits(body, inBody, file.attribute("original").value());
                }
            }
            return;
        }
        throw TTranslationFileError::At(FPath, 0, "no top-level element 'xliff'");
    }

private:
    static std::string_view LocalName(pugi::xml_node node)
    {
        const std::string_view name = node.name();
        const std::size_t colon = name.find(':');
        return colon == std::string_view::npos ? name : name.substr(colon + 1);
    }

    // The scope inside node: scope when node declares nothing, else storage
    // filled with its declarations.
    static const TScope& Enter(pugi::xml_node node, const TScope& scope, TScope& storage)
    {
        for (pugi::xml_attribute a : node.attributes()) {
            const std::string_view name = a.name();
            if (name == "xmlns")
                storage.prefixes.emplace_back("", a.value());
            else if (name.substr(0, 6) == "xmlns:")
                storage.prefixes.emplace_back(name.substr(6), a.value());
        }
        if (storage.prefixes.empty())
            return scope;
        storage.parent = &scope;
        return storage;
    }

    // The namespace URI of an element's name; empty when it has none.
    static std::string_view Namespace(pugi::xml_node node, const TScope& scope)
    {
        const std::string_view name = node.name();
        const std::size_t colon = name.find(':');
        return scope.Find(colon == std::string_view::npos ? "" : name.substr(0, colon));
    }

    static bool IsXLIFF(pugi::xml_node node, const TScope& scope, std::string_view local)
    {
        if (node.type() != pugi::node_element || LocalName(node) != local)
            return false;
        const std::string_view uri = Namespace(node, scope);
        if (std::string_view(node.name()).find(':') != std::string_view::npos && uri.empty())
            return false;  // an undeclared prefix
        return uri.empty() || uri == kNamespace12 || uri == kNamespace11;
    }

    // The first XLIFF child element called local, with its scope in storage.
    static pugi::xml_node Child(pugi::xml_node parent, const TScope& scope, std::string_view local, TScope& storage,
                                const TScope*& inside)
    {
        for (pugi::xml_node node : parent.children()) {
            if (node.type() != pugi::node_element || LocalName(node) != local)
                continue;
            storage = TScope{};
            inside = &Enter(node, scope, storage);
            if (IsXLIFF(node, *inside, local))
                return node;
        }
        return {};
    }

    // Lines of nodes met in document order, counted forward once.
    std::size_t Line(pugi::xml_node node)
    {
        const std::ptrdiff_t offset = node.offset_debug();
        if (offset < 0)
            return 0;
        const std::size_t to = std::min(static_cast<std::size_t>(offset), FData.size());
        if (to >= FLineAt)
            FLine += xml::CountLines(FData.data() + FLineAt, FData.data() + to);
        else
            FLine -= xml::CountLines(FData.data() + to, FData.data() + FLineAt);
        FLineAt = to;
        return FLine;
    }

    [[noreturn]] void Fail(pugi::xml_node at, const std::string& what)
    {
        throw TTranslationFileError::At(FPath, Line(at), what);
    }

    // Groups and segment markers are read by recursion: a file that nests
    // them deeper than any tool does is refused rather than left to run out
    // of stack.
    static constexpr int kMaxDepth = 1000;

    // trans-units may stand in groups, nested at any depth up to kMaxDepth.
    void ReadUnits(pugi::xml_node parent, const TScope& scope, const char* original, int depth = 0)
    {
        if (depth > kMaxDepth)
            Fail(parent, "<group> elements nested more than " + std::to_string(kMaxDepth) + " deep");
        for (pugi::xml_node node : parent.children()) {
            if (node.type() != pugi::node_element)
                continue;
            TScope storage;
            const TScope& inside = Enter(node, scope, storage);
            if (IsXLIFF(node, inside, "group"))
                ReadUnits(node, inside, original, depth + 1);
            else if (IsXLIFF(node, inside, "trans-unit") &&
                     std::string_view(node.attribute("restype").value()) != "x-gettext-domain-header")
                ReadUnit(node, inside, original);  // a PO header carried over by a converter is no item
        }
    }

    bool Identify(pugi::xml_node unit, const TScope& scope, const char* original, TUnit& out) const
    {
        for (pugi::xml_node group : unit.children()) {
            TScope storage;
            const TScope& inGroup = Enter(group, scope, storage);
            if (!IsXLIFF(group, inGroup, "context-group"))
                continue;
            const char* file = nullptr;
            const char* line = nullptr;
            for (pugi::xml_node context : group.children()) {
                TScope contextStorage;
                if (!IsXLIFF(context, Enter(context, inGroup, contextStorage), "context"))
                    continue;
                const std::string_view type = context.attribute("context-type").value();
                if (type == "sourcefile")
                    file = context.child_value();
                else if (type == "linenumber")
                    line = context.child_value();
            }
            if (file != nullptr && line != nullptr &&
                ParseItemIdentity(std::string(file) + ":" + line, out.fileName, out.id))
                return true;
        }
        if (ParseItemIdentity(unit.attribute("resname").value(), out.fileName, out.id))
            return true;
        for (pugi::xml_node note : unit.children()) {
            TScope storage;
            if (IsXLIFF(note, Enter(note, scope, storage), "note") &&
                std::string_view(note.attribute("from").value()) == "developer" &&
                ParseItemIdentity(note.child_value(), out.fileName, out.id))
                return true;
        }
        return *original != '\0' &&
               ParseItemIdentity(std::string(original) + ":" + unit.attribute("id").value(), out.fileName, out.id);
    }

    void ReadUnit(pugi::xml_node node, const TScope& scope, const char* original)
    {
        TUnit unit;
        if (!Identify(node, scope, original, unit))
            Fail(node, std::string("trans-unit '") + node.attribute("id").value() +
                           "' has no item identity (a location context, a resname FileName:ID, or its file's "
                           "original and a numeric id)");
        const std::string identity = ItemIdentity(unit.fileName, unit.id);
        unit.line = Line(node);
        TScope sourceScope, targetScope;
        const TScope* inSource = nullptr;
        const TScope* inTarget = nullptr;
        const pugi::xml_node source = Child(node, scope, "source", sourceScope, inSource);
        if (!source)
            Fail(node, "trans-unit " + identity + " has no source");
        FSourcePlaceholders.clear();
        ReadInline(source, *inSource, unit.value, identity, "source");
        if (const pugi::xml_node target = Child(node, scope, "target", targetScope, inTarget)) {
            unit.line = Line(target);
            ReadInline(target, *inTarget, unit.translation, identity, "target");
            if (!unit.translation.empty())
                unit.state = TargetState(target.attribute("state").value(), target.attribute("state-qualifier").value(),
                                         std::string_view(node.attribute("approved").value()) == "yes");
            unit.stateGiven = target.attribute("state") || target.attribute("state-qualifier") ||
                              node.attribute("approved");
            unit.fuzzy = unit.state == kStateNeedsReview;
        }
        bool sourceCopy = false;
        for (pugi::xml_node note : node.children()) {
            TScope storage;
            const TScope& inNote = Enter(note, scope, storage);
            if (!IsXLIFF(note, inNote, "note"))
                continue;
            if (std::string_view(note.attribute("from").value()) != "developer") {
                // Its control characters travel as in a target.
                ReadInline(note, inNote, unit.notes.emplace_back(), identity, "note");
            } else if (const std::string_view record = RecordInComment(note.child_value());
                     !record.empty() && unit.base.empty()) {
                unit.base.assign(record);
            } else if (note.child_value() == kSourceCopyNote) {
                sourceCopy = true;
            }
        }
        if (sourceCopy)
            if (const pugi::xml_node target = Child(node, scope, "target", targetScope, inTarget))
                TakeSourceCopy(unit, target.attribute("state").value());
        Check(node, unit.fileName, identity, "the item's file name");
        Check(source, unit.value, identity, "source");
        Check(node, unit.translation, identity, "target");
        for (const std::string& note : unit.notes)
            Check(node, note, identity, "a note");
        if (FSkip > 0)
            --FSkip;
        else
            FSink(unit);
    }

    void Check(pugi::xml_node at, const std::string& text, const std::string& identity, const char* what)
    {
        if (FindInvalidUTF8(text) != std::string::npos)
            Fail(at, "trans-unit " + identity + ": " + what + " is not valid UTF-8" + kNotUTF8Hint);
        if (text.find('\0') != std::string::npos)
            Fail(at, "trans-unit " + identity + ": " + what + " holds a zero character, which a data file cannot");
    }

    // The text of a source or target. Of inline elements only the control
    // character placeholders written by WriteXLIFF and segment markers are
    // read; any other stands for markup the game's texts do not have, and is
    // an error rather than dropped.
    void ReadInline(pugi::xml_node element, const TScope& scope, std::string& out, const std::string& identity,
                    const char* what, int depth = 0)
    {
        if (depth > kMaxDepth)
            Fail(element, "trans-unit " + identity + ": <mrk> elements in its " + what + " nested more than " +
                              std::to_string(kMaxDepth) + " deep");
        for (pugi::xml_node node : element.children()) {
            switch (node.type()) {
            case pugi::node_pcdata:
            case pugi::node_cdata: out.append(node.value()); break;
            case pugi::node_element: {
                TScope storage;
                const TScope& inside = Enter(node, scope, storage);
                if (IsXLIFF(node, inside, "ph") && std::string_view(node.attribute("ctype").value()) == kControlCharType) {
                    if (std::string_view(what) == "source")
                        FSourcePlaceholders.emplace_back(node.attribute("id").value());
                    AppendControlChar(node, out, identity);
                } else if (IsXLIFF(node, inside, "ph") && std::string_view(what) == "target" &&
                           !node.attribute("ctype") && IsSourcePlaceholder(node.attribute("id").value())) {
                    // An editor that copies the source may drop the ctype
                    // (Lokalize does): the id still ties it to its source's
                    // control character.
                    AppendControlChar(node, out, identity);
                } else if (IsXLIFF(node, inside, "mrk") && std::string_view(node.attribute("mtype").value()) == "seg") {
                    ReadInline(node, inside, out, identity, what, depth + 1);
                } else {
                    Fail(node, "trans-unit " + identity + ": inline element <" + std::string(node.name()) +
                                   "> in its " + what +
                                   " stands for markup the game's texts do not have; write it as plain text "
                                   "(glossmith-cli drops nothing)");
                }
                break;
            }
            default: break;  // comments and processing instructions are no text
            }
        }
    }

    bool IsSourcePlaceholder(std::string_view id) const
    {
        return !id.empty() && std::find(FSourcePlaceholders.begin(), FSourcePlaceholders.end(), id) !=
                                  FSourcePlaceholders.end();
    }

    void AppendControlChar(pugi::xml_node ph, std::string& out, const std::string& identity)
    {
        const std::string_view code = ph.child_value();
        char32_t cp = 0;
        if (!ControlCharCode(code, cp))
            Fail(ph, "trans-unit " + identity + ": placeholder '" + std::string(code) +
                         "' is not a character code U+XXXX");
        AppendUTF8(out, cp);
    }

    std::string_view FData;
    const std::string& FPath;
    const TUnitSink& FSink;
    // The ids of the current unit's control character placeholders in its
    // source.
    std::vector<std::string> FSourcePlaceholders;
    std::size_t FSkip = 0;
    std::size_t FLineAt = 0, FLine = 1;  // the line at byte FLineAt
};

}  // namespace

namespace xliff_detail {

void ReadDocument(std::string_view data, const std::string& path, const TUnitSink& sink, std::size_t skip)
{
    TXLIFFReader(data, path, sink).Read(skip);
}

void ReadXLIFFDocument(std::string_view data, const std::string& path, const TUnitSink& sink)
{
    // The same encodings as the plain reader: UTF-16 with a mark read as
    // its UTF-8 form, other encodings refused with the same words.
    std::size_t mark = 0;
    const TTextEncoding encoding = CheckTextEncoding(data.substr(0, 4), path, mark);
    if (encoding == TTextEncoding::UTF16LE || encoding == TTextEncoding::UTF16BE) {
        std::string text(data);
        DecodeUTF16File(text, path);
        ReadDocument(text, path, sink, 0);
        return;
    }
    ReadDocument(data, path, sink, 0);
}

}  // namespace xliff_detail

}  // namespace glossmith
