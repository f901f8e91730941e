// The hierarchy over spheres, triangles and meshes together, against the plain scan of every
// object in list order, on every SIMD target: nearest hits, ties across kinds, shadow rays.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "accel/CBvh.h"
#include "accel/CTriangleBvh.h"
#include "kernel/CRay.h"
#include "kernel/CVector.h"
#include "render/CPacketTracer.h"
#include "render/CScene.h"
#include "render/CTracer.h"
#include "scene/CMesh.h"
#include "scene/CMeshScan.h"
#include "scene/CPlane.h"
#include "scene/CSphere.h"
#include "scene/CTransform.h"
#include "scene/CTriangle.h"
#include "tests/accel/CSearchPair.h"
#include "tests/accel/RayDirections.h"

namespace {

CVector Mix(const CVector& a, const CVector& b, double s) {
    return CVector(a.GetX() + (b.GetX() - a.GetX()) * s, a.GetY() + (b.GetY() - a.GetY()) * s,
                   a.GetZ() + (b.GetZ() - a.GetZ()) * s);
}

CTriangle* AddTriangle(CScene& scene, const CVector& a, const CVector& b, const CVector& c) {
    auto* triangle = new CTriangle(a, b, c, 0);
    scene.GetObjects().AddHead(triangle);
    return triangle;
}

// A bumpy sheet of n × n squares, two faces each, turned and moved by `place`.
std::shared_ptr<const CMeshGeometry> Sheet(unsigned n, const CTransform& place) {
    std::vector<double> positions;
    std::vector<std::uint32_t> faces;
    for (unsigned i = 0; i <= n; ++i) {
        for (unsigned j = 0; j <= n; ++j) {
            positions.insert(positions.end(), {static_cast<double>(i), static_cast<double>(j),
                                               0.7 * std::sin(0.9 * i) * std::cos(1.3 * j)});
        }
    }
    const auto at = [n](unsigned i, unsigned j) { return i * (n + 1) + j; };
    for (unsigned i = 0; i < n; ++i) {
        for (unsigned j = 0; j < n; ++j) {
            faces.insert(faces.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            faces.insert(faces.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    }
    std::string error;
    return CMeshGeometry::Make(positions, faces, {}, {}, &place, false, &error);
}

// What a mixed scene holds, to aim rays at: the corners of its triangles and faces.
struct SMixedScene {
    std::vector<CVector> m_targets;
    std::size_t m_nBounded = 0;
};

// Spheres, loose triangles (some sharing edges, some repeated), a mesh used twice (searched by
// its hierarchy and by its plain scan) and a triangle lying on one of its faces, and planes.
SMixedScene BuildMixedScene(CScene& scene, std::mt19937& random) {
    auto uniform = [&random](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    SMixedScene mixed;
    scene.GetObjects().AddHead(new CPlane(0.0f, 1.0f, 0.0f, 25.0f));
    for (int i = 0; i < 150; ++i) {
        auto* sphere =
            new CSphere(uniform(-30, 30), uniform(-20, 20), uniform(10, 70), uniform(0.5, 3.0), 0);
        scene.GetObjects().AddHead(sphere);
        ++mixed.m_nBounded;
    }
    for (int i = 0; i < 300; ++i) {
        const CVector a(uniform(-30, 30), uniform(-20, 20), uniform(10, 70));
        const CVector b(a.GetX() + uniform(-4, 4), a.GetY() + uniform(-4, 4),
                        a.GetZ() + uniform(-4, 4));
        const CVector c(a.GetX() + uniform(-4, 4), a.GetY() + uniform(-4, 4),
                        a.GetZ() + uniform(-4, 4));
        AddTriangle(scene, a, b, c);
        // A fan neighbour on the edge b–c, and now and then the same triangle once more.
        const CVector d(b.GetX() + uniform(-4, 4), b.GetY() + uniform(-4, 4),
                        c.GetZ() + uniform(-4, 4));
        AddTriangle(scene, c, b, d);
        mixed.m_nBounded += 2;
        if (i % 17 == 0) {
            AddTriangle(scene, a, b, c);
            ++mixed.m_nBounded;
        }
        mixed.m_targets.insert(mixed.m_targets.end(), {a, b, c, d, Mix(b, c, 0.5)});
    }
    const CTransform place = CTransform::Scale(3.0, 2.5, 3.0)
                                 .Then(CTransform::Rotate(0, -60))
                                 .Then(CTransform::Rotate(1, 20))
                                 .Then(CTransform::Translate(-25, -10, 30));
    const auto geometry = Sheet(12, place);
    scene.GetObjects().AddHead(
        new CMesh(geometry, std::make_shared<CTriangleBvh>(geometry, 2), "sheet.obj", nullptr, 0));
    scene.GetObjects().AddHead(
        new CMesh(geometry, std::make_shared<CMeshScan>(geometry), "sheet.obj", nullptr, 0));
    mixed.m_nBounded += 2;
    for (std::size_t face = 0; face < geometry->GetFaceCount(); face += 7) {
        const double* corners[3] = {geometry->GetCorner(face, 0), geometry->GetCorner(face, 1),
                                    geometry->GetCorner(face, 2)};
        for (const double* corner : corners) {
            mixed.m_targets.emplace_back(corner[0], corner[1], corner[2]);
        }
    }
    const double* on[3] = {geometry->GetCorner(40, 0), geometry->GetCorner(40, 1),
                           geometry->GetCorner(40, 2)};
    AddTriangle(scene, CVector(on[0][0], on[0][1], on[0][2]), CVector(on[1][0], on[1][1], on[1][2]),
                CVector(on[2][0], on[2][1], on[2][2]));
    ++mixed.m_nBounded;
    scene.GetObjects().AddHead(new CPlane(0.0f, 0.0f, -1.0f, 90.0f));
    return mixed;
}

// The search tests run on every SIMD target this machine runs, each against the plain scan.
class CBvhObjectsOnTarget : public testing::TestWithParam<std::int64_t> {
protected:
    void SetUp() override { ASSERT_TRUE(CBvh::ForceTarget(GetParam())); }
    void TearDown() override { CBvh::ForceTarget(0); }
};

std::string TargetName(const testing::TestParamInfo<std::int64_t>& info) {
    return CPacketTracer::GetTargetName(info.param);
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Targets, CBvhObjectsOnTarget, testing::ValuesIn(CBvh::GetTargets()),
                         TargetName);

TEST_P(CBvhObjectsOnTarget, MixedScenesFindWhatTheScanFinds) {
    std::mt19937 random(21);
    auto uniform = [&random](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    CScene scene;
    const SMixedScene mixed = BuildMixedScene(scene, random);
    for (const unsigned nThreads : {1u, 3u}) {
        SCOPED_TRACE(nThreads);
        CSearchPair pair(scene, nThreads);
        // Every sphere, triangle and mesh is held; the planes are left to the scan.
        EXPECT_EQ(pair.GetBvh().GetBoundedCount(), mixed.m_nBounded);
        EXPECT_EQ(pair.GetBvh().GetSphereCount(), 150u);
        for (int i = 0; i < 3000; ++i) {
            const CVector origin(uniform(-45, 45), uniform(-30, 30), uniform(-20, 90));
            pair.ExpectSame(
                CRay(origin, Unit(CVector(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)))));
            // Through a corner or an edge, where two faces meet or a face repeats.
            const CVector& target =
                mixed.m_targets[static_cast<std::size_t>(i) % mixed.m_targets.size()];
            pair.ExpectSame(CRay(origin, Along(origin, target)));
        }
        EXPECT_GT(pair.GetHits(), 2000);
    }
}

TEST_P(CBvhObjectsOnTarget, RaysInOrNearlyInAFacesPlaneAreNotLost) {
    // Rays across thin triangles at a shallow angle to their planes: there the test's weights
    // lose most of their digits, and the distance it reports may lie well beside the box of
    // the corners, though within the box the hierarchy gives the triangle.
    std::mt19937 random(8);
    auto uniform = [&random](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    struct SSliver {
        CVector m_a;
        CVector m_b;
        CVector m_c;
        CVector m_normal;
    };
    CScene scene;
    std::vector<SSliver> slivers;
    // Far apart, so that each has a leaf, and a box, of its own.
    for (int i = 0; i < 60; ++i) {
        const double x = 40.0 * (i % 8);
        const double y = 40.0 * (i / 8);
        // Long along y and short along x, where the rays cross it: its box is short along
        // them too.
        const CVector a(x + uniform(-5, 5), y + uniform(-5, 5), uniform(35, 45));
        const CVector b(a.GetX() + uniform(-0.02, 0.02), a.GetY() + uniform(5, 10),
                        a.GetZ() + uniform(-0.02, 0.02));
        const CVector c(a.GetX() + uniform(0.005, 0.02), a.GetY() + uniform(-0.02, 0.02),
                        a.GetZ() + uniform(-0.02, 0.02));
        AddTriangle(scene, a, b, c);
        CVector normal(b.GetX() - a.GetX(), b.GetY() - a.GetY(), b.GetZ() - a.GetZ());
        normal.Cross(CVector(c.GetX() - a.GetX(), c.GetY() - a.GetY(), c.GetZ() - a.GetZ()));
        slivers.push_back({a, b, c, Unit(normal)});
    }
    for (int i = 0; i < 100; ++i) {
        const CVector a(uniform(-50, 50), uniform(-50, 50), uniform(60, 120));
        AddTriangle(scene, a, CVector(a.GetX() + 1.0, a.GetY(), a.GetZ()),
                    CVector(a.GetX(), a.GetY() + 1.0, a.GetZ() + 0.5));
    }
    CSearchPair pair(scene);
    // Angle 0 lies in the plane as far as rounding lets it; `beside` aims at a point of the
    // plane outside the face, where a test that trusted the weights' signs alone could report
    // a crossing far from the face's box.
    const double angles[] = {1e-9, 1e-12, 1e-13, 1e-14, 0.0};
    for (const bool beside : {false, true}) {
        for (const double angle : angles) {
            SCOPED_TRACE(testing::Message() << "angle " << angle << (beside ? ", beside" : ""));
            for (int i = 0; i < 12000; ++i) {
                const SSliver& sliver = slivers[static_cast<std::size_t>(i) % slivers.size()];
                const CVector& a = sliver.m_a;
                const CVector& b = sliver.m_b;
                const CVector& c = sliver.m_c;
                const CVector& normal = sliver.m_normal;
                // A point of the face (or of its plane, several of its lengths beside it), and a
                // direction across it (along its short side) tipped out of its plane by `angle`.
                const double s =
                    !beside ? uniform(0, 1) : (i % 2 == 0 ? uniform(-6, -2) : uniform(3, 7));
                const double r = beside ? uniform(-1, 2) : uniform(0, 1 - s);
                const CVector point(
                    a.GetX() + s * (b.GetX() - a.GetX()) + r * (c.GetX() - a.GetX()),
                    a.GetY() + s * (b.GetY() - a.GetY()) + r * (c.GetY() - a.GetY()),
                    a.GetZ() + s * (b.GetZ() - a.GetZ()) + r * (c.GetZ() - a.GetZ()));
                const CVector across = Along(a, c);
                const double off = across.Dot(normal);
                const CVector direction =
                    Unit(CVector(across.GetX() - off * normal.GetX() + angle * normal.GetX(),
                                 across.GetY() - off * normal.GetY() + angle * normal.GetY(),
                                 across.GetZ() - off * normal.GetZ() + angle * normal.GetZ()));
                const CVector origin(point.GetX() - 10.0 * direction.GetX(),
                                     point.GetY() - 10.0 * direction.GetY(),
                                     point.GetZ() - 10.0 * direction.GetZ());
                pair.ExpectSame(CRay(origin, direction));
            }
        }
    }
    EXPECT_GT(pair.GetHits(), 10000);
}

TEST_P(CBvhObjectsOnTarget, EqualDistancesGoToTheObjectNearerTheHeadWhateverItsKind) {
    // From the origin along z, each of these is met at exactly 9.
    const CRay ray(CVector(0.0, 0.0, 0.0), CVector(0.0, 0.0, 1.0));
    enum EKind { kSphere, kTriangle, kMesh, kPlane };
    const std::vector<double> positions = {-1, -1, 9, 3, -1, 9, -1, 3, 9, 3, 3, 9};
    std::string error;
    const auto geometry = CMeshGeometry::Make(
        positions, std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3}, {}, {}, nullptr, false, &error);
    ASSERT_NE(geometry, nullptr) << error;
    struct Case {
        const char* name;
        std::vector<EKind> tailToHead;
    };
    const Case cases[] = {
        {"triangle before sphere", {kSphere, kTriangle}},
        {"sphere before triangle", {kTriangle, kSphere}},
        {"mesh before triangle", {kTriangle, kMesh}},
        {"triangle before mesh", {kMesh, kTriangle}},
        {"mesh before sphere", {kSphere, kMesh}},
        {"plane before mesh", {kMesh, kPlane}},
        {"triangle before plane", {kPlane, kTriangle}},
        {"two triangles and a mesh", {kTriangle, kMesh, kTriangle}},
        {"two meshes", {kMesh, kMesh}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScene scene;
        // Filler of every kind, so that the tied objects sit in a real tree.
        for (int i = 0; i < 40; ++i) {
            const double x = 30.0 + i;
            scene.GetObjects().AddHead(new CSphere(x, 5.0 * (i % 4), 12.0 + i, 0.75, 0));
            AddTriangle(scene, CVector(-x, 0, 12.0 + i), CVector(-x - 1, 0, 12.0 + i),
                        CVector(-x, 1, 13.0 + i));
        }
        for (const EKind kind : c.tailToHead) {
            switch (kind) {
                case kSphere:
                    scene.GetObjects().AddHead(new CSphere(0.0, 0.0, 10.0, 1.0, 0));
                    break;
                case kTriangle:
                    AddTriangle(scene, CVector(-1, -1, 9), CVector(2, -1, 9), CVector(-1, 2, 9));
                    break;
                case kMesh:
                    scene.GetObjects().AddHead(
                        new CMesh(geometry, std::make_shared<CTriangleBvh>(geometry, 1), "q.obj",
                                  nullptr, 0));
                    break;
                case kPlane:
                    scene.GetObjects().AddHead(new CPlane(0.0f, 0.0f, 1.0f, -9.0f));
                    break;
            }
        }
        CSearchPair pair(scene);
        EXPECT_TRUE(pair.ExpectSame(ray));
        CTracer tracer(scene);
        tracer.SetBvh(&pair.GetBvh());
        double distance = 0.0;
        EXPECT_EQ(tracer.FindNearest(ray, &distance), scene.GetObjects().GetAt(0));
        EXPECT_EQ(distance, 9.0);
    }
}

TEST_P(CBvhObjectsOnTarget, TrianglesItCannotBoundAreLeftToTheScan) {
    CScene scene;
    for (int i = 0; i < 60; ++i) {
        AddTriangle(scene, CVector(i, 0, 20), CVector(i + 1.0, 0, 20), CVector(i, 1, 21));
    }
    // Corners beyond the hierarchy's range, and not finite: tested on every ray instead.
    AddTriangle(scene, CVector(-1e31, -5, 30), CVector(1e31, -5, 30), CVector(0, 5e31, 30));
    AddTriangle(scene, CVector(0, 0, 25), CVector(HUGE_VAL, 0, 25), CVector(0, 1, 25));
    CSearchPair pair(scene);
    EXPECT_EQ(pair.GetBvh().GetBoundedCount(), 60u);
    std::mt19937 random(4);
    auto uniform = [&random](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    for (int i = 0; i < 500; ++i) {
        const CVector origin(uniform(-10, 70), uniform(-10, 10), uniform(-10, 0));
        pair.ExpectSame(CRay(origin, Unit(CVector(uniform(-1, 1), uniform(-1, 1), 1.0))));
    }
    EXPECT_GT(pair.GetHits(), 200);
}

TEST(CBvhObjects, WorthwhileWithEnoughBoundedObjectsOfAnyKind) {
    struct Case {
        const char* name;
        int nSpheres;
        int nTriangles;
        int nPlanes;
        bool worthwhile;
    };
    const Case cases[] = {
        {"triangles alone", 0, static_cast<int>(CBvh::kMinSpheres), 0, true},
        {"too few triangles", 0, static_cast<int>(CBvh::kMinSpheres) - 1, 0, false},
        {"spheres and triangles", 100, static_cast<int>(CBvh::kMinSpheres) - 100, 0, true},
        {"planes count for nothing", 0, static_cast<int>(CBvh::kMinSpheres) - 1, 50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScene scene;
        for (int i = 0; i < c.nSpheres; ++i) {
            scene.GetObjects().AddHead(new CSphere(i, 0.0, 10.0, 0.5, 0));
        }
        for (int i = 0; i < c.nTriangles; ++i) {
            AddTriangle(scene, CVector(i, 0, 5), CVector(i + 1.0, 0, 5), CVector(i, 1, 5));
        }
        for (int i = 0; i < c.nPlanes; ++i) {
            scene.GetObjects().AddHead(new CPlane(0.0f, 1.0f, 0.0f, static_cast<float>(i)));
        }
        EXPECT_EQ(CBvh::IsWorthwhile(scene.GetObjects()), c.worthwhile);
    }
}
