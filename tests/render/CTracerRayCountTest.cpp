/*
 * Checks how many primary, shadow and reflection rays a tracer counts. Primary rays are counted
 * through Render on small regions of the built-in scene, and the other two by tracing one ray
 * through small scenes built by hand. Each scene starts with a new tracer, so the counts begin at
 * zero and belong to that scene alone.
 */
#include <gtest/gtest.h>

#include <functional>

#include "render/CTracer.h"
#include "tests/render/TracerTestScene.h"

namespace {

using tracer_test::AddLightTwice;
using tracer_test::AddPlane;
using tracer_test::AddSphere;
using tracer_test::SMaterial;
using tracer_test::TraceFrom;

const CColour kWhite(255, 255, 255);
const CVector kOrigin(0.0, 0.0, 0.0);
const CVector kAlongZ(0.0, 0.0, 1.0);

// Reflectance is set to 1 and the rest stays at the defaults of SMaterial.
SMaterial Mirror() {
    SMaterial material;
    material.reflectance = 1.0;
    return material;
}

}  // namespace

TEST(CTracer, RayCountsStartAtZeroAndAnEmptyRegionTracesNone) {
    CTracer fresh;
    EXPECT_EQ(fresh.GetRayCounts().GetTotal(), 0u);

    CTracer empty;
    // Left equals right, so the region has 200 rows but no pixels.
    empty.Render(200, 320, CRect{50, 100, 50, 300}, nullptr);
    EXPECT_EQ(empty.GetRayCounts().GetTotal(), 0u);
}

TEST(CTracer, RenderCountsOnePrimaryRayPerPixel) {
    CTracer tracer;
    // 20 columns by 5 rows make the 100 pixels expected below.
    tracer.Render(200, 320, CRect{10, 200, 30, 205}, nullptr);
    const CRayCounts& counts = tracer.GetRayCounts();
    EXPECT_EQ(counts.m_nPrimary, 100u);
    // Every pixel of these rows sees the floor, lit by the one light: one shadow ray each.
    EXPECT_EQ(counts.m_nShadow, 100u);
    EXPECT_GT(counts.m_nReflection, 0u);
}

TEST(CTracer, RayCountsFollowTheShading) {
    // The last two fields are the expected counts after one ray from the origin along direction.
    struct Case {
        const char* what;
        std::function<void(CTracer&)> build;
        CVector direction;
        std::uint64_t shadow;
        std::uint64_t reflection;
    };
    const Case cases[] = {
        {"a miss traces nothing more",
         [](CTracer& tracer) {
             AddSphere(tracer, CVector(0.0, 0.0, 10.0), 2.0f, kWhite, Mirror());
             AddLightTwice(tracer, kOrigin, kWhite);
         },
         CVector(0.0, 0.0, -1.0), 0, 0},
        {"a lit mirror reflects once into the sky",
         [](CTracer& tracer) {
             AddSphere(tracer, CVector(0.0, 0.0, 10.0), 2.0f, kWhite, Mirror());
             // The last entry of the light table is not visited, so a light entered twice shines
             // once and costs one shadow ray. Entered once, it would leave the sphere unshaded.
             AddLightTwice(tracer, kOrigin, kWhite);
         },
         kAlongZ, 1, 1},
        {"a blocked light sends no reflection",
         [](CTracer& tracer) {
             // The light is behind the sphere, which blocks its own front.
             AddSphere(tracer, CVector(0.0, 0.0, 10.0), 2.0f, kWhite, Mirror());
             AddLightTwice(tracer, CVector(0.0, 0.0, 20.0), kWhite);
         },
         kAlongZ, 1, 0},
        {"reflected points get no shadow rays, down to the depth bound",
         [](CTracer& tracer) {
             // The two planes stand at z = 10 and z = −10 and face each other, so the ray never
             // escapes. Each hit above the depth bound sends one reflection, which makes kMaxDepth
             // of them, while only the first hit asks for a shadow ray.
             AddPlane(tracer, 0.0f, 0.0f, 1.0f, -10.0f, kWhite, Mirror());
             AddPlane(tracer, 0.0f, 0.0f, -1.0f, -10.0f, kWhite, Mirror());
             AddLightTwice(tracer, CVector(5.0, 0.0, 0.0), kWhite);
         },
         kAlongZ, 1, static_cast<std::uint64_t>(CTracer::kMaxDepth)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTracer tracer;
        c.build(tracer);
        // Traces directly, without Render, which is why the primary count must stay at 0.
        TraceFrom(tracer, kOrigin, c.direction);
        const CRayCounts& counts = tracer.GetRayCounts();
        EXPECT_EQ(counts.m_nPrimary, 0u) << "only Render makes rays from the camera";
        EXPECT_EQ(counts.m_nShadow, c.shadow);
        EXPECT_EQ(counts.m_nReflection, c.reflection);
    }
}
