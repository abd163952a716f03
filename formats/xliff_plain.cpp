// SPDX-License-Identifier: MIT
#include "formats/xliff.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "formats/xliff_internal.h"
#include "support/fileio.h"
#include "support/textcodec.h"
#include "support/wordscan.h"
#include "support/xmlscan.h"

namespace glossmith {

using namespace xliff_detail;

namespace {

using TScanner = xml::TScanner;
using TTag = xml::TScanner::TTag;

[[noreturn]] void GiveUp(const char* why)
{
    TScanner::GiveUp(why);
}

// XLIFF in the form WriteXLIFF writes it, read straight from the bytes
// without building a document: a whole game's XLIFF held as a document takes
// several times its size. It reads what the general reader reads, in the
// same way (the same first source and target, the same identity from a
// location context, resname, developer note or file and id), but only in
// plain syntax: an optional byte-order mark and UTF-8 declaration, elements
// without prefixes whose attributes are quoted and written name="value",
// and text with the predefined entities and character references. The
// namespace may only be declared on <xliff>, as XLIFF 1.2's, 1.1's or none.
// Any other thing (comments, CDATA, prefixes, other inline elements, a unit
// without identity or source, text that is not UTF-8 ...) makes it give up:
// the general reader then reads the file, which gives the same units or the
// error that belongs to the file.
//
// A file is read a block at a time. Between the children of the elements
// above the trans-units the buffer is refilled; a child that runs past its
// end is read again once more of the file is in. Nothing of the buffer is
// kept across a refill but the names of those elements.
class TPlainXLIFFReader {
public:
    // Over a document held in memory.
    TPlainXLIFFReader(std::string_view data, const TUnitSink& sink) : FScanner(data), FSink(sink) {}

    // Over a file, read a block at a time.
    TPlainXLIFFReader(TInputFile& in, const TUnitSink& sink) : FScanner(in), FSink(sink) {}

    // True when the whole file was read; false when it gave up (on a file
    // in another form, not necessarily a damaged one).
    bool Read()
    {
        try {
            Document();
            return true;
        } catch (const TScanner::TGiveUp& giveUp) {
            FWhy = giveUp.why;
            FWhyLine = FScanner.LineOf(FScanner.Here());
            return false;
        }
    }

    // The units handed on before it gave up.
    std::size_t Handed() const { return FHanded; }
    // Why it gave up, with the line where.
    std::string WhyNot() const { return "line " + std::to_string(FWhyLine) + ": " + FWhy; }

private:
    // At least this much of the file is in the buffer before a child of the
    // elements above the trans-units is read, where the file has as much.
    static constexpr std::size_t kLookahead = 64 << 10;

    // Reads the children of an element above the trans-units, each through
    // read(child). A child that fails near the end of the buffer is read
    // again with more of the file in it: nothing of it has been handed on.
    template <typename F>
    void Children(const std::string& name, F&& read)
    {
        TTag child;
        for (;;) {
            FScanner.Ensure(kLookahead);
            bool more = false;
            FScanner.Retrying([&] {
                more = Child(name, child);
                if (more)
                    read(child);
            });
            if (!more)
                return;
        }
    }

    // The next child element of an element named name; false at its end
    // tag, which is read. Text between children is passed over.
    bool Child(std::string_view name, TTag& child)
    {
        FScanner.AppendText(nullptr);
        if (FScanner.AtEndTag()) {
            FScanner.EndTag(name);
            return false;
        }
        FScanner.StartTag(child);
        return true;
    }

    // A child whose name and namespace the general reader looks at: the
    // plain reader only knows it without a prefix or namespace declaration
    // of its own.
    static bool Is(const TTag& tag, std::string_view name)
    {
        if (tag.foreign)
            GiveUp("an element with a namespace prefix or a namespace declared below <xliff>");
        return tag.name == name;
    }

