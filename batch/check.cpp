#include "batch/check.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <charconv>
#include <deque>
#include <map>
#include <type_traits>
#include <unordered_map>

#include "support/errors.h"
#include "support/fileio.h"
#include "support/memory.h"
#include "support/textcodec.h"
#include "support/wordscan.h"

namespace glossmith {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Length of the printf conversion starting at text[i] == '%', 0 when there is
// none. A blank flag is not accepted: "50% off" is text, not "% o".
std::size_t PrintfLength(std::string_view t, std::size_t i)
{
    std::size_t p = i + 1;
    const auto digits = [&] {
        while (p < t.size() && IsDigit(t[p]))
            ++p;
    };
    std::size_t save = p;
    digits();
    if (p > save && p < t.size() && t[p] == '$')
        ++p;  // %1$s
    else
        p = save;
    while (p < t.size() && (t[p] == '-' || t[p] == '+' || t[p] == '#' || t[p] == '0' || t[p] == '\''))
        ++p;
    if (p < t.size() && t[p] == '*')
        ++p;
    else
        digits();
    if (p < t.size() && t[p] == '.') {
        ++p;
        if (p < t.size() && t[p] == '*')
            ++p;
        else
            digits();
    }
    for (const char* length : {"hh", "ll", "h", "l", "L", "q", "j", "z", "t", "I64", "I32"}) {
        const std::string_view l(length);
        if (t.substr(p, l.size()) == l) {
            p += l.size();
            break;
        }
    }
    if (p < t.size() && std::string_view("diouxXeEfFgGaAcCsSpn@").find(t[p]) != std::string_view::npos)
        return p + 1 - i;
    return 0;
}

// Length of the brace placeholder at text[i] == '{': {0}, {name}, {0:N2}.
std::size_t BraceLength(std::string_view t, std::size_t i)
{
    std::size_t p = i + 1;
    while (p < t.size() && (IsAlpha(t[p]) || IsDigit(t[p]) || t[p] == '_'))
        ++p;
    if (p == i + 1)
        return 0;
    if (p < t.size() && (t[p] == ':' || t[p] == ',')) {
        while (p < t.size() && t[p] != '}' && t[p] != '{')
            ++p;
    }
    return p < t.size() && t[p] == '}' ? p + 1 - i : 0;
}

// The tag at text[i] == '<' appended to key as "<b>", "</b>" or "<br/>"
// (attributes left out), with its length; 0 (and nothing appended) when it
// is no tag.
std::size_t TagLength(std::string_view t, std::size_t i, std::string& key)
{
    std::size_t p = i + 1;
    const bool closing = p < t.size() && t[p] == '/';
    p += closing;
    const std::size_t nameStart = p;
    if (p >= t.size() || !IsAlpha(t[p]))
        return 0;
    while (p < t.size() && (IsAlpha(t[p]) || IsDigit(t[p]) || t[p] == '_' || t[p] == '-' || t[p] == ':' ||
                            t[p] == '.'))
        ++p;
    const std::string_view name = t.substr(nameStart, p - nameStart);
    while (p < t.size() && t[p] != '>' && t[p] != '<' && t[p] != '\n')
        ++p;
    if (p >= t.size() || t[p] != '>')
        return 0;
    const bool empty = !closing && t[p - 1] == '/';
    key.append(closing ? "</" : "<").append(name).append(empty ? "/>" : ">");
    return p + 1 - i;
}

bool IsControl(char32_t cp)
{
    return (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || (cp >= 0x7F && cp <= 0x9F);
}

// Length of the entity-like text at t[i] == '&': "&nbsp;", "&#233;", "&#xE9;".
std::size_t EntityLength(std::string_view t, std::size_t i)
{
    std::size_t p = i + 1;
    if (p < t.size() && t[p] == '#') {
        ++p;
        const bool hex = p < t.size() && (t[p] == 'x' || t[p] == 'X');
        p += hex;
        const std::size_t digits = p;
        while (p < t.size() && (IsDigit(t[p]) || (hex && std::isxdigit(static_cast<unsigned char>(t[p])))))
            ++p;
        if (p == digits)
            return 0;
    } else {
        if (p >= t.size() || !IsAlpha(t[p]))
            return 0;
        while (p < t.size() && (IsAlpha(t[p]) || IsDigit(t[p])) && p - i <= 32)
            ++p;
    }
    return p < t.size() && t[p] == ';' ? p + 1 - i : 0;
}

bool IsPositional(std::string_view placeholder)
{
    std::size_t p = 1;
    while (p < placeholder.size() && IsDigit(placeholder[p]))
        ++p;
    return p > 1 && p < placeholder.size() && placeholder[p] == '$';
}

// The first byte at or after i that may start a token, or end a run of
// plain text: below 0x20, '%', '{', '<', '&', 0x7F, or above it (a
// character of more than one byte); t.size() when there is none. Eight
// bytes at a time.
std::size_t NextSpecial(std::string_view t, std::size_t i)
{
    using namespace scan;
    const char* p = t.data() + i;
    const char* const end = t.data() + t.size();
    if constexpr (std::endian::native == std::endian::little) {
        for (; end - p >= 8; p += 8) {
            const std::uint64_t w = LoadWord(p);
            // The lowest flagged byte is a true match (false ones only come
            // above a true one).
            const std::uint64_t m = HasControl(w) | HasByte(w, '%') | HasByte(w, '{') | HasByte(w, '<') |
                                    HasByte(w, '&') | HasByte(w, 0x7F) | (w & kHighs);
            if (m != 0)
                return static_cast<std::size_t>(p - t.data()) + static_cast<std::size_t>(std::countr_zero(m) / 8);
        }
    }
    for (; p < end; ++p) {
        const auto u = static_cast<unsigned char>(*p);
        if (u < 0x20 || u == '%' || u == '{' || u == '<' || u == '&' || u >= 0x7F)
            break;
    }
    return static_cast<std::size_t>(p - t.data());
}

// The bytes that start a token; a text without any has none (the fast path).
bool MayHaveTokens(std::string_view t)
{
    for (std::size_t i = NextSpecial(t, 0); i < t.size(); i = NextSpecial(t, i + 1)) {
        const auto u = static_cast<unsigned char>(t[i]);
        if (u < 0x80 || u == 0xC2)
            return true;
    }
    return false;
}

enum TKind : std::uint8_t { kOrdered, kPositional, kBrace, kTag, kEntity, kControl };

// The tokens of one text: printf placeholders without position (in order)
// and with one (%1$s), brace placeholders, tags, entities, control
// characters, and the counts of tabs and line breaks. Reused from text to
// text, so that checking allocates nothing once it has warmed up.
class TTokens {
public:
    std::size_t tabs = 0, crlf = 0, lf = 0, cr = 0;

    void Read(std::string_view t)
    {
        FText = t;
        FTokens.clear();
        FKeys.clear();
        tabs = crlf = lf = cr = 0;
        if (!MayHaveTokens(t))
            return;
        for (std::size_t i = 0; i < t.size();) {
            // Plain text starts no token.
            i = NextSpecial(t, i);
            if (i == t.size())
                break;
            std::size_t length = 0;
            const char c = t[i];
            const std::size_t keyed = FKeys.size();
            if (c == '%' && i + 1 < t.size() && t[i + 1] == '%') {
                length = 2;
            } else if (c == '{' && i + 1 < t.size() && t[i + 1] == '{') {
                length = 2;
            } else if (c == '%' && (length = PrintfLength(t, i)) != 0) {
                Add(IsPositional(t.substr(i, length)) ? kPositional : kOrdered, i, length);
            } else if (c == '{' && (length = BraceLength(t, i)) != 0) {
                Add(kBrace, i, length);
            } else if (c == '<' && (length = TagLength(t, i, FKeys)) != 0) {
                AddKey(kTag, keyed);
            } else if (c == '&' && (length = EntityLength(t, i)) != 0) {
                Add(kEntity, i, length);
            } else if (c == '\t') {
                ++tabs;
                length = 1;
            } else if (c == '\r' && i + 1 < t.size() && t[i + 1] == '\n') {
                ++crlf;
                length = 2;
            } else if (c == '\n') {
                ++lf;
                length = 1;
            } else if (c == '\r') {
                ++cr;
                length = 1;
            } else {
                const char32_t cp = CodePointAt(t, i, length);
                if (IsControl(cp)) {
                    char name[16];
                    const int n = std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(cp));
                    FKeys.append(name, static_cast<std::size_t>(n));
                    AddKey(kControl, keyed);
                }
            }
            i += length;
        }
    }

    // The tokens of a kind, in text order, into out (replacing what it held).
    void Get(TKind kind, std::vector<std::string_view>& out) const
    {
        out.clear();
        for (const TToken& token : FTokens)
            if (token.kind == kind)
                out.push_back((token.keyed ? std::string_view(FKeys) : FText).substr(token.begin, token.size));
    }

    std::size_t Breaks() const { return crlf + lf + cr; }

private:
    struct TToken {
        TKind kind;
        bool keyed;  // in FKeys, else in the text
        std::size_t begin, size;
    };

    void Add(TKind kind, std::size_t begin, std::size_t size) { FTokens.push_back({kind, false, begin, size}); }
    void AddKey(TKind kind, std::size_t begin) { FTokens.push_back({kind, true, begin, FKeys.size() - begin}); }

    std::string_view FText;
    std::vector<TToken> FTokens;
    std::string FKeys;  // tokens not found as such in the text: tags without attributes, code points
};

void AppendNumber(std::string& out, std::size_t n)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

void AppendCounts(std::string& out, std::size_t source, std::size_t translation)
{
    AppendNumber(out, source);
    out += " in the source, ";
    AppendNumber(out, translation);
    out += " in the translation";
}

void AppendShown(std::string& out, std::string_view s)
{
    out += '"';
    std::size_t from = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c != '\n' && c != '\r' && c != '\t')
            continue;
        out.append(s, from, i - from);
        out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
        from = i + 1;
    }
    out.append(s, from);
    out += '"';
}

