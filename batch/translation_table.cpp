#include "batch/translation_table.h"

#include <cstdint>
#include <cstring>
#include <functional>

#include "support/memory.h"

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

namespace {
// Zeroed slots, every one empty, in whole huge pages.
template <typename TSlot>
TSlot* AllocateSlots(std::size_t count, std::size_t& bytes)
{
    const std::size_t size = (count * sizeof(TSlot) + kBlockSize - 1) / kBlockSize * kBlockSize;
    auto* slots = static_cast<TSlot*>(AllocateBlock(size));
    bytes = size;
    return slots;
}
}  // namespace

TTranslationsByText::TTranslationsByText()
{
    FSlots = AllocateSlots<TSlot>(1024, FSlotBytes);
    FMask = FSlotBytes / sizeof(TSlot) - 1;
}

TTranslationsByText::~TTranslationsByText()
{
    FreeBlock(FSlots, FSlotBytes);
    for (const auto& [block, size] : FBlocks)
        FreeBlock(block, size);
}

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
        const std::size_t block = size > kArenaBlock ? (size + kBlockSize - 1) / kBlockSize * kBlockSize : kArenaBlock;
        FBlocks.reserve(FBlocks.size() + 1);
        FFree = static_cast<char*>(AllocateBlock(block));
        FBlocks.emplace_back(FFree, block);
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
    const TSlot* const old = FSlots;
    const std::size_t oldBytes = FSlotBytes, oldCount = FMask + 1;
    std::size_t bytes = 0;
    FSlots = AllocateSlots<TSlot>(2 * oldCount, bytes);  // on failure the old table stays
    FSlotBytes = bytes;
    FMask = 2 * oldCount - 1;
    for (std::size_t k = 0; k < oldCount; ++k) {
        const TSlot& slot = old[k];
        if (slot.entry == nullptr)
            continue;
        std::size_t i = slot.hash & FMask;
        while (FSlots[i].entry != nullptr)
            i = (i + 1) & FMask;
        FSlots[i] = slot;
    }
    FreeBlock(const_cast<TSlot*>(old), oldBytes);
}

TTranslationsByText::TEntry TTranslationsByText::Insert(std::string_view text, std::string_view translation)
{
    const std::size_t hash = Hash(text);
    for (std::size_t i = hash & FMask;; i = (i + 1) & FMask) {
        TSlot& slot = FSlots[i];
        if (slot.entry == nullptr) {
            slot = {hash, Store(text, translation)};
            const TEntry entry = slot.entry;
            if (++FCount * 2 > FMask + 1)
                Grow();
            return entry;
        }
        if (slot.hash == hash && Text(slot.entry) == text)
            return slot.entry;  // the first item of a text wins
    }
}

std::size_t TTranslationsByText::Hash(std::string_view text)
{
    return std::hash<std::string_view>()(text);
}

const TTranslationsByText::TSlot* TTranslationsByText::Slot(std::string_view text, std::size_t hash) const
{
    for (std::size_t i = hash & FMask;; i = (i + 1) & FMask) {
        const TSlot& slot = FSlots[i];
        if (slot.entry == nullptr)
            return nullptr;
        if (slot.hash == hash && Text(slot.entry) == text)
            return &slot;
    }
}

bool TTranslationsByText::Find(std::string_view text, std::size_t hash, std::string_view& translation) const
{
    const TSlot* slot = Slot(text, hash);
    if (slot == nullptr)
        return false;
    translation = Translation(slot->entry);
    return true;
}

bool TTranslationsByText::Take(std::string_view text, std::string_view& translation)
{
    const TSlot* slot = Slot(text, Hash(text));
    if (slot == nullptr)
        return false;
    translation = Translation(slot->entry);
    slot->entry[kTaken] = 1;
    return true;
}

}  // namespace glossmith
