// The triangle test against hand-computed crossings, and watertightness where faces meet.

#include "scene/CTriangle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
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

// The faces of a closed box, two a side, turned by a rotation that is not a quarter turn so
// that the corners' coordinates round.
std::shared_ptr<const CMeshGeometry> TurnedBox() {
    const std::vector<double> positions = {-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1,
                                           -1, -1, 1,  1, -1, 1,  1, 1, 1,  -1, 1, 1};
    const std::vector<std::uint32_t> faces = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                              3, 6, 2, 3, 7, 6, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
    const CTransform turn = CTransform::Rotate(0, 17.0)
                                .Then(CTransform::Rotate(1, 31.0))
                                .Then(CTransform::Scale(3.7, 1.3, 2.9))
                                .Then(CTransform::Translate(0.1, 0.2, 0.3));
    std::string error;
    auto geometry = CMeshGeometry::Make(positions, faces, {}, {}, &turn, false, &error);
    EXPECT_NE(geometry, nullptr) << error;
    return geometry;
}

}  // namespace

TEST(CTriangle, IntersectGivesTheHandComputedDistances) {
    // The triangle (0, 0, 0), (10, 0, 0), (0, 10, 0) in the plane z = 0.
    struct Case {
        const char* name;
        CVector origin, direction;
        double expected;
    };
    const Case cases[] = {
        {"front, head on", {1, 1, -5}, {0, 0, 1}, 5.0},
        {"back face, head on", {1, 1, 5}, {0, 0, -1}, 5.0},
        {"slanted, through (2, 1, 0)", {2, -2, -4}, {0, 0.6, 0.8}, 5.0},
        {"on the edge along x", {5, 0, -5}, {0, 0, 1}, 5.0},
        {"on the diagonal edge", {5, 5, -5}, {0, 0, 1}, 5.0},
        {"on a corner", {10, 0, -5}, {0, 0, 1}, 5.0},
        {"just outside the diagonal", {5.000001, 5, -5}, {0, 0, 1}, 0.0},
        {"outside", {11, 1, -5}, {0, 0, 1}, 0.0},
        {"behind the ray", {1, 1, 5}, {0, 0, 1}, 0.0},
        {"nearer than 0.001", {1, 1, -0.0005}, {0, 0, 1}, 0.0},
        {"just beyond 0.001", {1, 1, -0.0015}, {0, 0, 1}, 0.0015},
        {"along an edge, in the plane", {-5, 0, 0}, {1, 0, 0}, 0.0},
        {"across, in the plane", {-5, 1, 0}, {1, 0, 0}, 0.0},
        {"parallel, above", {-5, 1, 1}, {1, 0, 0}, 0.0},
    };
    CTriangle triangle(CVector(0, 0, 0), CVector(10, 0, 0), CVector(0, 10, 0), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Within four units in the last place: the origins and directions round.
        EXPECT_DOUBLE_EQ(triangle.Intersect(CRay(c.origin, c.direction)), c.expected);
    }
    // Flat shading by (B − A) × (C − A) through Normalise: +z, whichever side is hit.
    const CVector normal = triangle.NormalAt(CVector(1, 1, 0));
    EXPECT_EQ(normal.GetX(), 0.0);
    EXPECT_EQ(normal.GetY(), 0.0);
    EXPECT_EQ(normal.GetZ(), 1.0);
}

TEST(CTriangle, TrianglesWithoutAreaAreNeverHit) {
    CTriangle collinear(CVector(0, 0, 0), CVector(1, 1, 1), CVector(2, 2, 2), 0);
    CTriangle point(CVector(1, 2, 3), CVector(1, 2, 3), CVector(1, 2, 3), 0);
    const CRay rays[] = {{{1, 1, 0}, {0, 0, 1}},
                         {{-1, -1, -1}, Unit(1, 1, 1)},
                         {{1, 2, 0}, {0, 0, 1}},
                         {{0, 1, 1}, Unit(1, 0, -1)}};
    for (const CRay& ray : rays) {
        EXPECT_EQ(collinear.Intersect(ray), 0.0);
        EXPECT_EQ(point.Intersect(ray), 0.0);
    }
}

TEST(CTriangle, RaysInTheFacesPlaneBesideItAreNeverHit) {
    // Slanted faces, and rays in each one's plane (to within rounding) along lines parallel to
    // an edge on the far side from the third corner: the line never meets the face, however
    // its rounded products fall.
    std::mt19937_64 random(13);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < 20000; ++i) {
        const CVector a(10 * unit(random), 10 * unit(random), 10 * unit(random));
        const CVector ab(10 * unit(random), 10 * unit(random), 10 * unit(random));
        const CVector ac(10 * unit(random), 10 * unit(random), 10 * unit(random));
        const CVector b(a.GetX() + ab.GetX(), a.GetY() + ab.GetY(), a.GetZ() + ab.GetZ());
        const CVector c(a.GetX() + ac.GetX(), a.GetY() + ac.GetY(), a.GetZ() + ac.GetZ());
        CTriangle triangle(a, b, c, 0);
        const double s = 3 * unit(random);
        const double q = -0.05 - 0.5 * (unit(random) + 1.0);
        const CVector origin(a.GetX() + s * ab.GetX() + q * ac.GetX(),
                             a.GetY() + s * ab.GetY() + q * ac.GetY(),
                             a.GetZ() + s * ab.GetZ() + q * ac.GetZ());
        const double way = i % 2 == 0 ? 1.0 : -1.0;
        const CRay ray(origin, Unit(way * ab.GetX(), way * ab.GetY(), way * ab.GetZ()));
        ASSERT_EQ(triangle.Intersect(ray), 0.0) << "face " << i;
    }
}

