/*
 * Exercises CTracer through its public calls: what a fresh tracer holds, what it deletes, what the
 * built-in scene contains, and which pixels a render writes in which order. Render also fills in
 * the scene, even for an empty region and a null device context, so the tests use such a call to
 * get the scene without a picture. Pictures are checked against each other: one full render
 * supplies the expected pixels for regions drawn by other tracers and for a picture traced through
 * probes.
 */
#include <gtest/gtest.h>

#include "tests/support/VectorExpect.h"

#include <cstddef>
#include <vector>

#include "platform/CImageDC.h"
#include "render/CTracer.h"
#include "scene/CLight.h"
#include "scene/CPlane.h"
#include "scene/CSphere.h"
#include "tests/render/TracerTestScene.h"
#include "tests/support/ImagePixels.h"

namespace {

using tracer_test::AddObject;
using tracer_test::BuiltInCamera;
using tracer_test::CRecordingDC;
using tracer_test::FullRegion;
using tracer_test::kHeight;
using tracer_test::kWidth;
using tracer_test::SMaterial;

/** \brief A sphere that counts its destruction. */
class CCountedSphere : public CSphere {
public:
    // The counter belongs to the test and must outlive the sphere, because the destructor writes
    // through this pointer.
    explicit CCountedSphere(int* destroyed) : m_destroyed(destroyed) {}
    ~CCountedSphere() override { ++*m_destroyed; }

private:
    int* m_destroyed;
};

/** \brief A light that counts its destruction. */
class CCountedLight : public CLight {
public:
    explicit CCountedLight(int* destroyed) : m_destroyed(destroyed) {}
    ~CCountedLight() override { ++*m_destroyed; }

private:
    int* m_destroyed;
};

void ExpectBytes(const CColour& colour, int red, int green, int blue) {
    EXPECT_EQ(colour.GetRed(), red);
    EXPECT_EQ(colour.GetGreen(), green);
    EXPECT_EQ(colour.GetBlue(), blue);
}

void ExpectMaterial(CSceneObject* object, const SMaterial& material) {
    EXPECT_EQ(object->GetAmbient(), material.ambient);
    EXPECT_EQ(object->GetDiffuse(), material.diffuse);
    EXPECT_EQ(object->GetDiffuseExponent(), material.diffuseExponent);
    EXPECT_EQ(object->GetSpecular(), material.specular);
    EXPECT_EQ(object->GetSpecularExponent(), material.specularExponent);
    EXPECT_EQ(object->GetReflectance(), material.reflectance);
}

// Copies the pointers in iteration order so that a test can index them. The objects still belong
// to the tracer and go away with it.
std::vector<CSceneObject*> HeadToTail(CTracer& tracer) {
    std::vector<CSceneObject*> objects;
    for (CSceneObject* object : tracer.GetObjects()) {
        objects.push_back(object);
    }
    return objects;
}

TEST(CTracer, FreshContextIsEmptyWithBlackBackground) {
    CTracer tracer;
    EXPECT_TRUE(tracer.GetObjects().IsEmpty());
    EXPECT_TRUE(tracer.GetLights().empty());
    ExpectBytes(tracer.GetBackground(), 0, 0, 0);
    EXPECT_EQ(tracer.GetDepth(), 0);
}

TEST(CTracer, DeletesEachObjectAndEachDistinctLightOnce) {
    int objectsDestroyed = 0;
    int lightsDestroyed = 0;
    {
        // The inner block ends the tracer's life before the counters are read. Both counters are
        // declared outside it, so the destructors can still write to them.
        CTracer tracer;
        for (int i = 0; i < 3; ++i) {
            AddObject(tracer, new CCountedSphere(&objectsDestroyed), CColour(), SMaterial());
        }
        CLight* first = new CCountedLight(&lightsDestroyed);
        CLight* second = new CCountedLight(&lightsDestroyed);
        // Six entries hold two distinct lights, the first three times and the second twice, plus a
        // null. The expected count is therefore 2: deleting per entry would destroy a light again
        // after it was freed.
        tracer.GetLights() = {first, nullptr, second, first, second, first};
    }
    EXPECT_EQ(objectsDestroyed, 3);
    EXPECT_EQ(lightsDestroyed, 2);
}

TEST(CTracer, BuildsTheBuiltInScene) {
    CTracer tracer;
    tracer.Render(kWidth, kHeight, CRect{0, 0, 0, 0}, nullptr);

    ExpectBytes(tracer.GetBackground(), 175, 200, 255);
    // A COLORREF keeps red in the lowest byte: 175 is AF, 200 is C8 and 255 is FF, which reads as
    // 00FFC8AF.
    EXPECT_EQ(tracer.GetBackground().GetColorRef(), 0x00FFC8AFu);

    struct Sphere {
        CVector centre;
        float radius;
        int pattern;
        int red, green, blue;
        SMaterial material;
    };
    // Head to tail: sphere 4, 3, 2, 1, after the floor.
    const Sphere spheres[] = {
        {CVector(100.5, -4.0, 50.5),
         25.0f,
         CSceneObject::PATTERN_WOOD,
         229,
         220,
         0,
         {0.3, 0.7, 2.0, 0.9, 50.0, 0.065}},
        {CVector(5.5, -42.5, 5.0), 17.5f, 0, 229, 220, 0, {0.9, 0.8, 20.0, 0.9, 0.85, 0.0}},
        {CVector(-37.5, -15.0, -15.5), 15.0f, 0, 120, 200, 220, {0.3, 0.7, 20.0, 0.9, 100.0, 0.75}},
        {CVector(30.0, 0.0, 0.0), 25.0f, 0, 220, 100, 100, {0.3, 0.7, 2.0, 0.9, 50.0, 0.065}},
    };
    const std::vector<CSceneObject*> objects = HeadToTail(tracer);
    ASSERT_EQ(objects.size(), 5u);

    const auto* floor = dynamic_cast<CPlane*>(objects[0]);
    ASSERT_NE(floor, nullptr);
    ExpectSameVector(floor->GetNormal(), CVector(0.0, 1.0, 0.0));
    EXPECT_EQ(floor->GetOffset(), 50.0);
    ExpectBytes(objects[0]->GetColour(), 150, 175, 150);
    ExpectMaterial(objects[0], {0.3, 0.7, 20.0, 0.9, 100.0, 0.65});
    // The floor's tiles show through ColourAt: red away from the grid lines.
    ExpectBytes(objects[0]->ColourAt(10.5, 50.0, 10.5), 255, 0, 0);

    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(testing::Message() << "list entry " << i + 1);
        const Sphere& expected = spheres[i];
        // Entry 0 is the floor, so sphere i sits at list index i + 1. The null check after the
        // cast has to stop the test, as the next lines use the pointer.
        const auto* sphere = dynamic_cast<CSphere*>(objects[i + 1]);
        ASSERT_NE(sphere, nullptr);
        ExpectSameVector(sphere->GetCentre(), expected.centre);
        EXPECT_EQ(sphere->GetRadius(), expected.radius);
        ExpectBytes(objects[i + 1]->GetColour(), expected.red, expected.green, expected.blue);
        ExpectMaterial(objects[i + 1], expected.material);
        // Without a pattern the colour is the same at any point, so one arbitrary point is enough.
        // The wood sphere is left out because its colour varies from point to point.
        if (expected.pattern == 0) {
            ExpectBytes(objects[i + 1]->ColourAt(1.0, 2.0, 3.0), expected.red, expected.green,
                        expected.blue);
        }
    }

