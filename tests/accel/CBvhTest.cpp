#include "accel/CBvh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kernel/CRay.h"
#include "kernel/CVector.h"
#include "platform/CImageDC.h"
#include "render/CPacketTracer.h"
#include "render/CScene.h"
#include "render/CTracer.h"
#include "scene/CLight.h"
#include "scene/CPlane.h"
#include "scene/CSphere.h"
#include "tests/accel/CSearchPair.h"
#include "tests/accel/RayDirections.h"
#include "tests/render/TracerTestScene.h"
#include "tests/support/ImagePixels.h"
#include "tests/support/SphereField.h"

namespace {

CVector Offset(const CVector& point, const CVector& direction, double distance) {
    return CVector(point.GetX() + direction.GetX() * distance,
                   point.GetY() + direction.GetY() * distance,
                   point.GetZ() + direction.GetZ() * distance);
}

CSphere* AddSphere(CScene& scene, const CVector& centre, double radius) {
    auto* sphere = new CSphere(centre.GetX(), centre.GetY(), centre.GetZ(), radius, 0);
    scene.GetObjects().AddHead(sphere);
    return sphere;
}

// The search tests run on every SIMD target this machine runs, each against the plain scan.
class CBvhOnTarget : public testing::TestWithParam<std::int64_t> {
protected:
    void SetUp() override { ASSERT_TRUE(CBvh::ForceTarget(GetParam())); }
    void TearDown() override { CBvh::ForceTarget(0); }
};

std::string TargetName(const testing::TestParamInfo<std::int64_t>& info) {
    return CPacketTracer::GetTargetName(info.param);
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Targets, CBvhOnTarget, testing::ValuesIn(CBvh::GetTargets()), TargetName);

TEST(CBvh, SearchesOnTheBestTargetUnlessOneIsForced) {
    const std::vector<std::int64_t> targets = CBvh::GetTargets();
    ASSERT_FALSE(targets.empty());
    CScene scene;
    sphere_field::Build(scene, 200, 3, 20, 32);
    EXPECT_EQ(CBvh(scene.GetObjects()).GetTarget(), targets.front());
    EXPECT_EQ(CBvh(scene.GetObjects()).GetTarget(), CPacketTracer::GetTargets().front())
        << "the packet tracer's best is the hierarchy's too";
    EXPECT_FALSE(CBvh::ForceTarget(std::int64_t{1} << 40)) << "no such target";
    for (const std::int64_t target : targets) {
        ASSERT_TRUE(CBvh::ForceTarget(target));
        EXPECT_EQ(CBvh(scene.GetObjects()).GetTarget(), target)
            << CPacketTracer::GetTargetName(target);
    }
    // A hierarchy keeps the target it was built with.
    const CBvh last(scene.GetObjects());
    ASSERT_TRUE(CBvh::ForceTarget(0));
    EXPECT_EQ(last.GetTarget(), targets.back());
    EXPECT_EQ(CBvh(scene.GetObjects()).GetTarget(), targets.front());
}

// Pictures of a field with ties, hierarchy against plain scan, at several thread counts.
TEST_P(CBvhOnTarget, FieldPicturesAreTheScans) {
    CScene scene;
    sphere_field::Build(scene, 500, 9, 100, 160);
    const CRect region{0, 0, 100, 160};
    CImageDC expected(100, 160);
    CTracer plain(scene);
    plain.RenderRegion(1, 1, region, &expected);
    const CBvh bvh(scene.GetObjects());
    ASSERT_EQ(bvh.GetTarget(), GetParam());
    for (const int bands : {1, 3, 7}) {
        // Bands traced by tracers of their own, each on a worker's copy of the scene, as the
        // render threads do.
        CImageDC image(100, 160);
        for (int band = 0; band < bands; ++band) {
            const std::unique_ptr<CScene> worker = scene.MakeWorkerScene();
            CTracer tracer(*worker);
            tracer.SetBvh(&bvh);
            tracer.RenderRegion(1, 1, CRect{0, 160 * band / bands, 100, 160 * (band + 1) / bands},
                                &image);
        }
        EXPECT_EQ(Pixels(image), Pixels(expected)) << bands << " bands";
    }
}

TEST_P(CBvhOnTarget, RandomRaysThroughATiedFieldFindWhatTheScanFinds) {
    CScene scene;
    sphere_field::Build(scene, 400, 7, 200, 320);
    CSearchPair pair(scene);
    EXPECT_GT(pair.GetBvh().GetSphereCount(), 400u);
    EXPECT_EQ(pair.GetBvh().GetObjectCount(), scene.GetObjects().GetCount());

    std::vector<CVector> centres;
    for (const CSceneObject* object : scene.GetObjects()) {
        if (const auto* sphere = dynamic_cast<const CSphere*>(object)) {
            centres.push_back(sphere->GetCentre());
        }
    }
    std::mt19937 random(11);
    auto uniform = [&random](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    auto anyDirection = [&] {
        return Unit(CVector(uniform(-1.0, 1.0), uniform(-1.0, 1.0), uniform(-1.0, 1.0)));
    };
    auto anyCentre = [&] {
        return centres[std::uniform_int_distribution<std::size_t>(0, centres.size() - 1)(random)];
    };

    for (int i = 0; i < 4000; ++i) {
        const CVector origin(uniform(-150.0, 150.0), uniform(-150.0, 60.0), uniform(-200.0, 200.0));
        // At random; straight at a centre (duplicates and nested spheres tie there); and from
        // the point hit on, the way shadow and mirror rays leave a surface.
        const CRay random1(origin, anyDirection());
        pair.ExpectSame(random1);
        const CRay aimed(origin, Along(origin, anyCentre()));
        if (pair.ExpectSame(aimed)) {
            double t = 0.0;
            CTracer plain(scene);
            plain.FindNearest(aimed, &t);
            const CVector point = Offset(aimed.m_origin, aimed.m_direction, t);
            pair.ExpectSame(CRay(point, anyDirection()));
            pair.ExpectSame(CRay(point, Along(point, anyCentre())));
        }
        // From inside a sphere, at its centre.
        pair.ExpectSame(CRay(anyCentre(), anyDirection()));
    }
    EXPECT_GT(pair.GetHits(), pair.GetRays() / 3);
}

TEST_P(CBvhOnTarget, RaysGrazingASphereAtAnyDistanceAreNotLost) {
    struct Case {
        double radius;
        double distance;
    };
    const Case cases[] = {{25.0, 1.0}, {25.0, 100.0}, {25.0, 1e4}, {25.0, 3e5},
                          {1.0, 3.0},  {1.0, 1e3},    {1.0, 1e5},  {0.05, 10.0},
                          {0.05, 1e4}, {0.01, 2e5},   {1e-3, 1e5}, {0.0, 1e5}};
    std::mt19937 random(5);
    auto uniform = [&random](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    long widened = 0;
    for (const Case c : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius << " at " << c.distance);
        CScene scene;
        const CVector centre(13.25, -7.5, 40.125);
        auto* sphere = AddSphere(scene, centre, c.radius);
        const double rho = std::sqrt(sphere->GetRadiusSquared());
        CSearchPair pair(scene);
        // The widest a ray may pass and still meet the sphere: a direction longer than 1 by
        // up to the single-precision rounding of its length widens the sphere with distance.
        const double reach = rho + 1e-3 * c.distance;
        int hits = 0;
        for (int i = 0; i < 3000; ++i) {
            const CVector towards = Unit(CVector(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)));
            const CVector origin = Offset(centre, towards, -c.distance);
            CVector across = towards;
            across.Cross(Unit(CVector(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1))));
            across = Unit(across);
            // Passing at a random distance near the rim, or anywhere out to the reach.
            const double pass = i % 2 == 0
                                    ? rho * (1.0 + uniform(-1e-6, 1e-6)) + uniform(-1e-9, 1e-9)
                                    : uniform(0.0, reach);
            const CRay ray(origin, Along(origin, Offset(centre, across, pass)));
            if (pair.ExpectSame(ray, 2.0 * c.distance)) {
                ++hits;
                widened += pass > rho ? 1 : 0;
            }
            // From just outside, on and inside the surface, outward and inward.
            const CVector rim = Offset(centre, across, rho * uniform(0.999, 1.001));
            pair.ExpectSame(
                CRay(rim, Unit(CVector(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)))));
        }
        if (rho > 0.02 || c.distance > 1e4) {
            EXPECT_GT(hits, 0);
        }
    }
    // Some rays passing wider than the radius did meet a sphere: the widening is real.
    EXPECT_GT(widened, 0);
}

