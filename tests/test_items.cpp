// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>

#include "data/identity.h"
#include "data/items.h"
#include "support/memory.h"
#include "tools/corpus.h"

namespace glossmith {
namespace {

TEST(Items, EmptyCollectionFindsNothing)
{
    TMyItems items;
    EXPECT_EQ(items.Count(), 0u);
    EXPECT_EQ(items.GetByID("text\\menu.std", 0), nullptr);
    EXPECT_EQ(items.GetByID("", 0), nullptr);
    EXPECT_EQ(items.GetByID(std::string("x")), nullptr);
    EXPECT_EQ(items.GetByID(std::int32_t{0}), nullptr);
}

TEST(Items, NewItemIsEmpty)
{
    TMyItems items;
    const TMyItem* item = items.Add();
    EXPECT_EQ(item->ItemFileName(), "");
    EXPECT_EQ(item->ItemIDNum(), 0);
    EXPECT_EQ(item->ItemInternalID(), 0);
    EXPECT_EQ(item->ItemID(), "");
    EXPECT_EQ(item->ItemValue(), "");
    EXPECT_EQ(item->ItemTranslation(), "");
    EXPECT_EQ(item->ItemDescription(), "");
    EXPECT_EQ(item->ItemSound(), "");
    const TFileItem zero{};
    EXPECT_EQ(std::memcmp(&item->FileItem(), &zero, sizeof zero), 0);
    EXPECT_EQ(items.GetByID("", 0), item);
}

TEST(Items, LookupReturnsFirstMatchAndIsCaseSensitive)
{
    TMyItems items;
    TMyItem* first = items.Add("text\\menu.std", 3);
    TMyItem* second = items.Add("text\\menu.std", 3);
    items.Add("TEXT\\MENU.STD", 4);
    EXPECT_EQ(items.GetByID("text\\menu.std", 3), first);
    EXPECT_NE(first, second);
    EXPECT_EQ(items.GetByID("text\\menu.std", 4), nullptr);
    EXPECT_EQ(items.GetByID("Text\\Menu.std", 3), nullptr);
    EXPECT_EQ(items.GetByID("text\\menu.st", 3), nullptr);
}

// The index must keep giving the first match in collection order while the
// identities of items change after they were added.
TEST(Items, LookupFollowsChangedIdentities)
{
    TMyItems items;
    std::vector<TMyItem*> added;
    for (int i = 0; i < 5; ++i)
        added.push_back(items.Add());
    // Items 0..4 are all ("", 0): the first is found.
    EXPECT_EQ(items.GetByID("", 0), added[0]);
    added[0]->SetItemFileName("a.std");
    EXPECT_EQ(items.GetByID("", 0), added[1]);
    EXPECT_EQ(items.GetByID("a.std", 0), added[0]);

    added[3]->SetItemFileName("a.std");  // a later duplicate does not win
    EXPECT_EQ(items.GetByID("a.std", 0), added[0]);
    added[0]->SetItemIDNum(7);  // the first leaves the key: the next one takes over
    EXPECT_EQ(items.GetByID("a.std", 0), added[3]);
    EXPECT_EQ(items.GetByID("a.std", 7), added[0]);

    added[2]->SetItemFileName("a.std");  // an earlier item joins the key and wins
    EXPECT_EQ(items.GetByID("a.std", 0), added[2]);
    added[2]->SetItemFileName("");
    EXPECT_EQ(items.GetByID("a.std", 0), added[3]);
    EXPECT_EQ(items.GetByID("", 0), added[1]);

    // Compare every key against a plain scan.
    for (const char* name : {"", "a.std", "b.std"})
        for (int id : {0, 7}) {
            TMyItem* expected = nullptr;
            for (std::size_t i = 0; i < items.Count() && !expected; ++i)
                if (items.Items(i)->ItemFileName() == name && items.Items(i)->ItemIDNum() == id)
                    expected = items.Items(i);
            EXPECT_EQ(items.GetByID(name, id), expected) << name << ":" << id;
        }
}

TEST(Items, OtherLookupsTakeTheFirstMatch)
{
    TMyItems items;
    TMyItem* a = items.Add("x.std", 5);
    TMyItem* b = items.Add("y.std", 5);
    b->SetItemID("key");
    items.Add("z.std", 6)->SetItemID("key");
    EXPECT_EQ(items.GetByID(std::int32_t{5}), a);
    EXPECT_EQ(items.GetByID(std::string("key")), b);
    EXPECT_EQ(items.GetByID(std::string("nokey")), nullptr);
}

// f3.std for 3 (appended piece by piece: GCC 12 takes "f" + std::to_string()
// for an overlapping copy, -Wrestrict).
std::string FileNameOf(unsigned n)
{
    std::string name = "f";
    name += std::to_string(n);
    name += ".std";
    return name;
}

TEST(Items, KeepInsertionOrderAndAddresses)
{
    TMyItems items;
    std::vector<const TMyItem*> added;
    for (int i = 0; i < 10000; ++i)
        added.push_back(items.Add(FileNameOf(static_cast<unsigned>(i % 7)), i));
    ASSERT_EQ(items.Count(), added.size());
    for (std::size_t i = 0; i < added.size(); ++i) {
        EXPECT_EQ(items.Items(i), added[i]);
        EXPECT_EQ(added[i]->Index(), i);
    }
    EXPECT_EQ(items.GetByID(FileNameOf(9998 % 7), 9998), added[9998]);
}

// The index against a plain scan over a collection that spans several
// memory blocks, with sequence numbers in order, repeated, negative, huge and
// sparse, the way a hand-edited exchange file may hold them.
TEST(Items, LookupsMatchAScanOverManyBlocks)
{
    TMyItems items;
    TCorpusRandom random(3);
    std::vector<std::pair<std::string, std::int32_t>> keys;
    for (int i = 0; i < 60000; ++i) {
        const std::string name = FileNameOf(static_cast<unsigned>(random.Below(5)));
        std::int32_t id;
        switch (random.Below(8)) {
        case 0: id = -static_cast<std::int32_t>(random.Below(50)); break;
        case 1: id = INT32_MAX - static_cast<std::int32_t>(random.Below(3)); break;
        case 2: id = static_cast<std::int32_t>(random.Below(1000000)); break;
        default: id = i / 5; break;
        }
        items.Add(name, id);
        keys.emplace_back(name, id);
    }
    const auto scan = [&](const std::string& name, std::int32_t id) -> TMyItem* {
        for (std::size_t i = 0; i < items.Count(); ++i)
            if (items.Items(i)->ItemFileName() == name && items.Items(i)->ItemIDNum() == id)
                return items.Items(i);
        return nullptr;
    };
    for (int k = 0; k < 300; ++k) {
        const auto& [name, id] = keys[random.Below(keys.size())];
        EXPECT_EQ(items.GetByID(name, id), scan(name, id)) << name << ":" << id;
        const std::int32_t next = id == INT32_MAX ? INT32_MIN : id + 1;  // no signed overflow
        EXPECT_EQ(items.GetByID(name, next), scan(name, next)) << name << ":" << next;
    }
    EXPECT_EQ(items.GetByID("f9.std", 0), nullptr);

    // Identities and entries stay with their items in every block: a block
    // of memory holds its header in the room of one item, then items.
    constexpr std::size_t perBlock = kBlockSize / sizeof(TMyItem) - 1;
    static_assert(2 * perBlock < 60000, "the items span three blocks");
    const std::size_t lastOfFirst = perBlock - 1, firstOfSecond = perBlock;
    for (std::size_t i : {std::size_t{0}, lastOfFirst, firstOfSecond, std::size_t{59999}}) {
        TMyItem* item = items.Items(i);
        EXPECT_EQ(item->Index(), i);
        EXPECT_EQ(item->Collection(), &items);
        TFileItem entry{};
        entry.ItemID = static_cast<std::int32_t>(i) + 1;
        entry.Offset = 77;
        item->SetFileItem(entry);
    }
    EXPECT_EQ(items.Items(firstOfSecond)->FileItem().ItemID, static_cast<std::int32_t>(firstOfSecond) + 1);
    EXPECT_EQ(items.Items(firstOfSecond + 1)->FileItem().ItemID, 0);
    EXPECT_EQ(items.Items(59999)->FileItem().Offset, 77);
}

TEST(Items, TruncateRemovesTheLastItemsFromEveryLookup)
{
    TMyItems items;
    for (int i = 0; i < 30000; ++i)
        items.Add("a.std", i % 20000);  // numbers 0..9999 twice
    items.Add();                        // an unnamed one at the end
    TMyItem* keep = items.GetByID("a.std", 15000);
    ASSERT_NE(keep, nullptr);

    items.Truncate(20000);
    EXPECT_EQ(items.Count(), 20000u);
    EXPECT_EQ(items.GetByID("a.std", 15000), keep);
    EXPECT_EQ(items.GetByID("a.std", 3), items.Items(3));
    EXPECT_EQ(items.GetByID("", 0), nullptr);

    items.Truncate(10);
    EXPECT_EQ(items.GetByID("a.std", 15000), nullptr);
    EXPECT_EQ(items.GetByID("a.std", 9), items.Items(9));
    TMyItem* again = items.Add("a.std", 15000);
    EXPECT_EQ(again->Index(), 10u);
    EXPECT_EQ(items.GetByID("a.std", 15000), again);
    items.Truncate(50);  // beyond the end: nothing happens
    EXPECT_EQ(items.Count(), 11u);
}

// The duplicate rule: the first item of an identity is the one used, from
// place 0 on (a file whose lines are not counted has every item at 0), and
// an item indexed again before the first becomes the first.
TEST(IdentityTable, TheFirstItemOfAnIdentityIsTheOneUsed)
{
    TFirstPlaces firsts;
    struct TCase {
        std::uint32_t name;
        std::int32_t id;
        std::size_t place;
        bool repeats;
        std::size_t first;
    };
    const TCase cases[] = {
        {0, 7, 0, false, 0}, {0, 7, 0, true, 0},   {0, 7, 9, true, 0}, {1, 7, 3, false, 0},
        {0, -7, 4, false, 0}, {1, 7, 12, true, 3}, {0, INT32_MAX, 5, false, 0}, {0, INT32_MAX, 6, true, 5},
    };
    for (const TCase& c : cases) {
        std::size_t first = 99;
        EXPECT_EQ(firsts.Repeats(c.name, c.id, c.place, first), c.repeats) << c.name << ":" << c.id << " at " << c.place;
        if (c.repeats) {
            EXPECT_EQ(first, c.first) << c.name << ":" << c.id << " at " << c.place;
        }
    }

    std::uint32_t slot = 0;
    EXPECT_FALSE(RepeatsIdentity<std::uint32_t>(slot, 5));
    EXPECT_FALSE(RepeatsIdentity<std::uint32_t>(slot, 2)) << "indexed again before the first";
    EXPECT_TRUE(RepeatsIdentity<std::uint32_t>(slot, 5));
    EXPECT_EQ(slot, 3u);
}

}  // namespace
}  // namespace glossmith

