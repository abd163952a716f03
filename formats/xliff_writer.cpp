// SPDX-License-Identifier: MIT
#include "formats/xliff.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>

#include "formats/bytescan.h"
#include "formats/xliff_internal.h"
#include "support/textcodec.h"

namespace glossmith {

namespace {

// True for the characters XML 1.0 has no place for, not even as references.
bool NotXMLChar(char32_t cp)
{
    return (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || cp == 0xFFFE || cp == 0xFFFF;
}

// Whether a byte of element text needs a look: markup, control
// characters other than line feed and tab, and the lead byte of U+FFFE and
// U+FFFF.
bool NeedsLook(unsigned char u)
{
    return (u < 0x20 && u != '\n' && u != '\t') || u == '&' || u == '<' || u == '>' || u == 0xEF;
}

// The first byte from p on that needs a look, end when none does.
const char* NextLook(const char* p, const char* begin, const char* end)
{
    using namespace bytescan;
    // '<' and '>' differ in one bit only.
    const auto marks = [](TBytes v) {
        const TBytes control = Without(Control(v), Or(Equal(v, '\n'), Equal(v, '\t')));
        return Or(Or(control, Equal(v, '&')), Or(Equal(v, '<'), Or(Equal(v, '>'), Equal(v, 0xEF))));
    };
    return bytescan::NextMarked(p, begin, end, marks, NeedsLook);
}

// A placeholder for a character XML cannot hold.
void AppendPlaceholder(std::string& out, char32_t cp, int& placeholder)
{
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
    out.append("<ph id=\"").append(std::to_string(++placeholder)).append("\" ctype=\"");
    out.append(kControlCharType).append("\">").append(code).append("</ph>");
}

// Element text: markup escaped, CR as a reference (a raw one would be read
// as a line feed), characters XML cannot hold as placeholders.
void AppendText(std::string& out, std::string_view text)
{
    int placeholder = 0;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin;
    const char* run = p;  // start of the bytes not yet appended
    while ((p = NextLook(p, begin, end)) != end) {
        const auto u = static_cast<unsigned char>(*p);
        std::string_view escape;
        switch (u) {
        case '&': escape = "&amp;"; break;
        case '<': escape = "&lt;"; break;
        case '>': escape = "&gt;"; break;
        case '\r': escape = "&#13;"; break;
        case '\n':
        case '\t': ++p; continue;
        case 0xEF: {
            // The lead of a character from U+F000 on: only U+FFFE and
            // U+FFFF are not XML's.
            std::size_t length = 1;
            const char32_t cp = CodePointAt(text, static_cast<std::size_t>(p - begin), length);
            if (NotXMLChar(cp)) {
                out.append(run, static_cast<std::size_t>(p - run));
                AppendPlaceholder(out, cp, placeholder);
            }
            p += std::min(length, static_cast<std::size_t>(end - p));
            if (NotXMLChar(cp))
                run = p;
            continue;
        }
        default:
            if (u >= 0x20) {
                ++p;
                continue;
            }
        }
        out.append(run, static_cast<std::size_t>(p - run));
        if (!escape.empty())
            out.append(escape);
        else
            AppendPlaceholder(out, u, placeholder);
        run = ++p;
    }
    out.append(run, static_cast<std::size_t>(end - run));
}

void AppendAttribute(std::string& out, std::string_view text, const std::string& identity)
{
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        const char32_t cp = CodePointAt(text, i, length);
        switch (cp) {
        case '&': out.append("&amp;"); break;
        case '<': out.append("&lt;"); break;
        case '>': out.append("&gt;"); break;
        case '"': out.append("&quot;"); break;
        case '\t': out.append("&#9;"); break;
        case '\n': out.append("&#10;"); break;
        case '\r': out.append("&#13;"); break;
        default:
            if (NotXMLChar(cp))
                throw TTranslationFileError("item " + identity +
                                            ": its file name holds a control character, which XLIFF cannot carry");
            out.append(text.substr(i, length));
        }
        i += length;
    }
}

}  // namespace

TXLIFFWriter::TXLIFFWriter(std::string& out, const TWriteOptions& options) : FOut(out), FOptions(options)
{
    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">\n");
}

