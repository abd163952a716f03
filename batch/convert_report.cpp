// SPDX-License-Identifier: MIT
#include "batch/convert_report.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "formats/common.h"
#include "support/wordscan.h"

namespace glossmith {

void TPlaces::Add(std::size_t ordinal, std::string place)
{
    ++FCount;
    // Once the list is full, a place past the last kept one is only counted. FShown == 0 is tested
    // first because back() needs a non-empty vector.
    if (FFirst.size() == FShown && (FShown == 0 || FFirst.back().ordinal < ordinal))
        return;
    const auto at = std::upper_bound(FFirst.begin(), FFirst.end(), ordinal,
                                     [](std::size_t o, const TPlace& p) { return o < p.ordinal; });
    FFirst.insert(at, {ordinal, std::move(place)});
    // With five kept at ordinals 1, 3, 5, 7 and 9, adding 4 puts it after 3 and drops 9 here.
    if (FFirst.size() > FShown)
        FFirst.pop_back();
}

std::string TPlaces::List() const
{
    std::string list;
    for (std::size_t i = 0; i < FFirst.size(); ++i)
        list += (i == 0 ? "" : ", ") + FFirst[i].place;
    if (FCount > FFirst.size())
        list += ", and " + std::to_string(FCount - FFirst.size()) + " more";
    return list;
}

std::string TPlaces::Line(const std::string& what) const
{
    return what + ": " + std::to_string(FCount) + (FFirst.empty() ? "" : ", at " + List());
}

std::string Place(const std::string& path, std::size_t line, std::string_view fileName, std::int32_t id,
                  std::size_t row)
{
    return FilePlace(path, line, row) + " " + ItemIdentity(fileName, id);
}

std::string EntryWhere(const std::string& path, std::size_t line, std::string_view fileName, std::int32_t id,
                       std::size_t row)
{
    return FilePlace(path, line, row) + ": item " + ItemIdentity(fileName, id);
}

std::string QuoteText(std::string_view text, std::size_t limit)
{
    std::string out;
    AppendQuotedText(out, text, limit);
    return out;
}

void AppendQuotedText(std::string& out, std::string_view text, std::size_t limit)
{
    out.push_back('"');
    std::size_t characters = 0;
    std::size_t run = 0;  // the start of the bytes not yet appended
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Eight bytes that stand for themselves at a time while the limit is
        // not near (a word starts at most eight characters): each byte but
        // a continuation byte (10xxxxxx) starts one.
        while (text.size() - i >= 8 && limit - characters >= 8) {
            const std::uint64_t word = scan::LoadWord(text.data() + i);
            if ((scan::HasControl(word) | scan::HasByte(word, 0x7F) | scan::HasByte(word, '"') |
                 scan::HasByte(word, '\\')) != 0)
                break;
            const std::uint64_t continuation = word & ~(word << 1) & scan::kHighs;
            i += 8;
            characters += 8 - static_cast<std::size_t>(((continuation >> 7) * scan::kOnes) >> 56);
        }
        if (i == text.size())
            break;
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) != 0x80 && characters++ == limit) {  // at the start of a character
            out.append(text.data() + run, i - run).append("...\"");
            return;
        }
        if (c >= 0x20 && c != 0x7F && c != '"' && c != '\\')
            continue;
        out.append(text.data() + run, i - run);
        run = i + 1;
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default: {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
        }
    }
    out.append(text.data() + run, text.size() - run).push_back('"');
}

std::string Counted(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace glossmith
