// The ray setup is compiled once for every SIMD target the search is: this file includes itself
// through foreach_target.h, and the part under HWY_ONCE is compiled once.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "accel/CBvhRaySetup.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include "accel/BvhLimits.h"
#include "accel/CBvhRaySetup.h"
#include "hwy/highway.h"

#ifndef VEMBLO_ACCEL_CBVHRAYSETUP_SHARED
#define VEMBLO_ACCEL_CBVHRAYSETUP_SHARED

#include <cmath>
#include <cstdint>

// Why the boxes never lose a hit
// ------------------------------
// Let a ray have origin O and direction D, with d² = D·D (exactly), and a sphere centre C and
// ρ² = the radius squared Intersect uses. For the distance t that CSphere::Intersect returns,
// the point P = O + t·D (exact) obeys the identity, with w = O − C,
//     |P − C|² = ρ² + (d² − 1)·t² + F(t),   F(t) = t² + 2t(w·D) + |w|² − ρ²,
// where F is the quadratic Intersect solves, taken exactly. Intersect's rounding (the
// subtraction, the two dot products, the discriminant, the square root and the root) leaves
// |F(t)| ≤ 60u(|w|² + ρ²) (u = 2⁻⁵³), and |w| ≤ t·d + |P − C|. With d² within 10⁻³ of 1
// (every ray the tracer makes has a unit direction up to the single-precision length that
// Normalise divides by, so d² − 1 is about 10⁻⁷) this gives
//     |P − C| ≤ ρ·(1 + 10⁻¹³) + g·t,   g = √(max(0, d² − 1) + 10⁻¹²),
// with the 10⁻¹² holding the rounding (about 1.3·10⁻¹⁴) and the error of d² as computed
// seventy times over. The term g·t is real: a ray whose direction is a little longer than 1
// meets a sphere a little wider than its radius, the more so the farther away it is. So:
//  - each sphere's box is its centre ± ρ·(1 + 10⁻⁹), rounded outward to single precision;
//    the box of a subtree holds the boxes of its spheres;
//  - a box is tested against the cone of the ray, widened by g·t at distance t: on each axis
//    O + t·D within [lo − g·t, hi + g·t], that is t·(D + g) ≥ lo − O and t·(D − g) ≤ hi − O.
//    The coefficients are computed as D ± 2g: rounding can only take them further out, and
//    for t ≥ 0 a larger (smaller) coefficient only widens the first (second) condition;
//  - the test itself runs in single precision, eight boxes at once. Take ε = 2⁻²⁴, κ = 1 /
//    coefficient, and R = M + |O|, where M, the extent, is the greatest |b| of any face on
//    that axis. For each face the origin is first moved by σ = 2⁻²⁰·R = 16ε·R, the way that
//    lowers an entry bound and raises an exit bound: the exact bound moves by 16ε·R·|κ|. Then
//    the moved origin is rounded to Ô (within 1.01ε·(|O| + σ)), κ is rounded from double to ι
//    (within 1.01ε·|κ|), and p = (b ⊖ Ô) ⊗ ι lies within 4.1ε·R·|κ| of the exact moved bound:
//    the subtraction and the product add ε each, on terms no greater than (1 + 2⁻²⁰)·R·|κ|.
//    Below single precision's normal range its steps are absolute, at most 2⁻¹⁵⁰ each, and σ
//    has 2⁻¹²⁶ added to cover them there. So computed entries never exceed the exact ones,
//    and computed exits never fall below them, nor below the current nearest distance, which
//    is rounded up to single precision. A box is kept when the greatest entry is at most the
//    least exit. Rays with R·|κ| or |κ| above 10³⁰ on some axis (a zero coefficient among
//    them) would overflow single precision and go to the plain scan; for all others every
//    bound is finite but those of the empty places, which are infinite and keep them out.
// A box is thus only passed over when no ray distance in it can give a hit at or before the
// nearest one found so far; ties are then settled by list place, as the plain scan does.
// Objects and rays outside these assumptions (no sphere, coordinates beyond ±10³⁰, a
// direction far from unit length, anything not finite) are left to the plain scan.

// The three axes are worked out side by side, as many at a time as the target has double lanes
// (a fourth, unused lane is a unit direction from the origin, which no check rejects). Every
// step above is one correctly rounded operation of IEEE double precision in each lane, exactly
// as alone, and the choices by sign are selections, not arithmetic: the bounds hold lane by
// lane.