    ASSERT_EQ(tracer.GetLights().size(), 2u);
    CLight* light = tracer.GetLights()[0];
    ASSERT_NE(light, nullptr);
    // Both entries are the same pointer: one lamp listed twice, the kind of repeat that deletion
    // has to cope with.
    EXPECT_EQ(tracer.GetLights()[1], light);
    ExpectSameVector(light->GetPosition(), CVector(-65.0, 50.0, 100.0));
    EXPECT_EQ(light->GetColour().GetRedLevel(), 1.0f);
    EXPECT_EQ(light->GetColour().GetGreenLevel(), 1.0f);
    EXPECT_EQ(light->GetColour().GetBlueLevel(), 1.0f);
}

TEST(CTracer, SkyPixelsTakeTheBackground) {
    CTracer tracer;
    CImageDC image(static_cast<int>(kWidth), static_cast<int>(kHeight));
    tracer.Render(kWidth, kHeight, FullRegion(), &image);
    // The top-left corner looks up and away from every object.
    EXPECT_EQ(image.GetPixel(0, 0), RGB(175, 200, 255));
}

TEST(CTracer, RegionsTraceTheirPixelsRowByRow) {
    CTracer fullTracer;
    CImageDC full(static_cast<int>(kWidth), static_cast<int>(kHeight));
    fullTracer.Render(kWidth, kHeight, FullRegion(), &full);

    struct Case {
        const char* what;
        CRect region;
    };
    const Case cases[] = {
        {"a block in the middle", CRect{37, 51, 120, 203}},
        {"one pixel", CRect{160, 100, 161, 101}},
        {"the whole picture", FullRegion()},
        {"no rows", CRect{0, 100, 200, 100}},
        {"no columns", CRect{50, 0, 50, 320}},
        {"left beyond right", CRect{120, 0, 80, 320}},
        {"top below bottom", CRect{0, 200, 200, 10}},
        // Compared unsigned, a negative left lies beyond every right.
        {"negative left", CRect{-1, 0, 10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTracer tracer;
        CRecordingDC dc;
        tracer.Render(kWidth, kHeight, c.region, &dc);
        EXPECT_EQ(tracer.GetObjects().GetCount(), 5u);
        EXPECT_EQ(tracer.GetLights().size(), 2u);

        std::vector<CRecordingDC::SPixel> expected;
        // Without this condition the signed loops below would expect pixels for the negative left:
        // x from -1 to 9 and y from 0 to 9, which is 110 pixels, while none should be written.
        if (c.region.left >= 0 && c.region.top >= 0) {
            for (int y = c.region.top; y < c.region.bottom; ++y) {
                for (int x = c.region.left; x < c.region.right; ++x) {
                    expected.push_back({x, y, full.GetPixel(x, y)});
                }
            }
        }
        const std::vector<CRecordingDC::SPixel>& pixels = dc.GetPixels();
        // The sizes must match before the loop indexes both vectors. The checks inside are ASSERTs
        // too, so the first wrong pixel ends the test instead of thousands being reported.
        ASSERT_EQ(pixels.size(), expected.size());
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            ASSERT_EQ(pixels[i].x, expected[i].x) << "pixel " << i;
            ASSERT_EQ(pixels[i].y, expected[i].y) << "pixel " << i;
            ASSERT_EQ(pixels[i].colour, expected[i].colour) << "pixel " << i;
        }
    }
}

TEST(CTracer, NullDeviceContextWritesNothing) {
    CTracer tracer;
    // This region holds 400 pixels, so here the null context meets pixels that would otherwise be
    // written. Passing means that nothing went through the null pointer and the scene was built
    // all the same.
    tracer.Render(kWidth, kHeight, CRect{0, 0, 20, 20}, nullptr);
    EXPECT_EQ(tracer.GetObjects().GetCount(), 5u);
    tracer.WritePixel(3, 4, CColour(10, 20, 30), nullptr);
}

TEST(CTracer, WritePixelSetsOnePixelWithItsColorRef) {
    CTracer tracer;
    CRecordingDC dc;
    tracer.WritePixel(3, 4, CColour(175, 200, 255), &dc);
    ASSERT_EQ(dc.GetPixels().size(), 1u);
    EXPECT_EQ(dc.GetPixels()[0].x, 3);
    EXPECT_EQ(dc.GetPixels()[0].y, 4);
    EXPECT_EQ(dc.GetPixels()[0].colour, 0x00FFC8AFu);
}

// Tracing every pixel through probes gives the rendered picture and shows how deep the
// built-in scene's reflections go.
TEST(CTracer, BuiltInSceneStaysWellWithinTheDepthBound) {
    CTracer reference;
    CImageDC expected(static_cast<int>(kWidth), static_cast<int>(kHeight));
    reference.Render(kWidth, kHeight, FullRegion(), &expected);

    CTracer tracer;
    // Sets up the scene without a picture, so that the probes can be put around the objects before
    // the first ray.
    tracer.Render(kWidth, kHeight, CRect{0, 0, 0, 0}, nullptr);
    int deepest = 0;
    long intersects = 0;
    tracer_test::WrapInProbes(tracer, &deepest, &intersects);
    CImageDC probed(static_cast<int>(kWidth), static_cast<int>(kHeight));
    tracer_test::TracePicture(tracer, BuiltInCamera(), &probed);
    // Equal pictures show that the probes did not alter the tracing, so the depth they measured
    // holds for the plain scene as well.
    EXPECT_EQ(Pixels(probed), Pixels(expected));
    RecordProperty("deepest_reflection", deepest);
    std::printf("deepest reflection %d, %ld intersection tests\n", deepest, intersects);
    // Guards the next check, which a run without any reflection would pass for no good reason. The
    // factor 4 there demands a margin: a deepest level of 10 would need kMaxDepth to be at least
    // 41.
    EXPECT_GT(deepest, 0);
    EXPECT_LT(deepest * 4, CTracer::kMaxDepth);
}

}  // namespace
