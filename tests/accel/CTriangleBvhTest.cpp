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

namespace {

CVector Unit(double x, double y, double z) {
    CVector v(x, y, z);
    v.Normalise();
    return v;
}

bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A closed sphere of latitude and longitude bands, turned and scaled so that every corner
// rounds, with a copy of some faces at the end (ties that the later face must win).
std::shared_ptr<const CMeshGeometry> Ball(unsigned bands, bool smooth) {
    std::vector<double> positions;
    std::vector<std::uint32_t> faces;
    const double pi = 3.141592653589793;
    for (unsigned i = 0; i <= bands; ++i) {
        for (unsigned j = 0; j < 2 * bands; ++j) {
            const double theta = pi * i / bands;
            const double phi = pi * j / bands;
            positions.insert(positions.end(), {std::sin(theta) * std::cos(phi), std::cos(theta),
                                               std::sin(theta) * std::sin(phi)});
        }
    }
    const auto at = [bands](unsigned i, unsigned j) { return i * 2 * bands + j % (2 * bands); };
    for (unsigned i = 0; i < bands; ++i) {
        for (unsigned j = 0; j < 2 * bands; ++j) {
            faces.insert(faces.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            faces.insert(faces.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    }
    const std::size_t copies = faces.size() / 10;
    for (std::size_t k = 0; k < copies; ++k) {
        faces.push_back(faces[k]);
    }
    const CTransform turn = CTransform::Scale(3.1, 2.2, 1.7)
                                .Then(CTransform::Rotate(0, 23))
                                .Then(CTransform::Rotate(2, 41))
                                .Then(CTransform::Translate(0.5, -0.25, 7.125));
    std::string error;
    return CMeshGeometry::Make(positions, faces, {}, {}, &turn, smooth, &error);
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

void ExpectSameAnswers(const std::shared_ptr<const CMeshGeometry>& geometry,
                       const std::vector<CRay>& rays, unsigned threads) {
    const CMeshScan scan(geometry);
    const CTriangleBvh bvh(geometry, threads);
    unsigned hits = 0;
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
            ++hits;
            ASSERT_EQ(found.m_face, expected.m_face) << "ray " << i;
            ASSERT_TRUE(SameBits(found.m_t, expected.m_t)) << "ray " << i;
            ASSERT_TRUE(SameBits(found.m_u, expected.m_u) && SameBits(found.m_v, expected.m_v) &&
                        SameBits(found.m_w, expected.m_w))
                << "ray " << i;
        }
    }
    EXPECT_GT(hits, rays.size() / 10);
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
