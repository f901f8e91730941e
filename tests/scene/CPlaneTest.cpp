/*
 * Fixes the plane's conventions to the last bit wherever the arithmetic allows it. A plane is hit
 * only by rays travelling along its normal at a cosine above 0.001; otherwise the distance is 0.
 * The stored normal keeps its given length, while intersection works with a unit copy, so the
 * offset counts as a distance along the unit normal. A separate distance function in the tests
 * repeats that calculation as the yardstick.
 */
#include "scene/CPlane.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Compares exactly, so it suits only values that are stored or copied without rounding.
void ExpectComponents(const CVector& v, double x, double y, double z) {
    EXPECT_EQ(v.GetX(), x);
    EXPECT_EQ(v.GetY(), y);
    EXPECT_EQ(v.GetZ(), z);
}

// A unit direction in the x–y plane with the given y component.
CVector Rising(double dy) {
    // The y component is passed through untouched, so an expected value such as 55.0 / 0.0011 can
    // be compared exactly. It must lie between -1 and 1, or the square root is not a number.
    return CVector(std::sqrt(1.0 - dy * dy), dy, 0.0);
}

}  // namespace

TEST(CPlane, IntersectFloor) {
    // A hit is expected at (50 - origin y) / direction y: from y = -5 with a slope of 0.6 that is
    // 55 / 0.6, about 91.67. The zeros cover a plane behind the ray, travel against the normal,
    // and cosines up to and including 0.001.
    struct Case {
        const char* name;
        CVector origin, direction;
        double expected;
    };
    // y = 50, seen from below.
    const Case cases[] = {
        {"straight up", {0, 0, 0}, {0, 1, 0}, 50.0},
        {"from below at a slant", {0, -5, -110}, {0, 0.6, 0.8}, 55.0 / 0.6},
        {"from below, nearly grazing", {0, -5, -110}, Rising(0.0011), 55.0 / 0.0011},
        {"from below, steep", {3, -5, 7}, Rising(0.99), 55.0 / 0.99},
        {"just below", {0, 49.5, 0}, {0, 1, 0}, 0.5},
        {"on the plane", {0, 50, 0}, {0, 1, 0}, 0.0},
        {"plane behind the ray", {0, 60, 0}, {0, 1, 0}, 0.0},
        {"against the normal", {0, 0, 0}, {0, -1, 0}, 0.0},
        {"against the normal from above", {0, 60, 0}, {0, -1, 0}, 0.0},
        {"parallel", {0, 0, 0}, {1, 0, 0}, 0.0},
        {"grazing at a cosine of exactly 0.001", {0, 0, 0}, Rising(0.001), 0.0},
        {"grazing below 0.001", {0, 0, 0}, Rising(0.0005), 0.0},
    };
    CPlane plane(0.0f, 1.0f, 0.0f, -50.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plane.Intersect(CRay(c.origin, c.direction)), c.expected);
    }
}

TEST(CPlane, SmallNonNegativeDistancesAreReturnedAsTheyAre) {
    // Leaving such a distance out is the caller's hit threshold, not the plane's.
    CPlane plane(0.0f, 1.0f, 0.0f, -50.0f);
    // 49.9995 has no exact binary form, hence the tolerance.
    EXPECT_NEAR(plane.Intersect(CRay(CVector(0, 49.9995, 0), CVector(0, 1, 0))), 0.0005, 1e-12);
    // The origin is just past the plane, so the raw distance of about -0.0005 becomes exactly 0.
    EXPECT_EQ(plane.Intersect(CRay(CVector(0, 50.0005, 0), CVector(0, 1, 0))), 0.0);
}

TEST(CPlane, LongNormalIsUnitForIntersectButKeptForNormalAt) {
    CPlane plane(0.0f, 2.0f, 0.0f, -50.0f);
    // Read as the equation 2y - 50 = 0, the plane would be at y = 25; the expected 50 shows that
    // the offset is not divided by the normal's length.
    EXPECT_EQ(plane.Intersect(CRay(CVector(0, 0, 0), CVector(0, 1, 0))), 50.0);
    ExpectComponents(plane.NormalAt(CVector(0, 50, 0)), 0.0, 2.0, 0.0);
    ExpectComponents(plane.GetNormal(), 0.0, 2.0, 0.0);

    // The plane lies 10 along the unit normal, not where 3x + 4y = 10.
    CPlane oblique(3.0f, 4.0f, 0.0f, -10.0f);
    // The equation itself would put the plane at distance 10 / 5 = 2.
    EXPECT_NEAR(oblique.Intersect(CRay(CVector(0, 0, 0), CVector(0.6, 0.8, 0))), 10.0, 1e-12);
    ExpectComponents(oblique.GetNormal(), 3.0, 4.0, 0.0);
}

// The distance, to the last bit, of a plane whose stored normal is normalised for the test.
double ReferenceDistance(const CPlane& plane, const CRay& ray) {
    // Works on a copy with CVector's own Normalise, so its rounding is the same as when the plane
    // uses that routine, and the plane's stored normal stays as it is.
    CVector normal = plane.GetNormal();
    normal.Normalise();
    const double vd = normal.Dot(ray.m_direction);
    if (vd <= 0.001) {
        return 0.0;
    }
    // GetOffset is the negated fourth coefficient. For the plane y = 50 and a ray from y = -5
    // rising at 0.37, this gives (50 + 5) / 0.37, about 148.6. The order of operations matters,
    // since results are compared bit for bit.
    const double t = (plane.GetOffset() - normal.Dot(ray.m_origin)) / vd;
    return t < 0.0 ? 0.0 : t;
}

