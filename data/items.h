// SPDX-License-Identifier: MIT
// Text items: one item per string entry of a data file, kept in an ordered
// collection. Nothing here touches files or the user interface.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/identity.h"

namespace glossmith {

// One entry of a data file's entry table, 36 bytes, copied as one block.
// ItemID, Length, LengthBlock and Offset are in host byte order once read;
// the Unk fields keep their raw file bytes.
#pragma pack(push, 1)
struct TFileItem {
    std::int32_t ItemID = 0;
    std::uint16_t Length = 0;
    std::uint16_t Unk10 = 0;
    std::uint16_t Unk11 = 0;
    std::uint16_t Unk12 = 0;
    std::uint16_t LengthBlock = 0;
    std::uint16_t Unk20 = 0;
    std::uint16_t Unk21 = 0;
    std::uint16_t Unk22 = 0;
    std::int32_t Offset = 0;
    std::int32_t Unk31 = 0;
    std::int32_t Unk32 = 0;
    std::int32_t Unk33 = 0;
};
#pragma pack(pop)
static_assert(sizeof(TFileItem) == 36, "an entry is 36 bytes on disk");

class TMyItems;

// The review state of a translation, as the exchange file and every format
// name it. An item without one (the empty state) is as a file without review
// data has always been: its translation is final when it has one.
//   needs-review  a translation not yet final (PO "fuzzy", XLIFF "needs-..."):
//                 the import leaves it out of the game unless asked
//   translated    final, not yet reviewed
//   reviewed      final and checked by a reviewer (XLIFF approved="yes")
inline constexpr std::string_view kStateNeedsReview = "needs-review";
inline constexpr std::string_view kStateTranslated = "translated";
inline constexpr std::string_view kStateReviewed = "reviewed";
// True for the three states and the empty one.
constexpr bool IsItemState(std::string_view state)
{
    return state.empty() || state == kStateNeedsReview || state == kStateTranslated || state == kStateReviewed;
}

// One text item, made by its collection only. The seldom-used fields live
// in a block that exists only once one of them is set, and the collection
// keeps the collection, the index and the data file entry of an item beside
// it, which keeps a whole game's items small.
class TMyItem {
public:
    TMyItems* Collection() const;
    std::size_t Index() const;

    const std::string& ItemFileName() const;
    void SetItemFileName(std::string_view name);

    std::int32_t ItemIDNum() const { return FItemIDNum; }
    void SetItemIDNum(std::int32_t id);

    std::int32_t ItemInternalID() const { return FExtra ? FExtra->InternalID : 0; }
    void SetItemInternalID(std::int32_t id) { Extra().InternalID = id; }

    const std::string& ItemID() const { return FExtra ? FExtra->ID : Empty(); }
    void SetItemID(std::string id);

    const std::string& ItemValue() const { return FItemValue; }
    void SetItemValue(std::string value) { FItemValue = std::move(value); }

    const std::string& ItemTranslation() const { return FItemTranslation; }
    void SetItemTranslation(std::string text) { FItemTranslation = std::move(text); }

    // Move the texts out, leaving them empty, for readers that hand them on.
    std::string TakeItemValue() { return std::move(FItemValue); }
    std::string TakeItemTranslation() { return std::move(FItemTranslation); }

    const TFileItem& FileItem() const;
    void SetFileItem(const TFileItem& entry);

    const std::string& ItemDescription() const { return FExtra ? FExtra->Description : Empty(); }
    void SetItemDescription(std::string text) { Extra().Description = std::move(text); }

    const std::string& ItemSound() const { return FExtra ? FExtra->Sound : Empty(); }
    void SetItemSound(std::string text) { Extra().Sound = std::move(text); }

    // The review state (one of the k-State texts above; empty: none given)
    // and the translators' and reviewers' notes, oldest first.
    const std::string& ItemState() const { return FExtra ? FExtra->State : Empty(); }
    void SetItemState(std::string state);
    const std::vector<std::string>& ItemNotes() const { return FExtra ? FExtra->Notes : NoNotes(); }
    void SetItemNotes(std::vector<std::string> notes);
    // Whether the item holds a translation marked as not final.
    bool NeedsReview() const { return ItemState() == kStateNeedsReview; }
    // Copies state and notes from another item (of any collection).
    void CopyReview(const TMyItem& from)
    {
        SetItemState(from.ItemState());
        SetItemNotes(from.ItemNotes());
    }

