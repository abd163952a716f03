// SPDX-License-Identifier: MIT
// Item identities, (FileName, ID), as keys: file names as numbers, and a
// table by identity. What every lookup, duplicate test and index by identity
// stands on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace glossmith {

// One number for an identity, as a hash key.
inline std::uint64_t IdentityKey(std::uint32_t name, std::int32_t id)
{
    return (std::uint64_t{name} << 32) | static_cast<std::uint32_t>(id);
}

// File names as numbers, from 0 in order of first sight. The items of a data
// file follow each other, so the name looked up last is tried first.
class TNameTable {
public:
    // The number of name, which is added when new.
    std::uint32_t Intern(std::string_view name)
    {
        std::uint32_t index;
        if (Find(name, index))
            return index;
        FNames.emplace_back(name);
        index = static_cast<std::uint32_t>(FNames.size() - 1);
        FIndex.emplace(FNames.back(), index);
        return FLast = index;
    }
    // The number of a name added before; false when it was not.
    bool Find(std::string_view name, std::uint32_t& index)
    {
        if (FLast < FNames.size() && FNames[FLast] == name) {
            index = FLast;
            return true;
        }
        const auto it = FIndex.find(name);
        if (it == FIndex.end())
            return false;
        index = FLast = it->second;
        return true;
    }
    const std::string& Name(std::uint32_t index) const { return FNames[index]; }
    std::size_t Size() const { return FNames.size(); }

private:
    std::deque<std::string> FNames;  // a deque keeps each name in place for the index
    std::unordered_map<std::string_view, std::uint32_t> FIndex;
    std::uint32_t FLast = UINT32_MAX;
};

// A value per identity (name number, ID); T{} means none. The IDs of a data
// file run 0, 1, 2, ..., so each name has an array by ID; an ID goes there
// while it lies within the array or below twice the number of times the
// name was asked for by At(), plus 16. Others (negative IDs, and IDs far beyond, which would let
// one entry of a damaged or hostile file make an array huge) go to one hash
// map. An identity is in one place only.
template <typename T>
class TIdentityTable {
public:
    // The value of the identity, T{} when it has none.
    T Get(std::uint32_t name, std::int32_t id) const
    {
        if (name < FNames.size()) {
            const std::vector<T>& byId = FNames[name].byId;
            const auto n = static_cast<std::size_t>(id);
            if (id >= 0 && n < byId.size() && byId[n] != T{})
                return byId[n];
        }
        if (FSparse.empty())
            return T{};
        const auto it = FSparse.find(Key(name, id));
        return it == FSparse.end() ? T{} : it->second;
    }

    // The value of the identity, to read or set; a new one is T{}.
    T& At(std::uint32_t name, std::int32_t id)
    {
        if (name >= FNames.size())
            FNames.resize(static_cast<std::size_t>(name) + 1);
        TByName& byName = FNames[name];
        ++byName.count;
        const auto n = static_cast<std::size_t>(id);
        if (id >= 0) {
            if (n < byName.byId.size()) {
                T& slot = byName.byId[n];
                if (slot != T{} || FSparse.empty())
                    return slot;
                const auto it = FSparse.find(Key(name, id));
                return it != FSparse.end() ? it->second : slot;
            }
            if (n < 2 * byName.count + 16) {
                if (!FSparse.empty()) {
                    const auto it = FSparse.find(Key(name, id));
                    if (it != FSparse.end())
                        return it->second;
                }
                byName.byId.resize(n + 1);
                return byName.byId[n];
            }
        }
        return FSparse[Key(name, id)];
    }

    void Clear()
    {
        FNames.clear();
        FSparse.clear();
    }

private:
    static std::uint64_t Key(std::uint32_t name, std::int32_t id) { return IdentityKey(name, id); }

    struct TByName {
        std::vector<T> byId;
        std::size_t count = 0;  // calls of At()
    };
    std::vector<TByName> FNames;
    std::unordered_map<std::uint64_t, T> FSparse;
};

// The duplicate rule, one for every reader, check and converter: of the
// items of an exchange file with one identity (FileName, ID) the first is the
// one the import uses, and each later one repeats it (the import warns and
// leaves it unused, the check reports it, a converter writes only the first).
// first is what is kept for the identity: 0 for nothing yet, else the place
// of its first item + 1, a place being anything that grows through the file
// (an item's index, a line). True when the item at place repeats an earlier
// one, which first then names; else the item becomes the identity's first
// (also when an item is indexed again, out of order, before the first).
template <typename T>
bool RepeatsIdentity(T& first, T place)
{
    if (first != 0 && first <= place + 1)
        return true;
    first = place + 1;
    return false;
}

// The place of the first item of each identity, under the duplicate rule.
class TFirstPlaces {
public:
    // True, with the place of the identity's first item in first, when the
    // item at place repeats it; else notes place as the identity's first.
    bool Repeats(std::uint32_t name, std::int32_t id, std::size_t place, std::size_t& first)
    {
        std::size_t& slot = FFirst.At(name, id);
        if (!RepeatsIdentity(slot, place))
            return false;
        first = slot - 1;
        return true;
    }

private:
    TIdentityTable<std::size_t> FFirst;  // the place + 1
};

// A set of identities.
class TIdentitySet {
public:
    // Adds the identity; false when it was there already.
    bool Insert(std::uint32_t name, std::int32_t id)
    {
        std::uint8_t& slot = FSet.At(name, id);
        if (slot != 0)
            return false;
        slot = 1;
        return true;
    }
    bool Contains(std::uint32_t name, std::int32_t id) const { return FSet.Get(name, id) != 0; }

private:
    TIdentityTable<std::uint8_t> FSet;
};

}  // namespace glossmith
