#pragma once

/** \brief pow, sin and atan2 rounded correctly to nearest (ties to even): the one result the
 * exact value has, on every machine, C library and SIMD target, so that no picture depends on
 * where it is made.
 *
 * A fast evaluation in pairs of doubles, with a known bound on its error, gives the result
 * wherever that bound leaves one double possible; otherwise, for special and extreme arguments
 * and about once in a million calls or fewer, a multiple-precision evaluation does
 * (see CExactMaths). NaN results are the positive quiet NaN.
 */
class CCorrectMaths {
public:
    /// x^y, with C99's special values.
    static double Pow(double x, double y);
    static double Sin(double x);
    /// cos x, by the multiple-precision evaluation alone: for the few calls a scene's rotations
    /// make, not for every pixel.
    static double Cos(double x);
    /// The angle of (x, y) in [−π, π], with C99's special values.
    static double Atan2(double y, double x);
};
