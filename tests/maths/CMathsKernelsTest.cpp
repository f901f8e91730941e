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

constexpr double kBound = 0x1p-94;

double Uniform(std::mt19937_64& random, double low, double high) {
    return low + (high - low) * (static_cast<double>(random() >> 11) * 0x1p-53);
}

// A logarithm kernel's worst error over positive doubles everywhere, and close to 1 on both
// sides, where the table's cell is exact.
double WorstLogError(CDoubleDouble (*log)(double)) {
    std::mt19937_64 random(11);
    double worst = 0.0;
    for (int i = 0; i < 20000; ++i) {
        const double wide = std::ldexp(Uniform(random, 1.0, 2.0),
                                       static_cast<int>(Uniform(random, -1074.0, 1024.0)));
        const double near = 1.0 + std::ldexp(Uniform(random, -1.0, 1.0),
                                             static_cast<int>(Uniform(random, -52.0, -1.0)));
        for (const double x : {wide, near}) {
            if (x == 1.0 || !(x > 0.0)) {
                continue;
            }
            const CDoubleDouble value = log(x);
            worst = std::fmax(
                worst, CMpfrOracle::RelativeError(EFunction::Log, x, 0.0, value.m_hi, value.m_lo));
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
        const double lo = hi * 0x1p-54 * Uniform(random, -1.0, 1.0);
        const CDoubleDouble z = CDoubleDouble::FastTwoSum(hi, lo);
        int exponent = 0;
        const CDoubleDouble value = exp(z, &exponent);
        worst = std::fmax(worst, CMpfrOracle::RelativeError(EFunction::Exp, z.m_hi, z.m_lo,
                                                            value.m_hi, value.m_lo, exponent));
        EXPECT_TRUE(value.m_hi >= 0.99 && value.m_hi < 2.0) << hi;
    }
    return worst;
}

CDoubleDouble QuickExp(const CDoubleDouble& z, int* exponent) {
    return CQuickKernels::Exp(1.0, z, exponent);
}

}  // namespace

TEST(CMathsKernels, LogIsWithinItsBound) {
    const double worst = WorstLogError(CMathsKernels::Log);
    EXPECT_LT(worst, kBound) << std::log2(worst);
    const double quick = WorstLogError(CQuickKernels::Log);
    EXPECT_LT(quick, 0x1p-76) << std::log2(quick);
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
    for (int i = 0; i < 20000; ++i) {
        const double hi = i % 2 == 0 ? Uniform(random, -0.8, 0.8)
                                     : std::ldexp(Uniform(random, -1.0, 1.0),
                                                  static_cast<int>(Uniform(random, -60.0, -1.0)));
        const CDoubleDouble r =
            CDoubleDouble::FastTwoSum(hi, hi * 0x1p-54 * Uniform(random, -1.0, 1.0));
        const CDoubleDouble sine = CMathsKernels::SinCos(r, false);
        const CDoubleDouble cosine = CMathsKernels::SinCos(r, true);
        worst = std::fmax(worst, CMpfrOracle::RelativeError(EFunction::Sin, r.m_hi, r.m_lo,
                                                            sine.m_hi, sine.m_lo));
        worst = std::fmax(worst, CMpfrOracle::RelativeError(EFunction::Cos, r.m_hi, r.m_lo,
                                                            cosine.m_hi, cosine.m_lo));
    }
    EXPECT_LT(worst, kBound) << std::log2(worst);
}

TEST(CMathsKernels, AtanIsWithinItsBound) {
    std::mt19937_64 random(14);
    double worst = 0.0;
    for (int i = 0; i < 20000; ++i) {
        const double hi = i % 2 == 0 ? Uniform(random, 0.0, 1.0)
                                     : std::ldexp(Uniform(random, 0.5, 1.0),
                                                  static_cast<int>(Uniform(random, -400.0, 0.0)));
        const CDoubleDouble u =
            CDoubleDouble::FastTwoSum(hi, hi * 0x1p-54 * Uniform(random, -1.0, 1.0));
        if (u.m_hi > 1.0 || (u.m_hi == 1.0 && u.m_lo > 0.0)) {
            continue;
        }
        const CDoubleDouble atan = CMathsKernels::Atan(u);
        worst = std::fmax(worst, CMpfrOracle::RelativeError(EFunction::Atan, u.m_hi, u.m_lo,
                                                            atan.m_hi, atan.m_lo));
    }
    EXPECT_LT(worst, kBound) << std::log2(worst);
}

TEST(CQuickKernels, FusedAndDekkerProductsGiveTheSamePairs) {
    if (!CQuickKernels::GetFusedUsed()) {
        GTEST_SKIP() << "no fused multiply-add here";
    }
    std::mt19937_64 random(15);
    int differences = 0;
    for (int i = 0; i < 200000; ++i) {
        const double x = std::ldexp(Uniform(random, 1.0, 2.0),
                                    static_cast<int>(Uniform(random, -1074.0, 1024.0)));
        const double y = Uniform(random, -700.0, 700.0) / std::fabs(std::log(x));
        CDoubleDouble pairs[2][2];
        int exponents[2] = {0, 0};
        for (const bool fused : {true, false}) {
            CQuickKernels::SetFusedUsed(fused);
            pairs[fused][0] = CQuickKernels::Log(x);
            pairs[fused][1] = CQuickKernels::Exp(y, pairs[fused][0], &exponents[fused]);
        }
        for (int k = 0; k < 2; ++k) {
            differences +=
                pairs[0][k].m_hi != pairs[1][k].m_hi || pairs[0][k].m_lo != pairs[1][k].m_lo;
        }
        differences += exponents[0] != exponents[1];
    }
    CQuickKernels::SetFusedUsed(true);
    EXPECT_EQ(differences, 0);
}