void AppendBreaks(std::string& out, const TTokens& t)
{
    bool first = true;
    const auto add = [&](std::size_t n, const char* kind) {
        if (n == 0)
            return;
        if (!first)
            out += ", ";
        first = false;
        AppendNumber(out, n);
        out.append(" ").append(kind);
    };
    add(t.crlf, "CR LF");
    add(t.lf, "LF");
    add(t.cr, "CR");
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool EndsWithBreak(std::string_view t) { return !t.empty() && (t.back() == '\n' || t.back() == '\r'); }
bool StartsWithBreak(std::string_view t) { return !t.empty() && (t.front() == '\n' || t.front() == '\r'); }

std::string_view Leading(std::string_view t)
{
    std::size_t n = 0;
    while (n < t.size() && IsBlank(t[n]))
        ++n;
    return t.substr(0, n);
}

std::string_view Trailing(std::string_view t)
{
    std::size_t n = 0;
    while (n < t.size() && IsBlank(t[t.size() - 1 - n]))
        ++n;
    return t.substr(t.size() - n);
}

std::string Plural(std::size_t n, const char* word)
{
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// Characters, not bytes: what a text box holds.
std::size_t Characters(std::string_view t)
{
    std::size_t n = 0;
    for (char c : t)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

void AppendCharacter(std::string& out, char32_t cp)
{
    out += '\'';
    AppendUTF8(out, cp);
    char code[16];
    const int n = std::snprintf(code, sizeof code, "' U+%04X", static_cast<unsigned>(cp));
    out.append(code, static_cast<std::size_t>(n));
}

std::string Character(char32_t cp)
{
    std::string out;
    AppendCharacter(out, cp);
    return out;
}

void AppendRatio(std::string& out, double r)
{
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%.2f", r);
    out.append(text, static_cast<std::size_t>(n));
}

// The character at i, added to out when charset lacks it and out does not
// hold it yet (control characters aside); its length in bytes.
std::size_t NoteMissing(std::string_view text, std::size_t i, const std::vector<bool>& charset,
                        std::vector<char32_t>& out)
{
    std::size_t length = 1;
    const char32_t cp = CodePointAt(text, i, length);
    if (!IsControl(cp) && (cp >= charset.size() || !charset[cp]) && std::find(out.begin(), out.end(), cp) == out.end())
        out.push_back(cp);
    return length;
}

// Code points of text that charset lacks, in order of first use, each once.
void MissingIn(std::string_view text, const std::vector<bool>& charset, std::vector<char32_t>& out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size();) {
        const auto u = static_cast<unsigned char>(text[i]);
        if (u < 0x80) {  // ASCII: most of any text
            if (u >= 0x20 && u != 0x7F && !charset[u] && std::find(out.begin(), out.end(), u) == out.end())
                out.push_back(u);
            ++i;
            continue;
        }
        i += NoteMissing(text, i, charset, out);
    }
}

// The first byte at or after i above 0x7F, or t.size(); eight bytes at a time.
std::size_t NextHigh(std::string_view t, std::size_t i)
{
    for (; i + 8 <= t.size(); i += 8)
        if (const std::uint64_t m = scan::LoadWord(t.data() + i) & scan::kHighs; m != 0) {
            if constexpr (std::endian::native == std::endian::little)
                return i + static_cast<std::size_t>(std::countr_zero(m) / 8);
            break;
        }
    while (i < t.size() && static_cast<unsigned char>(t[i]) < 0x80)
        ++i;
    return i;
}

// MissingIn() and AddCharacters() for a character set that holds all of
// printable ASCII (the game's own): only the characters of more than one
// byte need a look, as the others are there or are control characters.
void MissingBeyondASCII(std::string_view text, const std::vector<bool>& charset, std::vector<char32_t>& out)
{
    out.clear();
    for (std::size_t i = NextHigh(text, 0); i < text.size(); i = NextHigh(text, i)) {
        i += NoteMissing(text, i, charset, out);
    }
}

void AddBeyondASCII(std::string_view text, std::vector<bool>& charset)
{
    for (std::size_t i = NextHigh(text, 0); i < text.size(); i = NextHigh(text, i)) {
        std::size_t length = 1;
        const char32_t cp = CodePointAt(text, i, length);
        if (cp < charset.size())
            charset[cp] = true;
        i += length;
    }
}

void AddCharacters(std::string_view text, std::vector<bool>& charset)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto u = static_cast<unsigned char>(text[i]);
        if (u < 0x80) {
            charset[u] = true;
            ++i;
            continue;
        }
        std::size_t length = 1;
        const char32_t cp = CodePointAt(text, i, length);
        if (cp < charset.size())
            charset[cp] = true;
        i += length;
    }
}

