#include "maths/CCorrectMaths.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "maths/CDoubleDouble.h"
#include "maths/CExactMaths.h"
#include "maths/CMathsKernels.h"
#include "maths/CQuickKernels.h"

namespace {

using DD = CDoubleDouble;

// The relative error bounds the rounding test assumes: far above what the kernels reach
// (2^-86 for pow, whose error in z = y ln x is at most 746 × 2^-94 plus the exponential's;
// 2^-94 for the others), so that a slip in that reckoning by a factor of a thousand still
// leaves them safe. A wider bound costs nothing but a rare call to the exact evaluation.
constexpr double kPowError = 0x1p-74;
// Likewise for the quick evaluation (2^-66 and 2^-70 in the kernels), by a factor of eight.
constexpr double kQuickPowError = 0x1p-63;
constexpr double kQuickLogError = 0x1p-67;
// Whole powers up to 1024 (2^-84 in the kernel), by a factor of sixty-four.
constexpr double kWholePowerError = 0x1p-78;
constexpr double kSinError = 0x1p-80;
constexpr double kAtan2Error = 0x1p-80;
// The quick sine and arctangent (2^-64 in the kernels), by a factor of four.
constexpr double kQuickSinError = 0x1p-62;
constexpr double kQuickAtan2Error = 0x1p-62;

double NotANumber() {
    return std::numeric_limits<double>::quiet_NaN();
}

bool IsFinite(double a) {
    return a - a == 0.0;
}

// Whether `value`, a normalised pair within relative error `error` of the exact result, a
// normal number of either sign, decides the nearest double; that double in `*rounded` if so.
// Rounding to nearest is monotonic, so where both ends of the interval of possible exact values
// round to the same double, every value between them does. The ends are taken `error` × 2 away
// from the pair: the doubling covers the roundings of these few operations (below 2^-104 of
// the value, far less than the bound itself) and the difference between m_hi and the exact
// value the bound is relative to.
bool Rounded(const DD& value, double error, double* rounded) {
    const double width = 2.0 * error * std::fabs(value.m_hi);
    const double low = value.m_hi + (value.m_lo - width);
    const double high = value.m_hi + (value.m_lo + width);
    if (low == high) {
        *rounded = low;
        return true;
    }
    return false;
}

// y × the logarithm, as a pair; |y| ≤ 2^996 and the product below 746.
DD Product(double y, const DD& log) {
    const DD product = DD::TwoProduct(y, log.m_hi);
    return DD::FastTwoSum(product.m_hi, product.m_lo + y * log.m_lo);
}

// The angle of (x, y) from t = atan(small / large): every combination is at least π/4 apart
// from zero except t itself, so none cancels.
DD Angle(const DD& t, double y, double x, bool steep) {
    DD angle = t;
    if (x > 0.0) {
        if (steep) {
            angle = CMathsKernels::HalfPi() - t;
        }
    } else {
        angle = steep ? CMathsKernels::HalfPi() + t : CMathsKernels::Pi() - t;
    }
    return y < 0.0 ? -angle : angle;
}

// 2^e for e in [−1022, 1023].
double PowerOfTwo(int e) {
    return std::bit_cast<double>(static_cast<std::uint64_t>(e + 1023) << 52);
}

}  // namespace

double CCorrectMaths::Pow(double x, double y) {
    if (y == 0.0 || x == 1.0) {
        return 1.0;
    }
    if (x != x || y != y) {
        return NotANumber();
    }
    // Powers that one correctly rounded operation gives, overflow and subnormals included: the
    // commonest exponents of materials and mirrors. The square root only of a positive finite
    // base (C99's pow(−0, 0.5) is +0 and pow(−∞, 0.5) +∞).
    if (y == 1.0) {
        return x;
    }
    if (y == 2.0) {
        return x * x;
    }
    if (y == -1.0) {
        return 1.0 / x;
    }
    if (y == 0.5 && x > 0.0 && IsFinite(x)) {
        return std::sqrt(x);
    }
    // The fast path takes a positive finite base to a finite power, and a negative base to a
    // whole power through its magnitude; zeros, infinities and the rest follow C99's table.
    double sign = 1.0;
    double base = x;
    if (!(x > 0.0 && IsFinite(x) && IsFinite(y))) {
        if (!(x < 0.0 && IsFinite(x) && IsFinite(y))) {
            return CExactMaths::Pow(x, y);
        }
        const double magnitude = y < 0.0 ? -y : y;
        if (magnitude < 0x1p53) {
            const auto whole = static_cast<std::int64_t>(y);
            if (static_cast<double>(whole) != y) {
                return NotANumber();
            }
            if ((whole & 1) != 0) {
                sign = -1.0;
            }
        }
        // Above 2^53 every double is an even whole number.
        base = -x;
        // (−1)^y exactly; the evaluations below need ln x ≠ 0.
        if (base == 1.0) {
            return sign;
        }
    }
    double rounded = 0.0;
    // Whole powers, as most materials' exponents are, by repeated products: far quicker than
    // the logarithm and exponential, and as sure.
    if (y > 2.0 && y <= 1024.0) {
        const auto whole = static_cast<unsigned>(y);
        DD power;
        if (static_cast<double>(whole) == y && CQuickKernels::WholePower(base, whole, &power) &&
            Rounded(power, kWholePowerError, &rounded)) {
            return sign * rounded;
        }
    }
    // The quick evaluation first: its error is the exponential's and z's, |z| times the
    // logarithm's.
    double estimate = 0.0;
    int exponent = 0;
    DD quick;
    if (!CQuickKernels::Pow(base, y, &quick, &exponent, &estimate)) {
        // Beyond these, e^z overflows (above e^709.79) or rounds to zero (below 2^-1075); the
        // estimate is within 2^-50 of z.
        if (estimate > 710.0) {
            return sign * std::numeric_limits<double>::infinity();
        }
        if (estimate < -746.0) {
            return sign * 0.0;
        }
        // Near overflow, and where the result or its low part would be subnormal, exactly.
        return CExactMaths::Pow(x, y);
    }
    const double size = estimate < 0.0 ? -estimate : estimate;
    if (Rounded(quick, kQuickPowError + size * kQuickLogError, &rounded)) {
        return sign * rounded * PowerOfTwo(exponent);
    }
    const DD value = CMathsKernels::Exp(Product(y, CMathsKernels::Log(base)), &exponent);
    if (Rounded(value, kPowError, &rounded)) {
        return sign * rounded * PowerOfTwo(exponent);
    }
    return CExactMaths::Pow(x, y);
}

