#include "maths/CMathsKernels.h"

#include <bit>
#include <cstdint>

#include "maths/CExactMaths.h"

namespace {

using DD = CDoubleDouble;

// The logarithm's table: j from −kLogBelow to kLogAbove, for the points 1 + j / 256 that cover
// [√½, √2].
constexpr int kLogBelow = 76;
constexpr int kLogAbove = 107;
constexpr int kLogCells = kLogBelow + kLogAbove + 1;
// The arcs of the sine's and the arctangent's tables: i / 64 up to these.
constexpr int kSinCells = 53;
constexpr int kAtanCells = 65;

/** \brief The tables and the constants that are not exact in double, each the nearest pair to
 * its exact value, computed once by the multiple-precision library. */
struct STables {
    STables() {
        for (int j = -kLogBelow; j <= kLogAbove; ++j) {
            // Any double near 1 / (1 + j / 256) will do: m × it is taken exactly.
            const double reciprocal = 1.0 / (1.0 + j / 256.0);
            m_reciprocal[j + kLogBelow] = reciprocal;
            m_minusLog[j + kLogBelow] = -CExactMaths::Log(reciprocal);
        }
        CExactMaths::Ln2Split(1.0, 42, m_ln2);
        CExactMaths::Ln2Split(1.0 / 128.0, 35, m_ln2By128);
        for (int j = 0; j < 128; ++j) {
            m_exp2[j] = CExactMaths::Exp2(j / 128.0);
        }
        for (int i = 0; i < kSinCells; ++i) {
            m_sin[i] = CExactMaths::Sin(i / 64.0, false);
            m_cos[i] = CExactMaths::Sin(i / 64.0, true);
        }
        for (int i = 0; i < kAtanCells; ++i) {
            m_atan[i] = CExactMaths::Atan(i / 64.0);
        }
        double parts[3];
        CExactMaths::PiSplit(0.5, 53, parts);
        m_halfPi = DD(parts[0], parts[1]);
        CExactMaths::PiSplit(1.0, 53, parts);
        m_pi = DD(parts[0], parts[1]);
        CExactMaths::PiSplit(0.5, 33, m_halfPiParts);
        m_third = CExactMaths::Reciprocal(3.0);
        m_fifth = CExactMaths::Reciprocal(5.0);
        m_sixth = CExactMaths::Reciprocal(6.0);
        m_seventh = CExactMaths::Reciprocal(7.0);
        m_24th = CExactMaths::Reciprocal(24.0);
        m_120th = CExactMaths::Reciprocal(120.0);
    }

    double m_reciprocal[kLogCells];
    DD m_minusLog[kLogCells];
    // ln 2 with a high part of 42 bits, so that e × it is exact for |e| < 2^11.
    double m_ln2[3];
    // ln 2 / 128 with a high part of 35 bits, so that k × it is exact for |k| < 2^18.
    double m_ln2By128[3];
    DD m_exp2[128];
    DD m_sin[kSinCells];
    DD m_cos[kSinCells];
    DD m_atan[kAtanCells];
    DD m_halfPi;
    DD m_pi;
    double m_halfPiParts[3];
    DD m_third;
    DD m_fifth;
    DD m_sixth;
    DD m_seventh;
    DD m_24th;
    DD m_120th;
};

const STables& Tables() {
    static const STables s_tables;
    return s_tables;
}

// The nearest whole number to a (|a| < 2^30), as the conversion toward zero gives it.
int Nearest(double a) {
    return static_cast<int>(a < 0.0 ? a - 0.5 : a + 0.5);
}

}  // namespace

CDoubleDouble CMathsKernels::Log(double x) {
    const STables& t = Tables();
    // x = 2^e × m with m in [√½, √2].
    int e = 0;
    if (x < 0x1p-1022) {
        x *= 0x1p54;
        e = -54;
    }
    const auto bits = std::bit_cast<std::uint64_t>(x);
    e += static_cast<int>(bits >> 52) - 1023;
    double m = std::bit_cast<double>((bits & 0x000fffffffffffffu) | 0x3ff0000000000000u);
    if (m > 1.4142135623730951) {
        m *= 0.5;
        ++e;
    }
    // m × r − 1 = t exactly, |t| < 2^-8.5, with r near 1 / (1 + j / 256); r = 1 at j = 0, where
    // t = m − 1 and the result keeps its relative accuracy however close x is to 1.
    const int j = Nearest((m - 1.0) * 256.0);
    DD u(m - 1.0);
    if (j != 0) {
        const DD p = DD::TwoProduct(m, t.m_reciprocal[j + kLogBelow]);
        u = DD::TwoSum(p.m_hi - 1.0, p.m_lo);
    }
    // ln(1 + t) = t − t²/2 + t³/3 − ...: the terms from t^7 on are below 2^-53.8 |t|, and the
    // series is cut after t^13 (the rest is below 2^-105 |t|).
    const double h = u.m_hi;
    const double tail =
        1.0 / 7 + h * (-1.0 / 8 +
                       h * (1.0 / 9 + h * (-1.0 / 10 + h * (1.0 / 11 + h * (-1.0 / 12 + h / 13)))));
    DD q = -t.m_sixth + h * tail;
    q = t.m_fifth + u * q;
    q = u * q + -0.25;
    q = t.m_third + u * q;
    q = u * q + -0.5;
    q = u * q + 1.0;
    DD result = u * q;
    if (j != 0) {
        // Both terms are below 0.35; where they have opposite signs the sum is at least half
        // the larger, so the relative error at most doubles.
        result = t.m_minusLog[j + kLogBelow] + result;
    }
    if (e != 0) {
        const double scale = static_cast<double>(e);
        const DD middle = DD::TwoProduct(scale, t.m_ln2[1]);
        DD whole = DD::TwoSum(scale * t.m_ln2[0], middle.m_hi);
        whole = DD::FastTwoSum(whole.m_hi, whole.m_lo + (middle.m_lo + scale * t.m_ln2[2]));
        // |e ln 2| ≥ 0.69 and |ln m| ≤ 0.35: no cancellation.
        result = whole + result;
    }
    return result;
}

