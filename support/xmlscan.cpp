// SPDX-License-Identifier: MIT
#include "support/xmlscan.h"

#include <algorithm>
#include <cctype>

#include "support/platform.h"
#include "support/textcodec.h"

namespace glossmith::xml {

namespace {

// Names as the lenient walk takes them: anything up to a blank or markup.
bool IsLenientNameChar(char c)
{
    return c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '/' && c != '>' && c != '<' && c != '=';
}

constexpr std::string_view kTrailing = "text after the end of the root element";

}  // namespace

TReference ReadReference(std::string_view text)
{
    // The entities a writer writes, at once.
    if (text.size() >= 5 && text.compare(0, 5, "&amp;") == 0)
        return {TReference::kEntity, 5, U'&'};
    if (text.size() >= 4 && (text[1] == 'l' || text[1] == 'g') && text[2] == 't' && text[3] == ';')
        return {TReference::kEntity, 4, text[1] == 'l' ? U'<' : U'>'};
    std::size_t end = 1;
    while (end < text.size() && end < 40 && text[end] != ';' && text[end] != '<' && text[end] != '&' &&
           text[end] != '\n' && text[end] != '\r' && text[end] != ' ' && text[end] != '\t')
        ++end;
    const bool closed = end < text.size() && text[end] == ';';
    if (!closed)
        return {TReference::kStray, end, 0};
    const std::string_view name = text.substr(1, end - 1);
    static constexpr struct {
        std::string_view name;
        char c;
    } kEntities[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& entity : kEntities)
        if (name == entity.name)
            return {TReference::kEntity, end + 1, static_cast<char32_t>(entity.c)};
    if (name.size() >= 2 && name[0] == '#') {
        const bool hex = name[1] == 'x';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        std::uint32_t code = 0;
        bool ok = !digits.empty();
        for (const char c : digits) {
            const int digit = DigitValue(c, hex ? 16 : 10);
            if (digit < 0 || code > 0x10FFFF) {
                ok = false;
                break;
            }
            code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
        }
        if (ok && IsReferable(code))
            return {TReference::kCharacter, end + 1, static_cast<char32_t>(code)};
        return {TReference::kBadCharacter, end + 1, 0};
    }
    return {name.empty() ? TReference::kStray : TReference::kUndefined, end + 1, 0};
}

std::string BadReferenceText(std::string_view text, const TReference& reference)
{
    switch (reference.kind) {
    case TReference::kBadCharacter:
        return "invalid character reference '" + std::string(text.substr(0, reference.size)) + "'";
    case TReference::kUndefined:
        return "undefined entity '" + std::string(text.substr(0, reference.size)) +
               "' (only &amp; &lt; &gt; &quot; &apos; and character references are defined)";
    default:
        return "'&' that starts no entity or character reference: '" +
               std::string(text.substr(0, std::min<std::size_t>(text.find_first_of("\r\n<"), 12))) +
               "' (write & as &amp;)";
    }
}

namespace {

// The first fault of an XML text in an 8-bit encoding.
bool FindFaultIn(std::string_view data, std::size_t& offset, std::string& what)
{
    // A bad reference in text at base; false when there is none.
    const auto badReference = [&](std::string_view text, std::size_t base) {
        for (std::size_t i = text.find('&'); i != std::string_view::npos; i = text.find('&', i)) {
            const std::string_view rest = text.substr(i);
            const TReference reference = ReadReference(rest);
            if (reference.kind != TReference::kEntity && reference.kind != TReference::kCharacter) {
                offset = base + i;
                what = BadReferenceText(rest, reference);
                return true;
            }
            i += reference.size;
        }
        return false;
    };
    TScanner scanner(data);
    TMarkup markup;
    // Only counts open elements: end tags are not matched by name here.
    int depth = 0;
    bool after = false;  // the root element has ended
    while (scanner.Next(markup)) {
        const std::size_t at = static_cast<std::size_t>(markup.at - data.data());
        switch (markup.kind) {
        case TMarkup::kText:
            if (after) {
                const auto blank = std::find_if(markup.body.begin(), markup.body.end(), [](char c) { return !IsBlank(c); });
                if (blank != markup.body.end()) {
                    offset = at + static_cast<std::size_t>(blank - markup.body.begin());
                    what = kTrailing;
                    return true;
                }
            }
            if (badReference(markup.body, at))
                return true;
            break;
        case TMarkup::kStartTag:
            if (after) {
                offset = at;
                what = kTrailing;
                return true;
            }
            if (badReference(markup.body, static_cast<std::size_t>(markup.body.data() - data.data())))
                return true;
            if (!markup.empty)
                ++depth;
            else if (depth == 0)
                after = true;
            break;
        case TMarkup::kEndTag:
            // An end tag with nothing open is passed over, which keeps depth from going below 0.
            if (depth > 0 && --depth == 0)
                after = true;
            break;
        case TMarkup::kDoctype:
            return false;  // refused on its own, whatever it holds
        default:
            break;
        }
    }
    return false;
}

// The code unit of the encoding a parser would read data in: 1 (UTF-8 and
// 8-bit encodings), 2 (UTF-16) or 4 (UTF-32), and its byte order.
std::size_t CodeUnit(std::string_view data, bool& big)
{
    const auto at = [&](std::size_t i) { return i < data.size() ? static_cast<unsigned char>(data[i]) : 0x100u; };
    big = false;
    if ((at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF) || (at(0) == 0 && at(1) == 0 && at(2) == 0 && at(3) == '<')) {
        big = true;
        return 4;
    }
    if ((at(0) == 0xFF && at(1) == 0xFE && at(2) == 0 && at(3) == 0) || (at(0) == '<' && at(1) == 0 && at(2) == 0 && at(3) == 0))
        return 4;
    if ((at(0) == 0xFE && at(1) == 0xFF) || (at(0) == 0 && at(1) == '<')) {
        big = true;
        return 2;
    }
    if ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == '<' && at(1) == 0))
        return 2;
    return 1;
}

}  // namespace

