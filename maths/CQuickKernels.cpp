#include "maths/CQuickKernels.h"

#include <atomic>

#include "maths/CMathsTables.h"
#include "maths/CReduction.h"

namespace {

using DD = CDoubleDouble;
using T = CMathsTables;

// a × b exactly: by a fused multiply-add where the processor has one, by Dekker's products
// otherwise.
template <bool kFused>
[[gnu::always_inline]] inline DD Product(double a, double b) {
    if constexpr (kFused) {
        const double p = a * b;
        return DD(p, __builtin_fma(a, b, -p));
    } else {
        return DD::TwoProduct(a, b);
    }
}

// a × b + c, fused or in two roundings: the quick kernels' bounds hold either way.
template <bool kFused>
[[gnu::always_inline]] inline double Mad(double a, double b, double c) {
    if constexpr (kFused) {
        return __builtin_fma(a, b, c);
    } else {
        return a * b + c;
    }
}

template <bool kFused>
[[gnu::always_inline]] inline DD QuickLogOf(double x) {
    int e = 0;
    const double m = CReduction::Mantissa(x, &e);
    // m c − 1 = r exactly as a pair, with c near 1 / (1 + j / 512), |r| < 2^-9.4: m c − 1 is
    // exact for the product's high part (within a factor of two of 1), and its low part, below
    // 2^-53, is what is left.
    const int j = CReduction::Nearest((m - 1.0) * 512.0);
    const DD p = Product<kFused>(m, T::kQuickReciprocal[j + T::kQuickBelow]);
    // Normalised, so that the low part l is below 2^-62 |r| and only l (1 − r) of it matters.
    const DD rr = DD::FastTwoSum(p.m_hi - 1.0, p.m_lo);
    const double r = rr.m_hi;
    // ln(1 + r) = r − r²/2 + r³ (1/3 − r/4 + ... + r^6/9), cut where the rest is below 2^-84 |r|;
    // r² exactly, the cubic part (below 2^-20.4 |r|) in plain double, to about 2^-71 |r|; the
    // low part l of r adds l (1 − r).
    const DD square = Product<kFused>(r, r);
    const double s = square.m_hi;
    const double series =
        Mad<kFused>(s,
                    Mad<kFused>(s, Mad<kFused>(s, 1.0 / 9, Mad<kFused>(r, -0.125, 1.0 / 7)),
                                Mad<kFused>(r, -1.0 / 6, 0.2)),
                    Mad<kFused>(r, -0.25, 1.0 / 3));
    const double cubic = r * s * series;
    // The large parts exactly, the small ones summed aside: e ln 2 and −ln c first (neither
    // depends on r), then r, then −r²/2.
    const DD& table = T::kQuickMinusLog[j + T::kQuickBelow];
    const double scale = static_cast<double>(e);
    const DD base = DD::TwoSum(scale * T::kLn2[0], table.m_hi);
    const DD withR = DD::TwoSum(base.m_hi, r);
    const DD sum = DD::TwoSum(withR.m_hi, -0.5 * s);
    const double low = ((base.m_lo + withR.m_lo) + sum.m_lo) +
                       ((Mad<kFused>(scale, T::kLn2[1], table.m_lo) - 0.5 * square.m_lo) +
                        (Mad<kFused>(-r, rr.m_lo, rr.m_lo) + cubic));
    return DD::FastTwoSum(sum.m_hi, low);
}

template <bool kFused>
[[gnu::always_inline]] inline DD QuickExpOf(double y, const DD& log, int* exponent) {
    // z = y × log as an unnormalised pair: its low part is below 2^-43 either way.
    const DD product = Product<kFused>(y, log.m_hi);
    const DD z(product.m_hi, Mad<kFused>(y, log.m_lo, product.m_lo));
    // z = k ln 2 / 128 + s, as in CMathsKernels::Exp, but with k × the third part of ln 2 / 128
    // (below 2^-77) left out, and e^s (|s| < 2^-8.5) as 1 + s + q, q = s²/2 + ... + s^7/5040
    // (cut where the rest is below 2^-83) in plain double: q is below 2^-18, so its errors are
    // below 2^-70. The low part l of s (z's own, up to 2^-43) adds l e^h = l (1 + h + q).
    const int k = CReduction::Nearest(z.m_hi * 184.66496523378731);
    const double kd = static_cast<double>(k);
    const double high = z.m_hi - kd * T::kLn2By128[0];
    const DD s = DD::TwoSum(high, -kd * T::kLn2By128[1]);
    const double sl = s.m_lo + z.m_lo;
    const double h = s.m_hi;
    const double h2 = h * h;
    const double series = Mad<kFused>(
        h2,
        Mad<kFused>(h2, Mad<kFused>(h, 1.0 / 5040, 1.0 / 720), Mad<kFused>(h, 1.0 / 120, 1.0 / 24)),
        Mad<kFused>(h, 1.0 / 6, 0.5));
    const double q = h2 * series;
    const double w = Mad<kFused>(sl, h + q, sl) + q;
    // 2^(j / 128) (1 + h + w), with the product by h exact; w is below 2^-17, so its product's
    // rounding is below 2^-70.
    const int j = k & 127;
    *exponent = (k - j) / 128;
    const DD& power = T::kExp2[j];
    const DD part = Product<kFused>(power.m_hi, h);
    const DD value = DD::FastTwoSum(power.m_hi, part.m_hi);
    return DD::FastTwoSum(
        value.m_hi,
        value.m_lo + (part.m_lo + Mad<kFused>(power.m_hi, w, power.m_lo) + power.m_lo * h));
}

template <bool kFused>
[[gnu::always_inline]] inline bool QuickPowOf(double x, double y, DD* value, int* exponent,
                                              double* estimate) {
    const DD log = QuickLogOf<kFused>(x);
    // ln x ≠ 0 here (x ≠ 1), so |y| ≤ 2^996 whenever the estimate is in range.
    *estimate = y * log.m_hi;
    if (!(*estimate >= -669.0 && *estimate <= 709.0)) {
        return false;
    }
    *value = QuickExpOf<kFused>(y, log, exponent);
    return true;
}

// x^n for a whole n ≥ 2, by squaring from the top bit of n down and multiplying by x where a
// bit is set, each power an unnormalised pair h + l: h the rounded product of the highs, l the
// product's exact remainder plus the cross terms. With u = 2^-53, by induction over the steps:
// the pair for x^k has |l| ≤ (k − 1) u |h| (a step adds the remainder, below u, to the cross
// terms' δ_i + δ_j), and is within ε_k ≤ 3 k² u² of x^k. A squaring of x^i (k = 2i) adds
// what l's one or two roundings lose, below 2 u (u + 2 δ_i) ≤ 2 k u², and the dropped l²,
// below i² u² = k² u² / 4: with ε_k = 2 ε_i + those, 3 k² u² holds as 2 × 3 i² = 1.5 k² leaves
// 1.5 k² ≥ 2 k + k² / 4 for k ≥ 2. A product by x (exact, no low part) adds only l's roundings,
// below 2 k u², and 3 (k² − (k − 1)²) = 3 (2k − 1) ≥ 2 k. The factors 1 + O(k u) that these
// leave out are below 1 + 2^-40. So for n ≤ 1024 the error is below 3 × 2^20 × 2^-106 < 2^-84.
// The remainders are exact, and the splitting of plain products safe, only far from underflow and
// overflow; the powers run monotonically from x to x^n, so a last high part in [2^-900, 2^900]
// keeps every step clear of both ends (and a subnormal l loses below 2^-1074 < 2^-174 |h|).
template <bool kFused>
[[gnu::always_inline]] inline bool WholePowerOf(double x, unsigned n, DD* value) {
    double h = x;
    double l = 0.0;
    for (int bit = 30 - __builtin_clz(n); bit >= 0; --bit) {
        const DD square = Product<kFused>(h, h);
        l = Mad<kFused>(2.0 * h, l, square.m_lo);
        h = square.m_hi;
        if (((n >> bit) & 1u) != 0) {
            const DD product = Product<kFused>(h, x);
            l = Mad<kFused>(l, x, product.m_lo);
            h = product.m_hi;
        }
    }
    if (!(h >= 0x1p-900 && h <= 0x1p900)) {
        return false;
    }
    // |l| < 2^-43 h: exact.
    *value = DD::FastTwoSum(h, l);
    return true;
}

#if defined(__x86_64__)
// Where the processor may lack fused multiply-adds, they are used only where it has them.
#define VEMBLO_FUSED_TARGET [[gnu::target("fma")]]
bool HasFused() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma");
}
constexpr bool kFusedBuilt = true;
#elif defined(__aarch64__)
#define VEMBLO_FUSED_TARGET
bool HasFused() {
    return true;
}
constexpr bool kFusedBuilt = true;
#else
#define VEMBLO_FUSED_TARGET
bool HasFused() {
    return false;
}
constexpr bool kFusedBuilt = false;
#endif