TEST(CPlane, IntersectNormalisesTheStoredNormalExactly) {
    struct Case {
        float a, b, c, d;
    };
    // Normals whose single-precision length rounding shows in the last bits.
    const Case cases[] = {
        {0.1f, 0.7f, 0.3f, -50.0f},
        {1.0f, 1.0f, 1.0f, -3.25f},
        {-0.3f, 2.9f, 0.01f, -7.7f},
        {0.0f, 1.0f, 0.0f, -50.0f},
    };
    const CRay rays[] = {
        CRay(CVector(0, 0, 0), CVector(0, 1, 0)),
        CRay(CVector(0, -5, -110), Rising(0.37)),
        CRay(CVector(1.5, -20.25, 3), CVector(0.48, 0.6, 0.64)),
    };
    // Once built with the equation, once re-set from another: both must normalise afresh.
    CPlane reset(5.0f, -3.0f, 0.5f, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.c << " " << c.d);
        CPlane built(c.a, c.b, c.c, c.d);
        // The same plane is reused for each case, so anything kept from the previous equation
        // would show up as a different distance.
        reset.SetEquation(c.a, c.b, c.c, c.d);
        for (const CRay& ray : rays) {
            const double expected = ReferenceDistance(built, ray);
            // Makes sure the case is a real hit; two zeros would agree without testing the
            // normalisation.
            EXPECT_GT(expected, 0.001);
            EXPECT_EQ(built.Intersect(ray), expected);
            EXPECT_EQ(reset.Intersect(ray), expected);
        }
    }
}

TEST(CPlane, NormalIsTheSameEverywhere) {
    CPlane plane(0.5f, -1.0f, 0.25f, 3.0f);
    // The points need not lie on the plane, since the normal does not depend on them.
    for (const CVector& p : {CVector(0, 0, 0), CVector(100, -3, 7), CVector(-1e9, 1e9, 0)}) {
        ExpectComponents(plane.NormalAt(p), 0.5, -1.0, 0.25);
    }
}

TEST(CPlane, EquationIsWidenedAndTheOffsetNegated) {
    CPlane plane(0.1f, 0.2f, 0.3f, 0.7f);
    // 0.1f widened to double is not 0.1, so the expected values go through the same float.
    ExpectComponents(plane.GetNormal(), static_cast<double>(0.1f), static_cast<double>(0.2f),
                     static_cast<double>(0.3f));
    EXPECT_EQ(plane.GetOffset(), -static_cast<double>(0.7f));

    plane.SetEquation(0.0f, 0.0f, -1.0f, -2.5f);
    ExpectComponents(plane.GetNormal(), 0.0, 0.0, -1.0);
    EXPECT_EQ(plane.GetOffset(), 2.5);
    // The plane is z = -2.5 and the ray runs towards negative z, along the normal.
    EXPECT_EQ(plane.Intersect(CRay(CVector(0, 0, 0), CVector(0, 0, -1))), 2.5);
}

TEST(CPlane, ZeroNormalIsNeverHit) {
    CPlane defaulted;
    CPlane readerStyle(0.0f, 0.0f, 0.0f, -50.0f);
    const CRay rays[] = {
        CRay(CVector(0, 0, 0), CVector(0, 1, 0)),
        CRay(CVector(0, 0, 0), CVector(0, -1, 0)),
        CRay(CVector(1, 2, 3), CVector(0.6, 0, 0.8)),
        CRay(CVector(0, 0, 0), CVector(0, 0, 0)),
    };
    for (CPlane* plane : {&defaulted, &readerStyle}) {
        ExpectComponents(plane->NormalAt(CVector(1, 1, 1)), 0.0, 0.0, 0.0);
        for (const CRay& ray : rays) {
            const double t = plane->Intersect(ray);
            // Written as a negated comparison so that NaN, which a zero-length normal could lead
            // to, also counts as no hit; a less-or-equal check would reject it.
            EXPECT_FALSE(t > 0.001) << t;
        }
    }
    EXPECT_EQ(defaulted.GetOffset(), 0.0);
}

TEST(CPlane, PatternConstructorSetsThePattern) {
    CPlane tiled(0.0f, 1.0f, 0.0f, 0.0f, CSceneObject::PATTERN_TILES);
    tiled.SetColour(CColour(0, 0, 255));
    // The object is blue but red comes back, so this point is coloured by the pattern; the next
    // point gives the white of a line.
    EXPECT_EQ(tiled.ColourAt(10.5, 0, 10.5).GetColorRef(), RGB(255, 0, 0));
    EXPECT_EQ(tiled.ColourAt(1.0, 0, 50.0).GetColorRef(), RGB(255, 255, 255));
    CPlane plain(0.0f, 1.0f, 0.0f, 0.0f);
    plain.SetColour(CColour(0, 0, 255));
    // The same point without a pattern shows the colour that was set.
    EXPECT_EQ(plain.ColourAt(10.5, 0, 10.5).GetColorRef(), RGB(0, 0, 255));
}

TEST(CPlane, Texts) {
    CPlane plane(0.0f, 1.0f, 0.0f, 0.0f);
    // The old text must vanish, even where the new text is empty, as with the body below.
    CString header = u"old";
    plane.GetHeaderText(header);
    EXPECT_EQ(header, u"Plane\n{\n");
    CString body = u"old";
    plane.GetBodyText(body);
    EXPECT_EQ(body, u"");
}
