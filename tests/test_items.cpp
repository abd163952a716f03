#include <gtest/gtest.h>

#include <cstring>

#include "data/items.h"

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

TEST(Items, KeepInsertionOrderAndAddresses)
{
    TMyItems items;
    std::vector<const TMyItem*> added;
    for (int i = 0; i < 10000; ++i)
        added.push_back(items.Add("f" + std::to_string(i % 7) + ".std", i));
    ASSERT_EQ(items.Count(), added.size());
    for (std::size_t i = 0; i < added.size(); ++i) {
        EXPECT_EQ(items.Items(i), added[i]);
        EXPECT_EQ(added[i]->Index(), i);
    }
    EXPECT_EQ(items.GetByID("f" + std::to_string(9998 % 7) + ".std", 9998), added[9998]);
}

}  // namespace
}  // namespace glossmith
