// The kernels' errors against 256-bit values: the bounds the rounding test relies on, with
// room to spare (the test assumes errors a thousand times larger).

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "maths/CMathsKernels.h"
#include "maths/CQuickKernels.h"
#include "tests/maths/MpfrOracle.h"

namespace {

using EFunction = CMpfrOracle::EFunction;

// A pair of doubles carries about 106 bits, so this allows an error of 2^12 units of 2^-106. A
// thousand times more, about 2^-84, is what the rounding test assumes.
constexpr double kBound = 0x1p-94;

double Uniform(std::mt19937_64& random, double low, double high) {
    // Shifting by 11 keeps the top 53 of 64 bits, which a double holds exactly, so the unit value
    // is below 1. The final sum can still round up to high: 1 + (1 - 2^-53) gives 2.
    return low + (high - low) * (static_cast<double>(random() >> 11) * 0x1p-53);
}

// A logarithm kernel's worst error over positive doubles everywhere, and close to 1 on both
// sides, where the table's cell is exact.
double WorstLogError(CDoubleDouble (*log)(double)) {
    // The fixed seed gives every kernel the same arguments, so their worst errors can be compared
    // and a failure repeats.
    std::mt19937_64 random(11);
    double worst = 0.0;
    for (int i = 0; i < 20000; ++i) {
        // Drawing the exponent uniformly gives tiny and huge magnitudes equal weight, subnormals
        // included.
        const double wide = std::ldexp(Uniform(random, 1.0, 2.0),
                                       static_cast<int>(Uniform(random, -1074.0, 1024.0)));
        const double near = 1.0 + std::ldexp(Uniform(random, -1.0, 1.0),
                                             static_cast<int>(Uniform(random, -52.0, -1.0)));
        for (const double x : {wide, near}) {
            // The logarithm of 1 is zero, where a relative error has no meaning; near can round to
            // exactly 1 when its offset is tiny.
            if (x == 1.0 || !(x > 0.0)) {
                continue;
            }
            const CDoubleDouble value = log(x);
            worst = std::fmax(
                worst, CMpfrOracle::RelativeError(EFunction::Log, x, 0.0, value.m_hi, value.m_lo));
        }
    }
    // The edges of every table cell, where the reduced argument is largest.
    for (int j = -160; j <= 220; ++j) {
        // Cells are 1/512 wide and centred on 1 + j/512, so offsets of ±0.5 land on their edges.
        for (const double offset : {-0.5, -0.49, -0.25, 0.25, 0.49, 0.5}) {
            const double m = 1.0 + (j + offset) / 512.0;
            // The range of j overshoots on both sides, from about 0.687 to 1.431, and is trimmed
            // here to roughly √½ to √2.
            if (m < 0.7071 || m > 1.4142 || m == 1.0) {
                continue;
            }
            // Exponent 0 leaves the logarithm of m alone. With -1 and m near 1.414 the terms
            // partly cancel: 0.3466 - 0.6931 = -0.3466. With -1022, an m below 1 makes x
            // subnormal.
            for (const int e : {-1074, -1022, -1, 0, 1, 1023}) {
                const double x = e == -1074 ? m * 0x1p-1074 * 0x1p52 : std::ldexp(m, e);
                const CDoubleDouble value = log(x);
                worst = std::fmax(worst, CMpfrOracle::RelativeError(EFunction::Log, x, 0.0,
                                                                    value.m_hi, value.m_lo));
            }
        }
    }
    return worst;
}

// An exponential kernel's worst error over pairs z with |z| ≤ 746.
double WorstExpError(CDoubleDouble (*exp)(const CDoubleDouble&, int*)) {
    std::mt19937_64 random(12);
    double worst = 0.0;
    for (int i = 0; i < 20000; ++i) {
        const double hi = Uniform(random, -746.0, 746.0);
        // At most 2^-54 of hi, so lo stays within half a unit of hi's last place and meets
        // FastTwoSum's need for the larger term first.
        const double lo = hi * 0x1p-54 * Uniform(random, -1.0, 1.0);
        const CDoubleDouble z = CDoubleDouble::FastTwoSum(hi, lo);
        int exponent = 0;
        // The result is value × 2^exponent. The power of two stays apart because e^746 overflows a
        // double and e^-746 vanishes.
        const CDoubleDouble value = exp(z, &exponent);
        worst = std::fmax(worst, CMpfrOracle::RelativeError(EFunction::Exp, z.m_hi, z.m_lo,
                                                            value.m_hi, value.m_lo, exponent));
        // This range fixes the exponent: e^1 = 2.718 has to come back as about 1.359 with exponent
        // 1.
        EXPECT_TRUE(value.m_hi >= 0.99 && value.m_hi < 2.0) << hi;
    }
    return worst;
}

CDoubleDouble QuickExp(const CDoubleDouble& z, int* exponent) {
    // With 1.0 as its first argument the kernel yields e^z alone, which fits the signature
    // WorstExpError takes.
    return CQuickKernels::Exp(1.0, z, exponent);
}

// The whole-power kernel's worst error relative to its bound 3 n² u², u = 2^-53, over bases
// near 1 (the cosines that shading raises) and anywhere the power stays in range; every power
// the kernel declines must be outside [2^-900, 2^900].
double WorstWholePowerRatio() {
    std::mt19937_64 random(15);
    double worst = 0.0;
    for (int i = 0; i < 20000; ++i) {
        // The cast drops the fraction, so n runs from 2 to 1024.
        const auto n = static_cast<unsigned>(Uniform(random, 2.0, 1025.0));
        const double near = 1.0 + std::ldexp(Uniform(random, -1.0, 1.0),
                                             static_cast<int>(Uniform(random, -53.0, -1.0)));
        // Dividing by n keeps x^n within 2^±900; for n = 100, x lies between 2^-9 and 2^9.
        const double wide = std::exp2(Uniform(random, -1.0, 1.0) * 900.0 / n);
        // The third base is n × 2^-974, whose power is far below 2^-900 (2^-1946 for n = 2), so it
        // exercises the declined case.
        for (const double x : {near, wide, std::nextafter(0.0, 1.0) * 0x1p100 * n}) {
            CDoubleDouble value;
            if (!CQuickKernels::WholePower(x, n, &value)) {
                // Works with the logarithm because x^n itself could overflow or vanish. The limit
                // of 899 leaves a margin of 1 for rounding at the border.
                const double log2 = n * std::log2(x);
                EXPECT_TRUE(log2 < -899.0 || log2 > 899.0) << x << "^" << n;
                continue;
            }
            // The bound grows with n: 12 × 2^-106 for n = 2, but about 2^-84.4 for n = 1024.
            // Dividing by it lets one figure, to be kept below 1, cover every n.
            const double bound = 3.0 * n * n * 0x1p-106;
            worst = std::fmax(
                worst, CMpfrOracle::PowerRelativeError(x, n, value.m_hi, value.m_lo) / bound);
        }
    }
    return worst;
}

}  // namespace

