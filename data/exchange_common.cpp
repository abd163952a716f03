#include "data/exchange.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <pugixml.hpp>

#include "data/exchange_internal.h"
#include "support/errors.h"
#include "support/fileio.h"
#include "support/platform.h"
#include "support/textcodec.h"
#include "support/wordscan.h"

namespace glossmith {

namespace exchange_detail {

std::size_t LineAt(const std::string& fileName, std::ptrdiff_t offset)
{
    if (offset < 0)
        return 0;
    try {
        const std::string data = ReadWholeFile(fileName);
        const auto end = std::min<std::size_t>(static_cast<std::size_t>(offset), data.size());
        std::size_t line = 1;
        for (std::size_t i = 0; i < end; ++i)
            line += data[i] == '\n';
        return line;
    } catch (const TError&) {
        return 0;
    }
}

bool FindBadReference(std::string_view data, std::size_t& offset, std::string& what)
{
    const auto skipTo = [&](std::size_t from, std::string_view end) {
        const std::size_t at = data.find(end, from);
        return at == std::string_view::npos ? data.size() : at + end.size();
    };
    std::size_t i = 0;
    while (i < data.size()) {
        const std::size_t at = data.find_first_of("<&", i);
        if (at == std::string_view::npos)
            return false;
        const std::string_view rest = data.substr(at);
        if (rest[0] == '<') {
            if (rest.starts_with("<!--"))
                i = skipTo(at + 4, "-->");
            else if (rest.starts_with("<![CDATA["))
                i = skipTo(at + 9, "]]>");
            else if (rest.starts_with("<?"))
                i = skipTo(at + 2, "?>");
            else if (rest.starts_with("<!DOCTYPE"))
                return false;  // refused on its own, whatever it holds
            else
                i = at + 1;
            continue;
        }
        // A reference: "&name;" with one of the five predefined names, or
        // "&#digits;" / "&#xhex;" naming a character XML allows.
        std::size_t end = 1;
        while (end < rest.size() && end < 40 && rest[end] != ';' && rest[end] != '<' && rest[end] != '&' &&
               rest[end] != '\n' && rest[end] != '\r' && rest[end] != ' ' && rest[end] != '\t')
            ++end;
        const bool closed = end < rest.size() && rest[end] == ';';
        const std::string_view name = rest.substr(1, end - 1);
        if (closed && (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos")) {
            i = at + end + 1;
            continue;
        }
        if (closed && name.size() >= 2 && name[0] == '#') {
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
            if (ok && code != 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
                i = at + end + 1;
                continue;
            }
            offset = at;
            what = "invalid character reference '" + std::string(rest.substr(0, end + 1)) + "'";
            return true;
        }
        offset = at;
        if (closed && !name.empty())
            what = "undefined entity '" + std::string(rest.substr(0, end + 1)) +
                   "' (only &amp; &lt; &gt; &quot; &apos; and character references are defined)";
        else
            what = "'&' that starts no entity or character reference: '" +
                   std::string(rest.substr(0, std::min<std::size_t>(rest.find_first_of("\r\n<"), 12))) +
                   "' (write & as &amp;)";
        return true;
    }
    return false;
}

bool FindBadReferenceInFile(std::string_view data, std::size_t& offset, std::string& what)
{
    // Markup is ASCII in every encoding the parser reads: in UTF-16 and
    // UTF-32 look at one character per code unit (others as 'x').
    const auto at = [&](std::size_t i) { return i < data.size() ? static_cast<unsigned char>(data[i]) : 0x100u; };
    std::size_t unit = 1;
    bool big = false;
    if ((at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF) || (at(0) == 0 && at(1) == 0 && at(2) == 0 && at(3) == '<'))
        unit = 4, big = true;
    else if ((at(0) == 0xFF && at(1) == 0xFE && at(2) == 0 && at(3) == 0) || (at(0) == '<' && at(1) == 0 && at(2) == 0 && at(3) == 0))
        unit = 4;
    else if ((at(0) == 0xFE && at(1) == 0xFF) || (at(0) == 0 && at(1) == '<'))
        unit = 2, big = true;
    else if ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == '<' && at(1) == 0))
        unit = 2;
    if (unit == 1)
        return FindBadReference(data, offset, what);
    std::string projected;
    projected.reserve(data.size() / unit);
    for (std::size_t i = 0; i + unit <= data.size(); i += unit) {
        std::uint32_t code = 0;
        for (std::size_t b = 0; b < unit; ++b)
            code |= std::uint32_t{static_cast<unsigned char>(data[i + b])} << (8 * (big ? unit - 1 - b : b));
        projected.push_back(code < 0x80 ? static_cast<char>(code) : 'x');
    }
    if (!FindBadReference(projected, offset, what))
        return false;
    offset *= unit;
    return true;
}

}  // namespace exchange_detail

