#include "data/items.h"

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

const std::string& TMyItem::ItemFileName() const
{
    return FOwner->NameAt(FFileName);
}

void TMyItem::SetItemFileName(std::string_view name)
{
    const std::uint32_t old = FFileName;
    FFileName = FOwner->InternName(name);
    if (old != FFileName)
        FOwner->KeyChanged(*this, old, FItemIDNum);
}

void TMyItem::SetItemIDNum(std::int32_t id)
{
    const std::int32_t old = FItemIDNum;
    FItemIDNum = id;
    if (old != id)
        FOwner->KeyChanged(*this, FFileName, old);
}

void TMyItem::SetItemID(std::string id)
{
    Extra().ID = std::move(id);
}

TMyItems::TMyItems()
{
    FNames.emplace_back();  // name 0: the empty name every new item starts with
}

std::uint32_t TMyItems::InternName(std::string_view name)
{
    if (name.empty())
        return 0;
    const auto it = FNameIndex.find(name);
    if (it != FNameIndex.end())
        return it->second;
    FNames.emplace_back(name);
    const auto index = static_cast<std::uint32_t>(FNames.size() - 1);
    FNameIndex.emplace(FNames.back(), index);
    return index;
}

TMyItem* TMyItems::Add()
{
    FItems.emplace_back(this, FItems.size());
    IndexItem(FItems.back());
    return &FItems.back();
}

TMyItem* TMyItems::Add(std::string_view fileName, std::int32_t id)
{
    FItems.emplace_back(this, FItems.size());
    TMyItem& item = FItems.back();
    item.FFileName = InternName(fileName);
    item.FItemIDNum = id;
    IndexItem(item);
    return &item;
}

void TMyItems::IndexItem(const TMyItem& item)
{
    const auto index = static_cast<std::uint32_t>(item.FIndex);
    if (item.FFileName == 0 && item.FItemIDNum == 0) {
        FUnnamed.insert(index);
        return;
    }
    if (FByKeyStale)
        return;
    auto [it, inserted] = FByKey.try_emplace(Key(item.FFileName, item.FItemIDNum), index);
    if (!inserted && it->second > index)
        it->second = index;
}

void TMyItems::KeyChanged(TMyItem& item, std::uint32_t oldName, std::int32_t oldId)
{
    const auto index = static_cast<std::uint32_t>(item.FIndex);
    if (oldName == 0 && oldId == 0) {
        FUnnamed.erase(index);
    } else if (!FByKeyStale) {
        const auto old = FByKey.find(Key(oldName, oldId));
        // When the item was the first of its old key, a later item may now be;
        // that is rare, so the index is rebuilt on the next lookup.
        if (old != FByKey.end() && old->second == index)
            FByKeyStale = true;
    }
    IndexItem(item);
}

void TMyItems::RebuildIndex()
{
    FByKey.clear();
    FUnnamed.clear();
    FByKeyStale = false;
    for (const TMyItem& item : FItems)
        IndexItem(item);
}

TMyItem* TMyItems::GetByID(std::string_view fileName, std::int32_t id)
{
    if (FByKeyStale)
        RebuildIndex();
    std::uint32_t name = 0;
    if (!fileName.empty()) {
        const auto n = FNameIndex.find(fileName);
        if (n == FNameIndex.end())
            return nullptr;
        name = n->second;
    }
    if (name == 0 && id == 0)
        return FUnnamed.empty() ? nullptr : &FItems[*FUnnamed.begin()];
    const auto it = FByKey.find(Key(name, id));
    return it == FByKey.end() ? nullptr : &FItems[it->second];
}

TMyItem* TMyItems::GetByID(const std::string& id)
{
    for (TMyItem& item : FItems)
        if (item.ItemID() == id)
            return &item;
    return nullptr;
}

TMyItem* TMyItems::GetByID(std::int32_t id)
{
    for (TMyItem& item : FItems)
        if (item.FItemIDNum == id)
            return &item;
    return nullptr;
}

}  // namespace glossmith