TEST_P(CBvhOnTarget, RaysMeetingASphereWhereItTouchesItsBoxAreNotLostFarFromTheOrigin) {
    // A sphere's box is tight where the sphere touches its faces: a ray arriving there along
    // the face's normal enters the box where it meets the sphere, and a shadow test reaching
    // just past that point keeps the box only if the box test makes up for its rounding. Far
    // from the coordinates' origin that rounding is coarse beside the distances along the ray
    // (a step of 0.03 at 3·10⁵, against rays a few units long). The sphere alone, where its
    // box is the tree's only one, and among others in a real tree.
    std::mt19937 random(11);
    auto uniform = [&random](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    const CVector axes[] = {CVector(1, 0, 0),  CVector(-1, 0, 0), CVector(0, 1, 0),
                            CVector(0, -1, 0), CVector(0, 0, 1),  CVector(0, 0, -1)};
    for (const double far : {0.0, 1e3, 1e5, 3e5}) {
        for (const int nOthers : {0, 200}) {
            SCOPED_TRACE(testing::Message() << "at " << far << " with " << nOthers << " others");
            const CVector centre(far + 13.25, -far - 7.5, far + 40.125);
            CScene scene;
            for (int i = 0; i < nOthers; ++i) {
                const CVector away = Unit(CVector(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)));
                AddSphere(scene, Offset(centre, away, uniform(4.0, 60.0)), uniform(0.5, 3.0));
            }
            const double rho = std::sqrt(AddSphere(scene, centre, 1.7)->GetRadiusSquared());
            CSearchPair pair(scene);
            for (const CVector& axis : axes) {
                const CVector touch = Offset(centre, axis, rho);
                for (int i = 0; i < 120; ++i) {
                    // Along the normal or a little across it, aimed a hair off the point.
                    const double distance = i % 3 == 0 ? 0.5 : (i % 3 == 1 ? 3.0 : 40.0);
                    const double tilt = i % 4 == 0 ? 0.0 : uniform(-1e-3, 1e-3);
                    const CVector from(touch.GetX() + (axis.GetX() + tilt) * distance,
                                       touch.GetY() + (axis.GetY() - tilt) * distance,
                                       touch.GetZ() + (axis.GetZ() + tilt) * distance);
                    const double aside = uniform(-1e-7, 1e-7);
                    pair.ExpectSame(
                        CRay(from, Along(from, Offset(touch, CVector(aside, -aside, aside), 1.0))));
                }
                // Along another axis (so that the cone opens to both sides on the other two),
                // a hair inside the rim: the origin lies within the box's slab across the ray
                // by less than the rounding.
                for (const CVector& forward : axes) {
                    if (forward.Dot(axis) != 0.0) {
                        continue;
                    }
                    for (const double inside : {1e-4, 3e-4, 1e-3, 1e-2}) {
                        const CVector rim = Offset(centre, axis, rho - inside);
                        pair.ExpectSame(CRay(Offset(rim, forward, -20.0), forward));
                        pair.ExpectSame(CRay(Offset(rim, forward, -0.25), forward));
                    }
                }
            }
            EXPECT_GT(pair.GetHits(), pair.GetRays() / 2);
        }
    }
}