// Where the checks of one translation put their findings: each message in
// full, with its check.
class TFindings {
public:
    virtual void Found(TCheck check, const std::string& message) = 0;

protected:
    ~TFindings() = default;
};

// The checks of one translation against its source (those of one item
// alone). Keeps its buffers from pair to pair.
class TPairChecker {
public:
    void Check(std::string_view source, std::string_view translation, const TCheckOptions& options, TFindings& out)
    {
        FSource.Read(source);
        FTranslation.Read(translation);
        if (options.On(TCheck::Printf))
            ComparePrintf(out);
        if (options.On(TCheck::Brace))
            CompareCounts(kBrace, "[brace] placeholder ", TCheck::Brace, out);
        if (options.On(TCheck::Tags))
            CompareCounts(kTag, "[tags] tag ", TCheck::Tags, out);
        const TTokens& s = FSource;
        const TTokens& t = FTranslation;
        if (options.On(TCheck::Newlines)) {
            const std::size_t sBreaks = s.Breaks(), tBreaks = t.Breaks();
            if (sBreaks != tBreaks) {
                Start("[newlines] line breaks: ");
                AppendCounts(FMessage, sBreaks, tBreaks);
                out.Found(TCheck::Newlines, FMessage);
            } else if (s.crlf != t.crlf || s.lf != t.lf || s.cr != t.cr) {
                Start("[newlines] line breaks of another kind: ");
                AppendBreaks(FMessage, s);
                FMessage += " in the source, ";
                AppendBreaks(FMessage, t);
                FMessage += " in the translation";
                out.Found(TCheck::Newlines, FMessage);
            } else if (EndsWithBreak(source) != EndsWithBreak(translation)) {
                BreakAtOneEnd(EndsWithBreak(source), "ends", out);
            } else if (StartsWithBreak(source) != StartsWithBreak(translation)) {
                BreakAtOneEnd(StartsWithBreak(source), "starts", out);
            }
        }
        if (options.On(TCheck::Tabs) && s.tabs != t.tabs) {
            Start("[tabs] tabs: ");
            AppendCounts(FMessage, s.tabs, t.tabs);
            out.Found(TCheck::Tabs, FMessage);
        }
        // A text of blanks only is all leading whitespace; comparing its
        // trailing run too would say the same twice.
        const bool blankSource = Leading(source).size() == source.size();
        const bool blankTranslation = Leading(translation).size() == translation.size();
        const bool blankFinding = options.On(TCheck::Blank) && blankTranslation && !blankSource && !translation.empty();
        if (options.On(TCheck::Whitespace) && !blankFinding) {
            const auto differs = [&](const char* what, std::string_view a, std::string_view b) {
                Start("[whitespace] ");
                FMessage.append(what).append(" whitespace differs: ");
                AppendShown(FMessage, a);
                FMessage += " in the source, ";
                AppendShown(FMessage, b);
                FMessage += " in the translation";
                out.Found(TCheck::Whitespace, FMessage);
            };
            if (Leading(source) != Leading(translation))
                differs("leading", Leading(source), Leading(translation));
            if (!blankSource && !blankTranslation && Trailing(source) != Trailing(translation))
                differs("trailing", Trailing(source), Trailing(translation));
        }
        if (options.On(TCheck::Control))
            CompareCounts(kControl, "[control] control character ", TCheck::Control, out);
        if (options.On(TCheck::Entities))
            CompareEntities(out);
        if (blankFinding) {
            Start("[blank] the translation is only blanks (");
            AppendShown(FMessage, translation);
            FMessage += ") where the source is not";
            out.Found(TCheck::Blank, FMessage);
        }
        if (options.On(TCheck::Length) && options.maxGrowth > 0) {
            const std::size_t sLength = Characters(source), tLength = Characters(translation);
            if (sLength > 0 && static_cast<double>(tLength) > options.maxGrowth * static_cast<double>(sLength)) {
                Start("[length] ");
                AppendNumber(FMessage, tLength);
                FMessage.append(tLength == 1 ? " character" : " characters").append(" where the source has ");
                AppendNumber(FMessage, sLength);
                FMessage += ": ";
                AppendRatio(FMessage, static_cast<double>(tLength) / static_cast<double>(sLength));
                FMessage += " times, more than --max-growth ";
                AppendRatio(FMessage, options.maxGrowth);
                out.Found(TCheck::Length, FMessage);
            }
        }
    }

private:
    void Start(const char* text) { FMessage.assign(text); }

