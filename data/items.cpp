// SPDX-License-Identifier: MIT
#include "data/items.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "support/memory.h"

namespace glossmith {

const std::string& TMyItem::Empty()
{
    static const std::string empty;
    return empty;
}

const std::vector<std::string>& TMyItem::NoNotes()
{
    static const std::vector<std::string> none;
    return none;
}

void TMyItem::SetItemState(std::string state)
{
    // An item without review data keeps no extra block for it.
    if (state.empty() && !FExtra)
        return;
    Extra().State = std::move(state);
}

void TMyItem::SetItemNotes(std::vector<std::string> notes)
{
    if (notes.empty() && !FExtra)
        return;
    Extra().Notes = std::move(notes);
}

TMyItem::TExtra& TMyItem::Extra()
{
    if (!FExtra)
        FExtra = std::make_unique<TExtra>();
    return *FExtra;
}

TMyItems* TMyItem::Collection() const
{
    return TMyItems::ChunkOf(this)->owner;
}

std::size_t TMyItem::Index() const
{
    // With 80-byte items a block holds 2097152 / 80 - 1 = 26213 of them, so slot 4 of the second
    // block is item 26217.
    return TMyItems::ChunkOf(this)->first + TMyItems::SlotOf(this);
}

const TFileItem& TMyItem::FileItem() const
{
    static const TFileItem zero{};
    const TMyItems::TChunk* chunk = TMyItems::ChunkOf(this);
    return chunk->fileItems ? chunk->fileItems[TMyItems::SlotOf(this)] : zero;
}

void TMyItem::SetFileItem(const TFileItem& entry)
{
    TMyItems::TChunk* chunk = TMyItems::ChunkOf(this);
    if (chunk->fileItems == nullptr) {
        static const TFileItem zero{};
        // An all-zero entry needs no table, as FileItem() answers zero without one. Once the table
        // exists, zeros are written too, to replace what the slot held.
        if (std::memcmp(&entry, &zero, sizeof entry) == 0)
            return;
        // calloc: memory fresh from the system is zero already and is not
        // written again, so a block whose items carry few entries stays cheap.
        chunk->fileItems = static_cast<TFileItem*>(std::calloc(TMyItems::kChunkItems, sizeof(TFileItem)));
        if (chunk->fileItems == nullptr)
            throw std::bad_alloc();
    }
    chunk->fileItems[TMyItems::SlotOf(this)] = entry;
}

const std::string& TMyItem::ItemFileName() const
{
    return Collection()->NameAt(FFileName);
}

void TMyItem::SetItemFileName(std::string_view name)
{
    const std::uint32_t old = FFileName;
    TMyItems* owner = Collection();
    // KeyChanged() reads the new key from the item itself, so the field is set first and the old
    // number handed over.
    FFileName = owner->InternName(name);
    if (old != FFileName)
        owner->KeyChanged(*this, old, FItemIDNum);
}

void TMyItem::SetItemIDNum(std::int32_t id)
{
    const std::int32_t old = FItemIDNum;
    FItemIDNum = id;
    if (old != id)
        Collection()->KeyChanged(*this, FFileName, old);
}

void TMyItem::SetItemID(std::string id)
{
    Extra().ID = std::move(id);
}

static_assert(sizeof(void*) != 8 || sizeof(TMyItem) == 80, "an item is 80 bytes on 64-bit systems");

TMyItems::TMyItems()
{
    FNames.Intern("");
}

TMyItems::~TMyItems()
{
    // The blocks are raw memory and freeing them runs no destructors, so the items are destroyed
    // first.
    Truncate(0);
    for (TChunk* chunk : FChunks) {
        std::free(chunk->fileItems);
        FreeBlock(chunk, kChunkBytes);
    }
}

TMyItem* TMyItems::Emplace()
{
    if (FCount / kChunkItems == FChunks.size()) {
        // With the room reserved, push_back() cannot throw and lose the new block.
        FChunks.reserve(FChunks.size() + 1);
        static_assert(sizeof(TChunk) <= sizeof(TMyItem), "the header fits the room of one item");
        static_assert(kChunkBytes == kBlockSize, "a chunk is one block");
        auto* chunk = static_cast<TChunk*>(AllocateBlock(kChunkBytes));
        *chunk = TChunk{this, FCount, nullptr};
        FChunks.push_back(chunk);
    }
    AdviseHeap();
    TMyItem* item = new (At(FCount)) TMyItem();
    ++FCount;
    return item;
}

void TMyItems::Truncate(std::size_t count)
{
    if (count >= FCount)
        return;
    for (std::size_t i = FCount; i-- > count;) {
        TMyItem* item = At(i);
        item->~TMyItem();
        // The block stays for later items, and the next one in this slot must start with a zero
        // entry.
        if (TChunk* chunk = ChunkOf(item); chunk->fileItems != nullptr)
            chunk->fileItems[SlotOf(item)] = TFileItem{};
    }
    FCount = count;
    FUnnamed.erase(FUnnamed.lower_bound(static_cast<std::uint32_t>(count)), FUnnamed.end());
    FByKeyStale = true;
}

TMyItem* TMyItems::Add()
{
    TMyItem* item = Emplace();
    IndexItem(*item);
    return item;
}

TMyItem* TMyItems::Add(std::string_view fileName, std::int32_t id)
{
    TMyItem* item = Emplace();
    item->FFileName = InternName(fileName);
    item->FItemIDNum = id;
    IndexItem(*item);
    return item;
}

void TMyItems::IndexItem(const TMyItem& item)
{
    const auto index = static_cast<std::uint32_t>(item.Index());
    if (item.FFileName == 0 && item.FItemIDNum == 0) {
        FUnnamed.insert(index);
        return;
    }
    if (FByKeyStale)
        return;
    // Keeps the lowest index whatever the order of the calls: with item 5 noted as 6, item 7
    // changes nothing (6 <= 8), while item 2 replaces it with 3.
    RepeatsIdentity(FByKey.At(item.FFileName, item.FItemIDNum), index);
}

void TMyItems::KeyChanged(TMyItem& item, std::uint32_t oldName, std::int32_t oldId)
{
    const auto index = static_cast<std::uint32_t>(item.Index());
    if (oldName == 0 && oldId == 0)
        FUnnamed.erase(index);
    // When the item was the first of its old key, a later item may now be;
    // that is rare, so the index is rebuilt on the next lookup.
    else if (!FByKeyStale && FByKey.Get(oldName, oldId) == index + 1)
        FByKeyStale = true;
    IndexItem(item);
}

void TMyItems::RebuildIndex()
{
    FByKey.Clear();
    FUnnamed.clear();
    // Cleared before the walk, since IndexItem() leaves out items with a key while the flag is
    // set.
    FByKeyStale = false;
    ForEach([&](const TMyItem& item) { IndexItem(item); });
}

TMyItem* TMyItems::GetByID(std::string_view fileName, std::int32_t id)
{
    if (FByKeyStale)
        RebuildIndex();
    std::uint32_t name = 0;
    if (!FNames.Find(fileName, name))
        return nullptr;
    // The set is ordered, so its first element is the earliest such item.
    if (name == 0 && id == 0)
        return FUnnamed.empty() ? nullptr : At(*FUnnamed.begin());
    const std::uint32_t first = FByKey.Get(name, id);
    return first == 0 ? nullptr : At(first - 1);
}

TMyItem* TMyItems::GetByID(const std::string& id)
{
    // An empty id matches the first item whose ID is empty or was never set.
    for (std::size_t i = 0; i < FCount; ++i)
        if (At(i)->ItemID() == id)
            return At(i);
    return nullptr;
}

TMyItem* TMyItems::GetByID(std::int32_t id)
{
    for (std::size_t i = 0; i < FCount; ++i)
        if (At(i)->FItemIDNum == id)
            return At(i);
    return nullptr;
}

}  // namespace glossmith
