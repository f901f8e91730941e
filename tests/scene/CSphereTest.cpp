/*
 * Checks a sphere's ray intersection, surface normal, constructors and texts. Intersect returns
 * the distance to the nearest crossing that counts, or 0.0 for none; crossings within 0.001 of the
 * ray's origin and discriminants below 0.001 are discarded, and much of the table sits close to
 * those two limits. Most results are compared exactly, because the inputs are chosen to come out
 * without rounding, and tolerances appear where they do not. Where single precision enters the
 * calculation, the expected value is computed through float too.
 */
#include "scene/CSphere.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

CVector Unit(double x, double y, double z) {
    CVector v(x, y, z);
    v.Normalise();
    return v;
}

// Exact comparison, though 0.0 and -0.0 count as equal.
void ExpectComponents(const CVector& v, double x, double y, double z) {
    EXPECT_EQ(v.GetX(), x);
    EXPECT_EQ(v.GetY(), y);
    EXPECT_EQ(v.GetZ(), z);
}

}  // namespace

TEST(CSphere, IntersectUnitSphere) {
    struct Case {
        const char* name;
        CVector origin, direction;
        double expected;
    };
    // For the head-on case the quadratic has b = -20 and c = 100 - 1 = 99, so the discriminant is
    // 400 - 396 = 4 and the nearer root is (20 - 2) / 2 = 9. At x = 0.99988 the discriminant is
    // about 0.00096, just short of 0.001, so the ray misses although it does cross the sphere.
    const Case cases[] = {
        {"from outside, head on", {0, 0, -10}, {0, 0, 1}, 9.0},
        {"from the centre along x", {0, 0, 0}, {1, 0, 0}, 1.0},
        {"from the centre along -y", {0, 0, 0}, {0, -1, 0}, 1.0},
        {"from the centre diagonally", {0, 0, 0}, Unit(1, 1, 1), 1.0},
        {"from the centre along (0.6, 0, 0.8)", {0, 0, 0}, {0.6, 0, 0.8}, 1.0},
        {"sphere behind the ray", {0, 0, 10}, {0, 0, 1}, 0.0},
        {"clear miss", {5, 5, -10}, {0, 0, 1}, 0.0},
        {"near the rim, discriminant below 0.001", {0.9999, 0, -10}, {0, 0, 1}, 0.0},
        {"nearer the rim, discriminant just under 0.001", {0.99988, 0, -10}, {0, 0, 1}, 0.0},
        {"tangent", {1, 0, -10}, {0, 0, 1}, 0.0},
        {"on the surface, heading out along the normal", {0, 0, -1}, {0, 0, -1}, 0.0},
        {"on the surface, heading out obliquely", {0, 0, -1}, {0.6, 0, -0.8}, 0.0},
        {"on the surface off the axes, heading out", {0.6, 0.8, 0}, {0, 1, 0}, 0.0},
        {"on the surface, heading in", {0, 0, -1}, {0, 0, 1}, 2.0},
        {"inside, far wall within 0.001", {0, 0, 0.9995}, {0, 0, 1}, 0.0},
    };
    CSphere sphere(0.0f, 0.0f, 0.0f, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sphere.Intersect(CRay(c.origin, c.direction)), c.expected);
    }
}

TEST(CSphere, IntersectNearTheRimAndTheOrigin) {
    CSphere sphere(0.0f, 0.0f, 0.0f, 1.0f);
    // Discriminant 4 (1 − x²) just above 0.001: still a hit, at 10 − √(1 − x²).
    for (double x : {0.999, 0.99986}) {
        SCOPED_TRACE(x);
        const double t = sphere.Intersect(CRay(CVector(x, 0, -10), CVector(0, 0, 1)));
        EXPECT_NEAR(t, 10.0 - std::sqrt(1.0 - x * x), 1e-9);
    }
    // The far wall 0.002 ahead counts.
    EXPECT_NEAR(sphere.Intersect(CRay(CVector(0, 0, 0.998), CVector(0, 0, 1))), 0.002, 1e-12);
    // A near crossing within 0.001 of the origin gives way to the far one.
    EXPECT_NEAR(sphere.Intersect(CRay(CVector(0, 0, -1.0005), CVector(0, 0, 1))), 2.0005, 1e-12);
}

TEST(CSphere, IntersectOffCentre) {
    CSphere sphere(5.0f, -3.0f, 2.0f, 2.0f);
    // Along this axis the sphere spans z = 0 to 4: 10 ahead of z = -10, and 8 below z = 12. The
    // last ray passes about 5.8 from the centre, well beyond the radius of 2.
    EXPECT_EQ(sphere.Intersect(CRay(CVector(5, -3, -10), CVector(0, 0, 1))), 10.0);
    EXPECT_EQ(sphere.Intersect(CRay(CVector(5, -3, 12), CVector(0, 0, -1))), 8.0);
    EXPECT_EQ(sphere.Intersect(CRay(CVector(5, -3, -10), CVector(0, 0, -1))), 0.0);
    EXPECT_EQ(sphere.Intersect(CRay(CVector(5, -3, 2), CVector(0, 1, 0))), 2.0);
    EXPECT_EQ(sphere.Intersect(CRay(CVector(0, 0, -10), CVector(0, 0, 1))), 0.0);
}

TEST(CSphere, IntersectLeavesSphereAndRayAlone) {
    CSphere sphere(1.0f, 2.0f, 3.0f, 1.0f);
    const CRay ray = CRay(CVector(1, 2, -10), CVector(0, 0, 1));
    EXPECT_EQ(sphere.Intersect(ray), 12.0);
    // The same answer twice shows that the first call left nothing behind.
    EXPECT_EQ(sphere.Intersect(ray), 12.0);
    ExpectComponents(sphere.GetCentre(), 1.0, 2.0, 3.0);
    EXPECT_EQ(sphere.GetRadius(), 1.0f);
    ExpectComponents(ray.m_origin, 1.0, 2.0, -10.0);
}

