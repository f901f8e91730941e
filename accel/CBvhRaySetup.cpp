#include "accel/CBvhRaySetup.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "accel/BvhLimits.h"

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

namespace {

using vemblo_bvh::IsModest;
using vemblo_bvh::kMaxBound;

constexpr double kConeFloor = 1e-12;
constexpr double kMaxUnitError = 1e-3;
// The box test's slack σ, in units of R (above), and what covers the steps below single
// precision's normal range; the largest R·|κ| and |κ| it takes is kMaxBound.
constexpr double kSlack = 0x1p-20;
constexpr double kSlackFloor = 0x1p-126;

// `x` within ±kMaxBound, so that it converts to single precision (and NaN as it is): only where
// what is converted is not used when it was out of range.
inline double Clamp(double x) {
    x = x < -kMaxBound ? -kMaxBound : x;
    return x > kMaxBound ? kMaxBound : x;
}

}  // namespace

bool CBvh::SRaySetup::Prepare(const CRay& ray, const float* extent) {
    const double o[3] = {ray.m_origin.GetX(), ray.m_origin.GetY(), ray.m_origin.GetZ()};
    const double d[3] = {ray.m_direction.GetX(), ray.m_direction.GetY(), ray.m_direction.GetZ()};
    bool modest = true;
    for (int i = 0; i < 3; ++i) {
        modest = modest && IsModest(o[i]) && IsModest(d[i]);
    }
    const double lengthSquared = (d[0] * d[0] + d[1] * d[1]) + d[2] * d[2];
    if (!modest || !(std::fabs(lengthSquared - 1.0) <= kMaxUnitError)) {
        return false;
    }
    const double g2 = 2.0 * std::sqrt(std::max(0.0, lengthSquared - 1.0) + kConeFloor);
    double low[3];
    double high[3];
    for (int i = 0; i < 3; ++i) {
        low[i] = d[i] + g2;
        high[i] = d[i] - g2;
    }
    m_bAnyOpen = false;
    // The largest |κ| and R·|κ| (see above) of the three axes, checked once at the end.
    double largest = 0.0;
    for (int i = 0; i < 3; ++i) {
        // The reciprocals of the low and the high coefficient.
        alignas(16) double inverse[2];
#if defined(__SSE2__)
        // The two divisions in one instruction, each correctly rounded as alone.
        _mm_store_pd(inverse, _mm_div_pd(_mm_set1_pd(1.0), _mm_set_pd(high[i], low[i])));
#else
        inverse[0] = 1.0 / low[i];
        inverse[1] = 1.0 / high[i];
#endif
        // R, and the larger reciprocal in magnitude, which bounds both (infinite for a zero
        // coefficient).
        const double reach = static_cast<double>(extent[i]) + std::fabs(o[i]);
        const double larger = std::max(std::fabs(inverse[0]), std::fabs(inverse[1]));
        largest = std::max(largest, std::max(larger, reach * larger));
        // The low coefficient is the larger. Chosen by index, not by branch: a direction's
        // signs are as good as random from one ray to the next.
        m_bOpen[i] = low[i] >= 0.0 && high[i] < 0.0;
        m_bAnyOpen = m_bAnyOpen || m_bOpen[i];
        const int negative = low[i] < 0.0 ? 1 : 0;
        m_near[i] = i + 3 * negative;
        m_far[i] = i + 3 - 3 * negative;
        // The origin moved by the slack, the way that widens each face's bound: with a
        // positive coefficient an entry bound falls as the origin moves up and an exit
        // bound rises as it moves down; a negative one turns both round. So the near
        // face's origin moves up and the far face's down, mirrored for a negative
        // direction; on an open axis the far face gives an entry bound with a negative
        // coefficient, which asks for the same move.
        const double slack = kSlack * reach + kSlackFloor;
        const double sign = negative != 0 ? -1.0 : 1.0;
        m_originNear[i] = static_cast<float>(o[i] + sign * slack);
        m_originFar[i] = static_cast<float>(o[i] - sign * slack);
        m_invNear[i] = static_cast<float>(Clamp(inverse[negative]));
        m_invFar[i] = static_cast<float>(Clamp(inverse[1 - negative]));
    }
    return largest <= kMaxBound;
}
