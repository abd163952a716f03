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
    FNames.emplace_back();  // name 0: the empty name every new item starts with
    FSlots.emplace_back();
}

TMyItems::~TMyItems()
{
    Truncate(0);
    for (TChunk* chunk : FChunks) {
        std::free(chunk->fileItems);
        FreeBlock(chunk, kChunkBytes);
    }
}

TMyItem* TMyItems::Emplace()
{
    if (FCount / kChunkItems == FChunks.size()) {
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
        if (TChunk* chunk = ChunkOf(item); chunk->fileItems != nullptr)
            chunk->fileItems[SlotOf(item)] = TFileItem{};
    }
    FCount = count;
    FUnnamed.erase(FUnnamed.lower_bound(static_cast<std::uint32_t>(count)), FUnnamed.end());
    FByKeyStale = true;
}

bool TMyItems::FindName(std::string_view name, std::uint32_t& index)
{
    if (name.empty()) {
        index = 0;
        return true;
    }
    if (FLastName != 0 && FNames[FLastName] == name) {
        index = FLastName;
        return true;
    }
    const auto it = FNameIndex.find(name);
    if (it == FNameIndex.end())
        return false;
    index = FLastName = it->second;
    return true;
}

std::uint32_t TMyItems::InternName(std::string_view name)
{
    std::uint32_t index;
    if (FindName(name, index))
        return index;
    FNames.emplace_back(name);
    index = static_cast<std::uint32_t>(FNames.size() - 1);
    FNameIndex.emplace(FNames.back(), index);
    FSlots.emplace_back();
    return FLastName = index;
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
    TNameSlots& slots = FSlots[item.FFileName];
    ++slots.items;
    const std::int32_t id = item.FItemIDNum;
    const std::uint64_t key = Key(item.FFileName, id);
    if (!FSparse.empty()) {
        const auto it = FSparse.find(key);
        if (it != FSparse.end()) {
            it->second = std::min(it->second, index + 1);
            return;
        }
    }
    if (id >= 0) {
        const auto n = static_cast<std::size_t>(id);
        if (n < slots.byId.size() || n < 2 * slots.items + 16) {
            if (n >= slots.byId.size())
                slots.byId.resize(n + 1);
            std::uint32_t& slot = slots.byId[n];
            if (slot == 0 || slot > index + 1)
                slot = index + 1;
            return;
        }
    }
    auto [it, inserted] = FSparse.try_emplace(key, index + 1);
    if (!inserted)
        it->second = std::min(it->second, index + 1);
}

void TMyItems::KeyChanged(TMyItem& item, std::uint32_t oldName, std::int32_t oldId)
{
    const auto index = static_cast<std::uint32_t>(item.Index());
    if (oldName == 0 && oldId == 0) {
        FUnnamed.erase(index);
    } else if (!FByKeyStale) {
        // When the item was the first of its old key, a later item may now be;
        // that is rare, so the index is rebuilt on the next lookup.
        const TNameSlots& slots = FSlots[oldName];
        const auto n = static_cast<std::size_t>(oldId);
        if (oldId >= 0 && n < slots.byId.size() && slots.byId[n] == index + 1) {
            FByKeyStale = true;
        } else {
            const auto old = FSparse.find(Key(oldName, oldId));
            if (old != FSparse.end() && old->second == index + 1)
                FByKeyStale = true;
        }
    }
    IndexItem(item);
}

void TMyItems::RebuildIndex()
{
    for (TNameSlots& slots : FSlots)
        slots = TNameSlots();
    FSparse.clear();
    FUnnamed.clear();
    FByKeyStale = false;
    ForEach([&](const TMyItem& item) { IndexItem(item); });
}

TMyItem* TMyItems::GetByID(std::string_view fileName, std::int32_t id)
{
    if (FByKeyStale)
        RebuildIndex();
    std::uint32_t name = 0;
    if (!FindName(fileName, name))
        return nullptr;
    if (name == 0 && id == 0)
        return FUnnamed.empty() ? nullptr : At(*FUnnamed.begin());
    const TNameSlots& slots = FSlots[name];
    const auto n = static_cast<std::size_t>(id);
    if (id >= 0 && n < slots.byId.size() && slots.byId[n] != 0)
        return At(slots.byId[n] - 1);
    if (FSparse.empty())
        return nullptr;
    const auto it = FSparse.find(Key(name, id));
    return it == FSparse.end() ? nullptr : At(it->second - 1);
}

TMyItem* TMyItems::GetByID(const std::string& id)
{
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