namespace vemblo_bvh {

inline constexpr double kConeFloor = 1e-12;
inline constexpr double kMaxUnitError = 1e-3;
// The box test's slack σ, in units of R (above), and what covers the steps below single
// precision's normal range; the largest R·|κ| and |κ| it takes is kMaxBound.
inline constexpr double kSlack = 0x1p-20;
inline constexpr double kSlackFloor = 0x1p-126;

}  // namespace vemblo_bvh

#endif  // VEMBLO_ACCEL_CBVHRAYSETUP_SHARED

// The setup, compiled for each SIMD target.
HWY_BEFORE_NAMESPACE();
namespace vemblo_bvh {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// `x` within ±kMaxBound, so that it converts to single precision: only where what is converted
// is not used when it was out of range.
template <class D, class V>
HWY_INLINE V Clamp(D d, V x) {
    return hn::Min(hn::Max(x, hn::Set(d, -kMaxBound)), hn::Set(d, kMaxBound));
}

// Fills `setup` for `ray`, with `extent` the hierarchy's greatest face magnitude on each axis;
// false when the ray lies outside what the bounds were worked out for. Without a branch on
// the direction: its signs, and that of d² − 1, are as good as random from one ray to the next.
template <class Setup>
bool PrepareRay(const CRay& ray, const float* extent, Setup* setup) {
    const hn::CappedTag<double, 4> d;
    const hn::Rebind<float, decltype(d)> df;
    const hn::Rebind<std::int32_t, decltype(d)> di;
    const auto nLanes = static_cast<int>(hn::Lanes(d));
    alignas(32) const double origin[4] = {ray.m_origin.GetX(), ray.m_origin.GetY(),
                                          ray.m_origin.GetZ(), 0.0};
    alignas(32) const double direction[4] = {ray.m_direction.GetX(), ray.m_direction.GetY(),
                                             ray.m_direction.GetZ(), 1.0};
    alignas(32)
        const double extents[4] = {static_cast<double>(extent[0]), static_cast<double>(extent[1]),
                                   static_cast<double>(extent[2]), 0.0};
    const double lengthSquared =
        (direction[0] * direction[0] + direction[1] * direction[1]) + direction[2] * direction[2];
    // Out of range: also NaN, which fails every comparison.
    bool modest = std::fabs(lengthSquared - 1.0) <= kMaxUnitError;
    for (int first = 0; first < 4; first += nLanes) {
        const auto limit = hn::Set(d, kMaxCoordinate);
        const auto modestOrigins = hn::Le(hn::Abs(hn::Load(d, origin + first)), limit);
        const auto modestDirections = hn::Le(hn::Abs(hn::Load(d, direction + first)), limit);
        modest = modest && hn::AllTrue(d, hn::And(modestOrigins, modestDirections));
    }
    if (!modest) {
        return false;
    }
    const auto g2 = hn::Mul(hn::Set(d, 2.0),
                            hn::Sqrt(hn::Add(hn::Max(hn::Set(d, lengthSquared - 1.0), hn::Zero(d)),
                                             hn::Set(d, kConeFloor))));
    const auto one = hn::Set(d, 1.0);
    const auto zero = hn::Zero(d);
    const auto maxBound = hn::Set(d, kMaxBound);
    // The largest |κ| and R·|κ| (see above) of the three axes.
    auto largest = zero;
    unsigned openAxes = 0;
    for (int first = 0; first < 4; first += nLanes) {
        const auto o = hn::Load(d, origin + first);
        const auto dir = hn::Load(d, direction + first);
        const auto low = hn::Add(dir, g2);
        const auto high = hn::Sub(dir, g2);
        // The reciprocals of the low and the high coefficient (infinite for a zero one).
        const auto inverseLow = hn::Div(one, low);
        const auto inverseHigh = hn::Div(one, high);
        // R, and the larger reciprocal in magnitude, which bounds both.
        const auto reach = hn::Add(hn::Load(d, extents + first), hn::Abs(o));
        const auto larger = hn::Max(hn::Abs(inverseLow), hn::Abs(inverseHigh));
        largest = hn::Max(largest, hn::Max(larger, hn::Mul(reach, larger)));
        // The low coefficient is the larger.
        const auto negative = hn::Lt(low, zero);
        const auto open = hn::And(hn::Ge(low, zero), hn::Lt(high, zero));
        // The origin moved by the slack, the way that widens each face's bound: with a
        // positive coefficient an entry bound falls as the origin moves up and an exit bound
        // rises as it moves down; a negative one turns both round. So the near face's origin
        // moves up and the far face's down, mirrored for a negative direction; on an open axis
        // the far face gives an entry bound with a negative coefficient, which asks for the
        // same move.
        const auto slack = hn::Add(hn::Mul(hn::Set(d, kSlack), reach), hn::Set(d, kSlackFloor));
        const auto signedSlack = hn::IfThenElse(negative, hn::Neg(slack), slack);
        hn::StoreU(hn::DemoteTo(df, hn::Add(o, signedSlack)), df, setup->m_originNear + first);
        hn::StoreU(hn::DemoteTo(df, hn::Sub(o, signedSlack)), df, setup->m_originFar + first);
        hn::StoreU(hn::DemoteTo(df, Clamp(d, hn::IfThenElse(negative, inverseHigh, inverseLow))),
                   df, setup->m_invNear + first);
        hn::StoreU(hn::DemoteTo(df, Clamp(d, hn::IfThenElse(negative, inverseLow, inverseHigh))),
                   df, setup->m_invFar + first);
        // The faces met first and last, chosen by index: i + 3 is the high face of axis i.
        const auto axis = hn::Add(hn::Iota(d, 0.0), hn::Set(d, static_cast<double>(first)));
        const auto highFace = hn::Add(axis, hn::Set(d, 3.0));
        hn::StoreU(hn::DemoteTo(di, hn::IfThenElse(negative, highFace, axis)), di,
                   setup->m_near + first);
        hn::StoreU(hn::DemoteTo(di, hn::IfThenElse(negative, axis, highFace)), di,
                   setup->m_far + first);
        std::uint8_t bits[8] = {};
        hn::StoreMaskBits(d, open, bits);
        openAxes |= static_cast<unsigned>(bits[0]) << first;
    }
    // The unused lane is never open.
    setup->m_openAxes = openAxes;
    setup->m_bAnyOpen = openAxes != 0;
    return hn::AllTrue(d, hn::Le(largest, maxBound));
}

}  // namespace HWY_NAMESPACE
}  // namespace vemblo_bvh
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