    // "the source ends with a line break, the translation does not", or the
    // other way round; edge is "ends" or "starts".
    void BreakAtOneEnd(bool inSource, const char* edge, TFindings& out)
    {
        Start("[newlines] the ");
        FMessage.append(inSource ? "source " : "translation ")
            .append(edge)
            .append(" with a line break, the ")
            .append(inSource ? "translation" : "source")
            .append(" does not");
        out.Found(TCheck::Newlines, FMessage);
    }

    // The tokens of a kind of both texts, each list sorted.
    void Sorted(TKind kind)
    {
        FSource.Get(kind, FS);
        FTranslation.Get(kind, FT);
        std::sort(FS.begin(), FS.end());
        std::sort(FT.begin(), FT.end());
    }

    // Each token whose count differs, in sorted order; the number of findings.
    std::size_t CompareSorted(const char* what, TCheck check, TFindings& out)
    {
        std::size_t found = 0;
        std::size_t i = 0, j = 0;
        while (i < FS.size() || j < FT.size()) {
            const std::string_view token = j == FT.size() || (i < FS.size() && FS[i] < FT[j]) ? FS[i] : FT[j];
            std::size_t a = 0, b = 0;
            for (; i < FS.size() && FS[i] == token; ++i)
                ++a;
            for (; j < FT.size() && FT[j] == token; ++j)
                ++b;
            if (a != b) {
                Start(what);
                FMessage.append(token).append(": ");
                AppendCounts(FMessage, a, b);
                out.Found(check, FMessage);
                ++found;
            }
        }
        return found;
    }

    void CompareCounts(TKind kind, const char* what, TCheck check, TFindings& out)
    {
        Sorted(kind);
        CompareSorted(what, check, out);
    }

    void AppendJoined(const std::vector<std::string_view>& tokens)
    {
        for (std::size_t i = 0; i < tokens.size(); ++i)
            FMessage.append(i == 0 ? "" : " ").append(tokens[i]);
    }

    void ComparePrintf(TFindings& out)
    {
        Sorted(kOrdered);
        if (CompareSorted("[printf] placeholder ", TCheck::Printf, out) == 0) {
            FSource.Get(kOrdered, FS);
            FTranslation.Get(kOrdered, FT);
            if (FS != FT) {
                Start("[printf] placeholders without a position in another order: ");
                AppendJoined(FS);
                FMessage += " in the source, ";
                AppendJoined(FT);
                FMessage += " in the translation (they are filled in order; write %1$s, %2$d to reorder)";
                out.Found(TCheck::Printf, FMessage);
            }
        }
        // With a position, each may be used any number of times.
        Sorted(kPositional);
        FS.erase(std::unique(FS.begin(), FS.end()), FS.end());
        FT.erase(std::unique(FT.begin(), FT.end()), FT.end());
        for (const std::string_view token : FS)
            if (!std::binary_search(FT.begin(), FT.end(), token)) {
                Start("[printf] placeholder ");
                FMessage.append(token).append(" of the source is not in the translation");
                out.Found(TCheck::Printf, FMessage);
            }
        for (const std::string_view token : FT)
            if (!std::binary_search(FS.begin(), FS.end(), token)) {
                Start("[printf] placeholder ");
                FMessage.append(token).append(" is not in the source");
                out.Found(TCheck::Printf, FMessage);
            }
    }

    // Each entity the translation has more often than the source, once.
    void CompareEntities(TFindings& out)
    {
        Sorted(kEntity);
        for (std::size_t j = 0; j < FT.size();) {
            const std::string_view entity = FT[j];
            std::size_t n = 0;
            for (; j < FT.size() && FT[j] == entity; ++j)
                ++n;
            const auto [from, to] = std::equal_range(FS.begin(), FS.end(), entity);
            if (static_cast<std::size_t>(to - from) < n) {
                Start("[entities] ");
                FMessage.append(entity).append(
                    " looks like an HTML entity: the game shows it as it is, not as a character");
                out.Found(TCheck::Entities, FMessage);
            }
        }
    }

    TTokens FSource, FTranslation;
    std::vector<std::string_view> FS, FT;
    std::string FMessage;
};

// Texts kept for the end of a check, in blocks that never move. The blocks
// come whole from the system, in huge pages where it has them: a check of a
// whole game keeps tens of megabytes, which in small pages would cost more
// in page faults than the checks themselves.
class TTextStore {
public:
    TTextStore() = default;
    TTextStore(const TTextStore&) = delete;
    TTextStore& operator=(const TTextStore&) = delete;
    ~TTextStore()
    {
        for (const TBlock& block : FBlocks)
            FreeBlock(block.data, block.size);
    }

    // Room for size bytes in one piece; Keep() or Commit() then takes them.
    char* Room(std::size_t size)
    {
        if (FBlocks.empty() || FBlocks.back().size - FUsed < size) {
            const std::size_t blockSize = (std::max(size, kBlockSize) + kBlockSize - 1) / kBlockSize * kBlockSize;
            FBlocks.push_back({static_cast<char*>(AllocateBlock(blockSize)), blockSize, 0});
            FUsed = 0;
        }
        return FBlocks.back().data + FUsed;
    }
    std::string_view Commit(std::size_t size)
    {
        const std::string_view kept(FBlocks.back().data + FUsed, size);
        FUsed += size;
        return kept;
    }

