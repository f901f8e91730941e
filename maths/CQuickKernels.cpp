#include "maths/CQuickKernels.h"

#include <atomic>
#include <bit>
#include <cstdint>

#include "maths/CMathsTables.h"

namespace {

using DD = CDoubleDouble;
using T = CMathsTables;

// The nearest whole number to a (|a| < 2^30), as the conversion toward zero gives it.
int Nearest(double a) {
    return static_cast<int>(a < 0.0 ? a - 0.5 : a + 0.5);
}

// x = 2^e × m with m in [√½, √2], e in `*exponent`.
double Reduced(double x, int* exponent) {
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

// a × b exactly: by a fused multiply-add where the processor has one, by Dekker's products
// otherwise; the same pair either way.
template <bool kFused>
[[gnu::always_inline]] inline DD Product(double a, double b) {
    if constexpr (kFused) {
        const double p = a * b;
        return DD(p, __builtin_fma(a, b, -p));
    } else {
        return DD::TwoProduct(a, b);
    }
}

template <bool kFused>
[[gnu::always_inline]] inline DD QuickLogOf(double x) {
    int e = 0;
    const double m = Reduced(x, &e);
    // Two steps: m r − 1 = t1 exactly as in Log, |t1| < 2^-8.5; then (1 + t1) r' − 1 = t with
    // r' near 1 / (1 + k / 16384), |t| < 2^-15, exactly too: r' − 1 is exact (within a factor
    // of two of 1), r' × t1's high part is taken exactly, and r' × its low part (below 2^-61)
    // is off by less than 2^-114.
    const int j = Nearest((m - 1.0) * 256.0);
    DD t1(m - 1.0);
    if (j != 0) {
        const DD p = Product<kFused>(m, T::kReciprocal[j + T::kLogBelow]);
        t1 = DD::TwoSum(p.m_hi - 1.0, p.m_lo);
    }
    const int k = Nearest(t1.m_hi * 16384.0);
    DD t = t1;
    if (k != 0) {
        const double r = T::kFineReciprocal[k + T::kFineBelow];
        const DD p = Product<kFused>(r, t1.m_hi);
        t = DD::TwoSum(r - 1.0, p.m_hi);
        t = DD::FastTwoSum(t.m_hi, t.m_lo + (p.m_lo + r * t1.m_lo));
    }
    // ln(1 + t) = t − t²/2 + t³ (1/3 − t/4 + t²/5 − t³/6), cut after t^6 (the rest is below
    // 2^-92 |t|); t² exactly, the cubic part (below 2^-31 |t|) in plain double.
    const double h = t.m_hi;
    const DD square = Product<kFused>(h, h);
    const double cubic = h * square.m_hi * (1.0 / 3 + h * (-0.25 + h * (0.2 - h * (1.0 / 6))));
    // The large parts in turn, exactly, and the small ones summed aside.
    const DD& coarse = T::kMinusLog[j + T::kLogBelow];
    const DD& fine = T::kFineMinusLog[k + T::kFineBelow];
    const double scale = static_cast<double>(e);
    DD sum = DD::TwoSum(scale * T::kLn2[0], coarse.m_hi);
    double low = sum.m_lo;
    sum = DD::TwoSum(sum.m_hi, fine.m_hi);
    low += sum.m_lo;
    sum = DD::TwoSum(sum.m_hi, h);
    low += sum.m_lo;
    sum = DD::TwoSum(sum.m_hi, -0.5 * square.m_hi);
    low += sum.m_lo;
    low += (scale * T::kLn2[1] + coarse.m_lo + fine.m_lo) +
           ((t.m_lo - 0.5 * square.m_lo - h * t.m_lo) + cubic);
    return DD::FastTwoSum(sum.m_hi, low);
}

template <bool kFused>
[[gnu::always_inline]] inline DD QuickExpOf(double y, const DD& log, int* exponent) {
    const DD product = Product<kFused>(y, log.m_hi);
    const DD z = DD::FastTwoSum(product.m_hi, product.m_lo + y * log.m_lo);
    // As in Exp, but with k × the third part of ln 2 / 128 (below 2^-77) left out, and e^s
    // (|s| < 2^-8.5) as 1 + s + q, q = s²/2 + ... + s^7/5040 (cut where the rest is below
    // 2^-83) in plain double: q is below 2^-18, so its errors are below 2^-70. The low part l
    // of s (z's own, up to 2^-43) adds l e^h = l (1 + h + q), to 2^-85.
    const int k = Nearest(z.m_hi * 184.66496523378731);
    const double kd = static_cast<double>(k);
    const double high = z.m_hi - kd * T::kLn2By128[0];
    const DD s = DD::TwoSum(high, -kd * T::kLn2By128[1]);
    const double sl = s.m_lo + z.m_lo;
    const double h = s.m_hi;
    const double q =
        h * h *
        (0.5 + h * (1.0 / 6 + h * (1.0 / 24 + h * (1.0 / 120 + h * (1.0 / 720 + h / 5040)))));
    const DD p = DD::TwoSum(h, q + (sl + sl * (h + q)));
    // 2^(j / 128) (1 + p), with the product by p's high part exact.
    const int j = k & 127;
    *exponent = (k - j) / 128;
    const DD& power = T::kExp2[j];
    const DD part = Product<kFused>(power.m_hi, p.m_hi);
    const DD value = DD::FastTwoSum(power.m_hi, part.m_hi);
    return DD::FastTwoSum(value.m_hi, value.m_lo + (part.m_lo + power.m_hi * p.m_lo + power.m_lo +
                                                    power.m_lo * p.m_hi));
}

#if defined(__x86_64__)
// Where the processor may lack fused multiply-adds, they are used only where it has them.
[[gnu::target("fma")]] DD QuickLogFused(double x) {
    return QuickLogOf<true>(x);
}
[[gnu::target("fma")]] DD QuickExpFused(double y, const DD& log, int* exponent) {
    return QuickExpOf<true>(y, log, exponent);
}
bool HasFused() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma");
}
#elif defined(__aarch64__)
DD QuickLogFused(double x) {
    return QuickLogOf<true>(x);
}
DD QuickExpFused(double y, const DD& log, int* exponent) {
    return QuickExpOf<true>(y, log, exponent);
}
bool HasFused() {
    return true;
}
#else
DD QuickLogFused(double x) {
    return QuickLogOf<false>(x);
}
DD QuickExpFused(double y, const DD& log, int* exponent) {
    return QuickExpOf<false>(y, log, exponent);
}
bool HasFused() {
    return false;
}
#endif

std::atomic<bool> s_bFusedUsed = HasFused();

}  // namespace

CDoubleDouble CQuickKernels::Log(double x) {
    return s_bFusedUsed.load(std::memory_order_relaxed) ? QuickLogFused(x) : QuickLogOf<false>(x);
}

CDoubleDouble CQuickKernels::Exp(double y, const CDoubleDouble& log, int* exponent) {
    return s_bFusedUsed.load(std::memory_order_relaxed) ? QuickExpFused(y, log, exponent)
                                                        : QuickExpOf<false>(y, log, exponent);
}

void CQuickKernels::SetFusedUsed(bool used) {
    s_bFusedUsed.store(used && HasFused(), std::memory_order_relaxed);
}

bool CQuickKernels::GetFusedUsed() {
    return s_bFusedUsed.load(std::memory_order_relaxed);
}
