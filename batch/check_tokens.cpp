// SPDX-License-Identifier: MIT
#include "batch/check_tokens.h"

#include <bit>
#include <cctype>
#include <cstdio>

#include "support/chars.h"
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
    for (std::size_t i = NextSpecial(t, 0); i < t.size(); i = NextSpecial(t, i)) {
        const auto u = static_cast<unsigned char>(t[i]);
        if (u < 0x80 || u == 0xC2)
            return true;
        // The rest of a run of characters of more than one byte, at once.
        for (++i; i < t.size() && static_cast<unsigned char>(t[i]) >= 0x80 && static_cast<unsigned char>(t[i]) != 0xC2;)
            ++i;
    }
    return false;
}

// The length of the character of more than one byte at t[i] where it
// cannot be a control character (U+0080 to U+009F, or one that
// CodePointAt() reads as one from a broken or cut sequence); else 0.
std::size_t WideLength(std::string_view t, std::size_t i)
{
    const auto c = static_cast<unsigned char>(t[i]);
    const std::size_t n = c >= 0xC3 && c <= 0xDF ? 2 : c >= 0xE1 && c <= 0xEF ? 3 : c >= 0xF1 && c <= 0xF7 ? 4 : 0;
    return i + n <= t.size() ? n : 0;
}

}  // namespace

std::size_t CodeLength(std::string_view t, std::size_t i)
{
    switch (t[i]) {
    case '%':
        return PrintfLength(t, i);
    case '{':
        return BraceLength(t, i);
    case '&':
        return EntityLength(t, i);
    default:
        return 0;
    }
}

void TTokens::Read(std::string_view t)
{
    FText = t;
    FTokens.clear();
    FKeys.clear();
    tabs = crlf = lf = cr = 0;
    if (!MayHaveTokens(t))
        return;
    for (std::size_t i = 0; i < t.size();) {
        // Plain text starts no token, nor do letters of more than one byte.
        i = NextSpecial(t, i);
        if (i == t.size())
            break;
        if (std::size_t n = WideLength(t, i); n != 0) {
            do
                i += n;
            while (i < t.size() && (n = WideLength(t, i)) != 0);
            continue;
        }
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

}  // namespace glossmith