bool FindNulCharacter(std::string_view data, std::size_t& offset)
{
    bool big = false;
    const std::size_t unit = CodeUnit(data, big);
    if (unit == 1) {
        offset = data.find('\0');
        return offset != std::string_view::npos;
    }
    for (std::size_t i = 0; i + unit <= data.size(); i += unit)
        if (data.substr(i, unit).find_first_not_of('\0') == std::string_view::npos) {
            offset = i;
            return true;
        }
    return false;
}

bool FindFault(std::string_view data, std::size_t& offset, std::string& what)
{
    // Markup is ASCII in every encoding parsers read: in UTF-16 and UTF-32
    // look at one character per code unit (others as 'x').
    bool big = false;
    const std::size_t unit = CodeUnit(data, big);
    if (unit == 1)
        return FindFaultIn(data, offset, what);
    std::string projected;
    projected.reserve(data.size() / unit);
    for (std::size_t i = 0; i + unit <= data.size(); i += unit) {
        std::uint32_t code = 0;
        for (std::size_t b = 0; b < unit; ++b)
            code |= std::uint32_t{static_cast<unsigned char>(data[i + b])} << (8 * (big ? unit - 1 - b : b));
        projected.push_back(code < 0x80 ? static_cast<char>(code) : 'x');
    }
    if (!FindFaultIn(projected, offset, what))
        return false;
    offset *= unit;
    return true;
}

bool TScanner::Refill()
{
    if (FEof)
        return false;
    LineOf(FP);
    const std::size_t kept = static_cast<std::size_t>(FEnd - FP);
    // FBase counts the bytes dropped from the front, so it is the offset of FBegin in the input.
    FBase += static_cast<std::uint64_t>(FP - FBegin);
    // A full buffer with nothing to drop has to grow; otherwise the unread bytes go to the front,
    // with memmove because the ranges may overlap.
    if (FP == FBegin && kept == FCapacity) {
        std::unique_ptr<char[]> larger(new char[FCapacity * 2]);
        std::memcpy(larger.get(), FBegin, kept);
        FBuffer = std::move(larger);
        FCapacity *= 2;
    } else if (FP != FBegin) {
        std::memmove(FBuffer.get(), FP, kept);
    }
    FBegin = FP = FLineAt = FBuffer.get();
    FEnd = FBegin + kept;
    // The steps above leave room for at least one byte, so a count of 0 is taken as the end of the
    // input.
    const std::size_t n = FIn->Read(FBuffer.get() + kept, FCapacity - kept);
    FEnd += n;
    FEof = n == 0;
    return n > 0;
}

