#pragma once

#include "maths/CDoubleDouble.h"

/** \brief The quick first try at pow: whole powers by repeated products, and logarithm and
 * exponential with wider error bounds than
 * CMathsKernels', at a fraction of the cost, which settle nearly every power.
 *
 * They use fused multiply-adds where the processor has them (chosen at run time on x86-64,
 * always on arm64) and plain products and sums otherwise; the pairs may differ in their last
 * bits between the two, but both are within the bounds, so the correctly rounded results that
 * CCorrectMaths decides from them do not.
 */
class CQuickKernels {
public:
    /// ln x for a positive finite x, subnormals included: relative error below 2^-70.
    static CDoubleDouble Log(double x);
    /// e^(y × log) = value × 2^*exponent with value in [0.99, 2), for |y × log| ≤ 746: relative
    /// error below 2^-66 plus |y| times the error in `log`.
    static CDoubleDouble Exp(double y, const CDoubleDouble& log, int* exponent);

    /// e^(y ln x) as Exp(y, Log(x)) gives it, for a positive finite x and finite y, with the
    /// estimate y × ln x (within 2^-50 of it) in `*estimate`; false, and only the estimate
    /// set, when that is outside [−669, 709], where the result or its low part would overflow
    /// or be subnormal.
    static bool Pow(double x, double y, CDoubleDouble* value, int* exponent, double* estimate);

    /// x^n for a positive finite x and a whole n in [2, 1024], by repeated products: relative
    /// error below 2^-84; false when x^n is outside [2^-900, 2^900], where the products'
    /// remainders could be inexact.
    static bool WholePower(double x, unsigned n, CDoubleDouble* value);

    /// sin r, or cos r, for a pair |r| ≤ 0.8, as CMathsKernels::SinCos gives it, quickly:
    /// error below 2^-64 relative to the result. Plain operations only.
    static CDoubleDouble SinCos(const CDoubleDouble& r, bool cosine);
    /// atan u for a pair u in [0, 1], quickly: relative error below 2^-64. Plain operations only.
    static CDoubleDouble Atan(const CDoubleDouble& u);

    /// Whether fused multiply-adds are used (where the processor has them, by default); off,
    /// plain operations, for tests of both.
    static void SetFusedUsed(bool used);
    static bool GetFusedUsed();
};
