// SPDX-License-Identifier: MIT
#include "batch/convert_context.h"

#include <charconv>
#include <string_view>

#include "batch/check_tokens.h"
#include "batch/convert_report.h"
#include "support/textcodec.h"

namespace glossmith {

namespace {

using namespace std::string_view_literals;

// How much of a neighbouring text is shown.
constexpr std::size_t kNeighbourCharacters = 60;

void AppendNumber(std::string& out, std::size_t n)
{
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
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

TContextWriter::TSpan TContextWriter::Keep(std::string_view text)
{
    const TSpan span{FTexts.size(), text.size()};
    FTexts.append(text);
    return span;
}

void TContextWriter::Item(std::string_view fileName, std::int32_t id, std::string_view value,
                          std::string_view translation, const TReview& review)
{
    if (!FHeld.empty() && fileName != FFileName)
        Flush();
    if (FHeld.empty())
        FFileName.assign(fileName);
    THeld& held = FHeld.emplace_back();
    held.id = id;
    held.value = Keep(value);
    held.translation = Keep(translation);
    held.state = Keep(review.state);
    held.hasBase = review.base.has_value();
    held.base = held.hasBase ? Keep(*review.base) : TSpan{};
    held.notesAt = FNotesUsed;
    held.noteCount = review.notes.size();
    for (const std::string& note : review.notes) {
        if (FNotesUsed == FNotes.size())
            FNotes.emplace_back();
        FNotes[FNotesUsed++].assign(note);
    }
}

void TContextWriter::Flush()
{
    const std::size_t count = FHeld.size();
    // Each text quoted once, for the lines of both its neighbours.
    FQuotes.clear();
    for (THeld& held : FHeld) {
        held.quoted.at = FQuotes.size();
        AppendQuotedText(FQuotes, Text(held.value), kNeighbourCharacters);
        held.quoted.size = FQuotes.size() - held.quoted.at;
    }
    // " of N in FILE", the same for every entry of the run.
    std::string ofCount(" of ");
    AppendNumber(ofCount, count);
    ofCount.append(" in ").append(FFileName);
    const std::string_view quotes(FQuotes);
    for (std::size_t i = 0; i < count; ++i) {
        const THeld& held = FHeld[i];
        const std::string_view value = Text(held.value);
        // The lines one after the other in one string, a line feed between
        // them, then views of them.
        std::size_t ends[4];
        std::size_t lines = 0;
        FLineText.assign("entry "sv);
        AppendNumber(FLineText, i + 1);
        FLineText.append(ofCount);
        ends[lines++] = FLineText.size();
        FLineText.push_back('\n');
        if (i > 0) {
            FLineText.append("previous: "sv).append(quotes.substr(FHeld[i - 1].quoted.at, FHeld[i - 1].quoted.size));
            ends[lines++] = FLineText.size();
            FLineText.push_back('\n');
        }
        if (i + 1 < count) {
            FLineText.append("next: "sv).append(quotes.substr(FHeld[i + 1].quoted.at, FHeld[i + 1].quoted.size));
            ends[lines++] = FLineText.size();
            FLineText.push_back('\n');
        }
        FLineText.append("length in the game: "sv);
        AppendNumber(FLineText, value.size());
        FLineText.append(" bytes, "sv);
        AppendNumber(FLineText, UTF16Length(value));
        FLineText.append(" UTF-16 units (an entry holds at most 65535 of each)"sv);
        ends[lines++] = FLineText.size();
        FLines.resize(lines);
        for (std::size_t l = 0, start = 0; l < lines; start = ends[l++] + 1)
            FLines[l] = std::string_view(FLineText).substr(start, ends[l] - start);

        TReview review;
        review.state = Text(held.state);
        review.notes = std::span<const std::string>(FNotes.data() + held.notesAt, held.noteCount);
        if (held.hasBase)
            review.base = Text(held.base);
        review.context = FLines;
        review.contextText = FLineText;
        review.cFormat = HoldsPrintfPlaceholders(value);
        FInner->Item(FFileName, held.id, value, Text(held.translation), review);
    }
    FHeld.clear();
    FTexts.clear();
    FNotesUsed = 0;
}

void TContextWriter::End()
{
    Flush();
    FInner->End();
}

}  // namespace glossmith