CDoubleDouble CMathsKernels::Exp(const CDoubleDouble& z, int* exponent) {
    const STables& t = Tables();
    // z = k ln 2 / 128 + s, |s| ≤ ln 2 / 256 (a little more from rounding k's estimate).
    const int k = Nearest(z.m_hi * 184.66496523378731);
    const double kd = static_cast<double>(k);
    // Exact: k × the 35-bit part fits, and z is within a factor of two of it.
    const double high = z.m_hi - kd * t.m_ln2By128[0];
    const DD middle = DD::TwoProduct(kd, t.m_ln2By128[1]);
    DD s = DD::TwoSum(high, -middle.m_hi);
    s = DD::TwoSum(s.m_hi, s.m_lo + ((z.m_lo - middle.m_lo) - kd * t.m_ln2By128[2]));
    // e^s = 1 + s + s²/2 + ...: the terms from s^5 on are below 2^-49, and the series is cut
    // after s^10 (the rest is below 2^-118).
    const double h = s.m_hi;
    const double tail =
        1.0 / 120 +
        h * (1.0 / 720 + h * (1.0 / 5040 + h * (1.0 / 40320 + h * (1.0 / 362880 + h / 3628800))));
    DD p = t.m_24th + h * tail;
    p = t.m_sixth + s * p;
    p = s * p + 0.5;
    p = s * p + 1.0;
    p = s * p + 1.0;
    const int j = k & 127;
    *exponent = (k - j) / 128;
    return t.m_exp2[j] * p;
}

CDoubleDouble CMathsKernels::SinCos(const CDoubleDouble& r, bool cosine) {
    const STables& t = Tables();
    // r = i / 64 + b, |b| ≤ 1/128; r's high part minus i / 64 is exact (within a factor of two).
    const int i = Nearest(r.m_hi * 64.0);
    const DD b = DD::TwoSum(r.m_hi - i / 64.0, r.m_lo);
    const DD b2 = b * b;
    const double h = b2.m_hi;
    // sin b = b − b³/6 + b^5/120 − ..., cut after b^13 (the rest is below 2^-116 |b|); the
    // terms from b^7 on are below 2^-54 |b|.
    const double sinTail =
        -1.0 / 5040 + h * (1.0 / 362880 + h * (-1.0 / 39916800 + h * (1.0 / 6227020800)));
    DD sinSum = t.m_120th + h * sinTail;
    sinSum = -t.m_sixth + b2 * sinSum;
    const DD sinB = b + (b * b2) * sinSum;
    // cos b = 1 − b²/2 + b^4/24 − ..., cut after b^12 (the rest is below 2^-112); the terms
    // from b^6 on are below 2^-51.
    const double cosTail =
        -1.0 / 720 + h * (1.0 / 40320 + h * (-1.0 / 3628800 + h * (1.0 / 479001600)));
    DD cosSum = t.m_24th + h * cosTail;
    cosSum = b2 * cosSum + -0.5;
    const DD cosB = b2 * cosSum + 1.0;
    if (i == 0) {
        return cosine ? cosB : sinB;
    }
    const int n = i < 0 ? -i : i;
    const DD sinA = i < 0 ? -t.m_sin[n] : t.m_sin[n];
    const DD& cosA = t.m_cos[n];
    // With |a| ≥ 1/64 and |b| ≤ 1/128 the two products of the sine cancel at most to a third.
    return cosine ? cosA * cosB - sinA * sinB : sinA * cosB + cosA * sinB;
}

CDoubleDouble CMathsKernels::Atan(const CDoubleDouble& u) {
    const STables& t = Tables();
    // atan u = atan c + atan((u − c) / (1 + u c)), c = i / 64 nearest to u.
    const int i = Nearest(u.m_hi * 64.0);
    DD v = u;
    if (i != 0) {
        const double c = i / 64.0;
        const DD difference = DD::TwoSum(u.m_hi - c, u.m_lo);
        const DD denominator = (DD::TwoProduct(u.m_hi, c) + 1.0) + u.m_lo * c;
        v = difference / denominator;
    }
    // atan v = v − v³/3 + v^5/5 − ..., |v| ≤ 2^-7, cut after v^17 (the rest is below 2^-116 |v|);
    // the terms from v^9 on are below 2^-59 |v|.
    const DD v2 = v * v;
    const double h = v2.m_hi;
    const double tail = 1.0 / 9 + h * (-1.0 / 11 + h * (1.0 / 13 + h * (-1.0 / 15 + h / 17)));
    DD sum = -t.m_seventh + h * tail;
    sum = t.m_fifth + v2 * sum;
    sum = -t.m_third + v2 * sum;
    const DD atanV = v + (v * v2) * sum;
    return i == 0 ? atanV : t.m_atan[i] + atanV;
}

const CDoubleDouble& CMathsKernels::HalfPi() {
    return Tables().m_halfPi;
}

const CDoubleDouble& CMathsKernels::Pi() {
    return Tables().m_pi;
}

const double* CMathsKernels::HalfPiParts() {
    return Tables().m_halfPiParts;
}
