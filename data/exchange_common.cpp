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

}  // namespace exchange_detail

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
        int digit;
        if (*p >= '0' && *p <= '9')
            digit = *p - '0';
        else if (base == 16 && *p >= 'a' && *p <= 'f')
            digit = *p - 'a' + 10;
        else if (base == 16 && *p >= 'A' && *p <= 'F')
            digit = *p - 'A' + 10;
        else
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
