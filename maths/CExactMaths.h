#pragma once

#include "maths/CDoubleDouble.h"

/** \brief pow, sin and atan2 rounded correctly to nearest by a multiple-precision library, for
 * the arguments the fast evaluations leave (special values, extreme ranges, and the rare results
 * too close to a rounding boundary to decide), and the constants those evaluations use.
 *
 * Slow (microseconds) and serialised: calls from several threads take turns.
 */
class CExactMaths {
public:
    /// x^y as C99 defines pow for its special values, subnormal results included.
    static double Pow(double x, double y);
    static double Sin(double x);
    /// The angle of (x, y), with C99's special values (signed zeros, infinities).
    static double Atan2(double y, double x);

    /// The constants the fast evaluations use: each is the nearest pair of doubles to the
    /// exact value, the high part rounded to `highBits` bits (53: a plain pair).
    static CDoubleDouble Log(double x, int highBits = 53);
    static CDoubleDouble Exp2(double x);
    static CDoubleDouble Sin(double x, bool cosine);
    static CDoubleDouble Atan(double x);
    static CDoubleDouble Reciprocal(double x);
    /// π × multiple, split in three: the high part to `highBits` bits, then two doubles.
    static void PiSplit(double multiple, int highBits, double parts[3]);
    /// ln 2 × multiple, likewise.
    static void Ln2Split(double multiple, int highBits, double parts[3]);
};