TEST(CMathsKernels, WholePowerIsWithinItsBound) {
    for (const bool fused : {true, false}) {
        CQuickKernels::SetFusedUsed(fused);
        EXPECT_LT(WorstWholePowerRatio(), 1.0) << (fused ? "fused" : "plain");
    }
    // The switch is shared by the whole process, so it must be put back for later tests. The
    // checks above use EXPECT, which does not leave early on failure.
    CQuickKernels::SetFusedUsed(true);
}

TEST(CMathsKernels, LogIsWithinItsBound) {
    const double worst = WorstLogError(CMathsKernels::Log);
    EXPECT_LT(worst, kBound) << std::log2(worst);
    const double quick = WorstLogError(CQuickKernels::Log);
    // The quick kernel is held to a looser bound than the accurate one. The message shows the
    // error as a power of two, to compare with the -70 here.
    EXPECT_LT(quick, 0x1p-70) << std::log2(quick);
}

TEST(CMathsKernels, ExpIsWithinItsBound) {
    const double worst = WorstExpError(CMathsKernels::Exp);
    EXPECT_LT(worst, kBound) << std::log2(worst);
    const double quick = WorstExpError(QuickExp);
    EXPECT_LT(quick, 0x1p-66) << std::log2(quick);
}

TEST(CMathsKernels, SinAndCosAreWithinTheirBound) {
    std::mt19937_64 random(13);
    double worst = 0.0;
    double quick = 0.0;
    for (int i = 0; i < 20000; ++i) {
        // Even rounds cover a little more than ±π/4 (0.785); odd ones go down to tiny arguments,
        // where the sine nears zero and its relative error is hardest to keep small.
        const double hi = i % 2 == 0 ? Uniform(random, -0.8, 0.8)
                                     : std::ldexp(Uniform(random, -1.0, 1.0),
                                                  static_cast<int>(Uniform(random, -60.0, -1.0)));
        const CDoubleDouble r =
            CDoubleDouble::FastTwoSum(hi, hi * 0x1p-54 * Uniform(random, -1.0, 1.0));
        const CDoubleDouble sine = CMathsKernels::SinCos(r, false);
        const CDoubleDouble cosine = CMathsKernels::SinCos(r, true);
        // The oracle receives both halves of r, so the kernel is judged on the exact pair it was
        // given.
        worst = std::fmax(worst, CMpfrOracle::RelativeError(EFunction::Sin, r.m_hi, r.m_lo,
                                                            sine.m_hi, sine.m_lo));
        worst = std::fmax(worst, CMpfrOracle::RelativeError(EFunction::Cos, r.m_hi, r.m_lo,
                                                            cosine.m_hi, cosine.m_lo));
        const CDoubleDouble quickSine = CQuickKernels::SinCos(r, false);
        const CDoubleDouble quickCosine = CQuickKernels::SinCos(r, true);
        quick = std::fmax(quick, CMpfrOracle::RelativeError(EFunction::Sin, r.m_hi, r.m_lo,
                                                            quickSine.m_hi, quickSine.m_lo));
        quick = std::fmax(quick, CMpfrOracle::RelativeError(EFunction::Cos, r.m_hi, r.m_lo,
                                                            quickCosine.m_hi, quickCosine.m_lo));
    }
    EXPECT_LT(worst, kBound) << std::log2(worst);
    EXPECT_LT(quick, 0x1p-64) << std::log2(quick);
}