    std::string_view Keep(std::string_view text)
    {
        std::memcpy(Room(text.size()), text.data(), text.size());
        return Commit(text.size());
    }
    // A text after its length, to be read back in order by a TReader.
    void KeepCounted(std::string_view text)
    {
        char length[10];
        std::size_t n = 0;
        for (std::size_t v = text.size(); n == 0 || v != 0; v >>= 7)
            length[n++] = static_cast<char>((v & 0x7F) | (v >= 0x80 ? 0x80 : 0));
        char* to = Room(n + text.size());
        std::memcpy(to, length, n);
        std::memcpy(to + n, text.data(), text.size());
        Commit(n + text.size());
        FBlocks.back().used = FUsed;
    }

    // The texts kept by KeepCounted(), in order.
    class TReader {
    public:
        explicit TReader(const TTextStore& store) : FStore(store) {}
        std::string_view Next()
        {
            while (FAt == FStore.FBlocks[FBlock].used) {
                ++FBlock;
                FAt = 0;
            }
            const char* data = FStore.FBlocks[FBlock].data;
            std::size_t size = 0;
            for (int shift = 0;; shift += 7) {
                const auto byte = static_cast<unsigned char>(data[FAt++]);
                size |= std::size_t{byte & 0x7Fu} << shift;
                if (byte < 0x80)
                    break;
            }
            const std::string_view text(data + FAt, size);
            FAt += size;
            return text;
        }

    private:
        const TTextStore& FStore;
        std::size_t FBlock = 0, FAt = 0;
    };

private:
    struct TBlock {
        char* data;
        std::size_t size;
        std::size_t used = 0;  // what KeepCounted() wrote
    };
    std::vector<TBlock> FBlocks;
    std::size_t FUsed = 0;  // of the last block
};

// Records kept for the end of a check, in blocks like TTextStore's: they
// never move, so growing copies nothing and touches no memory twice.
template <typename T>
class TRecords {
public:
    TRecords() = default;
    TRecords(const TRecords&) = delete;
    TRecords& operator=(const TRecords&) = delete;
    ~TRecords()
    {
        for (T* block : FBlocks)
            FreeBlock(block, kBlockSize);
    }

    void push_back(const T& record)
    {
        if (FSize == FBlocks.size() * kPerBlock)
            FBlocks.push_back(static_cast<T*>(AllocateBlock(kBlockSize)));
        FBlocks.back()[FSize++ % kPerBlock] = record;
    }
    T& operator[](std::size_t i) { return FBlocks[i / kPerBlock][i % kPerBlock]; }
    const T& operator[](std::size_t i) const { return FBlocks[i / kPerBlock][i % kPerBlock]; }
    T& back() { return (*this)[FSize - 1]; }
    std::size_t size() const { return FSize; }
    bool empty() const { return FSize == 0; }

private:
    static_assert(std::is_trivially_copyable_v<T>);
    static constexpr std::size_t kPerBlock = kBlockSize / sizeof(T);
    std::vector<T*> FBlocks;
    std::size_t FSize = 0;
};

// The slots of a hash table, zero when free, in blocks like TRecords'.
class TSlots {
public:
    TSlots() = default;
    TSlots(const TSlots&) = delete;
    TSlots& operator=(const TSlots&) = delete;
    ~TSlots() { Free(); }

    // size slots, all free; size is a power of two.
    void Reset(std::size_t size)
    {
        Free();
        FBytes = (std::max(size * sizeof(std::uint64_t), kBlockSize) + kBlockSize - 1) / kBlockSize * kBlockSize;
        FSlots = static_cast<std::uint64_t*>(AllocateBlock(FBytes));
        FSize = size;
    }
    std::size_t size() const { return FSize; }
    std::uint64_t& operator[](std::size_t i) { return FSlots[i]; }

private:
    void Free()
    {
        if (FSlots != nullptr)
            FreeBlock(FSlots, FBytes);
        FSlots = nullptr;
    }
    std::uint64_t* FSlots = nullptr;
    std::size_t FSize = 0, FBytes = 0;
};

constexpr const char* kCheckNames[kCheckCount] = {
    "printf", "brace", "tags",       "newlines", "tabs",  "whitespace",  "control",
    "entities", "blank", "duplicates", "glyphs", "length", "consistency",
};

}  // namespace

const char* CheckName(TCheck check)
{
    return kCheckNames[static_cast<std::size_t>(check)];
}

bool CheckFromName(std::string_view name, TCheck& check)
{
    for (std::size_t i = 0; i < kCheckCount; ++i)
        if (name == kCheckNames[i]) {
            check = static_cast<TCheck>(i);
            return true;
        }
    return false;
}

std::string CheckNames()
{
    std::string out;
    for (const char* name : kCheckNames)
        out += (out.empty() ? "" : ", ") + std::string(name);
    return out;
}

std::vector<bool> ReadCharset(const std::string& path)
{
    const std::string text = ReadWholeFile(path);
    const std::size_t bad = FindInvalidUTF8(text);
    if (bad != std::string::npos)
        throw TError(path + ": byte " + std::to_string(bad) + " is not valid UTF-8; a character set file is UTF-8 text");
    std::vector<bool> charset(0x110000, false);
    std::string_view view = text;
    if (view.substr(0, 3) == "\xEF\xBB\xBF")
        view.remove_prefix(3);
    AddCharacters(view, charset);
    return charset;
}

std::vector<std::string> CheckTranslation(std::string_view source, std::string_view translation,
                                          const TCheckOptions& options)
{
    class TCollect : public TFindings {
    public:
        std::vector<std::string> messages;
        void Found(TCheck, const std::string& message) override { messages.push_back(message); }
    } collect;
    TPairChecker().Check(source, translation, options, collect);
    return std::move(collect.messages);
}

