// SPDX-License-Identifier: MIT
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
#include "support/xmlscan.h"

namespace glossmith {

namespace exchange_detail {

std::size_t LineAt(const std::string& fileName, std::ptrdiff_t offset)
{
    if (offset < 0)
        return 0;
    try {
        // A block at a time: the place may lie far into a large file.
        TInputFile in(fileName);
        std::unique_ptr<char[]> block(new char[1 << 20]);
        auto left = static_cast<std::uint64_t>(offset);
        std::size_t line = 1;
        while (left > 0) {
            const std::size_t n = in.Read(block.get(), static_cast<std::size_t>(std::min<std::uint64_t>(left, 1 << 20)));
            if (n == 0)
                break;
            line += xml::CountLines(block.get(), block.get() + n);
            left -= n;
        }
        return line;
    } catch (const TError&) {
        // Callers use the result while building an error, so an unreadable file costs them the
        // line number, not the message.
        return 0;
    }
}

}  // namespace exchange_detail

std::vector<std::size_t> exchange_detail::ItemLines(const std::string& fileName,
                                                   const std::vector<std::size_t>& indices)
{
    std::vector<std::size_t> lines(indices.size(), 0);
    if (indices.empty())
        return lines;
    TInputFile in(fileName);
    xml::TScanner scanner(in);
    xml::TMarkup markup;
    // Element depth: the root is 1, its children (the items) start at 2.
    int depth = 0;
    std::size_t item = 0, next = 0;
    while (next < indices.size() && scanner.Next(markup)) {
        if (markup.kind == xml::TMarkup::kEndTag) {
            --depth;
        } else if (markup.kind == xml::TMarkup::kStartTag) {
            if (depth == 1) {
                const std::size_t line = scanner.LineOf(markup.at);
                while (next < indices.size() && indices[next] == item)
                    lines[next++] = line;
                ++item;
            }
            if (!markup.empty)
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
    // Refuses an empty text and a bare sign or prefix, such as "-" or "$".
    if (*p == '\0')
        return false;
    std::int64_t magnitude = 0;
    for (; *p; ++p) {
        const int digit = DigitValue(*p, base);
        if (digit < 0)
            return false;
        magnitude = magnitude * base + digit;
        // Checked after each digit, so the 64-bit magnitude cannot overflow however long the text
        // is.
        if (magnitude > std::int64_t{1} << 32)
            return false;
    }
    const std::int64_t result = negative ? -magnitude : magnitude;
    // The sign decides at the edge: -2147483648 fits, 2147483648 does not, and neither does
    // $FFFFFFFF. On failure value stays untouched.
    if (result < INT32_MIN || result > INT32_MAX)
        return false;
    value = static_cast<std::int32_t>(result);
    return true;
}

}  // namespace glossmith
