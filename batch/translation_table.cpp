// SPDX-License-Identifier: MIT
#include "batch/translation_table.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <bits/hash_bytes.h>
#include <new>

#include "support/memory.h"

namespace glossmith {

namespace {
constexpr std::size_t kArenaBlock = std::size_t{16} << 20;
// An entry: its text's length (32 bits), its text's hash and digest (64
// bits each), its marks (a byte: whether an item took it, and whether it
// has a translation); then, with a translation, the translation's length
// (32 bits) and where the text is kept (64 bits), the translation right
// after it. Nothing of a text is in memory but what tells it apart.
constexpr std::size_t kHashAt = sizeof(std::uint32_t);
constexpr std::size_t kDigestAt = kHashAt + sizeof(std::size_t);
constexpr std::size_t kMarks = kDigestAt + sizeof(std::size_t);
constexpr std::size_t kHeader = kMarks + 1;
constexpr std::size_t kOffsetAt = kHeader + sizeof(std::uint32_t);
constexpr std::size_t kTranslatedSize = kOffsetAt + sizeof(std::uint64_t);
constexpr char kTakenMark = 1, kTranslatedMark = 2;
// std::hash of a text is libstdc++'s _Hash_bytes under a seed of its own;
// the digest is the same hash under another seed, so that the two are
// independent 64-bit hashes of the text.
constexpr std::size_t kDigestSeed = 0x9E3779B97F4A7C15ull;
// A block whose space runs out ends in this text length and the address of
// the next block, so that the entries can be walked in the order stored.
constexpr std::uint32_t kBlockEnd = 0xFFFFFFFF;
constexpr std::size_t kBlockLink = sizeof(std::uint32_t) + sizeof(char*);

template <typename T>
T ValueAt(const char* p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

std::uint32_t LengthAt(const char* p)
{
    return ValueAt<std::uint32_t>(p);
}

std::size_t HashAt(const char* entry)
{
    return ValueAt<std::size_t>(entry + kHashAt);
}

bool HasTranslation(const char* entry)
{
    return (entry[kMarks] & kTranslatedMark) != 0;
}

std::size_t EntrySize(const char* entry)
{
    return HasTranslation(entry) ? kTranslatedSize : kHeader;
}

std::size_t Digest(std::string_view text)
{
    return std::_Hash_bytes(text.data(), text.size(), kDigestSeed);
}

// Whether the entry is text's, its hash aside.
bool SameText(const char* entry, std::string_view text)
{
    return LengthAt(entry) == text.size() && ValueAt<std::size_t>(entry + kDigestAt) == Digest(text);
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

bool TTranslationsByText::Translated(TEntry entry)
{
    return HasTranslation(entry);
}

bool TTranslationsByText::Is(TEntry entry, std::string_view text)
{
    return SameText(entry, text);
}

bool TTranslationsByText::Taken(TEntry entry)
{
    return (entry[kMarks] & kTakenMark) != 0;
}

TTranslationsByText::TPiece TTranslationsByText::TextPiece(TEntry entry)
{
    if (!HasTranslation(entry))
        return {};
    return {ValueAt<std::uint64_t>(entry + kOffsetAt), LengthAt(entry)};
}

TTranslationsByText::TPiece TTranslationsByText::TranslationPiece(TEntry entry)
{
    if (!HasTranslation(entry))
        return {};
    return {ValueAt<std::uint64_t>(entry + kOffsetAt) + LengthAt(entry), LengthAt(entry + kHeader)};
}

void TTranslationsByText::Locate(TEntry entry, std::uint64_t textOffset)
{
    // The entries are the table's own; only where the bytes are changes.
    std::memcpy(const_cast<char*>(entry) + kOffsetAt, &textOffset, sizeof textOffset);
}

char* TTranslationsByText::Store(std::string_view text, std::size_t hash, std::uint32_t translationSize)
{
    // Texts come from an exchange file whose elements the readers bound far
    // below 4 GiB; the lengths are kept in 32 bits.
    const bool translated = translationSize > 0;
    const std::size_t size = translated ? kTranslatedSize : kHeader;
    if (size + kBlockLink > FLeft) {
        FBlocks.reserve(FBlocks.size() + 1);
        char* const next = static_cast<char*>(AllocateBlock(kArenaBlock));
        if ((reinterpret_cast<std::uintptr_t>(next) + kArenaBlock - 1) >> 48 != 0) {
            FreeBlock(next, kArenaBlock);
            throw std::bad_alloc();  // beyond what a slot holds
        }
        if (FFree != nullptr) {
            std::memcpy(FFree, &kBlockEnd, sizeof kBlockEnd);
            std::memcpy(FFree + sizeof kBlockEnd, &next, sizeof next);
        }
        FFree = next;
        FBlocks.emplace_back(FFree, kArenaBlock);
        FLeft = kArenaBlock;
    }
    char* entry = FFree;
    const auto textLength = static_cast<std::uint32_t>(text.size());
    const std::size_t digest = Digest(text);
    std::memcpy(entry, &textLength, sizeof textLength);
    std::memcpy(entry + kHashAt, &hash, sizeof hash);
    std::memcpy(entry + kDigestAt, &digest, sizeof digest);
    entry[kMarks] = translated ? kTranslatedMark : 0;
    if (translated) {
        const std::uint64_t nowhere = 0;
        std::memcpy(entry + kHeader, &translationSize, sizeof translationSize);
        std::memcpy(entry + kOffsetAt, &nowhere, sizeof nowhere);
    }
    FFree += size;
    FLeft -= size;
    return entry;
}

void TTranslationsByText::Grow()
{
    Rehash(2 * (FMask + 1));
}

void TTranslationsByText::Reserve(std::size_t count)
{
    // At most three quarters of the slots in use, as Insert keeps them.
    std::size_t slots = FMask + 1;
    while (slots / 4 * 3 < count)
        slots *= 2;
    if (slots > FMask + 1)
        Rehash(slots);
}

void TTranslationsByText::Rehash(std::size_t count)
{
    // The slots are made anew from the entries, walked in the order stored
    // (each holds its hash): the old slots are not read.
    const std::size_t oldBytes = FSlotBytes;
    std::size_t bytes = 0;
    TSlot* const slots = AllocateSlots<TSlot>(count, bytes);  // on failure the old table stays
    FreeBlock(FSlots, oldBytes);
    FSlots = slots;
    FSlotBytes = bytes;
    FMask = count - 1;
    for (TEntry entry = First(); entry != nullptr; entry = Following(entry)) {
        const std::size_t hash = HashAt(entry);
        std::size_t i = hash & FMask;
        while (!FSlots[i].Empty())
            i = (i + 1) & FMask;
        FSlots[i] = TSlot(hash, const_cast<char*>(entry));
    }
}

TTranslationsByText::TEntry TTranslationsByText::Insert(std::string_view text, std::size_t hash,
                                                        std::uint32_t translationSize)
{
    for (std::size_t i = hash & FMask;; i = (i + 1) & FMask) {
        TSlot& slot = FSlots[i];
        if (slot.Empty()) {
            slot = TSlot(hash, Store(text, hash, translationSize));
            const TEntry entry = slot.Entry();
            // Slots of 8 bytes, 8 to a cache line: a probe past a few
            // full ones mostly stays on its line.
            if (++FCount * 4 > (FMask + 1) * 3)
                Grow();
            return entry;
        }
        if (Holds(slot, text, hash))
            return slot.Entry();  // the first item of a text wins
    }
}

std::size_t TTranslationsByText::Hash(std::string_view text)
{
    return std::hash<std::string_view>()(text);
}

bool TTranslationsByText::Holds(const TSlot& slot, std::string_view text, std::size_t hash)
{
    return slot.Fits(hash) && HashAt(slot.Entry()) == hash && SameText(slot.Entry(), text);
}

const TTranslationsByText::TSlot* TTranslationsByText::Slot(std::string_view text, std::size_t hash) const
{
    for (std::size_t i = hash & FMask;; i = (i + 1) & FMask) {
        const TSlot& slot = FSlots[i];
        if (slot.Empty())
            return nullptr;
        if (Holds(slot, text, hash))
            return &slot;
    }
}

void TTranslationsByText::PrefetchEntry(std::size_t hash) const
{
    for (std::size_t i = hash & FMask;; i = (i + 1) & FMask) {
        const TSlot& slot = FSlots[i];
        if (slot.Empty())
            return;
        if (slot.Fits(hash)) {
            __builtin_prefetch(slot.Entry());
            return;
        }
    }
}

void TTranslationsByText::Take(TEntry entry)
{
    // The entries are the table's own; only the mark changes.
    const_cast<char*>(entry)[kMarks] |= kTakenMark;
}

TTranslationsByText::TEntry TTranslationsByText::FindEntry(std::string_view text, std::size_t hash) const
{
    const TSlot* slot = Slot(text, hash);
    return slot == nullptr ? nullptr : slot->Entry();
}

TTranslationsByText::TEntry TTranslationsByText::Following(TEntry entry) const
{
    const char* next = entry + EntrySize(entry);
    if (next == FFree)
        return nullptr;
    if (LengthAt(next) == kBlockEnd)
        std::memcpy(&next, next + sizeof kBlockEnd, sizeof next);
    return next;
}

std::string_view TKeptTexts::Keep(std::string_view text)
{
    if (FFree == nullptr || text.size() > FLeft) {
        // A text larger than a quarter block has one of its own, and the
        // room left in the current one stays for the texts after it.
        const bool own = text.size() > kBlock / 4;
        const std::size_t size = own ? text.size() + 1 : kBlock;
        FBlocks.push_back(std::make_unique<char[]>(size));
        if (own)
            return {static_cast<const char*>(std::memcpy(FBlocks.back().get(), text.data(), text.size())),
                    text.size()};
        FFree = FBlocks.back().get();
        FLeft = size;
    }
    char* const kept = FFree;
    if (!text.empty())
        std::memcpy(kept, text.data(), text.size());
    FFree += text.size();
    FLeft -= text.size();
    return {kept, text.size()};
}

TTranslationsByText::TEntry TTextCourse::Next(std::string_view text)
{
    // Every stored text is a different one: the entry whose text is the
    // same is this text's entry. A few texts gone from the newer file are
    // stepped over.
    const auto take = [&](TTranslationsByText::TEntry entry) {
        FAt = FTable.Following(entry);
        FBefore = nullptr;
        FOff = 0;
        return entry;
    };
    TTranslationsByText::TEntry entry = FAt;
    for (unsigned skipped = 0; entry != nullptr && skipped <= kSkipped; ++skipped, entry = FTable.Following(entry))
        if (TTranslationsByText::Is(entry, text))
            return take(entry);
    if (FBefore != nullptr && TTranslationsByText::Is(FBefore, text))
        return take(FBefore);
    if (++FOff < kLost)
        return nullptr;
    FOff = 0;
    entry = FTable.FindEntry(text, TTranslationsByText::Hash(text));
    if (entry != nullptr) {
        FBefore = FAt;
        FAt = FTable.Following(entry);
    }
    return entry;
}

}  // namespace glossmith