// What a check keeps from unit to unit. Per unit only what the checks of the
// whole file need: a bit (has it a finding), and per translated unit a
// small record for the consistency check; per item identity the line of its
// first appearance; per source text one copy, with each way it is
// translated. The findings of the items are text, kept until Finish().
class TChecker::TState final : private TFindings {
public:
    TState(const std::string& path, const TCheckOptions& options) : FPath(path), FOptions(options)
    {
        // The glyphs the game's fonts hold: those its own texts use, and
        // printable ASCII, which the fonts of an English game surely have;
        // or a character set given.
        FGlyphs = options.On(TCheck::Glyphs);
        FOwnCharset = FGlyphs && options.charset.empty();
        if (FOwnCharset) {
            FCharsetOwn.assign(0x110000, false);
            for (char32_t c = 0x20; c < 0x7F; ++c)
                FCharsetOwn[c] = true;
        }
        FDuplicates = options.On(TCheck::Duplicates);
        FConsistency = options.On(TCheck::Consistency);
        FSummary.charset = !options.charset.empty();
    }

    void Add(const TUnit& unit)
    {
        FUnit = &unit;
        FUnitIndex = FFound.size();
        FName = Intern(unit.fileName);
        FItemFindings = 0;
        FRecorded = false;
        if (FDuplicates)
            CheckDuplicate(unit);
        // Every source counts for the glyphs, also those not translated. In
        // printable ASCII the game's own character set holds them all.
        if (FOwnCharset)
            AddBeyondASCII(unit.value, FCharsetOwn);
        // The records below grow in the C heap: in huge pages, where the
        // system has them.
        if ((FUnitIndex & 0xFFF) == 0)
            AdviseHeap();
        if (!unit.translation.empty() && !unit.fuzzy) {
            ++FSummary.translated;
            // The consistency check's tables are large: ask for their slots
            // now, and check the pair while they come.
            if (FConsistency)
                Prepare(unit);
            FPairs.Check(unit.value, unit.translation, FOptions, *this);
            // A character is missing only if no source of the whole file
            // uses it: keep those missing so far, to judge at the end.
            if (FGlyphs) {
                if (FOwnCharset)
                    MissingBeyondASCII(unit.translation, FCharsetOwn, FMissing);
                else
                    MissingIn(unit.translation, FOptions.charset, FMissing);
                if (!FMissing.empty()) {
                    Record();
                    FGlyphsLater.push_back({FItems.size() - 1, FUnitIndex, FCharacters.size(), FMissing.size()});
                    FCharacters.insert(FCharacters.end(), FMissing.begin(), FMissing.end());
                }
            }
            if (FConsistency)
                Place(unit);
        }
        FFound.push_back(FItemFindings != 0);
        FSummary.itemsWithFindings += FItemFindings != 0;
        FUnit = nullptr;
    }

    TCheckSummary Finish(const std::function<void(std::string_view line)>& report)
    {
        // The findings of the items, with the glyphs put in their places.
        TTextStore::TReader messages(FOut);
        auto later = FGlyphsLater.begin();
        for (std::size_t i = 0; i < FItems.size(); ++i) {
            const TItemFindings& item = FItems[i];
            Prefix(FLine, item.name, item.id, item.line);
            const std::size_t prefix = FLine.size();
            for (std::uint32_t m = 0; m < item.count; ++m) {
                FLine.resize(prefix);
                FLine += messages.Next();
                report(FLine);
            }
            if (later == FGlyphsLater.end() || later->item != i)
                continue;
            FMessage.assign("[glyphs] ");
            if (FSummary.charset)
                FMessage.append("characters not in the character set '").append(FOptions.charsetName).append("': ");
            else
                FMessage.append("characters no text of the game uses (its fonts may lack them): ");
            std::size_t missing = 0;
            for (std::size_t c = later->first; c < later->first + later->count; ++c) {
                const char32_t cp = FCharacters[c];
                if (cp < Charset().size() && Charset()[cp])
                    continue;
                if (missing++ != 0)
                    FMessage += ", ";
                AppendCharacter(FMessage, cp);
                ++FSummary.missing[cp];
            }
            const std::size_t unit = later->unit;
            ++later;
            if (missing == 0)
                continue;
            FLine.resize(prefix);
            FLine += FMessage;
            report(FLine);
            ++FSummary.findings;
            ++FSummary.byCheck[static_cast<std::size_t>(TCheck::Glyphs)];
            MarkFound(unit);
        }
        if (FConsistency)
            ReportConsistency(report);
        return FSummary;
    }

private:
    // A finding of the current unit, kept without the "path:LINE: item
    // FileName:ID: " that Finish() puts before it.
    void Found(TCheck check, const std::string& message) override
    {
        Record();
        ++FItems.back().count;
        FOut.KeepCounted(message);
        ++FSummary.findings;
        ++FSummary.byCheck[static_cast<std::size_t>(check)];
        ++FItemFindings;
    }

    // The record of the current unit's findings.
    void Record()
    {
        if (!FRecorded)
            FItems.push_back({FUnit->line, FName, FUnit->id, 0});
        FRecorded = true;
    }

    void Prefix(std::string& out, std::uint32_t name, std::int32_t id, std::size_t line) const
    {
        out.assign(FPath);
        if (line != 0) {
            out += ':';
            AppendNumber(out, line);
        }
        out += ": item ";
        AppendIdentity(out, name, id);
        out += ": ";
    }

    void AppendIdentity(std::string& out, std::uint32_t name, std::int32_t id) const
    {
        out.append(FNames[name]).push_back(':');
        char digits[16];
        out.append(digits, std::to_chars(digits, digits + sizeof digits, id).ptr);
    }

    void MarkFound(std::size_t unit)
    {
        if (!FFound[unit]) {
            FFound[unit] = true;
            ++FSummary.itemsWithFindings;
        }
    }

    const std::vector<bool>& Charset() const { return FOwnCharset ? FCharsetOwn : FOptions.charset; }

    // The index of a data file name; the items of a file follow each other.
    std::uint32_t Intern(const std::string& name)
    {
        if (!FNames.empty() && FNames[FLastName] == name)
            return FLastName;
        const auto at = FNameIndex.find(name);
        if (at != FNameIndex.end())
            return FLastName = at->second;
        FNames.push_back(name);
        FLastName = static_cast<std::uint32_t>(FNames.size() - 1);
        FNameIndex.emplace(FNames.back(), FLastName);
        FFirstLines.emplace_back();
        return FLastName;
    }

