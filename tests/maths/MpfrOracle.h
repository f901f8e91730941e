#pragma once

/** \brief The tests' reference: pow, sin and atan2 by the multiple-precision library, rounded
 * once to 53 bits within double's exponent range and then subnormalised, which is the
 * correctly rounded double; and the exact error of a pair of doubles against the true value. */
class CMpfrOracle {
public:
    static double Pow(double x, double y);
    static double Sin(double x);
    static double Atan2(double y, double x);

    /// |hi + lo − f(x) 2^-scale| / |f(x) 2^-scale|, to 256 bits, for the kernels' functions.
    enum class EFunction { Log, Exp, Sin, Cos, Atan };
    static double RelativeError(EFunction function, double xHi, double xLo, double hi, double lo,
                                int scale = 0);
    /// |hi + lo − x^n| / x^n, to 256 bits.
    static double PowerRelativeError(double x, unsigned n, double hi, double lo);
};