void TScanner::Prologue()
{
    // The declaration has to lie within what is buffered here; the search below does not read on.
    Ensure(64 << 10);
    Take("\xEF\xBB\xBF");
    if (!Take("<?xml"))
        return;
    if (FP == FEnd || !IsBlank(*FP))
        GiveUp("a declaration of a form the plain reader does not know");
    const char* close = platform::FindBytes(FP, static_cast<std::size_t>(FEnd - FP), "?>");
    if (close == nullptr)
        GiveUp("a declaration longer than the plain reader reads");
    const std::string_view declaration(FP, static_cast<std::size_t>(close - FP));
    if (declaration.find('\0') != std::string_view::npos)
        GiveUp("a zero byte");  // parsers stop there: not well-formed
    // Another encoding would make a parser convert the text.
    const std::size_t encoding = declaration.find("encoding");
    if (encoding != std::string_view::npos) {
        std::size_t at = encoding + 8;
        while (at < declaration.size() && IsBlank(declaration[at]))
            ++at;
        bool utf8 = at < declaration.size() && declaration[at] == '=';
        // Steps on even when there is no '='; utf8 is false then and guards each later use of at.
        ++at;
        while (utf8 && at < declaration.size() && IsBlank(declaration[at]))
            ++at;
        // Seven characters: the quote, the five of utf-8 and the closing quote, which has to be
        // the same kind.
        utf8 = utf8 && declaration.size() >= at + 7 && (declaration[at] == '"' || declaration[at] == '\'');
        if (utf8) {
            std::string value(declaration.substr(at + 1, 5));
            for (char& c : value)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            utf8 = value == "utf-8" && declaration[at + 6] == declaration[at];
        }
        if (!utf8)
            GiveUp("a declaration of an encoding other than UTF-8");
    }
    FP = close + 2;
}

namespace {

// The first byte of an attribute value at or after p that ends it or needs
// a look (kValueStop), or end: sixteen bytes at a time where the processor
// has them, as a resname or a file name takes several such steps.
const char* ScanValue(const char* p, const char* end)
{
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const auto is = [&v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
        const __m128i stops = _mm_or_si128(_mm_or_si128(_mm_or_si128(is('"'), is('\'')), _mm_or_si128(is('<'), is('&'))),
                                           _mm_or_si128(_mm_or_si128(is('\t'), is('\n')), _mm_or_si128(is('\r'), is('\0'))));
        if (const auto marks = static_cast<unsigned>(_mm_movemask_epi8(stops)))
            return p + std::countr_zero(marks);
    }
#endif
    while (p < end && !Has(*p, kValueStop))
        ++p;
    return p;
}

}  // namespace

void TScanner::StartTag(TTag& tag)
{
    tag.at = FP++;
    tag.name = Name();
    tag.count = 0;
    tag.foreign = tag.name.find(':') != std::string_view::npos;
    for (;;) {
        const char* before = FP;
        SkipBlanks();
        if (FP == FEnd)
            GiveUp("the file ends inside a tag");
        if (*FP == '>') {
            ++FP;
            tag.empty = false;
            return;
        }
        if (Take("/>")) {
            tag.empty = true;
            return;
        }
        if (FP == before || tag.count == kMaxAttributes)
            GiveUp("a tag of a form the plain reader does not know");
        TAttribute& a = tag.attributes[tag.count++];
        const std::string_view name = Name();
        a.name = name.data();
        a.nameSize = name.size();
        tag.foreign |= name == "xmlns";
        if (FEnd - FP < 2 || *FP != '=' || (FP[1] != '"' && FP[1] != '\''))
            GiveUp("an attribute not written name=\"value\"");
        const char quote = FP[1];
        FP += 2;
        a.value = FP;
        for (;;) {
            FP = ScanValue(FP, FEnd);
            if (FP == FEnd)
                GiveUp("the file ends inside an attribute");
            if (*FP == quote)
                break;
            if (*FP == '&') {
                // Read or not, a value may hold no reference a parser would
                // refuse.
                const TReference reference = ReadReference(std::string_view(FP, static_cast<std::size_t>(FEnd - FP)));
                if (reference.kind != TReference::kEntity && reference.kind != TReference::kCharacter)
                    GiveUp("a reference that is neither one of XML's five entities nor a character reference");
                FP += reference.size;
                continue;
            }
            if (*FP != '"' && *FP != '\'')
                GiveUp("an attribute value of a form the plain reader does not know");
            ++FP;  // the other quote
        }
        a.valueSize = static_cast<std::size_t>(FP - a.value);
        ++FP;
    }
}

