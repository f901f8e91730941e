// The triangle hierarchy finds exactly what the plain scan of the faces finds.

#include "accel/CTriangleBvh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "scene/CMeshGeometry.h"
#include "scene/CMeshScan.h"
#include "scene/CTransform.h"
#include "tests/support/BandedBall.h"

namespace {

CVector Unit(double x, double y, double z) {
    CVector v(x, y, z);
    v.Normalise();
    return v;
}

bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The ball of bands, turned and scaled, with a copy of some faces at the end.
std::shared_ptr<const CMeshGeometry> Ball(unsigned bands, bool smooth) {
    const CTransform turn = CTransform::Scale(3.1, 2.2, 1.7)
                                .Then(CTransform::Rotate(0, 23))
                                .Then(CTransform::Rotate(2, 41))
                                .Then(CTransform::Translate(0.5, -0.25, 7.125));
    return banded_ball::Make(bands, smooth, turn, true);
}

// Random triangles crossing each other, large and small.
std::shared_ptr<const CMeshGeometry> Soup(unsigned count) {
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> place(-10.0, 10.0);
    std::uniform_real_distribution<double> size(-2.0, 2.0);
    std::vector<double> positions;
    std::vector<std::uint32_t> faces;
    for (unsigned f = 0; f < count; ++f) {
        const double cx = place(random), cy = place(random), cz = place(random);
        for (int k = 0; k < 3; ++k) {
            positions.insert(positions.end(),
                             {cx + size(random), cy + size(random), cz + size(random)});
            faces.push_back(3 * f + static_cast<std::uint32_t>(k));
        }
    }
    std::string error;
    return CMeshGeometry::Make(positions, faces, {}, {}, nullptr, false, &error);
}

std::vector<CRay> Rays(unsigned count, double spread) {
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<CRay> rays;
    for (unsigned i = 0; i < count; ++i) {
        const CVector origin(spread * unit(random), spread * unit(random),
                             7.0 + spread * unit(random));
        CVector direction;
        switch (i % 5) {
            case 0:  // along an axis, either way
                direction = CVector(i % 3 == 0 ? 1 : 0, i % 3 == 1 ? -1 : 0, i % 3 == 2 ? 1 : 0);
                break;
            case 1:  // towards the middle
                direction = Unit(0.5 - origin.GetX(), -origin.GetY(), 7.0 - origin.GetZ());
                break;
            case 2:  // in an axis plane
                direction = Unit(unit(random), 0.0, unit(random));
                break;
            default:
                direction = Unit(unit(random), unit(random), unit(random));
        }
        rays.emplace_back(origin, direction);
    }
    return rays;
}

// Checks that the hierarchy and the plain scan agree to the bit on each of `rays`, and counts
// the hits in `*hits`.
void CountSameAnswers(const std::shared_ptr<const CMeshGeometry>& geometry,
                      const std::vector<CRay>& rays, unsigned threads, unsigned* hits) {
    const CMeshScan scan(geometry);
    const CTriangleBvh bvh(geometry, threads);
    *hits = 0;
    for (std::size_t i = 0; i < rays.size(); ++i) {
        CMeshSearch::SHit expected{};
        CMeshSearch::SHit found{};
        const bool scanned = scan.FindNearest(rays[i], &expected);
        ASSERT_EQ(bvh.FindNearest(rays[i], &found), scanned) << "ray " << i;
        // The shadow test's question, at distances around the nearest crossing.
        const double t = scanned ? expected.m_t : 10.0;
        for (const double distance : {t, std::nextafter(t, 1e300), 0.5 * t, 1e300, 0.001}) {
            ASSERT_EQ(bvh.FindAny(rays[i], distance), scanned && expected.m_t < distance)
                << "ray " << i << " distance " << distance;
            ASSERT_EQ(scan.FindAny(rays[i], distance), scanned && expected.m_t < distance);
        }
        if (scanned) {
            ++*hits;
            ASSERT_EQ(found.m_face, expected.m_face) << "ray " << i;
            ASSERT_TRUE(SameBits(found.m_t, expected.m_t)) << "ray " << i;
            ASSERT_TRUE(SameBits(found.m_u, expected.m_u) && SameBits(found.m_v, expected.m_v) &&
                        SameBits(found.m_w, expected.m_w))
                << "ray " << i;
        }
    }
}

void ExpectSameAnswers(const std::shared_ptr<const CMeshGeometry>& geometry,
                       const std::vector<CRay>& rays, unsigned threads) {
    unsigned hits = 0;
    CountSameAnswers(geometry, rays, threads, &hits);
    EXPECT_GT(hits, rays.size() / 10);
}

// A flat sheet of `n` × `n` squares, two faces each, in a slanted plane so that every corner
// rounds: a ray along it lies in the plane of many faces at once, to within rounding.
std::shared_ptr<const CMeshGeometry> Sheet(unsigned n) {
    std::vector<double> positions;
    std::vector<std::uint32_t> faces;
    for (unsigned i = 0; i <= n; ++i) {
        for (unsigned j = 0; j <= n; ++j) {
            positions.insert(positions.end(), {double(i), double(j), 0.0});
        }
    }
    for (unsigned i = 0; i < n; ++i) {
        for (unsigned j = 0; j < n; ++j) {
            const std::uint32_t at = i * (n + 1) + j;
            faces.insert(faces.end(), {at, at + n + 1, at + n + 2});
            faces.insert(faces.end(), {at, at + n + 2, at + 1});
        }
    }
    const CTransform slant = CTransform::Scale(0.7, 0.7, 0.7)
                                 .Then(CTransform::Rotate(0, 23))
                                 .Then(CTransform::Rotate(1, 37))
                                 .Then(CTransform::Translate(-3.25, 1.5, 7.0));
    std::string error;
    return CMeshGeometry::Make(positions, faces, {}, {}, &slant, false, &error);
}

CVector Corner(const CMeshGeometry& geometry, std::size_t face, int corner) {
    const double* p = geometry.GetCorner(face, corner);
    return CVector(p[0], p[1], p[2]);
}

CVector Along(const CVector& from, const CVector& to, double s) {
    return CVector(from.GetX() + s * (to.GetX() - from.GetX()),
                   from.GetY() + s * (to.GetY() - from.GetY()),
                   from.GetZ() + s * (to.GetZ() - from.GetZ()));
}

// Rays that graze the faces of `geometry`: in a face's plane (from beside it and from a point
// on it), along its edges, through its corners, and tilted off its plane by a hair.
std::vector<CRay> GrazingRays(const CMeshGeometry& geometry, unsigned count) {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<std::size_t> pick(0, geometry.GetFaceCount() - 1);
    std::vector<CRay> rays;
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t face = pick(random);
        const CVector a = Corner(geometry, face, 0);
        const CVector b = Corner(geometry, face, 1);
        const CVector c = Corner(geometry, face, 2);
        const CVector ab(b.GetX() - a.GetX(), b.GetY() - a.GetY(), b.GetZ() - a.GetZ());
        const CVector ac(c.GetX() - a.GetX(), c.GetY() - a.GetY(), c.GetZ() - a.GetZ());
        CVector normal = ab;
        normal.Cross(ac);
        normal.Normalise();
        const double p = unit(random);
        const double q = unit(random);
        CVector inPlane(p * ab.GetX() + q * ac.GetX(), p * ab.GetY() + q * ac.GetY(),
                        p * ab.GetZ() + q * ac.GetZ());
        inPlane.Normalise();
        const CVector beside = Along(Along(a, b, 4.0 * unit(random)), c, 4.0 * unit(random));
        switch (i % 6) {
            case 0:  // in the plane, from beside the face
                rays.emplace_back(beside, inPlane);
                break;
            case 1: {  // in the plane, from a point on the face, as a shadow ray starts
                const double s = 0.5 * (unit(random) + 1.0);
                rays.emplace_back(Along(Along(a, b, s), c, 0.5 * (1.0 - s)), inPlane);
                break;
            }
            case 2: {  // along an edge, from before it or beyond it, either way
                const CVector from = Along(a, b, 3.0 * unit(random));
                CVector direction = i % 4 == 2 ? ab : CVector(-ab.GetX(), -ab.GetY(), -ab.GetZ());
                direction.Normalise();
                rays.emplace_back(from, direction);
                break;
            }
            case 3: {  // through a corner, which the neighbouring faces share
                const CVector from(a.GetX() + 5.0 * unit(random), a.GetY() + 5.0 * unit(random),
                                   a.GetZ() + 5.0 * unit(random));
                CVector direction(a.GetX() - from.GetX(), a.GetY() - from.GetY(),
                                  a.GetZ() - from.GetZ());
                direction.Normalise();
                rays.emplace_back(from, direction);
                break;
            }
            case 4: {  // from a corner, along the plane
                rays.emplace_back(b, inPlane);
                break;
            }
            default: {  // off the plane by a hair
                const double tilt = std::ldexp(unit(random), -20 - static_cast<int>(i % 35));
                CVector direction(inPlane.GetX() + tilt * normal.GetX(),
                                  inPlane.GetY() + tilt * normal.GetY(),
                                  inPlane.GetZ() + tilt * normal.GetZ());
                direction.Normalise();
                rays.emplace_back(beside, direction);
                break;
            }
        }
    }
    return rays;
}

}  // namespace

