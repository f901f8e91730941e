/*
 * Checks the order and the copying of a list of object pointers, with boxes on the stack that are
 * told apart by address alone. The first two tests fix the head as the place where objects enter,
 * leave and are first met in a walk. The last takes copies that share one set of pointers, changes
 * one holder at a time and compares both sides with the expected order.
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

TEST(CObjectList, CopiesShareTheirPointersUntilOneChanges) {
    CBox first;
    CBox second;
    CBox other;
    CObjectList list;
    list.AddHead(&first);
    list.AddHead(&second);

    CObjectList copy = list;
    // One set of pointers for both while neither changes.
    EXPECT_EQ(&*copy.begin(), &*list.begin());

    struct Case {
        const char* change;
        void (*apply)(CObjectList& list, CSceneObject* object);
        std::vector<CSceneObject*> changed;
    };
    // Positions count from the head: in {&second, &first}, SetAt(1) replaces &first, while
    // RemoveHead drops &second and leaves {&first}.
    const Case cases[] = {
        {"set", [](CObjectList& l, CSceneObject* o) { l.SetAt(1, o); }, {&second, &other}},
        {"add", [](CObjectList& l, CSceneObject* o) { l.AddHead(o); }, {&other, &second, &first}},
        {"remove", [](CObjectList& l, CSceneObject*) { l.RemoveHead(); }, {&first}},
    };
    const std::vector<CSceneObject*> unchanged{&second, &first};
    for (const Case& c : cases) {
        // Whichever of the two changes, the other keeps what it held.
        for (const bool changeCopy : {true, false}) {
            // Fresh copies for each pass, so that each change starts from pointers shared by list,
            // a and b.
            CObjectList a = list;
            CObjectList b = a;
            CObjectList& changing = changeCopy ? b : a;
            const CObjectList& kept = changeCopy ? a : b;
            c.apply(changing, &other);
            EXPECT_EQ(std::vector<CSceneObject*>(changing.begin(), changing.end()), c.changed)
                << c.change;
            EXPECT_EQ(std::vector<CSceneObject*>(kept.begin(), kept.end()), unchanged) << c.change;
        }
    }
    // The original shared its pointers with each a and b as well, so none of the six changes may
    // show here.
    EXPECT_EQ(std::vector<CSceneObject*>(list.begin(), list.end()), unchanged);
}
