// The merge's memory of the older exchange file: for each text, the
// translation of the first item that has it, and nothing else of the items
// but whether a fresh item took it.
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

    // What stands for one text in the table; it stays valid while the table lives.
    using TEntry = const char*;

    // Keeps translation for text unless an earlier item had the same text;
    // returns the text's entry either way.
    TEntry Insert(std::string_view text, std::string_view translation);
    // The translation kept for text; false when no item had it.
    bool Find(std::string_view text, std::string_view& translation) const;
    // As Find, noting that an item took the text's translation.
    bool Take(std::string_view text, std::string_view& translation);
    static bool Taken(TEntry entry);
    static std::string_view Text(TEntry entry);
    static std::string_view Translation(TEntry entry);
    // Each text's entry, in no particular order.
    template <class F>
    void ForEach(F each) const
    {
        for (const TSlot& slot : FSlots)
            if (slot.entry != nullptr)
                each(slot.entry);
    }
    std::size_t Count() const { return FCount; }

private:
    struct TSlot {
        std::size_t hash = 0;
        char* entry = nullptr;  // in the arena: text length, translation length, taken, text, translation
    };
    const TSlot* Slot(std::string_view text) const;
    char* Store(std::string_view text, std::string_view translation);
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