TEST(CTriangleBvh, FindsWhatThePlainScanFindsFromOutsideAndInside) {
    const auto ball = Ball(40, false);
    ASSERT_NE(ball, nullptr);
    // Rays from inside the ball, and from all around it.
    ExpectSameAnswers(ball, Rays(20000, 1.0), 1);
    ExpectSameAnswers(ball, Rays(20000, 12.0), 1);
}

TEST(CTriangleBvh, FindsWhatThePlainScanFindsAmongCrossingFaces) {
    const auto soup = Soup(3000);
    ASSERT_NE(soup, nullptr);
    ExpectSameAnswers(soup, Rays(20000, 12.0), 4);
}

TEST(CTriangleBvh, FindsWhatThePlainScanFindsForRaysThatGrazeTheFaces) {
    // Along a flat sheet a ray lies in the planes of many faces; on the ball, in the planes of
    // faces that lean every way.
    for (const auto& geometry : {Sheet(40), Ball(24, false)}) {
        ASSERT_NE(geometry, nullptr);
        unsigned hits = 0;
        CountSameAnswers(geometry, GrazingRays(*geometry, 30000), 2, &hits);
        EXPECT_GT(hits, 0u);
    }
}

TEST(CTriangleBvh, TheTreeIsTheSameOnAnyNumberOfThreads) {
    // Large enough that the build hands subtrees to other threads.
    const auto soup = Soup(60000);
    const CTriangleBvh one(soup, 1);
    const std::vector<CRay> rays = Rays(5000, 12.0);
    for (const unsigned threads : {2u, 7u}) {
        const CTriangleBvh many(soup, threads);
        EXPECT_EQ(many.GetNodeCount(), one.GetNodeCount());
        for (const CRay& ray : rays) {
            CMeshSearch::SHit a{};
            CMeshSearch::SHit b{};
            ASSERT_EQ(one.FindNearest(ray, &a), many.FindNearest(ray, &b));
            EXPECT_EQ(a.m_face, b.m_face);
            EXPECT_TRUE(SameBits(a.m_t, b.m_t));
        }
    }
}

TEST(CTriangleBvh, AnEmptyMeshIsNeverHit) {
    std::string error;
    const auto empty = CMeshGeometry::Make({}, {}, {}, {}, nullptr, false, &error);
    ASSERT_NE(empty, nullptr);
    const CTriangleBvh bvh(empty, 2);
    CMeshSearch::SHit hit{};
    EXPECT_FALSE(bvh.FindNearest(CRay(CVector(0, 0, 0), CVector(0, 0, 1)), &hit));
}