void TScanner::EndTag(std::string_view name)
{
    // Steps over the two characters that open an end tag without testing them, so the caller has
    // to know that one is there, as Skip does from AtEndTag.
    FP += 2;
    if (Name() != name)
        GiveUp("an end tag that does not match its start tag");
    SkipBlanks();
    if (FP == FEnd || *FP != '>')
        GiveUp("an end tag of a form the plain reader does not know");
    ++FP;
}

std::string_view TScanner::Attribute(const TTag& tag, std::string_view name, std::string& storage)
{
    // The first of two attributes with the same name wins.
    for (int i = 0; i < tag.count; ++i) {
        const TAttribute& a = tag.attributes[i];
        if (std::string_view(a.name, a.nameSize) != name)
            continue;
        // A value without '&' is returned as a view into the buffer, any other as a view of
        // storage, so the result lasts only as long as those do.
        const std::string_view value(a.value, a.valueSize);
        if (value.find('&') == std::string_view::npos)
            return value;
        storage.clear();
        for (std::size_t at = 0; at < value.size();) {
            if (value[at] != '&') {
                storage.push_back(value[at++]);
                continue;
            }
            const TReference reference = ReadReference(value.substr(at));
            if (reference.kind != TReference::kEntity && reference.kind != TReference::kCharacter)
                GiveUp("a reference that is neither one of XML's five entities nor a character reference");
            AppendUTF8(storage, reference.code);
            at += reference.size;
        }
        return storage;
    }
    // A missing attribute gives a view with null data; one that is present but empty points into
    // the buffer.
    return {};
}

void TScanner::Skip(const TTag& tag)
{
    if (tag.empty)
        return;
    // A stack of open names in place of recursion, so deep nesting does not use up the call stack.
    FOpen.clear();
    FOpen.push_back(tag.name);
    TTag child;
    while (!FOpen.empty()) {
        AppendText(nullptr);
        if (AtEndTag()) {
            // Skipped elements are still held to proper nesting: the end tag has to name the
            // innermost open one.
            EndTag(FOpen.back());
            FOpen.pop_back();
        } else {
            StartTag(child);
            if (!child.empty)
                FOpen.push_back(child.name);
        }
    }
}

void TScanner::Decode(std::string* out)
{
    // Each turn handles one special character and then copies the plain run behind it. A null out
    // drops the text but leaves the checks in force.
    for (;;) {
        if (FP == FEnd)
            GiveUp("the file ends inside an element");
        const char c = *FP;
        if (c == '<') {
            AfterText();
            return;
        }
        if (c == '\0')
            GiveUp("a zero byte");
        // A \r\n pair and a lone \r both become one \n, as XML asks.
        if (c == '\r') {
            if (out != nullptr)
                out->push_back('\n');
            FP += FP + 1 < FEnd && FP[1] == '\n' ? 2 : 1;
        } else {
            // Whatever is left is taken to be an '&', so ScanPlain and the caller may stop only at
            // '<', '&', '\r', a zero byte or the end.
            const TReference reference = ReadReference(std::string_view(FP, static_cast<std::size_t>(FEnd - FP)));
            if (reference.kind != TReference::kEntity && reference.kind != TReference::kCharacter)
                GiveUp("a reference that is neither one of XML's five entities nor a character reference");
            if (out != nullptr) {
                if (reference.kind == TReference::kEntity)
                    out->push_back(static_cast<char>(reference.code));
                else
                    AppendUTF8(*out, reference.code);
            }
            FP += reference.size;
        }
        const char* run = FP;
        FP = ScanPlain(FP, FEnd, FHigh);
        if (out != nullptr)
            out->append(run, static_cast<std::size_t>(FP - run));
    }
}

