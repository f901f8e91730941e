#pragma once

/** \brief An unevaluated sum of two doubles, m_hi + m_lo, with |m_lo| at most half a unit in
 * the last place of m_hi once normalised: about 106 bits.
 *
 * Every operation is plain IEEE additions and products in double (the exact products are
 * Dekker's, by splitting, not fused multiply-adds), so that it gives the same bits on every
 * machine and compiler that keeps -ffp-contract=off. With u = 2^-53, the sums and products
 * below are within a few u² of the exact ones, relative to the result (Joldes, Muller and
 * Popescu's bounds for these algorithms: at most 3u² for a sum, 7u² for a product of two pairs,
 * 15u² for a quotient), as long as nothing overflows or underflows.
 */
class CDoubleDouble {
public:
    constexpr CDoubleDouble() = default;
    constexpr CDoubleDouble(double hi, double lo = 0.0) : m_hi(hi), m_lo(lo) {}

    /// a + b exactly.
    static CDoubleDouble TwoSum(double a, double b) {
        const double s = a + b;
        const double bb = s - a;
        return CDoubleDouble(s, (a - (s - bb)) + (b - bb));
    }
    /// a + b exactly, for |a| ≥ |b| (or a zero).
    static CDoubleDouble FastTwoSum(double a, double b) {
        const double s = a + b;
        return CDoubleDouble(s, b - (s - a));
    }
    /// a × b exactly, for |a|, |b| ≤ 2^995 and a product whose low part does not underflow.
    static CDoubleDouble TwoProduct(double a, double b) {
        const double p = a * b;
        const double aa = Split(a);
        const double bb = Split(b);
        const double a2 = a - aa;
        const double b2 = b - bb;
        return CDoubleDouble(p, ((aa * bb - p) + aa * b2 + a2 * bb) + a2 * b2);
    }

    friend CDoubleDouble operator-(const CDoubleDouble& x) {
        return CDoubleDouble(-x.m_hi, -x.m_lo);
    }
    friend CDoubleDouble operator+(const CDoubleDouble& x, const CDoubleDouble& y) {
        CDoubleDouble s = TwoSum(x.m_hi, y.m_hi);
        const CDoubleDouble t = TwoSum(x.m_lo, y.m_lo);
        s = FastTwoSum(s.m_hi, s.m_lo + t.m_hi);
        return FastTwoSum(s.m_hi, s.m_lo + t.m_lo);
    }
    friend CDoubleDouble operator+(const CDoubleDouble& x, double y) {
        const CDoubleDouble s = TwoSum(x.m_hi, y);
        return FastTwoSum(s.m_hi, s.m_lo + x.m_lo);
    }
    friend CDoubleDouble operator-(const CDoubleDouble& x, const CDoubleDouble& y) {
        return x + -y;
    }
    friend CDoubleDouble operator*(const CDoubleDouble& x, const CDoubleDouble& y) {
        const CDoubleDouble p = TwoProduct(x.m_hi, y.m_hi);
        return FastTwoSum(p.m_hi, p.m_lo + (x.m_hi * y.m_lo + x.m_lo * y.m_hi));
    }
    friend CDoubleDouble operator*(const CDoubleDouble& x, double y) {
        const CDoubleDouble p = TwoProduct(x.m_hi, y);
        return FastTwoSum(p.m_hi, p.m_lo + x.m_lo * y);
    }
    friend CDoubleDouble operator/(const CDoubleDouble& x, const CDoubleDouble& y) {
        const double q = x.m_hi / y.m_hi;
        const CDoubleDouble r = x - y * q;
        return FastTwoSum(q, r.m_hi / y.m_hi);
    }

    double m_hi = 0.0;
    double m_lo = 0.0;

private:
    // The upper 26 bits of a (Veltkamp's splitting); a minus them fits in 26 more.
    static double Split(double a) {
        const double c = 134217729.0 * a;
        return c - (c - a);
    }
};
