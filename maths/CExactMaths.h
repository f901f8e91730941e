#pragma once

/** \brief pow, sin and atan2 rounded correctly to nearest by a multiple-precision library, for
 * the arguments the fast evaluations leave (special values, extreme ranges, and the rare results
 * too close to a rounding boundary to decide).
 *
 * Slow (microseconds) and serialised: calls from several threads take turns.
 */
class CExactMaths {
public:
    /// x^y as C99 defines pow for its special values, subnormal results included.
    static double Pow(double x, double y);
    static double Sin(double x);
    static double Cos(double x);
    /// The angle of (x, y), with C99's special values (signed zeros, infinities).
    static double Atan2(double y, double x);
};
