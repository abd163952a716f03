#include "batch/translation_table.h"

#include <cstdint>
#include <cstring>
#include <functional>

namespace glossmith {

namespace {
constexpr std::size_t kArenaBlock = std::size_t{16} << 20;
constexpr std::size_t kTaken = 2 * sizeof(std::uint32_t);
constexpr std::size_t kHeader = kTaken + 1;

std::uint32_t LengthAt(const char* p)
{
    std::uint32_t n;
    std::memcpy(&n, p, sizeof n);
    return n;
}
}  // namespace

TTranslationsByText::TTranslationsByText() : FSlots(1024), FMask(1023) {}

std::string_view TTranslationsByText::Text(TEntry entry)
{
    return {entry + kHeader, LengthAt(entry)};
}

bool TTranslationsByText::Taken(TEntry entry)
{
    return entry[kTaken] != 0;
}

std::string_view TTranslationsByText::Translation(TEntry entry)
{
    return {entry + kHeader + LengthAt(entry), LengthAt(entry + sizeof(std::uint32_t))};
}

char* TTranslationsByText::Store(std::string_view text, std::string_view translation)
{
    // Texts come from an exchange file whose elements the readers bound far
    // below 4 GiB; the lengths are kept in 32 bits.
    const std::size_t size = kHeader + text.size() + translation.size();
    if (size > FLeft) {
        const std::size_t block = size > kArenaBlock ? size : kArenaBlock;
        FBlocks.push_back(std::make_unique_for_overwrite<char[]>(block));
        FFree = FBlocks.back().get();
        FLeft = block;
    }
    char* entry = FFree;
    const auto textLength = static_cast<std::uint32_t>(text.size());
    const auto translationLength = static_cast<std::uint32_t>(translation.size());
    std::memcpy(entry, &textLength, sizeof textLength);
    std::memcpy(entry + sizeof textLength, &translationLength, sizeof translationLength);
    entry[kTaken] = 0;
    if (!text.empty())
        std::memcpy(entry + kHeader, text.data(), text.size());
    if (!translation.empty())
        std::memcpy(entry + kHeader + text.size(), translation.data(), translation.size());
    FFree += size;
    FLeft -= size;
    return entry;
}

void TTranslationsByText::Grow()
{
    std::vector<TSlot> old(FSlots.size() * 2);
    old.swap(FSlots);
    FMask = FSlots.size() - 1;
    for (const TSlot& slot : old) {
        if (slot.entry == nullptr)
            continue;
        std::size_t i = slot.hash & FMask;
        while (FSlots[i].entry != nullptr)
            i = (i + 1) & FMask;
        FSlots[i] = slot;
    }
}

TTranslationsByText::TEntry TTranslationsByText::Insert(std::string_view text, std::string_view translation)
{
    const std::size_t hash = std::hash<std::string_view>()(text);
    for (std::size_t i = hash & FMask;; i = (i + 1) & FMask) {
        TSlot& slot = FSlots[i];
        if (slot.entry == nullptr) {
            slot = {hash, Store(text, translation)};
            const TEntry entry = slot.entry;
            if (++FCount * 2 > FSlots.size())
                Grow();
            return entry;
        }
        if (slot.hash == hash && Text(slot.entry) == text)
            return slot.entry;  // the first item of a text wins
    }
}

const TTranslationsByText::TSlot* TTranslationsByText::Slot(std::string_view text) const
{
    const std::size_t hash = std::hash<std::string_view>()(text);
    for (std::size_t i = hash & FMask;; i = (i + 1) & FMask) {
        const TSlot& slot = FSlots[i];
        if (slot.entry == nullptr)
            return nullptr;
        if (slot.hash == hash && Text(slot.entry) == text)
            return &slot;
    }
}

bool TTranslationsByText::Find(std::string_view text, std::string_view& translation) const
{
    const TSlot* slot = Slot(text);
    if (slot == nullptr)
        return false;
    translation = Translation(slot->entry);
    return true;
}

bool TTranslationsByText::Take(std::string_view text, std::string_view& translation)
{
    const TSlot* slot = Slot(text);
    if (slot == nullptr)
        return false;
    translation = Translation(slot->entry);
    slot->entry[kTaken] = 1;
    return true;
}

}  // namespace glossmith