TEST(CMathsKernels, AtanIsWithinItsBound) {
    std::mt19937_64 random(14);
    double worst = 0.0;
    double quick = 0.0;
    for (int i = 0; i < 20000; ++i) {
        // Odd rounds spread the argument over some 400 powers of two, which uniform draws would
        // almost never reach.
        const double hi = i % 2 == 0 ? Uniform(random, 0.0, 1.0)
                                     : std::ldexp(Uniform(random, 0.5, 1.0),
                                                  static_cast<int>(Uniform(random, -400.0, 0.0)));
        const CDoubleDouble u =
            CDoubleDouble::FastTwoSum(hi, hi * 0x1p-54 * Uniform(random, -1.0, 1.0));
        // Keeps the pair's sum at or below 1. A high half of exactly 1 still qualifies when the
        // low half is zero or negative.
        if (u.m_hi > 1.0 || (u.m_hi == 1.0 && u.m_lo > 0.0)) {
            continue;
        }
        const CDoubleDouble atan = CMathsKernels::Atan(u);
        worst = std::fmax(worst, CMpfrOracle::RelativeError(EFunction::Atan, u.m_hi, u.m_lo,
                                                            atan.m_hi, atan.m_lo));
        const CDoubleDouble quickAtan = CQuickKernels::Atan(u);
        quick = std::fmax(quick, CMpfrOracle::RelativeError(EFunction::Atan, u.m_hi, u.m_lo,
                                                            quickAtan.m_hi, quickAtan.m_lo));
    }
    EXPECT_LT(worst, kBound) << std::log2(worst);
    EXPECT_LT(quick, 0x1p-64) << std::log2(quick);
}

TEST(CQuickKernels, PlainOperationsAreWithinTheBoundsToo) {
    // The seeds match those of the earlier tests, so these runs differ from them only in how the
    // kernels do their arithmetic. Both errors are computed before the switch is put back.
    CQuickKernels::SetFusedUsed(false);
    const double log = WorstLogError(CQuickKernels::Log);
    const double exp = WorstExpError(QuickExp);
    CQuickKernels::SetFusedUsed(true);
    EXPECT_LT(log, 0x1p-70) << std::log2(log);
    EXPECT_LT(exp, 0x1p-66) << std::log2(exp);
}