    void Document()
    {
        FScanner.Prologue();
        FScanner.SkipBlanks();
        if (FScanner.End() - FScanner.Here() < 2 || *FScanner.Here() != '<' || !xml::IsNameStart(FScanner.Here()[1]))
            GiveUp("no <xliff> element where the document starts");
        TTag root;
        FScanner.StartTag(root);
        if (root.name != "xliff")
            GiveUp("the top-level element is not <xliff>");
        int declarations = 0;
        for (int i = 0; i < root.count; ++i) {
            const TScanner::TAttribute& a = root.attributes[i];
            if (std::string_view(a.name, a.nameSize) != "xmlns")
                continue;
            const std::string_view uri(a.value, a.valueSize);
            if (++declarations > 1 || !(uri.empty() || uri == kNamespace12 || uri == kNamespace11))
                GiveUp("<xliff> declares a namespace that is not XLIFF 1.2's or 1.1's");
        }
        if (!root.empty) {
            Children("xliff", [this](const TTag& file) {
                if (Is(file, "file"))
                    File(file);
                else
                    FScanner.Skip(file);
            });
        }
        // Nothing but blanks to the end of the file.
        if (FScanner.SkipBlanksOn())
            GiveUp("more after the end of <xliff>");
    }

    void File(const TTag& file)
    {
        FOriginal.assign(TScanner::Attribute(file, "original", FScratch));
        if (file.empty)
            return;
        Children(std::string(file.name), [this](const TTag& body) {
            if (Is(body, "body"))
                Units(body, 0);
            else
                FScanner.Skip(body);
        });
    }

    // The trans-units of a body or group, groups nested at any depth.
    void Units(const TTag& parent, int depth)
    {
        if (parent.empty)
            return;
        if (depth > 64)
            GiveUp("groups nested deeper than the plain reader goes");
        Children(std::string(parent.name), [this, depth](const TTag& node) {
            if (Is(node, "group"))
                Units(node, depth + 1);
            else if (Is(node, "trans-unit") &&
                     TScanner::Attribute(node, "restype", FScratch) != "x-gettext-domain-header")
                Unit(node);
            else
                FScanner.Skip(node);  // a PO header carried over by a converter is no item
        });
    }

    // Whether tag has the attribute name (of any value).
    static bool HasAttribute(const TTag& tag, std::string_view name)
    {
        for (int i = 0; i < tag.count; ++i)
            if (std::string_view(tag.attributes[i].name, tag.attributes[i].nameSize) == name)
                return true;
        return false;
    }

    // The text of an element that holds nothing but text (the general
    // reader's child_value()).
    void PlainText(const TTag& tag, std::string& out)
    {
        out.clear();
        if (tag.empty)
            return;
        FScanner.AppendText(&out);
        if (!FScanner.AtEndTag())
            GiveUp("an element in an element that holds text");
        FScanner.EndTag(tag.name);
    }

    // The same as a view: of the buffer where nothing needed decoding (the
    // usual developer's note, read to its end in one scan and not copied),
    // else of scratch. Holds until the next refill or use of scratch.
    std::string_view PlainTextView(const TTag& tag, std::string& scratch)
    {
        if (tag.empty)
            return {};
        const std::string_view text = FScanner.Text(scratch);
        if (!FScanner.AtEndTag())
            GiveUp("an element in an element that holds text");
        FScanner.EndTag(tag.name);
        return text;
    }