    // The interned file name, for the collection's index.
    std::uint32_t FileNameIndex() const { return FFileName; }

private:
    friend class TMyItems;
    struct TExtra {
        std::int32_t InternalID = 0;
        std::string ID, Description, Sound;
        std::string State;
        std::vector<std::string> Notes;
    };
    TMyItem() = default;
    static const std::string& Empty();
    static const std::vector<std::string>& NoNotes();
    TExtra& Extra();

    std::uint32_t FFileName = 0;  // index into the owner's name table; 0 is ""
    std::int32_t FItemIDNum = 0;
    std::string FItemValue;
    std::string FItemTranslation;
    std::unique_ptr<TExtra> FExtra;
};

// The ordered collection of items. Items keep insertion order and stay at
// their address for the collection's life. Lookups return the first match in
// collection order, through indexes instead of scans.
class TMyItems {
public:
    TMyItems();
    ~TMyItems();
    TMyItems(const TMyItems&) = delete;
    TMyItems& operator=(const TMyItems&) = delete;

    // Appends a new, empty item and returns it.
    TMyItem* Add();
    // Appends an item with its identity set in one step.
    TMyItem* Add(std::string_view fileName, std::int32_t id);

    std::size_t Count() const { return FCount; }
    TMyItem* Items(std::size_t index) { return At(index); }
    const TMyItem* Items(std::size_t index) const { return At(index); }

    // Removes the items from index count on (none when count >= Count()).
    void Truncate(std::size_t count);

    // First item with this exact (case-sensitive) file name and sequence number.
    TMyItem* GetByID(std::string_view fileName, std::int32_t id);
    // First item whose ItemID equals id.
    TMyItem* GetByID(const std::string& id);
    // First item whose ItemIDNum equals id.
    TMyItem* GetByID(std::int32_t id);

    template <typename F>
    void ForEach(F&& f) const
    {
        for (std::size_t chunk = 0; chunk * kChunkItems < FCount; ++chunk) {
            const TMyItem* items = FirstOf(FChunks[chunk]);
            const std::size_t n = std::min(kChunkItems, FCount - chunk * kChunkItems);
            for (std::size_t i = 0; i < n; ++i)
                f(items[i]);
        }
    }

private:
    friend class TMyItem;
    // Items live in blocks of 2 MiB that never move, aligned to their size.
    // A block starts with this header in the room of one item; an item finds
    // its header by rounding its address down.
    struct TChunk {
        TMyItems* owner;
        std::size_t first;      // index of the block's first item
        TFileItem* fileItems;   // entries by slot; absent while all are zero
    };
    static constexpr std::size_t kChunkBytes = std::size_t{2} << 20;
    static constexpr std::size_t kChunkItems = kChunkBytes / sizeof(TMyItem) - 1;
    static TMyItem* FirstOf(TChunk* chunk) { return reinterpret_cast<TMyItem*>(chunk) + 1; }
    static TChunk* ChunkOf(const TMyItem* item)
    {
        return reinterpret_cast<TChunk*>(reinterpret_cast<std::uintptr_t>(item) & ~(kChunkBytes - 1));
    }
    static std::size_t SlotOf(const TMyItem* item)
    {
        return static_cast<std::size_t>(item - FirstOf(ChunkOf(item)));
    }
    TMyItem* At(std::size_t index) const { return FirstOf(FChunks[index / kChunkItems]) + index % kChunkItems; }
    TMyItem* Emplace();

    std::uint32_t InternName(std::string_view name) { return FNames.Intern(name); }
    const std::string& NameAt(std::uint32_t index) const { return FNames.Name(index); }
    void KeyChanged(TMyItem& item, std::uint32_t oldName, std::int32_t oldId);
    void IndexItem(const TMyItem& item);
    void RebuildIndex();

    std::vector<TChunk*> FChunks;
    std::size_t FCount = 0;
    TNameTable FNames;  // name 0 is "", the name every new item starts with

    // The key index: key -> first item index + 1 (0: none).
    TIdentityTable<std::uint32_t> FByKey;
    // Items that still have the key of a new item ("", 0). Most of them get
    // their identity right after Add(), so they are kept apart.
    std::set<std::uint32_t> FUnnamed;
    bool FByKeyStale = false;
};

}  // namespace glossmith