    // Identities to the line of their first unit + 1: per file name an array
    // by number (numbers run 0, 1, 2, ... in a data file), a hash map for
    // numbers far outside it.
    void CheckDuplicate(const TUnit& unit)
    {
        std::vector<std::size_t>& numbers = FFirstLines[FName];
        std::size_t* first = nullptr;
        if (unit.id >= 0 && static_cast<std::size_t>(unit.id) <= 2 * numbers.size() + 1024) {
            if (static_cast<std::size_t>(unit.id) >= numbers.size())
                numbers.resize(static_cast<std::size_t>(unit.id) + 1 + numbers.size() / 2, 0);
            first = &numbers[static_cast<std::size_t>(unit.id)];
        } else {
            first = &FSparse[(std::uint64_t{FName} << 32) | static_cast<std::uint32_t>(unit.id)];
        }
        if (*first == 0) {
            *first = unit.line + 1;
            return;
        }
        FMessage.assign("[duplicates] the item appears again (first on line ");
        AppendNumber(FMessage, *first - 1);
        FMessage += "); the import uses the first";
        Found(TCheck::Duplicates, FMessage);
    }

    // Consistency: each source text once, each way it is translated once, and
    // each translated unit as a place of its way. A hash table's slot holds
    // the upper half of the hash beside the entry + 1 (0: free), so that a
    // probe seldom looks at an entry that is not the one sought.
    struct TGroup {
        std::size_t hash;
        std::string_view source;
        std::uint32_t ways;
    };
    struct TWay {
        std::size_t hash;
        std::string_view translation;
        std::uint32_t group;
        std::uint32_t number;  // in its group, in order of first use: 0, 1, ...
    };
    struct TPlace {
        std::uint32_t unit, name;
        std::int32_t id;
        std::uint32_t group, way;
        std::size_t line;
    };

    void Prepare(const TUnit& unit)
    {
        FSourceHash = std::hash<std::string_view>()(unit.value);
        FWayHash = std::hash<std::string_view>()(unit.translation) ^ (FSourceHash * 0x9E3779B97F4A7C15ull);
        if (2 * (FGroups.size() + 1) > FGroupSlots.size())
            Rehash(FGroupSlots, FGroups);
        if (2 * (FWays.size() + 1) > FWaySlots.size())
            Rehash(FWaySlots, FWays);
        __builtin_prefetch(&FGroupSlots[FSourceHash & (FGroupSlots.size() - 1)]);
        __builtin_prefetch(&FWaySlots[FWayHash & (FWaySlots.size() - 1)]);
    }

    void Place(const TUnit& unit)
    {
        const std::string_view source = unit.value, translation = unit.translation;
        const std::size_t hash = FSourceHash;
        std::uint64_t& groupSlot =
            Find(FGroupSlots, hash, [&](std::uint32_t g) { return FGroups[g].source == source; });
        if (groupSlot == 0) {
            groupSlot = Slot(hash, FGroups.size());
            FGroups.push_back({hash, FTexts.Keep(source), 0});
        }
        const auto group = static_cast<std::uint32_t>(groupSlot) - 1;
        const std::size_t wayHash = FWayHash;
        std::uint64_t& waySlot = Find(FWaySlots, wayHash, [&](std::uint32_t w) {
            return FWays[w].group == group && FWays[w].translation == translation;
        });
        if (waySlot == 0) {
            waySlot = Slot(wayHash, FWays.size());
            FWays.push_back({wayHash, FTexts.Keep(translation), group, FGroups[group].ways++});
        }
        const auto way = static_cast<std::uint32_t>(waySlot) - 1;
        FPlaces.push_back({static_cast<std::uint32_t>(FUnitIndex), FName, unit.id, group, way, unit.line});
    }

    static std::uint64_t Slot(std::size_t hash, std::size_t index)
    {
        return (std::uint64_t{hash} & 0xFFFFFFFF00000000ull) | (index + 1);
    }