void TXLIFFWriter::Item(std::string_view fileName, std::int32_t id, std::string_view value,
                        std::string_view translation, const TReview& review)
{
    using namespace std::string_view_literals;
    std::string& out = FOut;
    // Items of one data file follow each other: their file name is escaped
    // once, and an identity is that name, a colon and the ID's digits.
    if (!FIsOpen || FOpenFile != fileName) {
        const std::string identity = ItemIdentity(fileName, id);
        if (FIsOpen)
            out.append("    </body>\n  </file>\n");
        FIsOpen = false;
        FName.clear();
        AppendAttribute(FName, fileName, identity);
        out.append("  <file original=\"").append(FName).append("\" source-language=\"");
        AppendAttribute(out, FOptions.sourceLanguage, identity);
        if (!FOptions.targetLanguage.empty()) {
            out.append("\" target-language=\"");
            AppendAttribute(out, FOptions.targetLanguage, identity);
        }
        out.append("\" datatype=\"plaintext\">\n    <body>\n");
        FOpenFile.assign(fileName);
        FIsOpen = true;
    }
    char digits[16];
    const std::string_view idText(
        digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, id).ptr - digits));
    const bool translated = !translation.empty();
    out.append("      <trans-unit id=\""sv).append(idText).append("\" resname=\""sv);
    out.append(FName).append(":"sv).append(idText);
    // approved="yes" is XLIFF 1.2's "final or reviewed", and the peers
    // (Translate Toolkit, Lokalize) take a translation without it for one
    // not final: only a translation that needs review goes without.
    const bool approved = translated && review.state != kStateNeedsReview;
    out.append(approved ? "\" approved=\"yes\""sv : "\""sv).append(" xml:space=\"preserve\">\n"sv);
    out.append("        <source>"sv);
    AppendText(out, value);
    out.append("</source>\n"sv);
    if (translated) {
        out.append("        <target state=\""sv).append(xliff_detail::WrittenTargetState(review.state)).append("\">"sv);
        AppendText(out, translation);
        out.append("</target>\n"sv);
    } else if (FOptions.sourceCopies) {
        out.append("        <target state=\"new\">"sv);
        AppendText(out, value);
        out.append("</target>\n"sv);
    }
    // The identity once more as a note for the translator, which
    // converters (xliff2po) carry into PO as an extracted comment: the
    // PO they make still names every item. A location context-group
    // would say it a third time, and Translate Toolkit reads those only
    // in XLIFF made from PO, so none is written.
    out.append("        <note from=\"developer\">"sv).append(FName).append(":"sv).append(idText).append("</note>\n"sv);
    // The record in a note of its own, which the editors keep as they keep
    // the one above, and xliff2po turns into an extracted comment as the
    // PO writer writes it.
    out.append("        <note from=\"developer\">"sv).append(kRecordLabel);
    FRecords.Append(out, review.base.value_or(translation));
    out.append("</note>\n"sv);
    if (!translated && FOptions.sourceCopies)
        out.append("        <note from=\"developer\">"sv).append(xliff_detail::kSourceCopyNote).append("</note>\n"sv);
    // Where the text stands in the game, one note for all of it.
    if (!review.context.empty()) {
        out.append("        <note from=\"developer\">"sv);
        // A line feed stands for itself in element text, and no line holds
        // a character that takes a numbered placeholder (the file name
        // refuses them, the neighbours' quotes escape them): the joined
        // lines escape as the lines one by one.
        if (!review.contextText.empty())
            AppendText(out, review.contextText);
        else
            for (std::size_t i = 0; i < review.context.size(); ++i) {
                if (i > 0)
                    out.push_back('\n');
                AppendText(out, review.context[i]);
            }
        out.append("</note>\n"sv);
    }
    for (const std::string& note : review.notes) {
        out.append("        <note from=\"translator\">"sv);
        AppendText(out, note);
        out.append("</note>\n"sv);
    }
    out.append("      </trans-unit>\n"sv);
    FOptions.Flush(out);
}

void TXLIFFWriter::End()
{
    if (FIsOpen)
        FOut.append("    </body>\n  </file>\n");
    FIsOpen = false;
    FOut.append("</xliff>\n");
}

void WriteXLIFF(std::string& out, const TMyItems& items, const TWriteOptions& options)
{
    TXLIFFWriter writer(out, options);
    items.ForEach([&](const TMyItem& item) {
        if (!options.Skipped(item.Index()))
            writer.Item(item.ItemFileName(), item.ItemIDNum(), item.ItemValue(), item.ItemTranslation(),
                        TReview{item.ItemState(), item.ItemNotes(), std::nullopt});
    });
    writer.End();
}

}  // namespace glossmith
