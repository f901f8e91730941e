/*
 * Checks how a light decides whether a point is lit: the ray built from the point to the light,
 * then the walk over the object list that either hands on the light's colour or turns it black.
 * The shadow tests share one setup, a ray from the origin along +z towards a light 10 units away.
 * Objects with a chosen hit distance stand in its path, and their intersect counts show how far
 * the walk went.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "render/CTracer.h"
#include "scene/CLight.h"
#include "scene/CObjectList.h"
#include "tests/render/TracerTestScene.h"

namespace {

using tracer_test::CFixedObject;

void ExpectLevels(const CColour& colour, float red, float green, float blue) {
    EXPECT_EQ(colour.GetRedLevel(), red);
    EXPECT_EQ(colour.GetGreenLevel(), green);
    EXPECT_EQ(colour.GetBlueLevel(), blue);
}

TEST(CLight, ShadowRayRunsFromThePointToTheLight) {
    CLight light(CVector(3.0, 4.0, 0.0));
    const CVector point(0.0, 0.0, 0.0);
    // The second pass fails if building a ray moved the light or changed something it keeps
    // between calls.
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        CRay ray;
        EXPECT_EQ(light.MakeShadowRay(point, &ray), 5.0);
        EXPECT_EQ(ray.m_origin.GetX(), 0.0);
        EXPECT_EQ(ray.m_origin.GetY(), 0.0);
        EXPECT_EQ(ray.m_origin.GetZ(), 0.0);
        // 3 × 0.2 in double precision: the length 5 survives single precision, 1/5 does not.
        EXPECT_EQ(ray.m_direction.GetX(), 0.6000000000000001);
        EXPECT_EQ(ray.m_direction.GetY(), 0.8);
        EXPECT_EQ(ray.m_direction.GetZ(), 0.0);
        EXPECT_EQ(light.GetPosition().GetX(), 3.0);
        EXPECT_EQ(light.GetPosition().GetY(), 4.0);
        EXPECT_EQ(light.GetPosition().GetZ(), 0.0);
    }
}

// Only an object strictly between the hit threshold and the light blocks it.
TEST(CLight, BlockersCountStrictlyBetweenThresholdAndLight) {
    const double distance = 10.0;
    struct Case {
        const char* what;
        double t;
        bool blocked;
    };
    const Case cases[] = {
        {"exactly at the light", distance, false},
        {"just before the light", std::nextafter(distance, 0.0), true},
        {"beyond the light", 11.0, false},
        {"at the threshold", 0.001, false},
        {"just past the threshold", std::nextafter(0.001, 1.0), true},
        {"no hit", 0.0, false},
        {"behind the point", -3.0, false},
    };
    CLight light(CVector(0.0, 0.0, distance));
    // Three different levels, each exact in binary, so a swapped or rescaled channel fails the
    // comparison without tolerance.
    light.SetColour(CColour(0.25f, 0.5f, 0.75f));
    CRay shadowRay(CVector(0.0, 0.0, 0.0), CVector(0.0, 0.0, 1.0));
    CTracer tracer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the list, so it is still alive when the list is destroyed. It is also
        // passed as the shaded object, and is expected to block all the same.
        CFixedObject blocker(c.t, CVector(0.0, 0.0, -1.0));
        CObjectList objects;
        objects.AddHead(&blocker);
        const CColour shadowed = light.ShadowTest(&blocker, shadowRay, distance, objects);
        // A fresh render context is at depth 0, where the shadow test runs.
        const CColour arriving =
            light.Illumination(&blocker, shadowRay, distance, objects, &tracer);
        if (c.blocked) {
            ExpectLevels(shadowed, 0.0f, 0.0f, 0.0f);
            ExpectLevels(arriving, 0.0f, 0.0f, 0.0f);
        } else {
            ExpectLevels(shadowed, 0.25f, 0.5f, 0.75f);
            ExpectLevels(arriving, 0.25f, 0.5f, 0.75f);
        }
    }
}

TEST(CLight, ShadowWalkStopsAtTheFirstBlocker) {
    CLight light(CVector(0.0, 0.0, 10.0));
    light.SetColour(CColour(1.0f, 1.0f, 1.0f));
    CFixedObject first(4.0, CVector(0.0, 0.0, -1.0));
    CFixedObject second(5.0, CVector(0.0, 0.0, -1.0));
    CObjectList objects;
    objects.AddHead(&second);
    // Added last, this one stands at the head. Both objects lie before the light at 10, so a black
    // result alone would not show an early stop; only the counts do.
    objects.AddHead(&first);
    const CRay shadowRay(CVector(0.0, 0.0, 0.0), CVector(0.0, 0.0, 1.0));
    ExpectLevels(light.ShadowTest(&first, shadowRay, 10.0, objects), 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(first.GetIntersectCount(), 1);
    EXPECT_EQ(second.GetIntersectCount(), 0);
}

TEST(CLight, NothingShadowsInAnEmptyScene) {
    CLight light(CVector(0.0, 0.0, 10.0));
    light.SetColour(CColour(0.25f, 0.5f, 0.75f));
    CFixedObject object(4.0, CVector(0.0, 0.0, -1.0));
    const CObjectList objects;
    const CRay shadowRay(CVector(0.0, 0.0, 0.0), CVector(0.0, 0.0, 1.0));
    // The object is handed over but is not in the list, so its hit at 4 must not block the light.
    ExpectLevels(light.ShadowTest(&object, shadowRay, 10.0, objects), 0.25f, 0.5f, 0.75f);
}

}  // namespace