VEMBLO_FUSED_TARGET DD QuickLogFused(double x) {
    return QuickLogOf<kFusedBuilt>(x);
}
VEMBLO_FUSED_TARGET DD QuickExpFused(double y, const DD& log, int* exponent) {
    return QuickExpOf<kFusedBuilt>(y, log, exponent);
}
VEMBLO_FUSED_TARGET bool QuickPowFused(double x, double y, DD* value, int* exponent,
                                       double* estimate) {
    return QuickPowOf<kFusedBuilt>(x, y, value, exponent, estimate);
}

VEMBLO_FUSED_TARGET bool WholePowerFused(double x, unsigned n, DD* value) {
    return WholePowerOf<kFusedBuilt>(x, n, value);
}

std::atomic<bool> s_bFusedUsed = HasFused();

}  // namespace

CDoubleDouble CQuickKernels::Log(double x) {
    return s_bFusedUsed.load(std::memory_order_relaxed) ? QuickLogFused(x) : QuickLogOf<false>(x);
}

CDoubleDouble CQuickKernels::Exp(double y, const CDoubleDouble& log, int* exponent) {
    return s_bFusedUsed.load(std::memory_order_relaxed) ? QuickExpFused(y, log, exponent)
                                                        : QuickExpOf<false>(y, log, exponent);
}