bool TScanner::SkipPast(std::size_t from, std::string_view endText)
{
    for (;;) {
        // from steps over the opening, so that its own dashes cannot serve as part of a comment's
        // end.
        const char* start = FP + std::min<std::size_t>(from, static_cast<std::size_t>(FEnd - FP));
        if (const char* found = platform::FindBytes(start, static_cast<std::size_t>(FEnd - start), endText)) {
            FP = found + endText.size();
            return true;
        }
        // Keep only what may start the end text, and read on.
        FP = std::max(start, FEnd - std::min<std::ptrdiff_t>(FEnd - start, static_cast<std::ptrdiff_t>(endText.size()) - 1));
        // The opening is already behind FP, so the next search starts at FP itself. For a
        // three-character end text that is at most two bytes before the new data, enough to find
        // one split between two reads.
        from = 0;
        if (!Refill()) {
            FP = FEnd;
            return false;
        }
    }
}

bool TScanner::Next(TMarkup& markup)
{
    if (FP == FEnd && !Refill())
        return false;
    markup.name = {};
    markup.body = {};
    markup.empty = markup.cut = false;
    if (*FP != '<') {
        const char* start = FP;
        const void* lt = std::memchr(FP, '<', static_cast<std::size_t>(FEnd - FP));
        // Text ends at a '<' or at the end of the buffer, so a long run may come as several
        // pieces, each with its own offset.
        FP = lt != nullptr ? static_cast<const char*>(lt) : FEnd;
        markup.kind = TMarkup::kText;
        markup.at = start;
        markup.offset = Offset(start);
        markup.body = std::string_view(start, static_cast<std::size_t>(FP - start));
        return true;
    }
    // Nine is the length of the longest openings tested below. markup.at is taken afterwards, as
    // Ensure may move the buffer.
    Ensure(9);
    markup.at = FP;
    markup.offset = Offset(FP);
    const auto skipped = [&](TMarkup::TKind kind, std::size_t from, std::string_view endText) {
        markup.kind = kind;
        markup.cut = !SkipPast(from, endText);
        return true;
    };
    if (StartsWith("<!--"))
        return skipped(TMarkup::kComment, 4, "-->");
    if (StartsWith("<![CDATA["))
        return skipped(TMarkup::kCData, 9, "]]>");
    if (StartsWith("<?"))
        return skipped(TMarkup::kPI, 2, "?>");
    // Stops at the first '>', which may be inside an internal subset; FindFaultIn ends at this
    // kind and does not read the rest.
    if (StartsWith("<!DOCTYPE"))
        return skipped(TMarkup::kDoctype, 2, ">");
    if (StartsWith("<!"))
        return skipped(TMarkup::kDeclaration, 2, ">");

    // A tag, held whole in the buffer: the cursor stays on its "<" while
    // more of the file is read, so that offsets from it hold.
    const bool end = StartsWith("</");
    const auto have = [&](std::size_t i) { return FP + i < FEnd || (Refill() && FP + i < FEnd); };
    std::size_t i = end ? 2 : 1;
    const std::size_t nameFrom = i;
    while (have(i) && IsLenientNameChar(FP[i]))
        ++i;
    const std::size_t nameTo = i;
    char quote = 0;
    // A '>' between quotes does not end a start tag, and only the quote that opened a value closes
    // it; end tags take no notice of quotes.
    for (; have(i); ++i) {
        const char c = FP[i];
        if (quote != 0) {
            quote = c == quote ? 0 : quote;
        } else if (!end && (c == '"' || c == '\'')) {
            quote = c;
        } else if (c == '>') {
            break;
        }
    }
    markup.kind = end ? TMarkup::kEndTag : TMarkup::kStartTag;
    markup.at = FP;
    markup.offset = Offset(FP);
    markup.name = std::string_view(FP + nameFrom, nameTo - nameFrom);
    markup.cut = !have(i);
    const std::size_t bodyTo = std::min(i, static_cast<std::size_t>(FEnd - FP));
    markup.body = std::string_view(FP + nameTo, bodyTo > nameTo ? bodyTo - nameTo : 0);
    markup.empty = !end && !markup.cut && FP[i - 1] == '/';
    // A cut tag uses up the rest of the input, so the next call returns false.
    FP = markup.cut ? FEnd : FP + i + 1;
    return true;
}

}  // namespace glossmith::xml