TEST(CSphere, RadiusZeroIsNeverHit) {
    CSphere sphere(0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(sphere.Intersect(CRay(CVector(0, 0, -10), CVector(0, 0, 1))), 0.0);
    // From its own centre both roots are 0, so this is no hit either.
    EXPECT_EQ(sphere.Intersect(CRay(CVector(0, 0, 0), CVector(1, 0, 0))), 0.0);
    CSphere defaulted;
    EXPECT_EQ(defaulted.GetRadius(), 0.0f);
    ExpectComponents(defaulted.GetCentre(), 0.0, 0.0, 0.0);
    EXPECT_EQ(defaulted.Intersect(CRay(CVector(0, 0, -10), CVector(0, 0, 1))), 0.0);
}

TEST(CSphere, RadiusIsSquaredInSinglePrecision) {
    // From the centre the hit is at √(r²), r² rounded to single precision: not r itself.
    const float r = 1.1f;
    const double expected = std::sqrt(static_cast<double>(r * r));
    // Makes sure 1.1 can tell the two roundings apart; with a radius such as 2 the test would
    // prove nothing.
    ASSERT_NE(expected, static_cast<double>(r));
    CSphere fromFloat(0.0f, 0.0f, 0.0f, r);
    CSphere fromDouble(0.0, 0.0, 0.0, 1.1, 0);
    for (CSphere* sphere : {&fromFloat, &fromDouble}) {
        EXPECT_EQ(sphere->Intersect(CRay(CVector(0, 0, 0), CVector(0, 1, 0))), expected);
    }
}

TEST(CSphere, DoubleRadiusKeepsOnlyItsSinglePrecisionValue) {
    EXPECT_EQ(CSphere(0.0, 0.0, 0.0, 25.0, 0).GetRadius(), 25.0f);
    EXPECT_EQ(CSphere(0.0, 0.0, 0.0, 0.1, 0).GetRadius(), 0.1f);
    // 0.1f widened to double is about 0.1000000015.
    EXPECT_NE(static_cast<double>(CSphere(0.0, 0.0, 0.0, 0.1, 0).GetRadius()), 0.1);
}

TEST(CSphere, CentreIsWidenedOrKept) {
    ExpectComponents(CSphere(0.1f, -0.2f, 0.3f, 1.0f).GetCentre(), static_cast<double>(0.1f),
                     static_cast<double>(-0.2f), static_cast<double>(0.3f));
    // The constructor taking doubles narrows the radius but not the centre.
    ExpectComponents(CSphere(0.1, -0.2, 0.3, 1.0, 0).GetCentre(), 0.1, -0.2, 0.3);
}

TEST(CSphere, PatternConstructorSetsThePattern) {
    CSphere tiled(0.0, 0.0, 0.0, 1.0, CSceneObject::PATTERN_TILES);
    tiled.SetColour(CColour(0, 0, 255));
    // 10.5 has the whole part 10, clear of the grid lines in both directions, so the red tile
    // colour replaces the blue material.
    EXPECT_EQ(tiled.ColourAt(10.5, 0, 10.5).GetColorRef(), RGB(255, 0, 0));
    CSphere plain(0.0, 0.0, 0.0, 1.0, 0);
    plain.SetColour(CColour(0, 0, 255));
    EXPECT_EQ(plain.ColourAt(10.5, 0, 10.5).GetColorRef(), RGB(0, 0, 255));
}

TEST(CSphere, NormalPointsAwayFromTheCentre) {
    CSphere unit(0.0f, 0.0f, 0.0f, 1.0f);
    ExpectComponents(unit.NormalAt(CVector(0, 0, -1)), 0.0, 0.0, -1.0);
    ExpectComponents(unit.NormalAt(CVector(0, 1, 0)), 0.0, 1.0, 0.0);

    CSphere sphere(1.0f, 2.0f, 3.0f, 2.0f);
    ExpectComponents(sphere.NormalAt(CVector(1, 2, 5)), 0.0, 0.0, 1.0);
    ExpectComponents(sphere.NormalAt(CVector(-1, 2, 3)), -1.0, 0.0, 0.0);
    // Off the surface, and inside: still the unit direction away from the centre.
    const CVector inside = sphere.NormalAt(CVector(1.3, 2.4, 3.0));
    EXPECT_DOUBLE_EQ(inside.GetX(), 0.6);
    EXPECT_DOUBLE_EQ(inside.GetY(), 0.8);
    EXPECT_EQ(inside.GetZ(), 0.0);
    const CVector diagonal = sphere.NormalAt(CVector(2, 3, 4));
    // The length passes through float before the division, so the components differ slightly from
    // 1/√3 in double precision. Normalising wholly in double would break this exact comparison.
    const double k = 1.0 / static_cast<double>(static_cast<float>(std::sqrt(3.0)));
    ExpectComponents(diagonal, k, k, k);
    ExpectComponents(sphere.GetCentre(), 1.0, 2.0, 3.0);
}

TEST(CSphere, Texts) {
    CSphere sphere(0.0f, 0.0f, 0.0f, 1.0f);
    CString header = u"old";
    sphere.GetHeaderText(header);
    EXPECT_EQ(header, u"Sphere \n{\n");
    CString body = u"old";
    sphere.GetBodyText(body);
    // An empty body must still clear the old text.
    EXPECT_EQ(body, u"");
}