bool CQuickKernels::Pow(double x, double y, CDoubleDouble* value, int* exponent, double* estimate) {
    return s_bFusedUsed.load(std::memory_order_relaxed)
               ? QuickPowFused(x, y, value, exponent, estimate)
               : QuickPowOf<false>(x, y, value, exponent, estimate);
}

bool CQuickKernels::WholePower(double x, unsigned n, CDoubleDouble* value) {
    return s_bFusedUsed.load(std::memory_order_relaxed) ? WholePowerFused(x, n, value)
                                                        : WholePowerOf<false>(x, n, value);
}

void CQuickKernels::SetFusedUsed(bool used) {
    s_bFusedUsed.store(used && HasFused(), std::memory_order_relaxed);
}

bool CQuickKernels::GetFusedUsed() {
    return s_bFusedUsed.load(std::memory_order_relaxed);
}

CDoubleDouble CQuickKernels::SinCos(const CDoubleDouble& r, bool cosine) {
    // r = i / 64 + b, |b| ≤ 1/128, as in CMathsKernels::SinCos; sin b = b + b³ S and
    // cos b = 1 + c with S and c (below 2^-14.9) in plain double, to about 2^-67 each.
    const int i = CReduction::Nearest(r.m_hi * 64.0);
    const DD b = DD::TwoSum(r.m_hi - i / 64.0, r.m_lo);
    const double h = b.m_hi;
    const double h2 = h * h;
    const double cubic =
        h * h2 * (-1.0 / 6 + h2 * (1.0 / 120 + h2 * (-1.0 / 5040 + h2 * (1.0 / 362880))));
    const double cosMinusOne =
        h2 * (-0.5 + h2 * (1.0 / 24 + h2 * (-1.0 / 720 + h2 * (1.0 / 40320))));
    if (i == 0) {
        return cosine ? DD::FastTwoSum(1.0, cosMinusOne) : DD::FastTwoSum(h, b.m_lo + cubic);
    }
    const int n = i < 0 ? -i : i;
    const DD sinA = i < 0 ? -T::kSin[n] : T::kSin[n];
    const DD& cosA = T::kCos[n];
    // sin r = sin a + cos a × b + (sin a c + cos a (b's low part + b³ S)), and cos r likewise,
    // with the product by b's high part exact; |sin a| ≥ 2^-6 > |cos a b|, and cos a ≥ 0.7.
    const DD& first = cosine ? cosA : sinA;
    const DD& second = cosine ? -sinA : cosA;
    const DD part = DD::TwoProduct(second.m_hi, h);
    const DD sum = DD::FastTwoSum(first.m_hi, part.m_hi);
    const double low = sum.m_lo + (part.m_lo + first.m_lo + first.m_hi * cosMinusOne +
                                   second.m_hi * (b.m_lo + cubic) + second.m_lo * h);
    return DD::FastTwoSum(sum.m_hi, low);
}

CDoubleDouble CQuickKernels::Atan(const CDoubleDouble& u) {
    // atan u = atan c + atan v, v = (u − c) / (1 + u c) as in CMathsKernels::Atan, with v as a
    // pair from the quotient's remainder, and atan v = v + v³ A, A in plain double (v³ A below
    // 2^-15.6 |v|).
    const int i = CReduction::Nearest(u.m_hi * 64.0);
    DD v = u;
    if (i != 0) {
        const double c = i / 64.0;
        const DD difference = DD::TwoSum(u.m_hi - c, u.m_lo);
        const DD product = DD::TwoProduct(u.m_hi, c);
        const DD denominator = DD::FastTwoSum(1.0, product.m_hi);
        const double denominatorLow = denominator.m_lo + (product.m_lo + u.m_lo * c);
        const double q = difference.m_hi / denominator.m_hi;
        const DD back = DD::TwoProduct(q, denominator.m_hi);
        const double remainder =
            ((difference.m_hi - back.m_hi) - back.m_lo) + difference.m_lo - q * denominatorLow;
        v = DD::FastTwoSum(q, remainder / denominator.m_hi);
    }
    const double h = v.m_hi;
    const double h2 = h * h;
    const double cubic =
        h * h2 *
        (-1.0 / 3 + h2 * (0.2 + h2 * (-1.0 / 7 + h2 * (1.0 / 9 + h2 * (-1.0 / 11 + h2 / 13)))));
    if (i == 0) {
        return DD::FastTwoSum(h, v.m_lo + cubic);
    }
    // atan c ≥ 2^-6.1 > |v|.
    const DD& table = T::kAtan[i];
    const DD sum = DD::FastTwoSum(table.m_hi, h);
    return DD::FastTwoSum(sum.m_hi, sum.m_lo + (table.m_lo + v.m_lo + cubic));
}