TEST_P(CBvhOnTarget, EqualDistancesGoToTheObjectNearerTheHead) {
    // From the origin along z, a unit sphere centred at z = 10 is met at exactly 9.
    const CRay ray(CVector(0.0, 0.0, 0.0), CVector(0.0, 0.0, 1.0));
    enum EKind { kSphere, kFixedAtNine, kLargerSphereAtNine };
    struct Case {
        const char* name;
        std::vector<EKind> tailToHead;
        std::size_t expectedFromHead;
    };
    const Case cases[] = {
        {"duplicate spheres", {kSphere, kSphere}, 0},
        {"three duplicates", {kSphere, kSphere, kSphere}, 0},
        {"touching from inside", {kLargerSphereAtNine, kSphere}, 0},
        {"touching, other order", {kSphere, kLargerSphereAtNine}, 0},
        {"sphere before an unbounded object", {kFixedAtNine, kSphere}, 0},
        {"unbounded object before a sphere", {kSphere, kFixedAtNine}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScene scene;
        // Filler, so that the tied objects sit in a real tree.
        for (int i = 0; i < 40; ++i) {
            AddSphere(scene, CVector(30.0 + i, 5.0 * (i % 4), 12.0 + i), 0.75);
        }
        for (const EKind kind : c.tailToHead) {
            switch (kind) {
                case kSphere:
                    AddSphere(scene, CVector(0.0, 0.0, 10.0), 1.0);
                    break;
                case kLargerSphereAtNine:
                    AddSphere(scene, CVector(0.0, 0.0, 12.0), 3.0);
                    break;
                case kFixedAtNine:
                    scene.GetObjects().AddHead(
                        new tracer_test::CFixedObject(9.0, CVector(0.0, 0.0, -1.0)));
                    break;
            }
        }
        CSearchPair pair(scene);
        pair.ExpectSame(ray);
        CTracer tracer(scene);
        tracer.SetBvh(&pair.GetBvh());
        double distance = 0.0;
        EXPECT_EQ(tracer.FindNearest(ray, &distance), scene.GetObjects().GetAt(c.expectedFromHead));
        EXPECT_EQ(distance, 9.0);
    }
}

TEST_P(CBvhOnTarget, DegenerateScenesStillAgree) {
    std::mt19937 random(3);
    auto uniform = [&random](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    struct Case {
        const char* name;
        void (*fill)(CScene&);
    };
    const Case cases[] = {{"empty", [](CScene&) {}},
                          {"planes only",
                           [](CScene& scene) {
                               scene.GetObjects().AddHead(new CPlane(0.0f, 1.0f, 0.0f, -50.0f));
                               scene.GetObjects().AddHead(new CPlane(0.0f, 0.0f, -1.0f, 80.0f));
                           }},
                          {"a thousand copies of one sphere",
                           [](CScene& scene) {
                               for (int i = 0; i < 1000; ++i) {
                                   AddSphere(scene, CVector(1.0, 2.0, 30.0), 5.0);
                               }
                           }},
                          {"spacing that doubles (a deep tree)",
                           [](CScene& scene) {
                               double x = 1e-6;
                               for (int i = 0; i < 150; ++i, x *= 1.5) {
                                   AddSphere(scene, CVector(x, 0.0, 20.0), 0.4 * x);
                               }
                           }},
                          {"points on a line", [](CScene& scene) {
                               for (int i = 0; i < 300; ++i) {
                                   AddSphere(scene, CVector(0.0, 0.0, i * 0.5), 0.0);
                               }
                           }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScene scene;
        c.fill(scene);
        CSearchPair pair(scene);
        EXPECT_LT(pair.GetBvh().GetDepth(), 128u);
        for (int i = 0; i < 500; ++i) {
            const CVector origin(uniform(-40, 40), uniform(-40, 40), uniform(-40, 10));
            pair.ExpectSame(CRay(origin, Along(origin, CVector(1.0, 2.0, 30.0))));
            pair.ExpectSame(
                CRay(origin, Unit(CVector(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)))));
        }
    }
}

TEST_P(CBvhOnTarget, SmallTreesWithNodesOfFewerThanEightChildrenAgree) {
    // From a single leaf up to a few levels: nodes of one child up to eight, and empty places
    // beside them that no ray may enter.
    std::mt19937 random(5);
    auto uniform = [&random](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    for (int count = 1; count <= 96; ++count) {
        SCOPED_TRACE(count);
        CScene scene;
        std::vector<CVector> centres;
        for (int i = 0; i < count; ++i) {
            centres.emplace_back(uniform(-30, 30), uniform(-30, 30), uniform(10, 60));
            AddSphere(scene, centres.back(), uniform(0.5, 4.0));
        }
        CSearchPair pair(scene);
        EXPECT_EQ(pair.GetBvh().GetSphereCount(), static_cast<std::size_t>(count));
        for (int i = 0; i < 300; ++i) {
            const CVector origin(uniform(-40, 40), uniform(-40, 40), uniform(-40, 0));
            pair.ExpectSame(
                CRay(origin, Along(origin, centres[static_cast<std::size_t>(i % count)])));
            pair.ExpectSame(
                CRay(origin, Unit(CVector(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)))));
        }
        EXPECT_GT(pair.GetHits(), 0);
    }
}

TEST(CBvh, BuiltOnThreadsItIsTheSameTreeAndFindsWhatTheScanFinds) {
    std::mt19937 random(5);
    auto uniform = [&random](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    // A sphere of a kind of its own, which the hierarchy leaves to the scan.
    class CUnboundedSphere : public CSphere {
    public:
        CUnboundedSphere(const CVector& centre, double radius)
            : CSphere(centre.GetX(), centre.GetY(), centre.GetZ(), radius, 0) {}
    };
    // Large enough to be split over threads several levels down, and its top nodes in chunks
    // that the threads share, with a copy of every tenth sphere so that ties cross the halves
    // built apart; here and there the same sphere once more as one the hierarchy does not
    // hold, so that the objects left to the scan are found in every part of the list and tie
    // with those it holds.
    CScene scene;
    int nUnbounded = 0;
    for (int i = 0; i < 40000; ++i) {
        const CVector centre(uniform(-100, 100), uniform(-100, 100), uniform(0, 200));
        const double radius = uniform(0.2, 1.5);
        AddSphere(scene, centre, radius);
        if (i % 10 == 0) {
            AddSphere(scene, centre, radius);
        }
        if (i % 1500 == 7) {
            scene.GetObjects().AddHead(new CUnboundedSphere(centre, radius));
            ++nUnbounded;
        }
    }
    const CBvh alone(scene.GetObjects());
    EXPECT_EQ(alone.GetSphereCount(), scene.GetObjects().GetCount() - nUnbounded);
    for (const unsigned nThreads : {2u, 3u, 8u}) {
        SCOPED_TRACE(nThreads);
        CSearchPair pair(scene, nThreads);
        EXPECT_EQ(pair.GetBvh().GetSphereCount(), alone.GetSphereCount());
        EXPECT_EQ(pair.GetBvh().GetNodeCount(), alone.GetNodeCount());
        EXPECT_EQ(pair.GetBvh().GetDepth(), alone.GetDepth());
        EXPECT_EQ(pair.GetBvh().GetDigest(), alone.GetDigest());
        for (int i = 0; i < 3000; ++i) {
            const CVector origin(uniform(-120, 120), uniform(-120, 120), uniform(-20, 220));
            pair.ExpectSame(
                CRay(origin, Unit(CVector(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)))));
        }
        EXPECT_GT(pair.GetHits(), 1000);
    }
}

TEST(CBvh, BuiltOnManyThreadsTheirWorkJoinsIntoOneTree) {
    // Many more threads than the machine may have, and a field that splits into many parts: the
    // tree's shape and a few answers must not depend on how its parts were shared out.
    std::mt19937 random(11);
    auto uniform = [&random](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    CScene scene;
    for (int i = 0; i < 30000; ++i) {
        AddSphere(scene, CVector(uniform(-100, 100), uniform(-100, 100), uniform(0, 200)),
                  uniform(0.2, 1.5));
    }
    const CBvh alone(scene.GetObjects());
    for (const unsigned nThreads : {4u, 32u}) {
        SCOPED_TRACE(nThreads);
        CSearchPair pair(scene, nThreads);
        EXPECT_EQ(pair.GetBvh().GetNodeCount(), alone.GetNodeCount());
        EXPECT_EQ(pair.GetBvh().GetDepth(), alone.GetDepth());
        EXPECT_EQ(pair.GetBvh().GetDigest(), alone.GetDigest());
        for (int i = 0; i < 40; ++i) {
            pair.ExpectSame(CRay(CVector(uniform(-20, 20), uniform(-20, 20), -50.0),
                                 Unit(CVector(uniform(-0.3, 0.3), uniform(-0.3, 0.3), 1.0))));
        }
        EXPECT_GT(pair.GetHits(), 20);
    }
}

TEST(CBvh, OtherObjectsAnywhereInTheListLeaveTheTreeAsBuiltOnOneThread) {
    // On several threads, each part of the list writes its spheres' items where its objects
    // lie, and the gaps the other objects leave are closed up after: a few, as many as the
    // spheres, or whole parts of the list with no sphere at all. Most of the fields are large
    // enough for their top nodes to be split in chunks on the threads too.
    struct Case {
        const char* m_name;
        bool (*m_isPlane)(int i);
    };
    const Case cases[] = {
        {"one at the head", [](int i) { return i == 39999; }},
        {"every hundredth", [](int i) { return i % 100 == 3; }},
        {"every other", [](int i) { return i % 2 == 0; }},
        {"a run of several parts", [](int i) { return i >= 6000 && i < 17000; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        std::mt19937 random(3);
        auto uniform = [&random](double low, double high) {
            return std::uniform_real_distribution<double>(low, high)(random);
        };
        CScene scene;
        std::size_t nPlanes = 0;
        std::vector<CVector> centres;
        for (int i = 0; i < 40000; ++i) {
            if (c.m_isPlane(i)) {
                // Far below the field, so that rays reach the spheres.
                scene.GetObjects().AddHead(new CPlane(0.0f, 1.0f, 0.0f, 500.0f + float(i % 7)));
                ++nPlanes;
            } else {
                centres.emplace_back(uniform(-100, 100), uniform(-100, 100), uniform(0, 200));
                AddSphere(scene, centres.back(), uniform(0.2, 1.5));
            }
        }
        const CBvh alone(scene.GetObjects());
        EXPECT_EQ(alone.GetSphereCount(), scene.GetObjects().GetCount() - nPlanes);
        for (const unsigned nThreads : {3u, 8u}) {
            SCOPED_TRACE(nThreads);
            CSearchPair pair(scene, nThreads);
            EXPECT_EQ(pair.GetBvh().GetSphereCount(), alone.GetSphereCount());
            EXPECT_EQ(pair.GetBvh().GetDigest(), alone.GetDigest());
            for (std::size_t i = 0; i < 60; ++i) {
                const CVector origin(uniform(-120, 120), uniform(-120, 120), uniform(-20, 220));
                pair.ExpectSame(CRay(origin, Along(origin, centres[i * 101 % centres.size()])));
            }
            EXPECT_EQ(pair.GetHits(), 60);
        }
    }
}

TEST_P(CBvhOnTarget, RaysAndObjectsItCannotBoundAreLeftToTheScan) {
    // A sphere of a derived kind keeps its own Intersect: the hierarchy does not hold it.
    class CShiftedSphere : public CSphere {
    public:
        CShiftedSphere() : CSphere(0.0, 0.0, 50.0, 1.0, 0) {}
        double Intersect(const CRay& ray) override { return CSphere::Intersect(ray) + 30.0; }
    };
    CScene scene;
    for (int i = 0; i < 20; ++i) {
        AddSphere(scene, CVector(0.0, 0.0, 60.0 + 3.0 * i), 1.0);
    }
    scene.GetObjects().AddHead(new CShiftedSphere());
    AddSphere(scene, CVector(0.0, 1e31, 0.0), 1.0);  // beyond the coordinates it bounds
    AddSphere(scene, CVector(0.0, 0.0, 75.5), 1e31);
    CSearchPair pair(scene);
    EXPECT_EQ(pair.GetBvh().GetSphereCount(), 20u);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const CRay rays[] = {
        CRay(CVector(0.0, 0.0, 0.0), CVector(0.0, 0.0, 1.0)),
        CRay(CVector(0.0, 0.0, 0.0), CVector(0.0, 0.0, 2.0)),  // not of unit length
        CRay(CVector(0.0, 0.0, 0.0), CVector(0.0, 0.0, 0.5)),
        CRay(CVector(0.0, 0.0, 0.0), CVector(0.0, nan, 1.0)),    // not a direction at all
        CRay(CVector(0.0, 2e31, 0.0), CVector(0.0, -1.0, 0.0)),  // from beyond the bounds
        CRay(CVector(0.0, 0.0, 1e6), CVector(0.0, 0.0, -1.0)),
    };
    for (const CRay& ray : rays) {
        pair.ExpectSame(ray);
    }
}

TEST(CBvh, AnswersWithTheObjectsOfTheListItIsGiven) {
    CScene scene;
    for (int i = 0; i < 30; ++i) {
        auto* sphere = new CSphere(3.0 * i, 0.0, 40.0, 1.0, CSceneObject::PATTERN_WOOD);
        scene.GetObjects().AddHead(sphere);
    }
    const CBvh bvh(scene.GetObjects());
    const std::unique_ptr<CScene> worker = scene.MakeWorkerScene();
    const CRay ray(CVector(30.0, 0.0, 0.0), CVector(0.0, 0.0, 1.0));
    double distance = 999999.99;
    CSceneObject* hit = bvh.FindNearest(ray, worker->GetObjects(), &distance);
    ASSERT_NE(hit, nullptr);
    // Sphere 10 from the tail, the worker's own copy of it.
    EXPECT_EQ(hit, worker->GetObjects().GetAt(19));
    EXPECT_NE(hit, scene.GetObjects().GetAt(19));
    EXPECT_EQ(distance, 39.0);
}

TEST(CBvh, WorthwhileOnlyWithEnoughSpheres) {
    CScene scene;
    scene.GetObjects().AddHead(new CPlane(0.0f, 1.0f, 0.0f, -50.0f));
    for (std::size_t i = 0; i < CBvh::kMinSpheres; ++i) {
        EXPECT_FALSE(CBvh::IsWorthwhile(scene.GetObjects()));
        AddSphere(scene, CVector(static_cast<double>(i), 0.0, 0.0), 1.0);
    }
    EXPECT_TRUE(CBvh::IsWorthwhile(scene.GetObjects()));
}