CBvh::PrepareFunction CBvh::SRaySetup::ForTarget(std::int64_t target) {
    using namespace vemblo_bvh;
    switch (target) {
#if HWY_TARGETS & HWY_AVX3
        case HWY_AVX3:
            return &N_AVX3::PrepareRay<SRaySetup>;
#endif
#if HWY_TARGETS & HWY_AVX2
        case HWY_AVX2:
            return &N_AVX2::PrepareRay<SRaySetup>;
#endif
#if HWY_TARGETS & HWY_SSE4
        case HWY_SSE4:
            return &N_SSE4::PrepareRay<SRaySetup>;
#endif
#if HWY_TARGETS & HWY_SSSE3
        case HWY_SSSE3:
            return &N_SSSE3::PrepareRay<SRaySetup>;
#endif
#if HWY_TARGETS & HWY_SVE2_128
        case HWY_SVE2_128:
            return &N_SVE2_128::PrepareRay<SRaySetup>;
#endif
#if HWY_TARGETS & HWY_SVE_256
        case HWY_SVE_256:
            return &N_SVE_256::PrepareRay<SRaySetup>;
#endif
#if HWY_TARGETS & HWY_SVE2
        case HWY_SVE2:
            return &N_SVE2::PrepareRay<SRaySetup>;
#endif
#if HWY_TARGETS & HWY_SVE
        case HWY_SVE:
            return &N_SVE::PrepareRay<SRaySetup>;
#endif
#if HWY_TARGETS & HWY_NEON
        case HWY_NEON:
            return &N_NEON::PrepareRay<SRaySetup>;
#endif
#if HWY_TARGETS & HWY_EMU128
        case HWY_EMU128:
            return &N_EMU128::PrepareRay<SRaySetup>;
#endif
#if HWY_TARGETS & HWY_SCALAR
        case HWY_SCALAR:
            return &N_SCALAR::PrepareRay<SRaySetup>;
#endif
        default:
            return nullptr;
    }
}

#endif  // HWY_ONCE