double CCorrectMaths::Cos(double x) {
    return CExactMaths::Cos(x);
}

double CCorrectMaths::Sin(double x) {
    const double magnitude = x < 0.0 ? -x : x;
    // sin x = x (1 − x²/6 + ...) and x²/6 < 2^-54.5 here: x is the nearest, even next to a
    // power of two, whose gap below is half; zeros and subnormals included.
    if (magnitude < 0x1p-26) {
        return x;
    }
    if (!IsFinite(x)) {
        return NotANumber();
    }
    if (magnitude >= 0x1p20) {
        return CExactMaths::Sin(x);
    }
    // x = k π/2 + r, |r| ≤ π/4 (a little more from rounding k's estimate).
    DD r(x);
    int k = 0;
    if (magnitude > 0.785) {
        const double* parts = CMathsKernels::HalfPiParts();
        const double nearest = x * 0.63661977236758138;
        k = static_cast<int>(nearest < 0.0 ? nearest - 0.5 : nearest + 0.5);
        const double kd = static_cast<double>(k);
        // Exact: k × the 33-bit part fits in 53 bits, and x is within a factor of two of it.
        const double high = x - kd * parts[0];
        const DD middle = DD::TwoProduct(kd, parts[1]);
        r = DD::TwoSum(high, -middle.m_hi);
        // What is left is below 2^-66 in size, with errors below 2^-117; with π/2's parts'
        // own error below 2^-140 k, r is known to 2^-116 absolutely.
        r = DD::TwoSum(r.m_hi, r.m_lo - middle.m_lo - kd * parts[2]);
        // Close to a multiple of π that is too little relatively: exactly. Below 2^-12 it
        // happens once in some three thousand arguments near random; the cosine is not
        // affected.
        const double small = r.m_hi < 0.0 ? -r.m_hi : r.m_hi;
        if ((k & 1) == 0 && small < 0x1p-12) {
            return CExactMaths::Sin(x);
        }
    }
    // Quickly first, then in full pairs, then exactly.
    const bool cosine = (k & 1) != 0;
    const double sign = (k & 2) != 0 ? -1.0 : 1.0;
    double rounded = 0.0;
    if (Rounded(CQuickKernels::SinCos(r, cosine), kQuickSinError, &rounded)) {
        return sign * rounded;
    }
    if (Rounded(CMathsKernels::SinCos(r, cosine), kSinError, &rounded)) {
        return sign * rounded;
    }
    return CExactMaths::Sin(x);
}

double CCorrectMaths::Atan2(double y, double x) {
    if (x != x || y != y) {
        return NotANumber();
    }
    const double ay = y < 0.0 ? -y : y;
    const double ax = x < 0.0 ? -x : x;
    const bool steep = ay > ax;
    const double small = steep ? ax : ay;
    const double large = steep ? ay : ax;
    // A zero y on a finite x, as hit points on an axis give: a signed zero, or ±π (the
    // nearest double, π's pair's high part) toward negative x and −0; C99's table.
    if (y == 0.0 && ax <= std::numeric_limits<double>::max()) {
        return std::signbit(x) ? std::copysign(CMathsKernels::Pi().m_hi, y) : y;
    }
    // Infinities, a zero x and ratios so extreme that the quotient's pair would under- or
    // overflow follow C99's table exactly; at or below 2^-400 the result is the ratio itself,
    // or a right angle or π, anyway.
    if (!(small >= 0x1p-960 && large <= 0x1p990) || small < 0x1p-400 * large) {
        return CExactMaths::Atan2(y, x);
    }
    // u = small / large in [2^-400, 1] as a pair: the quotient and its remainder's.
    const double q = small / large;
    const DD product = DD::TwoProduct(q, large);
    const double remainder = (small - product.m_hi) - product.m_lo;
    const DD u = DD::FastTwoSum(q, remainder / large);
    // Quickly first, then in full pairs, then exactly.
    double rounded = 0.0;
    if (Rounded(Angle(CQuickKernels::Atan(u), y, x, steep), kQuickAtan2Error, &rounded)) {
        return rounded;
    }
    if (Rounded(Angle(CMathsKernels::Atan(u), y, x, steep), kAtan2Error, &rounded)) {
        return rounded;
    }
    return CExactMaths::Atan2(y, x);
}