    // The slot of the entry that same() accepts, else the free slot where
    // it belongs.
    template <typename F>
    static std::uint64_t& Find(TSlots& slots, std::size_t hash, const F& same)
    {
        const std::size_t mask = slots.size() - 1;
        const std::uint64_t tag = std::uint64_t{hash} & 0xFFFFFFFF00000000ull;
        for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const std::uint64_t s = slots[slot];
            if (s == 0 || ((s & 0xFFFFFFFF00000000ull) == tag && same(static_cast<std::uint32_t>(s) - 1)))
                return slots[slot];
        }
    }

    template <typename T>
    static void Rehash(TSlots& slots, const TRecords<T>& entries)
    {
        // A block holds 2 MiB of slots: start with as many.
        slots.Reset(std::max(kBlockSize / sizeof(std::uint64_t), slots.size() * 2));
        const std::size_t mask = slots.size() - 1;
        for (std::size_t e = 0; e < entries.size(); ++e) {
            std::size_t slot = entries[e].hash & mask;
            while (slots[slot] != 0)
                slot = (slot + 1) & mask;
            slots[slot] = Slot(entries[e].hash, e);
        }
    }

    // One finding per source text translated in more than one way, naming
    // every place, by translation in order of first use.
    void ReportConsistency(const std::function<void(std::string_view line)>& report)
    {
        // The places of those texts, by text, translation and file order:
        // gathered in one pass in file order, each with what its finding
        // shows, and spread by text, which keeps the file order within each.
        struct TKey {
            std::uint32_t group, number, unit, name;
            std::int32_t id;
            std::size_t line;
            std::string_view translation;
        };
        std::vector<bool> conflict(FGroups.size());
        for (std::size_t g = 0; g < FGroups.size(); ++g)
            conflict[g] = FGroups[g].ways > 1;
        std::vector<std::uint32_t> first(FGroups.size() + 1, 0);  // of each text's places
        std::size_t count = 0;
        for (std::size_t p = 0; p < FPlaces.size(); ++p)
            if (conflict[FPlaces[p].group]) {
                ++first[FPlaces[p].group + 1];
                ++count;
            }
        if (count == 0)
            return;
        for (std::size_t g = 0; g < FGroups.size(); ++g)
            first[g + 1] += first[g];
        std::vector<TKey> places(count);
        {
            std::vector<std::uint32_t> next(first.begin(), first.end() - 1);
            for (std::size_t p = 0; p < FPlaces.size(); ++p) {
                const TPlace& place = FPlaces[p];
                if (!conflict[place.group])
                    continue;
                const TWay& way = FWays[place.way];
                places[next[place.group]++] = {place.group, way.number, place.unit, place.name,
                                               place.id, place.line, way.translation};
            }
        }
        for (std::size_t begin = 0, end = 0; begin < places.size(); begin = end) {
            const TGroup& g = FGroups[places[begin].group];
            end = first[places[begin].group + 1];
            std::stable_sort(places.begin() + static_cast<std::ptrdiff_t>(begin),
                             places.begin() + static_cast<std::ptrdiff_t>(end),
                             [](const TKey& a, const TKey& b) { return a.number < b.number; });
            FMessage.assign("[consistency] ");
            AppendShown(FMessage, g.source);
            FMessage += " is translated ";
            AppendNumber(FMessage, g.ways);
            FMessage += " ways:";
            for (std::size_t i = begin; i < end; ++i) {
                const TKey& place = places[i];
                const bool firstOfWay = i == begin || place.number != places[i - 1].number;
                if (firstOfWay) {
                    FMessage += i == begin ? " " : "; ";
                    AppendShown(FMessage, place.translation);
                }
                FMessage += firstOfWay ? " at " : ", ";
                AppendIdentity(FMessage, place.name, place.id);
                if (place.line != 0) {
                    FMessage += " (line ";
                    AppendNumber(FMessage, place.line);
                    FMessage += ')';
                }
            }
            ++FSummary.findings;
            for (std::size_t i = begin; i < end; ++i)
                MarkFound(places[i].unit);
            ++FSummary.byCheck[static_cast<std::size_t>(TCheck::Consistency)];
            const TKey& firstPlace = places[begin];
            Prefix(FLine, firstPlace.name, firstPlace.id, firstPlace.line);
            FLine += FMessage;
            report(FLine);
        }
    }

    const std::string FPath;
    const TCheckOptions FOptions;
    bool FGlyphs = false, FOwnCharset = false, FDuplicates = false, FConsistency = false;
    TCheckSummary FSummary;
    TPairChecker FPairs;

    // The unit being added.
    const TUnit* FUnit = nullptr;
    std::size_t FUnitIndex = 0;
    std::uint32_t FName = 0;
    std::size_t FItemFindings = 0;
    bool FRecorded = false;
    std::string FMessage, FLine;

    std::vector<bool> FFound;  // per unit: it has a finding
    // The findings of the items: per item with any its place and how many,
    // and their messages one after the other.
    struct TItemFindings {
        std::size_t line;
        std::uint32_t name;
        std::int32_t id;
        std::uint32_t count;
    };
    TRecords<TItemFindings> FItems;
    TTextStore FOut;

    std::deque<std::string> FNames;  // a deque keeps each name in place for the index
    std::unordered_map<std::string_view, std::uint32_t> FNameIndex;
    std::uint32_t FLastName = 0;
    std::vector<std::vector<std::size_t>> FFirstLines;  // by name, then by number
    std::unordered_map<std::uint64_t, std::size_t> FSparse;

    std::vector<bool> FCharsetOwn;
    std::vector<char32_t> FMissing;
    struct TGlyphsLater {
        std::size_t item;  // of FItems: the finding goes after the item's others
        std::size_t unit;
        std::size_t first, count;  // in FCharacters: missing when the unit was read
    };
    std::vector<TGlyphsLater> FGlyphsLater;
    std::vector<char32_t> FCharacters;

    TRecords<TGroup> FGroups;
    TRecords<TWay> FWays;
    TRecords<TPlace> FPlaces;
    TSlots FGroupSlots, FWaySlots;  // by the hash of the source, of the group and translation
    std::size_t FSourceHash = 0, FWayHash = 0;  // of the unit being added
    TTextStore FTexts;
};

TChecker::TChecker(const std::string& path, const TCheckOptions& options) : F(new TState(path, options)) {}
TChecker::~TChecker() = default;
void TChecker::Add(const TUnit& unit) { F->Add(unit); }
TCheckSummary TChecker::Finish(const std::function<void(std::string_view line)>& report)
{
    return F->Finish(report);
}

TCheckSummary CheckUnits(const std::vector<TUnit>& units, const std::string& path, const TCheckOptions& options,
                         const std::function<void(const std::string& line)>& report)
{
    TChecker checker(path, options);
    for (const TUnit& unit : units)
        checker.Add(unit);
    std::string text;
    return checker.Finish([&](std::string_view line) { report(text.assign(line)); });
}

std::string CheckSummaryLine(const TCheckSummary& summary, const std::string& path)
{
    if (summary.findings == 0)
        return path + ": no problems in " + Plural(summary.translated, "translated item");
    std::string byCheck;
    for (std::size_t i = 0; i < kCheckCount; ++i)
        if (summary.byCheck[i] != 0)
            byCheck += (byCheck.empty() ? "" : ", ") + std::string(kCheckNames[i]) + " " +
                       std::to_string(summary.byCheck[i]);
    return path + ": " + Plural(summary.findings, "problem") + " in " + std::to_string(summary.itemsWithFindings) +
           " of " + Plural(summary.translated, "translated item") + " (" + byCheck + ")";
}

std::string MissingGlyphsLine(const TCheckSummary& summary)
{
    if (summary.missing.empty())
        return "";
    std::string out = summary.charset ? "Characters not in the character set: "
                                      : "Characters no text of the game uses (its fonts may lack them): ";
    bool first = true;
    for (const auto& [cp, items] : summary.missing) {
        out += (first ? "" : ", ") + Character(cp) + " in " + Plural(items, "item");
        first = false;
    }
    return out;
}

}  // namespace glossmith
