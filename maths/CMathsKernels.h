#pragma once

#include "maths/CDoubleDouble.h"

/** \brief The fast evaluations behind CCorrectMaths: logarithm, exponential, sine and cosine
 * of a reduced angle, arctangent of [0, 1], each as a pair of doubles with a small relative
 * error (bounds below, with u = 2^-53), from tables that are computed once, on first use.
 *
 * Each works by a table of exact points and a short series about the nearest one; the terms
 * that matter to 2^-100 are taken in pairs of doubles and the rest in plain double.
 */
class CMathsKernels {
public:
    /// ln x for a positive finite x, subnormals included: relative error below 2^-94.
    static CDoubleDouble Log(double x);
    /// e^z = value × 2^*exponent with value in [0.99, 2), for |z| ≤ 746: relative error below
    /// 2^-94 plus |the error in z|.
    static CDoubleDouble Exp(const CDoubleDouble& z, int* exponent);
    /// sin r, or cos r, for |r| ≤ 0.8: error below 2^-96 relative to the result.
    static CDoubleDouble SinCos(const CDoubleDouble& r, bool cosine);
    /// atan u for u in [0, 1]: relative error below 2^-96.
    static CDoubleDouble Atan(const CDoubleDouble& u);

    /// π / 2 and π as pairs.
    static const CDoubleDouble& HalfPi();
    static const CDoubleDouble& Pi();
    /// π / 2 in three parts, the first of 33 bits, so that k × it is exact for |k| < 2^20.
    static const double* HalfPiParts();
};
