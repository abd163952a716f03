#include "batch/convert_context.h"

#include "batch/check_tokens.h"
#include "batch/convert_report.h"
#include "support/textcodec.h"

namespace glossmith {

namespace {

// How much of a neighbouring text is shown.
constexpr std::size_t kNeighbourCharacters = 60;

}  // namespace

void ContextLines(std::vector<std::string>& lines, std::string_view fileName, std::size_t index, std::size_t count,
                  std::string_view value, const std::string* previous, const std::string* next)
{
    lines.clear();
    lines.push_back("entry " + std::to_string(index + 1) + " of " + std::to_string(count) + " in " +
                    std::string(fileName));
    if (previous != nullptr)
        lines.push_back("previous: " + QuoteText(*previous, kNeighbourCharacters));
    if (next != nullptr)
        lines.push_back("next: " + QuoteText(*next, kNeighbourCharacters));
    lines.push_back("length in the game: " + std::to_string(value.size()) + " bytes, " +
                    std::to_string(UTF16Length(value)) + " UTF-16 units (an entry holds at most 65535 of each)");
}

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
    for (std::size_t i = 0; i < FUsed; ++i) {
        const THeld& held = FHeld[i];
        ContextLines(FLines, FFileName, i, FUsed, held.value, i > 0 ? &FHeld[i - 1].value : nullptr,
                     i + 1 < FUsed ? &FHeld[i + 1].value : nullptr);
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