std::vector<std::size_t> ItemLines(const std::string& fileName, const std::vector<std::size_t>& indices)
{
    std::vector<std::size_t> lines(indices.size(), 0);
    if (indices.empty())
        return lines;
    TInputFile in(fileName);
    std::string buffer(1 << 20, '\0');
    std::size_t used = 0, pos = 0;
    bool eof = false;
    // Bytes from pos on, refilling as needed; false at the end of the file.
    const auto have = [&](std::size_t n) {
        while (used - pos < n && !eof) {
            if (pos > 0) {
                buffer.erase(0, pos);
                buffer.resize(std::max<std::size_t>(buffer.size(), 1 << 20));
                used -= pos;
                pos = 0;
            }
            if (used == buffer.size())
                buffer.resize(buffer.size() * 2);
            const std::size_t got = in.Read(buffer.data() + used, buffer.size() - used);
            used += got;
            eof = got == 0;
        }
        return used - pos >= n;
    };
    const auto startsWith = [&](std::string_view what) {
        return have(what.size()) && std::string_view(buffer.data() + pos, what.size()) == what;
    };
    std::size_t line = 1;
    const auto advance = [&] {
        line += buffer[pos] == '\n';
        ++pos;
    };
    // Skips to just after the end text.
    const auto skipPast = [&](std::string_view endText) {
        while (have(1) && !startsWith(endText))
            advance();
        for (std::size_t i = 0; i < endText.size() && have(1); ++i)
            advance();
    };

    // Element depth: the root is 1, its children (the items) start at 2.
    int depth = 0;
    std::size_t item = 0, next = 0;
    while (next < indices.size() && have(1)) {
        if (buffer[pos] != '<') {
            // Text: on to the next "<" in what is buffered.
            const char* from = buffer.data() + pos;
            const void* lt = std::memchr(from, '<', used - pos);
            const std::size_t n = lt ? static_cast<std::size_t>(static_cast<const char*>(lt) - from) : used - pos;
            line += static_cast<std::size_t>(std::count(from, from + n, '\n'));
            pos += n;
            continue;
        }
        if (startsWith("<!--")) {
            skipPast("-->");
        } else if (startsWith("<![CDATA[")) {
            skipPast("]]>");
        } else if (startsWith("<?")) {
            skipPast("?>");
        } else if (startsWith("</")) {
            skipPast(">");
            --depth;
        } else {
            if (depth == 1) {
                while (next < indices.size() && indices[next] == item)
                    lines[next++] = line;
                ++item;
            }
            // The start tag, whose attribute values may hold ">".
            char quote = 0;
            bool empty = false;
            advance();
            while (have(1)) {
                const char c = buffer[pos];
                advance();
                if (quote != 0) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                } else {
                    empty = c == '/' && have(1) && buffer[pos] == '>';
                }
            }
            if (!empty)
                ++depth;
        }
    }
    return lines;
}

bool ParseItemID(const char* text, std::int32_t& value)
{
    const char* p = text;
    while (*p == ' ')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    int base = 10;
    if (*p == '$' || *p == 'x' || *p == 'X') {
        base = 16;
        ++p;
    } else if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    if (*p == '\0')
        return false;
    std::int64_t magnitude = 0;
    for (; *p; ++p) {
        const int digit = DigitValue(*p, base);
        if (digit < 0)
            return false;
        magnitude = magnitude * base + digit;
        if (magnitude > std::int64_t{1} << 32)
            return false;
    }
    const std::int64_t result = negative ? -magnitude : magnitude;
    if (result < INT32_MIN || result > INT32_MAX)
        return false;
    value = static_cast<std::int32_t>(result);
    return true;
}

}  // namespace glossmith
