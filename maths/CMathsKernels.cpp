#include "maths/CMathsKernels.h"

#include "maths/CMathsTables.h"
#include "maths/CReduction.h"

namespace {

using DD = CDoubleDouble;
using T = CMathsTables;

}  // namespace

CDoubleDouble CMathsKernels::Log(double x) {
    int e = 0;
    const double m = CReduction::Mantissa(x, &e);
    // m × r − 1 = t exactly, |t| < 2^-8.5, with r near 1 / (1 + j / 256); r = 1 at j = 0, where
    // t = m − 1 and the result keeps its relative accuracy however close x is to 1.
    const int j = CReduction::Nearest((m - 1.0) * 256.0);
    DD u(m - 1.0);
    if (j != 0) {
        const DD p = DD::TwoProduct(m, T::kReciprocal[j + T::kLogBelow]);
        u = DD::TwoSum(p.m_hi - 1.0, p.m_lo);
    }
    // ln(1 + t) = t − t²/2 + t³/3 − ...: the terms from t^7 on are below 2^-53.8 |t|, and the
    // series is cut after t^13 (the rest is below 2^-105 |t|).
    const double h = u.m_hi;
    const double tail =
        1.0 / 7 + h * (-1.0 / 8 +
                       h * (1.0 / 9 + h * (-1.0 / 10 + h * (1.0 / 11 + h * (-1.0 / 12 + h / 13)))));
    DD q = -T::kSixth + h * tail;
    q = T::kFifth + u * q;
    q = u * q + -0.25;
    q = T::kThird + u * q;
    q = u * q + -0.5;
    q = u * q + 1.0;
    DD result = u * q;
    if (j != 0) {
        // Both terms are below 0.35; where they have opposite signs the sum is at least half
        // the larger, so the relative error at most doubles.
        result = T::kMinusLog[j + T::kLogBelow] + result;
    }
    if (e != 0) {
        const double scale = static_cast<double>(e);
        const DD middle = DD::TwoProduct(scale, T::kLn2[1]);
        DD whole = DD::TwoSum(scale * T::kLn2[0], middle.m_hi);
        whole = DD::FastTwoSum(whole.m_hi, whole.m_lo + (middle.m_lo + scale * T::kLn2[2]));
        // |e ln 2| ≥ 0.69 and |ln m| ≤ 0.35: no cancellation.
        result = whole + result;
    }
    return result;
}

CDoubleDouble CMathsKernels::Exp(const CDoubleDouble& z, int* exponent) {
    // z = k ln 2 / 128 + s, |s| ≤ ln 2 / 256 (a little more from rounding k's estimate).
    const int k = CReduction::Nearest(z.m_hi * 184.66496523378731);
    const double kd = static_cast<double>(k);
    // Exact: k × the 35-bit part fits, and z is within a factor of two of it.
    const double high = z.m_hi - kd * T::kLn2By128[0];
    const DD middle = DD::TwoProduct(kd, T::kLn2By128[1]);
    DD s = DD::TwoSum(high, -middle.m_hi);
    s = DD::TwoSum(s.m_hi, s.m_lo + ((z.m_lo - middle.m_lo) - kd * T::kLn2By128[2]));
    // e^s = 1 + s + s²/2 + ...: the terms from s^5 on are below 2^-49, and the series is cut
    // after s^10 (the rest is below 2^-118).
    const double h = s.m_hi;
    const double tail =
        1.0 / 120 +
        h * (1.0 / 720 + h * (1.0 / 5040 + h * (1.0 / 40320 + h * (1.0 / 362880 + h / 3628800))));
    DD p = T::k24th + h * tail;
    p = T::kSixth + s * p;
    p = s * p + 0.5;
    p = s * p + 1.0;
    p = s * p + 1.0;
    const int j = k & 127;
    *exponent = (k - j) / 128;
    return T::kExp2[j] * p;
}

CDoubleDouble CMathsKernels::SinCos(const CDoubleDouble& r, bool cosine) {
    // r = i / 64 + b, |b| ≤ 1/128; r's high part minus i / 64 is exact (within a factor of two).
    const int i = CReduction::Nearest(r.m_hi * 64.0);
    const DD b = DD::TwoSum(r.m_hi - i / 64.0, r.m_lo);
    const DD b2 = b * b;
    const double h = b2.m_hi;
    // sin b = b − b³/6 + b^5/120 − ..., cut after b^13 (the rest is below 2^-116 |b|); the
    // terms from b^7 on are below 2^-54 |b|.
    const double sinTail =
        -1.0 / 5040 + h * (1.0 / 362880 + h * (-1.0 / 39916800 + h * (1.0 / 6227020800)));
    DD sinSum = T::k120th + h * sinTail;
    sinSum = -T::kSixth + b2 * sinSum;
    const DD sinB = b + (b * b2) * sinSum;
    // cos b = 1 − b²/2 + b^4/24 − ..., cut after b^12 (the rest is below 2^-112); the terms
    // from b^6 on are below 2^-51.
    const double cosTail =
        -1.0 / 720 + h * (1.0 / 40320 + h * (-1.0 / 3628800 + h * (1.0 / 479001600)));
    DD cosSum = T::k24th + h * cosTail;
    cosSum = b2 * cosSum + -0.5;
    const DD cosB = b2 * cosSum + 1.0;
    if (i == 0) {
        return cosine ? cosB : sinB;
    }
    const int n = i < 0 ? -i : i;
    const DD sinA = i < 0 ? -T::kSin[n] : T::kSin[n];
    const DD& cosA = T::kCos[n];
    // With |a| ≥ 1/64 and |b| ≤ 1/128 the two products of the sine cancel at most to a third.
    return cosine ? cosA * cosB - sinA * sinB : sinA * cosB + cosA * sinB;
}

CDoubleDouble CMathsKernels::Atan(const CDoubleDouble& u) {
    // atan u = atan c + atan((u − c) / (1 + u c)), c = i / 64 nearest to u.
    const int i = CReduction::Nearest(u.m_hi * 64.0);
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
    DD sum = -T::kSeventh + h * tail;
    sum = T::kFifth + v2 * sum;
    sum = -T::kThird + v2 * sum;
    const DD atanV = v + (v * v2) * sum;
    return i == 0 ? atanV : T::kAtan[i] + atanV;
}

const CDoubleDouble& CMathsKernels::HalfPi() {
    return T::kHalfPi;
}

const CDoubleDouble& CMathsKernels::Pi() {
    return T::kPi;
}

const double* CMathsKernels::HalfPiParts() {
    return T::kHalfPiParts;
}