TEST(CTriangle, WeightsSummingBelowTheLeastNormalDoubleAreAMiss) {
    // A face at distance 0.7 around the ray, so small that its weights' products underflow:
    // they would put the crossing at 0.5 or at 0.7001. The same face made larger by a power of
    // two has normal weights and is met at 0.7.
    struct Case {
        double size;
        double expected;
    };
    const Case cases[] = {{3e-162, 0.0}, {1e-160, 0.0}, {std::ldexp(3e-162, 600), 0.7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        CTriangle triangle(CVector(c.size, 0, 0.7), CVector(0, c.size, 0.7),
                           CVector(-c.size, -c.size, 0.7), 0);
        EXPECT_DOUBLE_EQ(triangle.Intersect(CRay(CVector(0, 0, 0), CVector(0, 0, 1))), c.expected);
    }
}

TEST(CTriangle, RaysThroughASharedEdgeMeetOneFaceOrBothAtOneDistance) {
    // Two faces of a quad in a slanted plane share the edge from b to d; seen from either side
    // (not along the plane, where the rounded corners may fold the edge into a silhouette).
    const CVector e1(0.83, 0.11, -0.31), e2(-0.17, 0.93, 0.29);
    const auto corner = [&](double s, double t) {
        return CVector(1.1 + s * e1.GetX() + t * e2.GetX(), 2.3 + s * e1.GetY() + t * e2.GetY(),
                       -0.7 + s * e1.GetZ() + t * e2.GetZ());
    };
    const CVector a = corner(0, 0), b = corner(10, 0), c = corner(10, 10), d = corner(0, 10);
    CTriangle first(a, b, d, 0);
    CTriangle second(b, c, d, 0);
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int both = 0;
    for (int i = 0; i < 20000; ++i) {
        const double s = unit(random);
        const CVector onEdge(b.GetX() + s * (d.GetX() - b.GetX()),
                             b.GetY() + s * (d.GetY() - b.GetY()),
                             b.GetZ() + s * (d.GetZ() - b.GetZ()));
        CVector across = e1;
        across.Cross(e2);
        CVector direction(unit(random) - 0.5, unit(random) - 0.5, unit(random) - 0.5);
        // Kept well away from the plane: at least a third of the way towards its normal.
        const double lean = (i % 2 == 0 ? 1.0 : -1.0) * (0.35 + unit(random));
        direction = CVector(direction.GetX() + lean * across.GetX(),
                            direction.GetY() + lean * across.GetY(),
                            direction.GetZ() + lean * across.GetZ());
        direction.Normalise();
        const double back = 3.0 + 10.0 * unit(random);
        const CRay ray(CVector(onEdge.GetX() - back * direction.GetX(),
                               onEdge.GetY() - back * direction.GetY(),
                               onEdge.GetZ() - back * direction.GetZ()),
                       direction);
        const double t1 = first.Intersect(ray);
        const double t2 = second.Intersect(ray);
        ASSERT_TRUE(t1 > 0.0 || t2 > 0.0) << "ray " << i << " slips through the edge";
        if (t1 > 0.0 && t2 > 0.0) {
            ++both;
            EXPECT_NEAR(t1, t2, 1e-12 * back);
        }
    }
    EXPECT_GT(both, 0);
}

TEST(CTriangle, AClosedMeshSeenFromInsideLetsNoRayOut) {
    const auto box = TurnedBox();
    const CMeshScan scan(box);
    const CTransform turn = CTransform::Rotate(0, 17.0).Then(CTransform::Rotate(1, 31.0));
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < 20000; ++i) {
        // From inside, through the corners' directions and the axes too.
        const double inside[3] = {0.9 * unit(random), 0.9 * unit(random), 0.9 * unit(random)};
        double origin[3];
        turn.Then(CTransform::Scale(3.7, 1.3, 2.9))
            .Then(CTransform::Translate(0.1, 0.2, 0.3))
            .ApplyToPoint(inside, origin);
        CVector direction = i % 4 == 0   ? CVector(i % 8 == 0 ? 1 : -1, 0, 0)
                            : i % 4 == 1 ? Unit(1, 1, 1)
                                         : Unit(unit(random), unit(random), unit(random));
        CMeshSearch::SHit hit{};
        ASSERT_TRUE(
            scan.FindNearest(CRay(CVector(origin[0], origin[1], origin[2]), direction), &hit))
            << "ray " << i << " leaves the box";
    }
}
