#pragma once

#include <bit>
#include <cstdint>

/** \brief The first steps that every kernel's argument reduction shares: the nearest whole
 * number to a scaled argument, and a double split into its power of two and a mantissa about 1.
 */
class CReduction {
public:
    /// The nearest whole number to a (|a| < 2^30), as the conversion toward zero gives it.
    static int Nearest(double a) { return static_cast<int>(a < 0.0 ? a - 0.5 : a + 0.5); }

    /// x = 2^*exponent × m with m in [√½, √2], for a positive finite x, subnormals included.
    static double Mantissa(double x, int* exponent) {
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
        *exponent = e;
        return m;
    }
};
