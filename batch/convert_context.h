// SPDX-License-Identifier: MIT
// What a translator's editor shows beside each text: where it stands in the
// game (its data file and place, the texts before and after it, its length
// in the game's units) and whether it holds printf placeholders.
#pragma once

#include <memory>
#include <optional>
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
    struct THeld {
        std::int32_t id;
        std::string value, translation, state;
        std::vector<std::string> notes;
        std::optional<std::string> base;
        std::string quoted;  // value as a neighbour's context line shows it
    };
    void Flush();

    std::unique_ptr<TItemWriter> FInner;
    std::string FFileName;
    std::vector<THeld> FHeld;
    std::size_t FUsed = 0;  // of FHeld, which keeps its strings' room
    std::vector<std::string> FLines;
};

// True when text holds a printf placeholder as the printf check finds them.
bool HoldsPrintfPlaceholders(std::string_view text);

}  // namespace glossmith
