// SPDX-License-Identifier: MIT
#include "batch/convert_context.h"

#include <charconv>

#include "batch/check_tokens.h"
#include "batch/convert_report.h"
#include "support/textcodec.h"

namespace glossmith {

namespace {

// How much of a neighbouring text is shown.
constexpr std::size_t kNeighbourCharacters = 60;

// The context lines of the entry at index of a data file's count entries,
// between the texts whose quoted forms are previous and next (null where
// there is none).
void QuotedContextLines(std::vector<std::string>& lines, std::string_view fileName, std::size_t index,
                        std::size_t count, std::string_view value, const std::string* previous,
                        const std::string* next)
{
    // Written into the strings of the lines before, which keep their room:
    // this runs for every entry of a conversion.
    std::size_t used = 0;
    const auto line = [&](std::string_view start) -> std::string& {
        if (used == lines.size())
            lines.emplace_back();
        std::string& text = lines[used++];
        text.assign(start);
        return text;
    };
    const auto number = [](std::string& out, std::size_t n) {
        char digits[24];
        out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
    };
    std::string& place = line("entry ");
    number(place, index + 1);
    place.append(" of ");
    number(place, count);
    place.append(" in ").append(fileName);
    if (previous != nullptr)
        line("previous: ").append(*previous);
    if (next != nullptr)
        line("next: ").append(*next);
    std::string& length = line("length in the game: ");
    number(length, value.size());
    length.append(" bytes, ");
    number(length, UTF16Length(value));
    length.append(" UTF-16 units (an entry holds at most 65535 of each)");
    lines.resize(used);
}

}  // namespace

bool HoldsPrintfPlaceholders(std::string_view text)
{
    if (text.find('%') == std::string_view::npos)
        return false;
    TTokens tokens;  // few texts hold a '%': made for those only
    std::vector<std::string_view> found;
    tokens.Read(text);
    tokens.Get(kOrdered, found);
    if (!found.empty())
        return true;
    tokens.Get(kPositional, found);
    return !found.empty();
}

TContextWriter::TContextWriter(std::unique_ptr<TItemWriter> inner) : FInner(std::move(inner)) {}

void TContextWriter::Item(std::string_view fileName, std::int32_t id, std::string_view value,
                          std::string_view translation, const TReview& review)
{
    if (FUsed > 0 && fileName != FFileName)
        Flush();
    if (FUsed == 0)
        FFileName.assign(fileName);
    if (FUsed == FHeld.size())
        FHeld.emplace_back();
    THeld& held = FHeld[FUsed++];
    held.id = id;
    held.value.assign(value);
    held.translation.assign(translation);
    held.state.assign(review.state);
    held.notes.assign(review.notes.begin(), review.notes.end());
    if (review.base)
        held.base.emplace(*review.base);
    else
        held.base.reset();
}

void TContextWriter::Flush()
{
    // Each text quoted once, for the lines of both its neighbours.
    for (std::size_t i = 0; i < FUsed; ++i) {
        FHeld[i].quoted.clear();
        AppendQuotedText(FHeld[i].quoted, FHeld[i].value, kNeighbourCharacters);
    }
    for (std::size_t i = 0; i < FUsed; ++i) {
        const THeld& held = FHeld[i];
        QuotedContextLines(FLines, FFileName, i, FUsed, held.value, i > 0 ? &FHeld[i - 1].quoted : nullptr,
                           i + 1 < FUsed ? &FHeld[i + 1].quoted : nullptr);
        TReview review;
        review.state = held.state;
        review.notes = held.notes;
        if (held.base)
            review.base = *held.base;
        review.context = FLines;
        review.cFormat = HoldsPrintfPlaceholders(held.value);
        FInner->Item(FFileName, held.id, held.value, held.translation, review);
    }
    FUsed = 0;
}

void TContextWriter::End()
{
    Flush();
    FInner->End();
}

}  // namespace glossmith