namespace glossmith {
namespace {

// The one table by identity: an identity keeps one value wherever it was
// put (an ID far ahead goes aside, and stays found there once the name's
// array grows past it), names are numbered once, and IDs that a damaged
// file may hold (negative, far beyond) are found like the others.
TEST(IdentityTable, AnIdentityHasOneValueWhereverItWasPut)
{
    TNameTable names;
    const std::uint32_t a = names.Intern("text\\a.std");
    const std::uint32_t b = names.Intern("text\\b.std");
    EXPECT_EQ(names.Intern("text\\a.std"), a);
    EXPECT_NE(a, b);
    std::uint32_t found = 99;
    EXPECT_FALSE(names.Find("TEXT\\A.STD", found));
    EXPECT_TRUE(names.Find("text\\b.std", found));
    EXPECT_EQ(found, b);
    EXPECT_EQ(names.Name(a), "text\\a.std");

    TIdentityTable<std::uint32_t> table;
    const std::int32_t aside[] = {100, -1, INT32_MIN, INT32_MAX, 5000};
    for (const std::int32_t id : aside)
        table.At(a, id) = static_cast<std::uint32_t>(id) | 1u;
    for (std::int32_t id = 0; id < 6000; ++id) {
        std::uint32_t& slot = table.At(a, id);
        if (slot == 0)
            slot = static_cast<std::uint32_t>(id) + 7;
    }
    for (const std::int32_t id : aside)
        EXPECT_EQ(table.Get(a, id), static_cast<std::uint32_t>(id) | 1u) << id;
    for (std::int32_t id = 0; id < 6000; ++id)
        if (id != 100 && id != 5000) {
            ASSERT_EQ(table.Get(a, id), static_cast<std::uint32_t>(id) + 7) << id;
        }
    EXPECT_EQ(table.Get(b, 0), 0u);
    EXPECT_EQ(table.Get(b + 5, 3), 0u);
    table.Clear();
    EXPECT_EQ(table.Get(a, 1), 0u);
}

}  // namespace
}  // namespace glossmith
