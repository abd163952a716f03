// SPDX-License-Identifier: MIT
// The merge's memory of the older exchange file (or collection): for each
// text, where the translation of the first item that has it is kept, and
// nothing else of the items but whether a fresh item took it. The one
// text -> first item table of the merges. A text is told from the others by
// its length and two 64-bit hashes of it, a digest of 128 bits, rather than
// by its bytes, which stay out of memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <string_view>
#include <vector>

#include "support/scratch_file.h"

namespace glossmith {

class TTranslationsByText {
public:
    TTranslationsByText();
    ~TTranslationsByText();
    TTranslationsByText(const TTranslationsByText&) = delete;
    TTranslationsByText& operator=(const TTranslationsByText&) = delete;

    // What stands for one text in the table; it stays valid while the table lives.
    using TEntry = const char*;

    // Makes room for count texts at once, so that the table does not grow
    // (and copy its slots) while they are inserted: a merge knows how many
    // items the older file has before it reads them. A count below what the
    // table holds does nothing; more texts than count are still taken.
    void Reserve(std::size_t count);
    // Where an entry's text and translation are kept: in a scratch file,
    // the text and right after it the translation.
    using TPiece = TScratchFile::TPiece;
    // Makes text's entry unless an earlier item had the same text; returns
    // the text's entry either way. A new entry with a translation of
    // translationSize bytes (0 for none) is then told by Locate where they are.
    TEntry Insert(std::string_view text, std::uint32_t translationSize) { return Insert(text, Hash(text), translationSize); }
    TEntry Insert(std::string_view text, std::size_t hash, std::uint32_t translationSize);
    static void Locate(TEntry entry, std::uint64_t textOffset);
    // The text's Hash, taken ahead, for a caller that prefetches the slots
    // of a batch of texts before it looks them up.
    static std::size_t Hash(std::string_view text);
    void Prefetch(std::size_t hash) const { __builtin_prefetch(&FSlots[hash & FMask]); }
    // The next step, once the slot is fetched: the entry of the text with
    // that hash, where the slot holds one (an item whose text an earlier
    // one had), whose digest the probe compares.
    void PrefetchEntry(std::size_t hash) const;
    // Notes that an item took the text's translation.
    void Take(TEntry entry);
    // The entry of text, or nullptr.
    TEntry FindEntry(std::string_view text, std::size_t hash) const;
    TEntry FindEntry(std::string_view text) const { return FindEntry(text, Hash(text)); }
    // The entries in the order they were stored: the first, and the one
    // after entry (nullptr after the last).
    TEntry First() const { return FBlocks.empty() || FFree == FBlocks.front().first ? nullptr : FBlocks.front().first; }
    TEntry Following(TEntry entry) const;
    static bool Taken(TEntry entry);
    // Whether the first item of the entry's text had a translation; only
    // then are its text and translation kept (Locate), else nothing but
    // what tells the text from the others.
    static bool Translated(TEntry entry);
    static TPiece TextPiece(TEntry entry);
    // Of size 0 where the entry has no translation.
    static TPiece TranslationPiece(TEntry entry);
    // Whether entry is text's.
    static bool Is(TEntry entry, std::string_view text);
    // Each text's entry, in no particular order.
    template <class F>
    void ForEach(F each) const
    {
        for (std::size_t i = 0; i <= FMask; ++i)
            if (!FSlots[i].Empty())
                each(FSlots[i].Entry());
    }
    std::size_t Count() const { return FCount; }

private:
    // A slot: the entry's address in the low 48 bits (every address a
    // process is given fits), the top 16 bits of its text's hash above
    // them; 0 when empty. At ten million texts the slots are probed at
    // random, and the fewer bytes they take the fewer of them miss.
    class TSlot {
    public:
        TSlot() = default;
        TSlot(std::size_t hash, char* entry)
            : FBits((static_cast<std::uint64_t>(hash) & kTag) | reinterpret_cast<std::uintptr_t>(entry))
        {
        }
        bool Empty() const { return FBits == 0; }
        char* Entry() const { return reinterpret_cast<char*>(FBits & ~kTag); }
        // Whether its text may have hash.
        bool Fits(std::size_t hash) const { return (FBits & kTag) == (static_cast<std::uint64_t>(hash) & kTag); }

    private:
        static constexpr std::uint64_t kTag = std::uint64_t{0xFFFF} << 48;
        std::uint64_t FBits = 0;
    };
    static_assert(sizeof(void*) == 8 && sizeof(std::size_t) == 8, "slots hold 48-bit addresses and 64-bit hashes");
    static bool Holds(const TSlot& slot, std::string_view text, std::size_t hash);
    const TSlot* Slot(std::string_view text, std::size_t hash) const;
    char* Store(std::string_view text, std::size_t hash, std::uint32_t translationSize);
    void Grow();
    // The slots made anew, count of them (a power of two), from the entries.
    void Rehash(std::size_t count);

    // The slots and the arena are blocks of huge pages: at ten million
    // texts they are gigabytes, probed at random, and in small pages every
    // probe would miss the address cache and every page cost a fault.
    TSlot* FSlots = nullptr;
    std::size_t FSlotBytes = 0;
    std::size_t FMask = 0;
    std::size_t FCount = 0;
    // The entries, in blocks that never move (address, size).
    std::vector<std::pair<char*, std::size_t>> FBlocks;
    char* FFree = nullptr;
    std::size_t FLeft = 0;
};

// Texts kept as they were, in blocks that never move, for the few of many
// items that carry one: no allocation of its own for each.
class TKeptTexts {
public:
    // The copy of text, valid while this lives (data() never nullptr).
    std::string_view Keep(std::string_view text);

private:
    static constexpr std::size_t kBlock = std::size_t{1} << 20;
    std::vector<std::unique_ptr<char[]>> FBlocks;
    char* FFree = nullptr;
    std::size_t FLeft = 0;
};

// A walk along a table's texts in the order they were stored, for the items
// of a newer file, which mostly has the older file's texts in the same
// order: each text is compared with the next one on the course first (and
// the few after it, for texts the newer file no longer has), and the table
// is probed only where it is none of them. A text met before (an item whose
// text an earlier item had) leaves the course where it was; after a run of
// texts off the course, it is taken up again where the table has the text.
class TTextCourse {
public:
    explicit TTextCourse(const TTranslationsByText& table) : FTable(table), FAt(table.First()) {}
    // The entry of text when the course leads to it, or nullptr: then the
    // caller probes the table itself.
    TTranslationsByText::TEntry Next(std::string_view text);

private:
    // Texts stepped over; texts off the course after which it is looked
    // for in the table.
    static constexpr unsigned kSkipped = 3, kLost = 8;
    const TTranslationsByText& FTable;
    TTranslationsByText::TEntry FAt;
    TTranslationsByText::TEntry FBefore = nullptr;  // the course before it was taken up again
    unsigned FOff = 0;
};

}  // namespace glossmith
