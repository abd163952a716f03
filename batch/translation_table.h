// The merge's memory of the older exchange file: for each text, the
// translation of the first item that has it, and nothing else of the items.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace glossmith {

class TTranslationsByText {
public:
    TTranslationsByText();
    TTranslationsByText(const TTranslationsByText&) = delete;
    TTranslationsByText& operator=(const TTranslationsByText&) = delete;

    // Keeps translation for text unless an earlier item had the same text.
    void Insert(std::string_view text, std::string_view translation);
    // The translation kept for text; false when no item had it.
    bool Find(std::string_view text, std::string_view& translation) const;
    std::size_t Count() const { return FCount; }

private:
    struct TSlot {
        std::size_t hash = 0;
        const char* entry = nullptr;  // in the arena: text length, translation length, text, translation
    };
    static std::string_view Text(const char* entry);
    static std::string_view Translation(const char* entry);
    const char* Store(std::string_view text, std::string_view translation);
    void Grow();

    std::vector<TSlot> FSlots;
    std::size_t FMask = 0;
    std::size_t FCount = 0;
    // The texts and translations, in blocks that never move.
    std::vector<std::unique_ptr<char[]>> FBlocks;
    char* FFree = nullptr;
    std::size_t FLeft = 0;
};

}  // namespace glossmith
