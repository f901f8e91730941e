/*
 * Compares two ways of tracing the same scenes, in batches of rays through CPacketTracer and ray
 * by ray. For whole pictures a builder fills a fresh scene, CTracer renders it with packet tracing
 * off and then on under each forced target, and bytes, ray counts and rows are compared. Other
 * tests fill a batch themselves, call FindHits, ShadeHits, FindReflectionHits or ToColours on it,
 * and recompute each lane with the scalar operations. The forced target outlives the objects of a
 * test, so the fixture resets it afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/CImageDC.h"
#include "render/CBuiltInScene.h"
#include "render/CPacketTracer.h"
#include "render/CScene.h"
#include "render/CTracer.h"
#include "scene/CBox.h"
#include "scene/CRandom.h"
#include "scene/CTriangle.h"
#include "tests/render/TracerTestScene.h"
#include "tests/support/ImagePixels.h"

// Every SIMD target this machine runs must draw exactly the scalar path's pixels, count the same
// rays and finish the same rows, on the built-in scene and on scenes made to find the corners:
// many spheres, planes at every kind of angle, rays that graze spheres or start inside them,
// equal distances, several lights, patterns with side effects.
namespace {

using tracer_test::AddLightTwice;
using tracer_test::AddObject;
using tracer_test::AddPlane;
using tracer_test::AddSphere;
using tracer_test::SMaterial;

constexpr SMaterial kMirror{0.3, 0.7, 20.0, 0.9, 100.0, 0.65};
constexpr SMaterial kMatt{0.3, 0.7, 2.0, 0.9, 50.0, 0.0};
constexpr SMaterial kShiny{0.3, 0.7, 2.0, 0.9, 50.0, 0.065};

using SceneBuilder = void (*)(CScene&);

// All that one render leaves to compare: the picture, the rays counted by kind and the rows
// reported finished.
struct SRender {
    std::vector<std::uint8_t> m_rgb;
    CRayCounts m_counts;
    unsigned m_nRowsDone = 0;
};

// Restores the best target when a test ends, whatever it forced.
class CPacketTracerTest : public testing::Test {
protected:
    void TearDown() override { CPacketTracer::ForceTarget(0); }
};

// A fresh scene each time, so that patterns with state or noise start again alike.
SRender RenderScene(SceneBuilder build, unsigned scale, unsigned samples, CRect region,
                    bool packets) {
    CScene scene;
    // The scene must be built before the image is made, as its size comes from the scene.
    build(scene);
    // The image covers the whole scaled picture even when the region is a part of it, so a pixel
    // written outside the region shows as a difference too.
    CImageDC image(static_cast<int>(scene.GetWidth() * scale),
                   static_cast<int>(scene.GetHeight() * scale));
    std::atomic<unsigned> rowsDone = 0;
    CTracer tracer(scene);
    tracer.SetPacketTracing(packets);
    tracer.RenderRegion(scale, samples, region, &image, &rowsDone);
    return SRender{Pixels(image), tracer.GetRayCounts(), rowsDone.load()};
}

CRect WholePicture(SceneBuilder build, unsigned scale) {
    // Built only to learn its size, and dropped again; RenderScene builds its own.
    CScene scene;
    build(scene);
    return CRect{0, 0, static_cast<int>(scene.GetWidth() * scale),
                 static_cast<int>(scene.GetHeight() * scale)};
}

std::size_t DifferingBytes(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    // A difference in size counts as one differing byte, so that an empty or cut-off picture
    // cannot pass by matching as far as it goes.
    std::size_t differing = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        differing += a[i] != b[i] ? 1 : 0;
    }
    return differing;
}

// Renders with every target and compares each with the scalar path.
void ExpectEveryTargetMatchesScalar(SceneBuilder build, unsigned scale, unsigned samples,
                                    CRect region) {
    // Rendered once, before a target is forced, and used as the reference for them all.
    const SRender scalar = RenderScene(build, scale, samples, region, false);
    for (const std::int64_t target : CPacketTracer::GetTargets()) {
        SCOPED_TRACE(CPacketTracer::GetTargetName(target));
        ASSERT_TRUE(CPacketTracer::ForceTarget(target));
        // Confirms that the forced target is the one in use; otherwise the same target could be
        // compared again and again under different names.
        ASSERT_EQ(CPacketTracer::GetChosenTarget(), target);
        const SRender packets = RenderScene(build, scale, samples, region, true);
        EXPECT_EQ(DifferingBytes(packets.m_rgb, scalar.m_rgb), 0u);
        EXPECT_EQ(packets.m_counts.m_nPrimary, scalar.m_counts.m_nPrimary);
        EXPECT_EQ(packets.m_counts.m_nShadow, scalar.m_counts.m_nShadow);
        EXPECT_EQ(packets.m_counts.m_nReflection, scalar.m_counts.m_nReflection);
        EXPECT_EQ(packets.m_nRowsDone, scalar.m_nRowsDone);
    }
}

void BuiltIn(CScene& scene) {
    CBuiltInScene::Build(scene, 200, 320);
}

// A small picture with one light stored twice, through a camera turned off every axis, so that
// no zero component hides the order of the camera's sums.
void Frame(CScene& scene, unsigned width, unsigned height, const CVector& light) {
    scene.SetSize(width, height);
    scene.SetBackground(CColour(175, 200, 255));
    scene.SetCamera(CCamera(CVector(0.07, -0.05, 1.0), CVector(3.0, -5.0, -110.0),
                            CVector(0.93, 0.11, -0.07), CVector(-0.06, 0.71, 0.13)));
    CTracer tracer(scene);
    // The last entry of the light list is not visited, so a single light has to be stored twice to
    // shine at all.
    AddLightTwice(tracer, light, CColour(1.0f, 1.0f, 1.0f));
}

void ManySpheres(CScene& scene) {
    Frame(scene, 96, 64, CVector(-65.0, -50.0, -100.0));
    CTracer tracer(scene);
    AddPlane(tracer, 0.0f, 1.0f, 0.0f, -50.0f, CColour(150, 175, 150), kMirror);
    // Eight columns and six rows of spheres, with depths and radii that repeat at other intervals
    // so that neighbours differ. For i = 13: column 5 gives x = 25, row 1 gives y = −19, z is 30,
    // the radius is 3 + 2.5 = 5.5 and the material kShiny.
    for (int i = 0; i < 48; ++i) {
        const double x = -60.0 + 17.0 * (i % 8);
        const double y = -30.0 + 11.0 * (i / 8);
        const double z = 10.0 * (i % 5);
        const float radius = 3.0f + static_cast<float>(i % 4) * 2.5f;
        // For i up to 47 the channels stay within a byte: the last sphere has 228, 59 and 137.
        const CColour colour(40 + 4 * i, 200 - 3 * i, 90 + i);
        AddSphere(tracer, CVector(x, y, z), radius, colour, i % 3 == 0 ? kMatt : kShiny);
    }
}

void TiltedPlanes(CScene& scene) {
    Frame(scene, 80, 120, CVector(40.0, -80.0, -60.0));
    CTracer tracer(scene);
    // Along each axis both ways, tilted, nearly parallel to the view, and a zero normal (never
    // hit): every branch of the plane test, with the floor's tiles.
    CPlane* floor = AddPlane(tracer, 0.0f, 1.0f, 0.0f, -50.0f, CColour(150, 175, 150), kMirror);
    // The tiles bring the floor's pattern into the comparison, where the packet path has to decide
    // between tile and line for each hit.
    floor->SetPattern(CSceneObject::PATTERN_TILES);
    AddPlane(tracer, 0.0f, -1.0f, 0.0f, -60.0f, CColour(200, 90, 90), kShiny);
    AddPlane(tracer, 1.0f, 0.0f, 0.0f, -70.0f, CColour(90, 200, 90), kShiny);
    AddPlane(tracer, -1.0f, 0.0f, 0.0f, -70.0f, CColour(90, 90, 200), kMatt);
    AddPlane(tracer, 0.3f, 0.2f, 1.0f, -400.0f, CColour(220, 220, 90), kMirror);
    AddPlane(tracer, 0.0f, 0.0f, -1.0f, -300.0f, CColour(60, 60, 60), kShiny);
    // The normal is almost the z axis but not quite, so a shortcut meant for planes square to an
    // axis must not be taken for it.
    AddPlane(tracer, 0.0001f, 0.0f, 1.0f, -50.0f, CColour(250, 10, 10), kMatt);
    AddPlane(tracer, 0.0f, 0.0f, 0.0f, 0.0f, CColour(10, 250, 10), kMatt);
    AddSphere(tracer, CVector(0.0, 10.0, 20.0), 20.0f, CColour(220, 100, 100), kMirror);
}

void GrazingAndInside(CScene& scene) {
    Frame(scene, 64, 64, CVector(-65.0, 50.0, 100.0));
    CTracer tracer(scene);
    // Edges seen at every angle, a sphere just touching another, one around everything (the
    // eye inside it, so rays leave through its far side), and two equal spheres (the one
    // nearer the head of the list wins every tie).
    AddSphere(tracer, CVector(0.0, 0.0, 0.0), 200.0f, CColour(250, 250, 250), kMatt);
    AddSphere(tracer, CVector(-20.0, 0.0, 0.0), 30.0f, CColour(120, 200, 220), kMirror);
    // This sphere's centre is 60 from that of the one before, the sum of the two radii of 30, so
    // they touch at x = 10.
    AddSphere(tracer, CVector(40.0, 0.0, 0.0), 30.0f, CColour(229, 220, 0), kMirror);
    AddSphere(tracer, CVector(5.0, 5.0, -40.0), 6.0f, CColour(200, 0, 0), kShiny);
    // The same centre and radius as the sphere before it, but green instead of red: if a target
    // broke the tie the other way, the colour would show it.
    AddSphere(tracer, CVector(5.0, 5.0, -40.0), 6.0f, CColour(0, 200, 0), kShiny);
    AddPlane(tracer, 0.0f, 1.0f, 0.0f, -40.0f, CColour(150, 175, 150), kMirror);
}

void SeveralLights(CScene& scene) {
    scene.SetSize(72, 96);
    scene.SetBackground(CColour(20, 30, 40));
    scene.SetCamera(CBuiltInScene::Camera(72, 96));
    CTracer tracer(scene);
    AddPlane(tracer, 0.0f, 1.0f, 0.0f, -50.0f, CColour(150, 175, 150), kMirror);
    AddSphere(tracer, CVector(30.0, 0.0, 0.0), 25.0f, CColour(220, 100, 100), kMirror);
    AddSphere(tracer, CVector(-37.5, -15.0, -15.5), 15.0f, CColour(120, 200, 220), kShiny);
    // Three lights, a null entry and a dark one; the last entry repeats the first and is not
    // visited. Only the first is tested in the packet; the others take the scalar test.
    auto* first = new CLight(CVector(-65.0, -50.0, -100.0));
    // The visited lights have different colours, so that a light left out, or taken twice in place
    // of another, changes the picture.
    first->SetColour(CColour(0.8f, 0.8f, 0.8f));
    auto* second = new CLight(CVector(80.0, -20.0, -40.0));
    second->SetColour(CColour(0.2f, 0.5f, 0.2f));
    auto* dark = new CLight(CVector(0.0, -90.0, 0.0));
    dark->SetColour(CColour(0.0f, 0.0f, 0.0f));
    scene.GetLights() = {first, second, nullptr, dark, first};
}

// Wood keeps the colours of its rings and noise draws from the scene's generator: the shading
// order must be the scalar one for these to come out the same.
void Patterns(CScene& scene) {
    BuiltIn(scene);
    // Static because the objects keep a pointer to it after this function has returned.
    static CRandom random;
    // Seeding at each build starts the noise from the same number, so the scalar and the packet
    // render draw the same sequence as long as they shade in the same order.
    random.Seed(7);
    for (CSceneObject* object : scene.GetObjects()) {
        // Noise is added to the patterns an object already has, so that tiles and wood stay under
        // test together with it.
        object->SetPattern(object->GetPattern() | CSceneObject::PATTERN_NOISE);
        object->SetRandom(&random);
    }
}

void NoObjects(CScene& scene) {
    // Without objects every ray misses, so whole batches carry no hit and the picture is plain
    // background.
    Frame(scene, 40, 30, CVector(0.0, 0.0, 0.0));
}

void NoLights(CScene& scene) {
    // The light list stays empty: hits have to be shaded with no light to send a shadow ray to.
    scene.SetSize(40, 30);
    scene.SetBackground(CColour(1, 2, 3));
    scene.SetCamera(CBuiltInScene::Camera(40, 30));
    CTracer tracer(scene);
    AddSphere(tracer, CVector(0.0, 0.0, 0.0), 25.0f, CColour(220, 100, 100), kShiny);
}

TEST_F(CPacketTracerTest, MachineRunsAtLeastOneTarget) {
    const std::vector<std::int64_t> targets = CPacketTracer::GetTargets();
    ASSERT_FALSE(targets.empty());
    std::string names;
    for (const std::int64_t target : targets) {
        names += std::string(CPacketTracer::GetTargetName(target)) + " ";
    }
    // Puts the names into the test report, which tells which targets a passing run really covered.
    RecordProperty("targets", names);
    EXPECT_EQ(CPacketTracer::GetChosenTarget(), targets.front()) << "the best is the default";
    // The value is shifted as a 64-bit number, since a plain int has no bit 40. A refused target
    // must also leave the earlier choice as it was, which the next line checks.
    EXPECT_FALSE(CPacketTracer::ForceTarget(std::int64_t{1} << 40)) << "no such target";
    EXPECT_EQ(CPacketTracer::GetChosenTarget(), targets.front());
}

TEST_F(CPacketTracerTest, EveryTargetDrawsTheScalarPicture) {
    struct SCase {
        const char* m_name;
        SceneBuilder m_build;
    };
    const SCase cases[] = {
        {"built-in", &BuiltIn},
        {"many spheres", &ManySpheres},
        {"tilted planes", &TiltedPlanes},
        {"grazing and inside", &GrazingAndInside},
        {"several lights", &SeveralLights},
        {"patterns", &Patterns},
        {"no objects", &NoObjects},
        {"no lights", &NoLights},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        // Scale 1 and one ray a pixel: the plain picture of each scene, whole.
        ExpectEveryTargetMatchesScalar(c.m_build, 1, 1, WholePicture(c.m_build, 1));
    }
}

// Larger pictures and several rays a pixel queue rays across pixels and rows; partial regions
// leave batches part full at odd places.
TEST_F(CPacketTracerTest, EveryTargetDrawsTheScalarScaledAndSampledPictures) {
    struct SCase {
        const char* m_name;
        SceneBuilder m_build;
        unsigned m_nScale;
        unsigned m_nSamples;
        // Given as left, top, right and bottom in pixels of the scaled picture, right and bottom
        // excluded: the built-in scene at 2 runs to 400 by 640.
        CRect m_region;
    };
    // The odd edges are deliberate: 100 to 313 is 213 columns wide, and one pixel leaves the rest
    // of its batch unused. In "empty rows" left equals right, so seven rows hold no pixel, yet the
    // rows done must still agree.
    const SCase cases[] = {
        {"built-in at 2 with 2 × 2", &BuiltIn, 2, 2, CRect{0, 0, 400, 640}},
        {"built-in at 3, one ray", &BuiltIn, 3, 1, CRect{100, 200, 313, 261}},
        {"built-in with 3 × 3", &BuiltIn, 1, 3, CRect{17, 40, 200, 83}},
        {"one pixel", &BuiltIn, 1, 1, CRect{160, 100, 161, 101}},
        {"one column", &BuiltIn, 1, 2, CRect{5, 0, 6, 320}},
        {"empty rows", &BuiltIn, 2, 2, CRect{100, 10, 100, 17}},
        {"many spheres with 2 × 2", &ManySpheres, 1, 2, CRect{0, 0, 96, 64}},
        {"grazing at 4", &GrazingAndInside, 4, 1, CRect{37, 11, 250, 200}},
        {"patterns with 2 × 2", &Patterns, 1, 2, CRect{0, 150, 200, 190}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        ExpectEveryTargetMatchesScalar(c.m_build, c.m_nScale, c.m_nSamples, c.m_region);
    }
}

// Comparing bits is stricter than ==: 0.0 and −0.0 come out different, and a NaN equals itself if
// its bits are the same.
std::uint64_t Bits(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

// The shading terms of the camera hits of a batch FindHits has filled, their mirror rays' hits
// and the colour conversion, against the scalar operations of CTracer and CColour.
void ExpectShadingTermsMatchScalar(const CPacketTracer& packets,
                                   const std::vector<CSceneObject*>& objects, CLight* light,
                                   CPacketTracer::SKernelBatch* batch, std::size_t nQueued,
                                   std::size_t* nMismatches) {
    // Works on the hits, points and shadow directions FindHits has left in the batch, so it has to
    // follow FindHits on the same batch.
    packets.ShadeHits(*batch);
    // The mirror rays shading traces: from unblocked hits on plain, steady surfaces that reflect,
    // under a light that shines.
    const CColour& shining = light->GetColour();
    const bool shines = shining.GetRedLevel() != 0.0f || shining.GetGreenLevel() != 0.0f ||
                        shining.GetBlueLevel() != 0.0f;
    // The count of mismatches is shared by all batches of a scene, and the loops stop at five, so
    // that a kernel that is wrong everywhere does not flood the report.
    for (std::size_t i = 0; i < nQueued && *nMismatches < 5; ++i) {
        bool traced = false;
        // m_hit holds the index of the object as a double, and −1 for a ray that meets nothing, so
        // the sign has to be tested before it is used as an index.
        if (batch->m_hit[i] >= 0.0) {
            CSceneObject* object = objects[static_cast<std::size_t>(batch->m_hit[i])];
            const bool steady = (object->GetPattern() &
                                 (CSceneObject::PATTERN_WOOD | CSceneObject::PATTERN_NOISE)) == 0;
            traced =
                shines && steady && object->GetReflectance() > 0.0 && batch->m_blocked[i] == 0.0;
        }
        if ((batch->m_reflects[i] != 0.0) != traced) {
            ++*nMismatches;
            ADD_FAILURE() << "mirror ray of lane " << i;
        }
    }
    // Now that the choice of mirror rays is checked, it is overwritten: each queued hit gets one,
    // whatever its material, which tests the reflection search on many more rays than shading
    // would send. Lanes past nQueued are turned off, since what they hold is not part of this
    // check.
    for (std::size_t i = 0; i < CPacketTracer::kBatchRays; ++i) {
        batch->m_reflects[i] = i < nQueued && batch->m_hit[i] >= 0.0 ? 1.0 : 0.0;
    }
    // Has to come after the flags are rewritten, as they choose the lanes that are traced.
    packets.FindReflectionHits(*batch);
    for (std::size_t i = 0; i < nQueued && *nMismatches < 5; ++i) {
        if (batch->m_hit[i] < 0.0) {
            continue;
        }
        CSceneObject* object = objects[static_cast<std::size_t>(batch->m_hit[i])];
        // The direction and the point are taken from the batch and not recomputed: the caller has
        // compared this direction with the scalar ray already, so a difference found here belongs
        // to the shading terms.
        const CVector direction(batch->m_directionX[i], batch->m_directionY[i],
                                batch->m_directionZ[i]);
        const CVector point(batch->m_pointX[i], batch->m_pointY[i], batch->m_pointZ[i]);
        CVector normal = object->NormalAt(point);
        if (normal.Dot(direction) > 0.0) {
            -normal;
        }
        // The mirror direction is d − 2(d·n)n. For d = (0, 0, 1) and n = (0, 0, −1), k is −2 and
        // the result (0, 0, −1), straight back. The operations must keep this order, as another
        // grouping could round differently.
        const double k = 2.0 * direction.Dot(normal);
        CVector reflection(direction.GetX() - k * normal.GetX(),
                           direction.GetY() - k * normal.GetY(),
                           direction.GetZ() - k * normal.GetZ());
        CRay shadow;
        light->MakeShadowRay(point, &shadow);
        const double diffuseCosine = normal.Dot(shadow.m_direction);
        // The specular cosine is taken from the normalised reflection, so this step cannot move
        // below it; the same normalised vector starts the mirror ray.
        reflection.Normalise();
        const double specularCosine = reflection.Dot(shadow.m_direction);
        double nearest = 999999.99;
        double hit = -1.0;
        const CRay mirror(point, reflection);
        for (std::size_t j = 0; j < objects.size(); ++j) {
            const double t = objects[j]->Intersect(mirror);
            // Distances up to 0.001 are refused, which keeps a mirror ray from meeting the surface
            // it leaves. Those of 999999.99 or more count as a miss.
            if (t > 0.001 && t < nearest) {
                nearest = t;
                hit = static_cast<double>(j);
            }
        }
        bool same = Bits(batch->m_diffuseCosine[i]) == Bits(diffuseCosine) &&
                    Bits(batch->m_specularCosine[i]) == Bits(specularCosine) &&
                    Bits(batch->m_reflectionX[i]) == Bits(reflection.GetX()) &&
                    Bits(batch->m_reflectionY[i]) == Bits(reflection.GetY()) &&
                    Bits(batch->m_reflectionZ[i]) == Bits(reflection.GetZ()) &&
                    batch->m_reflectionHit[i] == hit;
        // For a ray that meets nothing the distance has no meaning, so it is compared for hits
        // only.
        if (same && hit >= 0.0) {
            same = Bits(batch->m_reflectionNearest[i]) == Bits(nearest);
        }
        if (same && (object->GetPattern() & CSceneObject::PATTERN_TILES) != 0) {
            const COLORREF tile = object->GetTileGrid().m_tileColour.GetColorRef();
            const COLORREF found =
                object->TileColour(point.GetX(), point.GetY(), point.GetZ()).GetColorRef();
            // The lane's flag must be set exactly when the scalar colour is the tile's own; both
            // sides are reduced to a bool, as the flag is a double.
            same = (batch->m_tile[i] != 0.0) == (found == tile);
        }
        if (!same) {
            ++*nMismatches;
            ADD_FAILURE() << "shading terms of lane " << i;
        }
    }
}

// What the kernel computes, ray by ray, against the scalar operations themselves: a rounding
// that differs anywhere shows here even where no pixel byte changes.
void ExpectKernelMatchesScalar(SceneBuilder build, unsigned scale, unsigned samples) {
    CScene scene;
    build(scene);
    CTracer tracer(scene);
    const CCamera camera = scene.GetCamera();
    // Copied in list order, because the batch names an object by its place in that list. Another
    // order would make correct hits look wrong.
    std::vector<CSceneObject*> objects(scene.GetObjects().begin(), scene.GetObjects().end());
    const std::vector<CLight*>& lights = scene.GetLights();
    // With fewer than two entries no light is visited, since the last one is left out. The shadow
    // and shading checks are then skipped.
    CLight* light = lights.size() >= 2 ? lights[0] : nullptr;

    CPacketTracer packets(scene);
    CPacketTracer::SKernelBatch batch;
    // The coordinates are kept beside the batch, which holds only the fractions made from them:
    // the scalar ray is built from these, and a failure can name its place.
    double rows[CPacketTracer::kBatchRays];
    double columns[CPacketTracer::kBatchRays];
    std::size_t nQueued = 0;
    std::size_t nMismatches = 0;
    auto check = [&] {
        packets.FindHits(batch);
        for (std::size_t i = 0; i < nQueued && nMismatches < 5; ++i) {
            CRay ray;
            // Builds the same camera ray on its own, so that the direction in the batch is tested
            // as well as the hit.
            tracer.MakePrimaryRay(rows[i], columns[i], &ray, camera);
            double nearest = 999999.99;
            double hit = -1.0;
            for (std::size_t k = 0; k < objects.size(); ++k) {
                const double t = objects[k]->Intersect(ray);
                // The strict < leaves a tie with the object found first. For the two equal spheres
                // in GrazingAndInside the one earlier in the list must win, and the kernel has to
                // settle it the same way.
                if (t > 0.001 && t < nearest) {
                    nearest = t;
                    hit = static_cast<double>(k);
                }
            }
            bool same = Bits(batch.m_directionX[i]) == Bits(ray.m_direction.GetX()) &&
                        Bits(batch.m_directionY[i]) == Bits(ray.m_direction.GetY()) &&
                        Bits(batch.m_directionZ[i]) == Bits(ray.m_direction.GetZ()) &&
                        batch.m_hit[i] == hit;
            if (same && hit >= 0.0) {
                same = Bits(batch.m_nearest[i]) == Bits(nearest);
            }
            if (same && hit >= 0.0 && light != nullptr) {
                // The hit point is worked out as origin plus distance times direction for each
                // axis, with no reuse of the batch's point, so an error there shows in the shadow
                // direction.
                const CVector point(ray.m_origin.GetX() + nearest * ray.m_direction.GetX(),
                                    ray.m_origin.GetY() + nearest * ray.m_direction.GetY(),
                                    ray.m_origin.GetZ() + nearest * ray.m_direction.GetZ());
                CRay shadow;
                const double distance = light->MakeShadowRay(point, &shadow);
                const CColour arriving =
                    light->ShadowTest(nullptr, shadow, distance, scene.GetObjects());
                // ShadowTest answers with the light that arrives; black in all three channels
                // means that something stands in the way.
                const bool blocked = arriving.GetRedLevel() == 0.0f &&
                                     arriving.GetGreenLevel() == 0.0f &&
                                     arriving.GetBlueLevel() == 0.0f;
                same = Bits(batch.m_shadowX[i]) == Bits(shadow.m_direction.GetX()) &&
                       Bits(batch.m_shadowY[i]) == Bits(shadow.m_direction.GetY()) &&
                       Bits(batch.m_shadowZ[i]) == Bits(shadow.m_direction.GetZ()) &&
                       (batch.m_blocked[i] != 0.0) == blocked;
            }
            if (!same) {
                ++nMismatches;
                ADD_FAILURE() << "ray at row " << rows[i] << ", column " << columns[i];
            }
        }
        // Must come after the loop above: it runs further steps on the batch and overwrites the
        // mirror ray flags in it.
        if (light != nullptr) {
            ExpectShadingTermsMatchScalar(packets, objects, light, &batch, nQueued, &nMismatches);
        }
        // Empties the batch for the next rays. The lambda holds nQueued by reference, so the
        // filling loop starts at lane 0 again.
        nQueued = 0;
    };
    const unsigned width = scene.GetWidth() * scale;
    const unsigned height = scene.GetHeight() * scale;
    // Row by row, then pixel by pixel, then the samples of a pixel, so neighbouring rays share a
    // batch and one batch can run over into the next pixels or rows.
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            for (unsigned j = 0; j < samples; ++j) {
                for (unsigned i = 0; i < samples; ++i) {
                    rows[nQueued] = CTracer::SampleCoordinate(y, j, samples, scale);
                    columns[nQueued] = CTracer::SampleCoordinate(x, i, samples, scale);
                    // The batch takes fractions and not coordinates; they come from the same
                    // packet tracer that will use them.
                    batch.m_rowFraction[nQueued] = packets.RowFraction(rows[nQueued]);
                    batch.m_columnFraction[nQueued] = packets.ColumnFraction(columns[nQueued]);
                    if (++nQueued == CPacketTracer::kBatchRays) {
                        check();
                    }
                }
            }
        }
    }
    // Rays left in a part-filled batch would go unchecked, so the sizes must be multiples of
    // kBatchRays: the built-in scene gives 200 × 320 = 64000 rays. A new case has to keep to this.
    EXPECT_EQ(nQueued, 0u) << "the pictures here fill whole batches";
}

TEST_F(CPacketTracerTest, EveryTargetComputesTheScalarRaysHitsAndShadowsBitForBit) {
    struct SCase {
        const char* m_name;
        SceneBuilder m_build;
        unsigned m_nScale;
        unsigned m_nSamples;
    };
    const SCase cases[] = {
        {"built-in", &BuiltIn, 1, 1},
        {"many spheres", &ManySpheres, 2, 2},
        {"tilted planes", &TiltedPlanes, 2, 2},
        {"grazing and inside", &GrazingAndInside, 2, 2},
        {"several lights", &SeveralLights, 1, 2},
    };
    // The target is forced before the packet tracer is made, which happens anew for each scene
    // inside the call below.
    for (const std::int64_t target : CPacketTracer::GetTargets()) {
        SCOPED_TRACE(CPacketTracer::GetTargetName(target));
        ASSERT_TRUE(CPacketTracer::ForceTarget(target));
        for (const SCase& c : cases) {
            SCOPED_TRACE(c.m_name);
            ExpectKernelMatchesScalar(c.m_build, c.m_nScale, c.m_nSamples);
        }
    }
}

// The tiles of hit points anywhere on the floor, against TileColour: on both sides of the
// lines, at the ends of the int range and past them, at infinities and NaN.
TEST_F(CPacketTracerTest, EveryTargetFindsTheTilesTileColourFinds) {
    const double inf = std::numeric_limits<double>::infinity();
    // Chosen in pairs around the places where a floor, a remainder or a conversion to int may go
    // either way: 2.9999999999999996 and 3.0 lie on two sides of a line, 2147483647.0 is the
    // greatest int and 2147483648.0 the first number past it.
    const double coordinates[] = {
        0.0,          -0.0,          2.9999999999999996,
        3.0,          -3.0,          29.999999999999996,
        30.0,         -30.5,         32.99999999999999,
        33.0,         -62.5,         1e9 + 2.0,
        -1e9 - 13.0,  2147483647.0,  2147483647.9999998,
        2147483648.0, -2147483648.5, -2147483649.0,
        4294967299.0, 1e15 + 3.0,    1e300,
        inf,          -inf,          std::numeric_limits<double>::quiet_NaN()};
    CScene scene;
    BuiltIn(scene);
    // The list runs floor first.
    CSceneObject* floor = *scene.GetObjects().begin();
    // Confirms that the first object really is the tiled floor, since the hits made below point at
    // index 0.
    ASSERT_NE(floor->GetPattern() & CSceneObject::PATTERN_TILES, 0);
    const COLORREF tile = floor->GetTileGrid().m_tileColour.GetColorRef();
    // Were the two colours equal, a colour could not tell a tile from a line and the test would
    // pass whatever the kernel did.
    ASSERT_NE(tile, floor->GetTileGrid().m_lineColour.GetColorRef());
    std::vector<std::pair<double, double>> points;
    // Each value is paired with each, 24 × 24 = 576 points, so an odd number on one axis also
    // meets ordinary ones on the other.
    for (const double x : coordinates) {
        for (const double z : coordinates) {
            points.emplace_back(x, z);
        }
    }
    for (const std::int64_t target : CPacketTracer::GetTargets()) {
        SCOPED_TRACE(CPacketTracer::GetTargetName(target));
        ASSERT_TRUE(CPacketTracer::ForceTarget(target));
        const CPacketTracer packets(scene);
        // The braces set the whole batch to zero, so the fields not filled below, such as the x
        // and z directions, hold known numbers.
        CPacketTracer::SKernelBatch batch{};
        for (std::size_t first = 0; first < points.size(); first += CPacketTracer::kBatchRays) {
            for (std::size_t i = 0; i < CPacketTracer::kBatchRays; ++i) {
                // The index wraps round to the first points, so that the last batch is full too,
                // whatever kBatchRays is.
                const auto& [x, z] = points[(first + i) % points.size()];
                // A hit made by hand: object 0, a ray along −y and a shadow ray along +y. FindHits
                // is not called, so a point can lie where no camera ray would reach, even at
                // infinity.
                batch.m_hit[i] = 0.0;
                batch.m_pointX[i] = x;
                batch.m_pointY[i] = -50.0;
                batch.m_pointZ[i] = z;
                batch.m_directionY[i] = -1.0;
                batch.m_shadowY[i] = 1.0;
            }
            packets.ShadeHits(batch);
            for (std::size_t i = 0; i < CPacketTracer::kBatchRays; ++i) {
                const auto& [x, z] = points[(first + i) % points.size()];
                // The expected answer comes from TileColour itself, so the kernel has to agree
                // with it at infinities and NaN as well, whatever it makes of them.
                const bool onTile = floor->TileColour(x, -50.0, z).GetColorRef() == tile;
                EXPECT_EQ(batch.m_tile[i] != 0.0, onTile) << "x " << x << ", z " << z;
            }
        }
    }
}

// The levels and bytes of CColour's level constructor, for the values shading can make: in and
// out of range, at the byte boundaries, ±0, infinities and NaN.
TEST_F(CPacketTracerTest, EveryTargetConvertsColoursAsCColourDoes) {
    const double values[] = {0.0,
                             -0.0,
                             1.0,
                             1.0000001,
                             0.99999994,
                             -1e-300,
                             1e-300,
                             0.5,
                             1.0 / 255.0,
                             2.0 / 255.0,
                             254.5 / 255.0,
                             0.0039215689,
                             0.003921568859368563,
                             37.0,
                             -3.0,
                             1e300,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(),
                             0.3 * 0.862745,
                             0.7450980544090271};
    std::vector<double> levels(std::begin(values), std::end(values));
    // And every byte's level, and the numbers just beside them.
    for (int byte = 0; byte < 256; ++byte) {
        // Four numbers for each byte, 1024 in all beside the 21 above: its exact level, the next
        // double on either side and the point halfway to the next byte. For byte 127 the halfway
        // point is 127.5 / 255 = 0.5.
        const double level = static_cast<double>(CColour::LevelOf(static_cast<std::uint8_t>(byte)));
        levels.push_back(level);
        // The directions 2.0 and −1.0 lie outside the range of levels, so bytes 255 and 0 get
        // neighbours on both sides like the others.
        levels.push_back(std::nextafter(level, 2.0));
        levels.push_back(std::nextafter(level, -1.0));
        levels.push_back((static_cast<double>(byte) + 0.5) / 255.0);
    }
    CScene scene;
    BuiltIn(scene);
    for (const std::int64_t target : CPacketTracer::GetTargets()) {
        SCOPED_TRACE(CPacketTracer::GetTargetName(target));
        ASSERT_TRUE(CPacketTracer::ForceTarget(target));
        const CPacketTracer packets(scene);
        CPacketTracer::SKernelBatch batch;
        for (std::size_t first = 0; first < levels.size(); first += CPacketTracer::kBatchRays) {
            for (std::size_t i = 0; i < CPacketTracer::kBatchRays; ++i) {
                // Each channel a different value.
                batch.m_red[i] = levels[(first + i) % levels.size()];
                // The shifts of 7 and 13 place ordinary and extreme values side by side in one
                // lane, so a channel that is swapped or that affects another shows.
                batch.m_green[i] = levels[(first + i + 7) % levels.size()];
                batch.m_blue[i] = levels[(first + i + 13) % levels.size()];
            }
            packets.ToColours(batch);
            for (std::size_t i = 0; i < CPacketTracer::kBatchRays; ++i) {
                // The scalar constructor takes floats, so the doubles are narrowed first: 1e-300
                // becomes 0 there, and numbers just beside a level can fall back onto it. A target
                // has to narrow in the same way to agree.
                const CColour colour(static_cast<float>(batch.m_red[i]),
                                     static_cast<float>(batch.m_green[i]),
                                     static_cast<float>(batch.m_blue[i]));
                // Compared as bits, so that 0 and −0 are told apart and a NaN can be matched.
                ASSERT_EQ(std::bit_cast<std::uint32_t>(batch.m_redLevel[i]),
                          std::bit_cast<std::uint32_t>(colour.GetRedLevel()))
                    << batch.m_red[i];
                ASSERT_EQ(std::bit_cast<std::uint32_t>(batch.m_greenLevel[i]),
                          std::bit_cast<std::uint32_t>(colour.GetGreenLevel()))
                    << batch.m_green[i];
                ASSERT_EQ(std::bit_cast<std::uint32_t>(batch.m_blueLevel[i]),
                          std::bit_cast<std::uint32_t>(colour.GetBlueLevel()))
                    << batch.m_blue[i];
                ASSERT_EQ(batch.m_colorRef[i], colour.GetColorRef())
                    << batch.m_red[i] << " " << batch.m_green[i] << " " << batch.m_blue[i];
            }
        }
    }
}

// The built-in drivers take the packet path too, and match the scalar one.
TEST_F(CPacketTracerTest, RenderAndRenderScaledMatchTheScalarPath) {
    for (const std::int64_t target : CPacketTracer::GetTargets()) {
        SCOPED_TRACE(CPacketTracer::GetTargetName(target));
        ASSERT_TRUE(CPacketTracer::ForceTarget(target));
        CImageDC scalar(200, 320);
        CImageDC packets(200, 320);
        CTracer scalarTracer;
        scalarTracer.SetPacketTracing(false);
        scalarTracer.Render(200, 320, CRect{0, 0, 200, 320}, &scalar);
        // Packet tracing is not switched on here: what is tested is the path a tracer takes when
        // it is left as made.
        CTracer packetTracer;
        packetTracer.Render(200, 320, CRect{0, 0, 200, 320}, &packets);
        EXPECT_EQ(DifferingBytes(Pixels(packets), Pixels(scalar)), 0u);
        EXPECT_EQ(packetTracer.GetRayCounts().GetTotal(), scalarTracer.GetRayCounts().GetTotal());

        // 200 × 320 at scale 2 needs an image of 400 × 640, and the region is given in the same
        // scaled pixels.
        CImageDC scaledScalar(400, 640);
        CImageDC scaledPackets(400, 640);
        CTracer scaledScalarTracer;
        scaledScalarTracer.SetPacketTracing(false);
        scaledScalarTracer.RenderScaled(200, 320, 2, 1, CRect{0, 0, 400, 640}, &scaledScalar);
        CTracer scaledPacketTracer;
        scaledPacketTracer.RenderScaled(200, 320, 2, 1, CRect{0, 0, 400, 640}, &scaledPackets);
        EXPECT_EQ(DifferingBytes(Pixels(scaledPackets), Pixels(scaledScalar)), 0u);
    }
}

// Objects other than plain spheres and planes may do anything when tested: such a scene is
// traced ray by ray, in order, and the packet path never sees it.
TEST_F(CPacketTracerTest, OnlyPlainSpheresAndPlanesArePacketTraced) {
    CScene plain;
    BuiltIn(plain);
    EXPECT_TRUE(CPacketTracer::CanTrace(plain));

    CScene empty;
    // A scene with no objects holds none of another kind, so it qualifies as well.
    EXPECT_TRUE(CPacketTracer::CanTrace(empty));

    CScene withBox;
    BuiltIn(withBox);
    // A single object of another kind is enough to send the whole scene down the scalar path.
    withBox.GetObjects().AddHead(new CBox);
    EXPECT_FALSE(CPacketTracer::CanTrace(withBox));

    // Triangles, and so meshes of them, are tested by their own arithmetic, ray by ray.
    CScene withTriangle;
    BuiltIn(withTriangle);
    withTriangle.GetObjects().AddHead(new CTriangle(
        CVector(0.0, 0.0, 50.0), CVector(10.0, 0.0, 50.0), CVector(0.0, 10.0, 50.0), 0));
    EXPECT_FALSE(CPacketTracer::CanTrace(withTriangle));

    CScene withFixed;
    BuiltIn(withFixed);
    auto* fixed = new tracer_test::CFixedObject(50.0, CVector(0.0, 0.0, -1.0));
    withFixed.GetObjects().AddHead(fixed);
    ASSERT_FALSE(CPacketTracer::CanTrace(withFixed));
    CTracer tracer(withFixed);
    // The region is 10 × 2 = 20 pixels at one ray each: 20 camera rays and 20 shadow rays make the
    // 40 tests expected. No image is given, as only the tests are counted.
    tracer.RenderRegion(1, 1, CRect{0, 0, 10, 2}, nullptr);
    // Ray by ray: each camera ray and its shadow ray, which it blocks, are tested against it.
    EXPECT_EQ(fixed->GetIntersectCount(), 40);
}

// A context whose scene is fixed keeps what it prepared from one region to the next: regions
// across other columns, at other scales and with other samples must still come out as fresh
// contexts draw them, counts and all.
TEST_F(CPacketTracerTest, AContextKeptAcrossRegionsDrawsWhatFreshOnesDraw) {
    struct SRegion {
        unsigned m_nScale;
        unsigned m_nSamples;
        CRect m_region;
    };
    // Each step changes something a kept context could wrongly reuse: first only the rows, then
    // the columns, the scale and the samples, and at the end it returns to the settings it began
    // with.
    const SRegion regions[] = {
        {1, 1, CRect{0, 0, 200, 10}},  {1, 1, CRect{0, 10, 200, 20}},
        {1, 1, CRect{30, 20, 90, 25}}, {2, 1, CRect{30, 40, 90, 45}},
        {2, 2, CRect{30, 45, 90, 47}}, {1, 1, CRect{0, 300, 200, 320}},
    };
    for (const bool packets : {true, false}) {
        SCOPED_TRACE(packets ? "packets" : "scalar");
        CScene scene;
        BuiltIn(scene);
        CTracer kept(scene);
        kept.SetPacketTracing(packets);
        // A promise that the scene will not change between the calls, which lets the context keep
        // what it prepared. The scene is left alone for the rest of the loop.
        kept.SetSceneFixed(true);
        for (const SRegion& r : regions) {
            CImageDC image(static_cast<int>(200 * r.m_nScale), static_cast<int>(320 * r.m_nScale));
            // The counts add up over the regions one tracer renders, while the fresh tracer starts
            // from zero, so they are cleared before each region.
            kept.ClearRayCounts();
            kept.RenderRegion(r.m_nScale, r.m_nSamples, r.m_region, &image);
            const SRender fresh =
                RenderScene(&BuiltIn, r.m_nScale, r.m_nSamples, r.m_region, packets);
            EXPECT_EQ(DifferingBytes(Pixels(image), fresh.m_rgb), 0u);
            EXPECT_EQ(kept.GetRayCounts().m_nPrimary, fresh.m_counts.m_nPrimary);
            EXPECT_EQ(kept.GetRayCounts().m_nShadow, fresh.m_counts.m_nShadow);
            EXPECT_EQ(kept.GetRayCounts().m_nReflection, fresh.m_counts.m_nReflection);
        }
    }
}

}  // namespace
