// SPDX-License-Identifier: MIT
// What a translator's editor shows beside each text: where it stands in the
// game (its data file and place, the texts before and after it, its length
// in the game's units) and whether it holds printf placeholders.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "formats/common.h"

namespace glossmith {

// Gives each item written through it the context of its data file, then
// hands it to inner. The items of one data file follow each other (as the
// export writes them); those of one data file are held until the next one
// starts, so that the entry's place among them is known.
class TContextWriter final : public TItemWriter {
public:
    explicit TContextWriter(std::unique_ptr<TItemWriter> inner);
    using TItemWriter::Item;
    void Item(std::string_view fileName, std::int32_t id, std::string_view value, std::string_view translation,
              const TReview& review) override;
    void End() override;

private:
    // A part of FTexts.
    struct TSpan {
        std::size_t at = 0, size = 0;
    };
    // An item held, its texts in FTexts and its notes in FNotes.
    struct THeld {
        std::int32_t id;
        TSpan value, translation, state, base, quoted;  // quoted: value as a neighbour's context line shows it
        bool hasBase;
        std::size_t notesAt, noteCount;
    };
    TSpan Keep(std::string_view text);
    std::string_view Text(TSpan span) const { return std::string_view(FTexts).substr(span.at, span.size); }
    void Flush();

    std::unique_ptr<TItemWriter> FInner;
    std::string FFileName;
    // The held items of the data file's run: one string for all their texts
    // and one list of their notes, which keep their room from run to run,
    // so that holding an item costs no allocation once the first runs are
    // done.
    std::vector<THeld> FHeld;
    std::string FTexts, FQuotes;  // FQuotes: the quoted values, once a run is complete
    std::vector<std::string> FNotes;
    std::size_t FNotesUsed = 0;  // of FNotes
    // The context lines of the item being written: their text and views of
    // its parts.
    std::string FLineText;
    std::vector<std::string_view> FLines;
};

// True when text holds a printf placeholder as the printf check finds them.
bool HoldsPrintfPlaceholders(std::string_view text);

}  // namespace glossmith