    void Unit(const TTag& tag)
    {
        const std::size_t unitLine = FScanner.LineOf(tag.at);
        std::size_t targetLine = 0;
        bool source = false, target = false, fromContext = false, fromNote = false, sourceCopy = false;
        FUnit.value.clear();
        FUnit.translation.clear();
        FUnit.notes.clear();
        FUnit.base.clear();
        FState.clear();
        FQualifier.clear();
        bool stateGiven = false;
        FScanner.High() = 0;
        if (!tag.empty) {
            TTag child;
            while (Child(tag.name, child)) {
                if (Is(child, "source") && !source) {
                    source = true;
                    Inline(child, FUnit.value, 0);
                } else if (Is(child, "target") && !target) {
                    target = true;
                    targetLine = FScanner.LineOf(child.at);
                    FState.assign(TScanner::Attribute(child, "state", FScratch));
                    FQualifier.assign(TScanner::Attribute(child, "state-qualifier", FScratch));
                    stateGiven = HasAttribute(child, "state") || HasAttribute(child, "state-qualifier");
                    Inline(child, FUnit.translation, 0);
                } else if (Is(child, "context-group") && !fromContext) {
                    fromContext = ContextGroup(child);
                } else if (Is(child, "note") && TScanner::Attribute(child, "from", FScratch) == "developer") {
                    const std::string_view note = PlainTextView(child, FText);
                    if (const std::string_view record = RecordInComment(note); !record.empty()) {
                        if (FUnit.base.empty())
                            FUnit.base.assign(record);
                    } else if (note == kSourceCopyNote) {
                        sourceCopy = true;
                    } else if (!fromNote) {
                        fromNote = ParseItemIdentity(note, FNoteFile, FNoteId);
                    }
                } else if (Is(child, "note")) {
                    // Its control characters travel as in a target.
                    FNote.clear();
                    Inline(child, FNote, 0);
                    FUnit.notes.push_back(FNote);
                } else {
                    FScanner.Skip(child);
                }
            }
        }
        // Which identity counts, in the general reader's order.
        if (fromContext) {
            FUnit.fileName.swap(FContextFile);
            FUnit.id = FContextId;
        } else if (ParseItemIdentity(TScanner::Attribute(tag, "resname", FScratch), FUnit.fileName, FUnit.id)) {
        } else if (fromNote) {
            FUnit.fileName.swap(FNoteFile);
            FUnit.id = FNoteId;
        } else {
            FText.assign(FOriginal).push_back(':');
            FText.append(TScanner::Attribute(tag, "id", FScratch));
            if (FOriginal.empty() || !ParseItemIdentity(FText, FUnit.fileName, FUnit.id))
                GiveUp("a trans-unit without item identity");
        }
        if (!source)
            GiveUp("a trans-unit without source");
        if ((FScanner.High() & scan::kHighs) != 0 && (FindInvalidUTF8(FUnit.value) != std::string::npos ||
                                                      FindInvalidUTF8(FUnit.translation) != std::string::npos))
            GiveUp("text that is not UTF-8");
        for (const std::string& note : FUnit.notes)
            if (FindTextFault(note) != TTextFault::None)
                GiveUp("a note that is not UTF-8 or holds a zero character");
        if (!std::all_of(FUnit.fileName.begin(), FUnit.fileName.end(), [](char c) { return c > 0; }) &&
            (FindInvalidUTF8(FUnit.fileName) != std::string::npos || FUnit.fileName.find('\0') != std::string::npos))
            GiveUp("a file name that is not UTF-8 or holds a zero character");
        FUnit.state.assign(FUnit.translation.empty()
                               ? std::string_view()
                               : TargetState(FState, FQualifier,
                                             TScanner::Attribute(tag, "approved", FScratch) == "yes"));
        FUnit.fuzzy = FUnit.state == kStateNeedsReview;
        FUnit.stateGiven = stateGiven || HasAttribute(tag, "approved");
        if (sourceCopy && target)
            TakeSourceCopy(FUnit, FState);
        FUnit.line = target ? targetLine : unitLine;
        FSink(FUnit);
        ++FHanded;
        // The strings the sink left may come from another thread: asked
        // for now, they are in the cache when the next unit is read into
        // them.
        for (const std::string* text : {&FUnit.value, &FUnit.translation, &FUnit.fileName, &FUnit.base})
            __builtin_prefetch(text->data(), 1);
    }

    // A context-group; true when it holds a source file and a line number
    // that make an item identity.
    bool ContextGroup(const TTag& group)
    {
        if (group.empty)
            return false;
        bool file = false, line = false;
        TTag context;
        while (Child(group.name, context)) {
            if (!Is(context, "context")) {
                FScanner.Skip(context);
                continue;
            }
            const std::string_view type = TScanner::Attribute(context, "context-type", FScratch);
            if (type == "sourcefile") {
                PlainText(context, FContextFile);
                file = true;
            } else if (type == "linenumber") {
                PlainText(context, FContextLine);
                line = true;
            } else {
                FScanner.Skip(context);
            }
        }
        if (!file || !line)
            return false;
        FText.assign(FContextFile).push_back(':');
        FText.append(FContextLine);
        return ParseItemIdentity(FText, FContextFile, FContextId);
    }

