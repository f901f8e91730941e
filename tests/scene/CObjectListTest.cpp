/*
 * Shows that the list behaves as a stack of object pointers: adding and removing both happen at
 * the head, and walking starts there. The boxes live on the test's stack, so the list must never
 * delete what it holds.
 */
#include "scene/CObjectList.h"

#include <gtest/gtest.h>

#include <vector>

#include "scene/CBox.h"

TEST(CObjectList, WalksFromTheLastAddedHead) {
    CBox first;
    CBox second;
    CBox third;
    CObjectList list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.begin(), list.end());

    list.AddHead(&first);
    list.AddHead(&second);
    list.AddHead(&third);
    EXPECT_FALSE(list.IsEmpty());
    EXPECT_EQ(list.GetCount(), 3u);

    std::vector<CSceneObject*> walked(list.begin(), list.end());
    // Compares addresses, so these must be the very same objects.
    EXPECT_EQ(walked, (std::vector<CSceneObject*>{&third, &second, &first}));
}

TEST(CObjectList, RemoveHeadTakesTheLastAdded) {
    CBox first;
    CBox second;
    CObjectList list;
    list.AddHead(&first);
    list.AddHead(&second);
    EXPECT_EQ(list.RemoveHead(), &second);
    EXPECT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list.RemoveHead(), &first);
    EXPECT_TRUE(list.IsEmpty());
}
