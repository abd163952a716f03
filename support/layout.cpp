// SPDX-License-Identifier: MIT
#include "support/layout.h"

#include "support/chars.h"

namespace glossmith {

namespace {

bool HasBreak(std::string_view blanks)
{
    return blanks.find_first_of("\r\n") != std::string_view::npos;
}

// Blanks at one end agree when they are the same, or when either holds a
// line break: a formatter's indentation.
bool EndsAgree(std::string_view a, std::string_view b)
{
    return a == b || HasBreak(a) || HasBreak(b);
}

}  // namespace

std::string LayoutKey(std::string_view text)
{
    const std::size_t start = LeadingBlanks(text).size();
    const std::size_t end = start == text.size() ? start : text.size() - TrailingBlanks(text).size();
    std::string key;
    key.reserve(end - start);
    std::size_t i = start;
    while (i < end) {
        if (!IsBlank(text[i])) {
            key.push_back(text[i++]);
            continue;
        }
        const std::size_t run = i;
        while (i < end && IsBlank(text[i]))
            ++i;
        const std::string_view blanks = text.substr(run, i - run);
        if (HasBreak(blanks))
            key.push_back('\n');
        else
            key.append(blanks);
    }
    return key;
}

bool InLayoutForm(std::string_view text)
{
    if (text.empty())
        return true;
    if (IsBlank(text.front()) || IsBlank(text.back()))
        return false;
    // Only blanks around a line break can be out of the form, and most
    // texts have no CR: then each LF is found by a quick search, and is in
    // the form alone between two non-blanks (the text's ends are none).
    if (text.find('\r') == std::string_view::npos) {
        for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
            if (IsBlank(text[at - 1]) || IsBlank(text[at + 1]))
                return false;
        return true;
    }
    std::size_t i = 0;
    while (i < text.size()) {
        if (!IsBlank(text[i])) {
            ++i;
            continue;
        }
        const std::size_t run = i;
        while (IsBlank(text[i]))  // the text ends in a non-blank
            ++i;
        const std::string_view blanks = text.substr(run, i - run);
        if (blanks != "\n" && HasBreak(blanks))
            return false;
    }
    return true;
}

bool DiffersOnlyInLayout(std::string_view a, std::string_view b)
{
    if (a == b || !EndsAgree(LeadingBlanks(a), LeadingBlanks(b)))
        return false;
    // A text of blanks only is all leading: the trailing blanks are the same.
    if (!IsBlankText(a) && !IsBlankText(b) && !EndsAgree(TrailingBlanks(a), TrailingBlanks(b)))
        return false;
    if (!HasBreak(a) && !HasBreak(b))
        return false;
    return LayoutKey(a) == LayoutKey(b);
}

}  // namespace glossmith
