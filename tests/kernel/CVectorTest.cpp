/*
 * Fixes the arithmetic of CVector down to the last bit: the order of the sums, the widening of
 * float scalars and the use of a reciprocal instead of a division. Operators, Cross and Normalise
 * change the vector in place and return a copy, whereas Min, Max, Rotate, Dot and Length leave it
 * alone. Inputs are chosen so that a mathematically equal formula with other rounding gives a
 * different result, and for that reason comparisons are exact nearly throughout.
 */
#include "kernel/CVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Exact comparison, so a change in rounding fails. It cannot tell -0.0 from 0.0, and tests that
// care about the sign of zero use signbit as well.
void ExpectComponents(const CVector& v, double x, double y, double z) {
    EXPECT_EQ(v.GetX(), x);
    EXPECT_EQ(v.GetY(), y);
    EXPECT_EQ(v.GetZ(), z);
}

}  // namespace

TEST(CVector, DefaultIsZeroWithZeroLength) {
    const CVector v;
    ExpectComponents(v, 0.0, 0.0, 0.0);
    EXPECT_EQ(v.Length(), 0.0);
}

// Each case starts from (1, 2, 3) and checks both the changed vector and the returned one. Cross,
// for example, gives x = 2 × 0.5 - 3 × (-5) = 16.
TEST(CVector, InPlaceOperationsChangeTheVectorAndReturnAnIndependentCopy) {
    struct Case {
        std::string name;
        std::function<CVector(CVector&)> apply;
        CVector expected;
    };
    const CVector v(4.0, -5.0, 0.5);
    const std::vector<Case> cases = {
        {"+=", [&](CVector& u) { return u += v; }, CVector(5.0, -3.0, 3.5)},
        {"-=", [&](CVector& u) { return u -= v; }, CVector(-3.0, 7.0, 2.5)},
        {"unary -", [](CVector& u) { return -u; }, CVector(-1.0, -2.0, -3.0)},
        {"*= vector", [&](CVector& u) { return u *= v; }, CVector(4.0, -10.0, 1.5)},
        {"*= double", [](CVector& u) { return u *= 2.5; }, CVector(2.5, 5.0, 7.5)},
        {"*= float", [](CVector& u) { return u *= 0.5f; }, CVector(0.5, 1.0, 1.5)},
        {"/= float", [](CVector& u) { return u /= 4.0f; }, CVector(0.25, 0.5, 0.75)},
        {"Cross", [&](CVector& u) { return u.Cross(v); }, CVector(16.0, 11.5, -13.0)},
        {"Normalise",
         [](CVector& u) {
             // (3, 0, 4) has length 5, so the factor is 0.2. In double precision 3 × 0.2 is
             // 0.6000000000000001, which is why the expected x is not 0.6.
             u = CVector(3.0, 0.0, 4.0);
             return u.Normalise();
         },
         CVector(0.6000000000000001, 0.0, 0.8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVector u(1.0, 2.0, 3.0);
        CVector result = c.apply(u);
        ExpectComponents(u, c.expected.GetX(), c.expected.GetY(), c.expected.GetZ());
        ExpectComponents(result, c.expected.GetX(), c.expected.GetY(), c.expected.GetZ());

        // The result is a copy, not a reference to u.
        result += CVector(100.0, 100.0, 100.0);
        ExpectComponents(u, c.expected.GetX(), c.expected.GetY(), c.expected.GetZ());
    }
}

TEST(CVector, ChainedCompoundOperatorsActOnTheCopy) {
    // The first += makes u (2, 3, 4) and returns a copy. The second adds its tens to that
    // temporary, so they never reach u.
    CVector u(1.0, 1.0, 1.0);
    (u += CVector(1.0, 2.0, 3.0)) += CVector(10.0, 10.0, 10.0);
    ExpectComponents(u, 2.0, 3.0, 4.0);

    // Plain assignment hands back a copy as well. If it returned a reference, the subtraction
    // would leave w at zero.
    CVector w(1.0, 2.0, 3.0);
    (w = CVector(7.0, 8.0, 9.0)) -= CVector(7.0, 8.0, 9.0);
    ExpectComponents(w, 7.0, 8.0, 9.0);
}

TEST(CVector, DiscardedUnaryMinusNegates) {
    CVector n(0.25, -2.0, 0.0);
    -n;
    ExpectComponents(n, -0.25, 2.0, -0.0);
    // The sign bit has to be read directly, since -0.0 compares equal to 0.0 and the check above
    // would accept either.
    EXPECT_TRUE(std::signbit(n.GetZ()));
}

TEST(CVector, FloatScalarsAreWidenedNotRoundedAgain) {
    CVector u(3.0, -7.0, 1e10);
    u *= 0.1f;
    // 0.1f widens to about 0.1000000015, and the products are then taken in double. Rounding them
    // to float, or using the double 0.1, would give other values.
    const double s = static_cast<double>(0.1f);
    ExpectComponents(u, 3.0 * s, -7.0 * s, 1e10 * s);
    EXPECT_NE(u.GetX(), 3.0 * 0.1);
}

TEST(CVector, DivisionMultipliesByTheReciprocal) {
    CVector u(5.0, 1.0, -5.0);
    // 3.0f widens exactly, so a difference from 5 / 3 can come only from multiplying by the
    // reciprocal.
    u /= 3.0f;
    // 5 × (1/3) and 5 / 3 differ in the last place.
    ExpectComponents(u, 1.6666666666666665, 1.0 / 3.0, -1.6666666666666665);
    EXPECT_NE(u.GetX(), 5.0 / 3.0);
}

TEST(CVector, DotSumsZThenYThenX) {
    // Doubles near 1e16 lie 2 apart, so a lone 1 vanishes there. Starting with z gives -1e16 +
    // 1e16 = 0, and adding x = 1 last keeps it.
    const CVector u(1.0, 1e16, -1e16);
    const CVector ones(1.0, 1.0, 1.0);
    // Summed x first the 1 would be lost: (1 + 1e16) − 1e16 = 0.
    EXPECT_EQ(u.Dot(ones), 1.0);
    // With the operands swapped the order still goes by component, so the result stays the same.
    EXPECT_EQ(ones.Dot(u), 1.0);
}

TEST(CVector, LengthSumsXThenYThenZ) {
    const CVector u(1.0, 1.0, 1e8);
    // (1 + 1) + 1e16 keeps the 2; summed z first both ones would be lost.
    EXPECT_EQ(u.Length(), std::sqrt(1e16 + 2.0));
    // The root is about 1e8 + 1e-8. Neighbouring doubles there are about 1.5e-8 apart, so it
    // rounds to the next one above 1e8 and the difference stays visible.
    EXPECT_NE(u.Length(), 1e8);
    EXPECT_EQ(CVector(3.0, 4.0, 12.0).Length(), 13.0);
}

TEST(CVector, NormaliseDividesByTheLengthRoundedToSinglePrecision) {
    struct Case {
        CVector v;
    };
    const Case cases[] = {
        {CVector(1.0, 1.0, 1.0)},
        {CVector(5.0, 6.0, 7.0)},
        {CVector(-11.0, 12.0, 13.0)},
        {CVector(1e-3, 2e5, -7.25)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v.GetX() << ", " << c.v.GetY() << ", " << c.v.GetZ());
        const double length = c.v.Length();
        // Guards the test data: a length that fits a float exactly would give the same result with
        // or without the rounding, and the case would prove nothing.
        ASSERT_NE(static_cast<double>(static_cast<float>(length)), length);
        const double k = 1.0 / static_cast<double>(static_cast<float>(length));

        CVector n = c.v;
        n.Normalise();
        ExpectComponents(n, c.v.GetX() * k, c.v.GetY() * k, c.v.GetZ() * k);
        EXPECT_NE(n.GetY(), c.v.GetY() / length);
        // Rounding the length to float shifts it by at most about 6e-8 of its size, so the result
        // misses length 1 by less than this tolerance.
        EXPECT_NEAR(n.Length(), 1.0, 1e-7);
    }
}

TEST(CVector, NormaliseMultipliesRatherThanDivides) {
    // For (5, 6, 7) two components differ between × (1/L) and / L.
    const CVector v(5.0, 6.0, 7.0);
    // Both sides use the same rounded length, which leaves multiplication against division as the
    // one thing compared.
    const double fl = static_cast<double>(static_cast<float>(v.Length()));
    CVector n = v;
    n.Normalise();
    const int differing =
        (n.GetX() != v.GetX() / fl) + (n.GetY() != v.GetY() / fl) + (n.GetZ() != v.GetZ() / fl);
    EXPECT_GT(differing, 0);
}

TEST(CVector, NormaliseKeepsAFloatLengthExact) {
    CVector n(3.0, 4.0, 0.0);
    n.Normalise();
    ExpectComponents(n, 3.0 * 0.2, 4.0 * 0.2, 0.0);
    // 3 × 0.2 lies one step above 0.6, so this check allows the few last-place units that
    // EXPECT_DOUBLE_EQ tolerates.
    EXPECT_DOUBLE_EQ(n.GetX(), 0.6);
    EXPECT_DOUBLE_EQ(n.GetY(), 0.8);
}

// The length is 0, its reciprocal is infinity, and 0 × infinity is NaN in each component. Callers
// that may hold a zero vector have to test for it before normalising.
TEST(CVector, NormalisingZeroGivesNaN) {
    CVector n;
    const CVector result = n.Normalise();
    EXPECT_TRUE(std::isnan(n.GetX()));
    EXPECT_TRUE(std::isnan(n.GetY()));
    EXPECT_TRUE(std::isnan(n.GetZ()));
    EXPECT_TRUE(std::isnan(result.GetX()));
}

TEST(CVector, Cross) {
    struct Case {
        CVector u, v, expected;
    };
    // The first four rows fix handedness: x × y = z, and swapping the operands flips the sign. For
    // (1, 2, 3) × (4, 5, 6) the y term is 3 × 4 - 1 × 6 = 6; reading the new x of -3 instead would
    // give 30.
    const Case cases[] = {
        {CVector(1, 0, 0), CVector(0, 1, 0), CVector(0, 0, 1)},
        {CVector(0, 1, 0), CVector(0, 0, 1), CVector(1, 0, 0)},
        {CVector(0, 0, 1), CVector(1, 0, 0), CVector(0, 1, 0)},
        {CVector(0, 1, 0), CVector(1, 0, 0), CVector(0, 0, -1)},
        // Every term from the old components, not from ones already replaced.
        {CVector(1, 2, 3), CVector(4, 5, 6), CVector(-3, 6, -3)},
        {CVector(2, -1, 0.5), CVector(2, -1, 0.5), CVector(0, 0, 0)},
    };
    for (const Case& c : cases) {
        CVector u = c.u;
        u.Cross(c.v);
        ExpectComponents(u, c.expected.GetX(), c.expected.GetY(), c.expected.GetZ());
    }
}

TEST(CVector, CrossWithItselfIsZero) {
    CVector u(1.0, 2.0, 3.0);
    // The argument is the vector being overwritten. Saving just the vector's own old components is
    // not enough: with the argument's x already 0, y would become 3 × 0 - 1 × 3 = -3.
    u.Cross(u);
    ExpectComponents(u, 0.0, 0.0, 0.0);
}

TEST(CVector, MinAndMaxTakeTheArgumentOnTies) {
    const CVector u(1.0, 5.0, -2.0);
    const CVector v(3.0, 2.0, -2.0);
    ExpectComponents(u.Min(v), 1.0, 2.0, -2.0);
    ExpectComponents(u.Max(v), 3.0, 5.0, -2.0);
    ExpectComponents(u, 1.0, 5.0, -2.0);

    // Signed zeros compare equal, so the tie shows which side was taken.
    const CVector plusMinus(0.0, -0.0, 1.0);
    const CVector minusPlus(-0.0, 0.0, 1.0);
    const CVector lo = plusMinus.Min(minusPlus);
    const CVector hi = plusMinus.Max(minusPlus);
    EXPECT_TRUE(std::signbit(lo.GetX()));
    EXPECT_FALSE(std::signbit(lo.GetY()));
    EXPECT_TRUE(std::signbit(hi.GetX()));
    EXPECT_FALSE(std::signbit(hi.GetY()));
}

// A comparison with NaN is false, so the argument is taken. A NaN in the vector itself is
// therefore replaced by 2.0, while one in the argument comes through, and swapping the operands
// changes the result.
TEST(CVector, MinAndMaxWithNaNTakeTheArgument) {
    const double nan = std::nan("");
    const CVector u(nan, 1.0, 1.0);
    const CVector v(2.0, nan, 1.0);
    const CVector lo = u.Min(v);
    EXPECT_EQ(lo.GetX(), 2.0);
    EXPECT_TRUE(std::isnan(lo.GetY()));
    const CVector hi = u.Max(v);
    EXPECT_EQ(hi.GetX(), 2.0);
    EXPECT_TRUE(std::isnan(hi.GetY()));
}

TEST(CVector, Rotate) {
    struct Case {
        float a, b, c, d;
        CVector v, expected;
    };
    const double a6 = static_cast<double>(0.6f);
    const double b8 = static_cast<double>(0.8f);
    // The rows fit two successive turns. The first uses a and b: x' = ax - bz and t = bx + az. The
    // second uses c and d: y' = dt - cy and z' = -(ct + dy). In the second row x' = -3 and t = 1,
    // so y' = -2 and z' = -1.
    const Case cases[] = {
        {1.0f, 0.0f, 0.0f, 1.0f, CVector(1, 2, 3), CVector(1, 3, -2)},
        {0.0f, 1.0f, 1.0f, 0.0f, CVector(1, 2, 3), CVector(-3, -2, -1)},
        {0.0f, 1.0f, 0.0f, 1.0f, CVector(1, 2, 3), CVector(-3, 1, -2)},
        // The coefficients are widened: 0.6f is not 0.6.
        {0.6f, 0.8f, 0.0f, 1.0f, CVector(1, 0, 0), CVector(a6, b8, 0.0)},
    };
    for (const Case& c : cases) {
        const CVector before = c.v;
        const CVector r = c.v.Rotate(c.a, c.b, c.c, c.d);
        EXPECT_EQ(r.GetX(), c.expected.GetX());
        EXPECT_EQ(r.GetY(), c.expected.GetY());
        EXPECT_EQ(r.GetZ(), c.expected.GetZ());
        ExpectComponents(c.v, before.GetX(), before.GetY(), before.GetZ());
    }
}

TEST(CVector, RotateByUnitPairsKeepsTheLength) {
    const CVector v(3.0, -4.0, 12.0);
    const float angles[] = {0.1f, 1.0f, 2.5f, -0.7f};
    for (float first : angles) {
        for (float second : angles) {
            const CVector r =
                v.Rotate(std::cos(first), std::sin(first), std::cos(second), std::sin(second));
            // The length is √(9 + 16 + 144) = 13. Sine and cosine are floats whose squares add up
            // to 1 only approximately, hence the tolerance.
            EXPECT_NEAR(r.Length(), 13.0, 1e-5);
        }
    }
}