    // The text of a source or target: text, the control character
    // placeholders WriteXLIFF writes, and segment markers.
    void Inline(const TTag& tag, std::string& out, int depth)
    {
        if (tag.empty)
            return;
        if (depth > 64)
            GiveUp("markers nested deeper than the plain reader goes");
        TTag child;
        for (;;) {
            FScanner.AppendText(&out);
            if (FScanner.AtEndTag()) {
                FScanner.EndTag(tag.name);
                return;
            }
            FScanner.StartTag(child);
            if (Is(child, "ph") && TScanner::Attribute(child, "ctype", FScratch) == kControlCharType) {
                PlainText(child, FText);
                char32_t cp = 0;
                if (!ControlCharCode(FText, cp))
                    GiveUp("a placeholder that is no character code");
                AppendUTF8(out, cp);
            } else if (Is(child, "mrk") && TScanner::Attribute(child, "mtype", FScratch) == "seg") {
                Inline(child, out, depth + 1);
            } else {
                GiveUp("an inline element other than a control character or a segment");
            }
        }
    }

    TScanner FScanner;
    const TUnitSink& FSink;
    std::size_t FHanded = 0;
    const char* FWhy = "";
    std::size_t FWhyLine = 0;
    TUnit FUnit;
    std::string FOriginal;  // of the <file> being read
    std::string FState, FQualifier;
    std::string FNote;  // a note being read (FText holds its placeholders)
    std::string FContextFile, FContextLine, FNoteFile, FText, FScratch;
    std::int32_t FContextId = 0, FNoteId = 0;
};

}  // namespace

std::vector<TUnit> ReadXLIFF(std::string_view data, const std::string& path)
{
    std::vector<TUnit> units;
    ReadXLIFF(data, path, [&](TUnit& unit) { units.push_back(std::move(unit)); });
    return units;
}

namespace {

// An XLIFF file in UTF-16 read as the UTF-8 file it stands for, its
// declaration saying so; false (and data as it was) for UTF-8.
bool ToUTF8(std::string& data, const std::string& path)
{
    if (!DecodeUTF16File(data, path))
        return false;
    const std::size_t end = data.rfind("<?xml", 0) == 0 ? data.find("?>") : std::string::npos;
    const std::size_t at = data.find("encoding", 0);
    if (end != std::string::npos && at < end) {
        const std::size_t open = data.find_first_of("\"'", at);
        const std::size_t close = open < end ? data.find(data[open], open + 1) : std::string::npos;
        if (close < end)
            data.replace(open + 1, close - open - 1, "UTF-8");
    }
    return true;
}

// The text in UTF-8: the plain reader, then the document reader from where
// it stopped. (The UTF-8 form of a UTF-16 file is not sniffed again: its
// first characters may be anything.)
void ReadUTF8XLIFF(std::string_view data, const std::string& path, const TUnitSink& sink)
{
    TPlainXLIFFReader plain(data, sink);
    if (plain.Read())
        return;
    // The general reader gives the same units as far as the plain one went,
    // and hands on only those after.
    ReadDocument(data, path, sink, plain.Handed());
}

}  // namespace

void ReadXLIFF(std::string_view data, const std::string& path, const TUnitSink& sink)
{
    std::size_t mark = 0;
    const TTextEncoding encoding = CheckTextEncoding(data.substr(0, 4), path, mark);
    if (encoding == TTextEncoding::UTF16LE || encoding == TTextEncoding::UTF16BE) {
        std::string text(data);
        ToUTF8(text, path);
        ReadUTF8XLIFF(text, path, sink);
        return;
    }
    ReadUTF8XLIFF(data, path, sink);
}

void ReadXLIFFFile(const std::string& path, const TUnitSink& sink)
{
    std::size_t handed = 0;
    {
        TInputFile in(path);
        TPlainXLIFFReader plain(in, sink);
        if (plain.Read())
            return;
        handed = plain.Handed();
    }
    std::string data = ReadWholeFile(path);
    if (handed == 0 && ToUTF8(data, path)) {
        ReadUTF8XLIFF(data, path, sink);
        return;
    }
    ReadDocument(data, path, sink, handed);
}

namespace xliff_detail {

bool ReadPlainXLIFF(std::string_view data, const TUnitSink& sink, std::string& whyNot)
{
    TPlainXLIFFReader plain(data, sink);
    if (plain.Read())
        return true;
    whyNot = plain.WhyNot();
    return false;
}

}  // namespace xliff_detail

}  // namespace glossmith
