#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "render/CTracer.h"
#include "tests/render/TracerTestScene.h"

namespace {

using tracer_test::AddLightTwice;
using tracer_test::AddObject;
using tracer_test::AddPlane;
using tracer_test::AddSphere;
using tracer_test::CFixedObject;
using tracer_test::SMaterial;
using tracer_test::TraceFrom;
using tracer_test::WrapInProbes;

const CColour kWhite(255, 255, 255);
const CColour kBlack(0, 0, 0);
const CColour kSky(10, 20, 30);
const CVector kOrigin(0.0, 0.0, 0.0);
const CVector kAlongZ(0.0, 0.0, 1.0);

void ExpectLevels(const CColour& colour, float red, float green, float blue) {
    EXPECT_EQ(colour.GetRedLevel(), red);
    EXPECT_EQ(colour.GetGreenLevel(), green);
    EXPECT_EQ(colour.GetBlueLevel(), blue);
}

void ExpectSameColour(const CColour& actual, const CColour& expected) {
    ExpectLevels(actual, expected.GetRedLevel(), expected.GetGreenLevel(), expected.GetBlueLevel());
}

// An object lit by ambient light alone: the colour shows that it was the one shaded.
SMaterial AmbientOnly() {
    SMaterial material;
    material.ambient = 1.0;
    return material;
}

TEST(CTracer, EmptySceneShowsTheBackground) {
    CTracer tracer;
    tracer.SetBackground(kSky);
    AddLightTwice(tracer, kOrigin, kWhite);
    CColour colour(1.0f, 1.0f, 1.0f);
    EXPECT_FALSE(tracer.Trace(CRay(kOrigin, kAlongZ), &colour));
    ExpectSameColour(colour, kSky);
}

// Only distances strictly between the hit threshold and the far bound are hits.
TEST(CTracer, HitsCountStrictlyBetweenThresholdAndFarBound) {
    struct Case {
        const char* what;
        double t;
        bool hit;
    };
    const Case cases[] = {
        {"no intersection", 0.0, false},
        {"behind the origin", -2.0, false},
        {"at the threshold", 0.001, false},
        {"just past the threshold", std::nextafter(0.001, 1.0), true},
        {"ordinary", 42.0, true},
        {"just before the far bound", std::nextafter(999999.99, 0.0), true},
        {"at the far bound", 999999.99, false},
        {"beyond the far bound", 2e6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTracer tracer;
        tracer.SetBackground(kSky);
        // A black light keeps the object at its ambient colour.
        AddLightTwice(tracer, kOrigin, kBlack);
        AddObject(tracer, new CFixedObject(c.t, CVector(0.0, 0.0, -1.0)), CColour(0, 0, 255),
                  AmbientOnly());
        CColour colour;
        EXPECT_EQ(tracer.Trace(CRay(kOrigin, kAlongZ), &colour), c.hit);
        ExpectSameColour(colour, c.hit ? CColour(0, 0, 255) : kSky);
    }
}

TEST(CTracer, OfTwoObjectsAtTheSameDistanceTheOneNearerTheHeadIsShaded) {
    CTracer tracer;
    AddLightTwice(tracer, kOrigin, kBlack);
    AddObject(tracer, new CFixedObject(5.0, CVector(0.0, 0.0, -1.0)), CColour(255, 0, 0),
              AmbientOnly());
    AddObject(tracer, new CFixedObject(7.0, CVector(0.0, 0.0, -1.0)), CColour(0, 0, 255),
              AmbientOnly());
    AddObject(tracer, new CFixedObject(5.0, CVector(0.0, 0.0, -1.0)), CColour(0, 255, 0),
              AmbientOnly());
    // Head to tail: green at 5, blue at 7, red at 5.
    ExpectSameColour(TraceFrom(tracer, kOrigin, kAlongZ), CColour(0, 255, 0));
}

// Seen from inside, a sphere's outward normal points along the ray and is turned round.
TEST(CTracer, NormalIsTurnedToFaceTheRay) {
    CTracer tracer;
    SMaterial matte;
    matte.diffuse = 1.0;
    AddSphere(tracer, kOrigin, 10.0f, kWhite, matte);
    AddLightTwice(tracer, kOrigin, kWhite);
    // N·L = 1 once the normal faces the centre, where the light is.
    ExpectLevels(TraceFrom(tracer, kOrigin, kAlongZ), 1.0f, 1.0f, 1.0f);
}

TEST(CTracer, LightTableEntriesUpToTheLastAreVisited) {
    SMaterial material;
    material.ambient = 0.25;
    material.diffuse = 0.5;
    struct Case {
        const char* what;
        int entries;     // of the one light
        bool nullFirst;  // a null entry before them
        bool shaded;
        float red;
    };
    const Case cases[] = {
        {"no entries", 0, false, false, 0.0f},
        {"one entry", 1, false, false, 0.0f},
        {"a null entry and the light", 1, true, true, 0.25f},
        {"the light twice", 2, false, true, 0.75f},
        {"the light three times", 3, false, true, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTracer tracer;
        tracer.SetBackground(kSky);
        // Lit head-on from the camera: N·L = 1.
        AddPlane(tracer, 0.0f, 0.0f, 1.0f, -10.0f, CColour(255, 0, 0), material);
        CLight* light = new CLight(kOrigin);
        light->SetColour(kWhite);
        if (c.nullFirst) {
            tracer.GetLights().push_back(nullptr);
        }
        for (int i = 0; i < c.entries; ++i) {
            tracer.GetLights().push_back(light);
        }
        if (c.entries == 0) {
            delete light;
        }
        const CColour colour = TraceFrom(tracer, kOrigin, kAlongZ);
        if (c.shaded) {
            ExpectLevels(colour, c.red, 0.0f, 0.0f);
        } else {
            ExpectSameColour(colour, kSky);
        }
    }
}

// Light from behind the surface gives no diffuse term, but the highlight still follows R·L.
TEST(CTracer, LightBehindTheSurfaceLeavesOnlyTheHighlight) {
    const CVector direction(0.8, 0.0, 0.6);
    for (const double specular : {1.0, 0.0}) {
        SCOPED_TRACE(testing::Message() << "specular " << specular);
        CTracer tracer;
        SMaterial material;
        material.diffuse = 1.0;
        material.specular = specular;
        CPlane* wall = AddPlane(tracer, 0.0f, 0.0f, 1.0f, -10.0f, kWhite, material);
        // Just behind the wall, far along the mirror direction's x.
        const CVector lightPosition(23.0, 0.0, 11.0);
        AddLightTwice(tracer, lightPosition, kWhite);

        const CColour traced = TraceFrom(tracer, kOrigin, direction);

        // The same hit handed to Shade directly, its normal already facing the ray.
        CVector unit = direction;
        unit.Normalise();
        const CRay ray(kOrigin, unit);
        const double t = wall->Intersect(ray);
        const CVector point(t * unit.GetX(), t * unit.GetY(), t * unit.GetZ());
        CColour shaded;
        tracer.Shade(wall, ray, CVector(0.0, 0.0, -1.0), point, &shaded);
        ExpectSameColour(shaded, traced);

        CVector toLight = lightPosition;
        toLight -= point;
        toLight.Normalise();
        ASSERT_LT(CVector(0.0, 0.0, -1.0).Dot(toLight), 0.0);
        const double highlight = CVector(0.8, 0.0, -0.6).Dot(toLight);
        EXPECT_NEAR(traced.GetRedLevel(), specular * highlight, 1e-6);
        EXPECT_EQ(traced.GetGreenLevel(), traced.GetRedLevel());
        EXPECT_EQ(traced.GetBlueLevel(), traced.GetRedLevel());
    }
}

/** \brief A sphere that counts how often its surface colour is asked for. */
class CColourCountingSphere : public CSphere {
public:
    CColourCountingSphere(float z, float radius, int* calls)
        : CSphere(0.0f, 0.0f, z, radius), m_calls(calls) {}
    CColour ColourAt(double x, double y, double z) override {
        ++*m_calls;
        return CSphere::ColourAt(x, y, z);
    }

private:
    int* m_calls;
};

// One lookup per channel: three for the ambient term and three more for each diffuse term.
TEST(CTracer, SurfaceColourIsAskedForOncePerChannelAndTerm) {
    struct Case {
        const char* what;
        double diffuse;
        bool blocker;
        int lightEntries;
        int calls;
    };
    const Case cases[] = {
        {"lit", 0.7, false, 2, 6},
        {"lit twice", 0.7, false, 3, 9},
        {"no diffuse", 0.0, false, 2, 3},
        {"blocked", 0.7, true, 2, 3},
        // The ambient term is still looked up, though nothing is written.
        {"one light entry", 0.7, false, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTracer tracer;
        int calls = 0;
        SMaterial material;
        material.ambient = 0.2;
        material.diffuse = c.diffuse;
        AddObject(tracer, new CColourCountingSphere(10.0f, 2.0f, &calls), kWhite, material);
        if (c.blocker) {
            // Halfway to the light, clear of the camera's ray.
            AddSphere(tracer, CVector(0.0, 2.5, 4.0), 1.0f, kWhite, SMaterial());
        }
        // Above the camera: the camera-facing side is lit.
        CLight* light = new CLight(CVector(0.0, 5.0, 0.0));
        light->SetColour(kWhite);
        tracer.GetLights().assign(static_cast<std::size_t>(c.lightEntries), light);
        TraceFrom(tracer, kOrigin, kAlongZ);
        EXPECT_EQ(calls, c.calls);
    }
}

// A blocked light and a black one both leave the ambient term alone, and neither traces the
// surface's reflection.
TEST(CTracer, BlackLightActsLikeABlockedOne) {
    SMaterial shiny;
    shiny.ambient = 0.25;
    shiny.diffuse = 0.7;
    shiny.specular = 0.9;
    shiny.specularExponent = 3.0;
    shiny.reflectance = 0.5;
    const CVector lightPosition(0.0, 0.0, 20.0);
    struct Case {
        const char* what;
        CColour lightColour;
        bool blocker;
        bool lit;
    };
    const Case cases[] = {
        {"white, blocked", kWhite, true, false},
        {"black, open", kBlack, false, false},
        {"black, blocked", kBlack, true, false},
        {"white, open", kWhite, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTracer tracer;
        tracer.SetBackground(kSky);
        // The camera looks along +z at a mirror facing it; the light is straight behind it.
        AddPlane(tracer, 0.0f, 0.0f, -1.0f, -10.0f, CColour(0, 255, 0), shiny);
        if (c.blocker) {
            AddSphere(tracer, CVector(0.0, 0.0, 5.0), 1.0f, kWhite, AmbientOnly());
        }
        AddLightTwice(tracer, lightPosition, c.lightColour);
        int deepest = 0;
        long intersects = 0;
        WrapInProbes(tracer, &deepest, &intersects);
        const CColour colour = TraceFrom(tracer, kOrigin, CVector(0.0, 0.0, -1.0));
        if (c.lit) {
            EXPECT_GT(colour.GetGreenLevel(), 0.25f);
            EXPECT_EQ(deepest, 1);
        } else {
            ExpectLevels(colour, 0.0f, 0.25f, 0.0f);
            EXPECT_EQ(deepest, 0);
        }
    }
}

// Looking along −z the camera sees a matte wall whose light is hidden behind a small sphere;
// looking along +z it sees the same wall in a mirror, where nothing is in shadow.
void BuildMirrorScene(CTracer& tracer) {
    SMaterial mirror;
    mirror.reflectance = 1.0;
    AddPlane(tracer, 0.0f, 0.0f, 1.0f, -10.0f, kBlack, mirror);
    SMaterial matte;
    matte.diffuse = 1.0;
    AddPlane(tracer, 0.0f, 0.0f, -1.0f, -10.0f, kWhite, matte);
    // Between the wall's point (0, 0, −10) and the light, clear of the z axis.
    AddSphere(tracer, CVector(2.5, 0.0, -7.5), 1.0f, kWhite, SMaterial());
    AddLightTwice(tracer, CVector(5.0, 0.0, -5.0), kWhite);
    tracer.SetBackground(kSky);
}

TEST(CTracer, PointSeenDirectlyIsInShadow) {
    CTracer tracer;
    BuildMirrorScene(tracer);
    ExpectLevels(TraceFrom(tracer, kOrigin, CVector(0.0, 0.0, -1.0)), 0.0f, 0.0f, 0.0f);
}

TEST(CTracer, PointSeenInAReflectionIsNeverInShadow) {
    CTracer tracer;
    BuildMirrorScene(tracer);
    const CColour colour = TraceFrom(tracer, kOrigin, kAlongZ);
    // N·L = cos 45°, through a perfect mirror.
    EXPECT_NEAR(colour.GetRedLevel(), std::sqrt(0.5), 1e-6);
    EXPECT_EQ(colour.GetGreenLevel(), colour.GetRedLevel());
    EXPECT_EQ(colour.GetBlueLevel(), colour.GetRedLevel());
}

TEST(CTracer, EscapingReflectionAddsReflectanceTimesBackground) {
    SMaterial mirror;
    mirror.reflectance = 0.5;
    struct Case {
        const char* what;
        double reflectance;
        int deepest;
    };
    const Case cases[] = {{"half a mirror", 0.5, 1}, {"no mirror", 0.0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTracer tracer;
        tracer.SetBackground(CColour(175, 200, 255));
        mirror.reflectance = c.reflectance;
        AddSphere(tracer, CVector(0.0, 0.0, 10.0), 2.0f, kWhite, mirror);
        AddLightTwice(tracer, kOrigin, kWhite);
        int deepest = 0;
        long intersects = 0;
        WrapInProbes(tracer, &deepest, &intersects);
        const CColour colour = TraceFrom(tracer, kOrigin, kAlongZ);
        EXPECT_EQ(deepest, c.deepest);
        const CColour& sky = tracer.GetBackground();
        const auto reflected = [&](float level) {
            return static_cast<float>(static_cast<double>(level) * c.reflectance);
        };
        ExpectLevels(colour, reflected(sky.GetRedLevel()), reflected(sky.GetGreenLevel()),
                     reflected(sky.GetBlueLevel()));
    }
}

// Two mirrors facing each other never let a reflected ray escape. Every surface down to the
// deepest level adds its own ambient term; the one at the bound traces no further reflection.
TEST(CTracer, FacingMirrorsStopAtTheDepthBound) {
    CTracer tracer;
    SMaterial mirror;
    mirror.ambient = 1.0 / 256.0;
    mirror.reflectance = 1.0;
    AddPlane(tracer, 0.0f, 0.0f, 1.0f, -10.0f, kWhite, mirror);
    AddPlane(tracer, 0.0f, 0.0f, -1.0f, -10.0f, kWhite, mirror);
    AddLightTwice(tracer, CVector(5.0, 0.0, 0.0), kWhite);
    int deepest = 0;
    long intersects = 0;
    WrapInProbes(tracer, &deepest, &intersects);

    const CColour colour = TraceFrom(tracer, kOrigin, kAlongZ);

    EXPECT_EQ(deepest, CTracer::kMaxDepth);
    EXPECT_EQ(tracer.GetDepth(), 0);
    // kMaxDepth + 1 surfaces shaded, each adding 1/256: exact in single precision.
    const float level = static_cast<float>(CTracer::kMaxDepth + 1) / 256.0f;
    ExpectLevels(colour, level, level, level);
    // Two objects per traced ray, plus one shadow walk over both at depth 0.
    EXPECT_EQ(intersects, 2L * (CTracer::kMaxDepth + 1) + 2L);
}

}  // namespace
