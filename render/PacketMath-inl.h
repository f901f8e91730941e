// The vector arithmetic the packet kernels share: normalising, dot products, and the objects' own
// intersections, each step the scalar code's own.
// Included once for each SIMD target by render/CPacketTracerTargets.cpp, hence the per-target
// guard in place of #pragma once.
#if defined(VEMBLO_RENDER_PACKETMATH_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VEMBLO_RENDER_PACKETMATH_INL_H_
#undef VEMBLO_RENDER_PACKETMATH_INL_H_
#else
#define VEMBLO_RENDER_PACKETMATH_INL_H_
#endif

#include <cstddef>
#include <cstdint>

#include "hwy/highway.h"
#include "render/CPacketTracer.h"

HWY_BEFORE_NAMESPACE();
namespace vemblo_packet {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// The lanes of one step through a batch: at most the batch. SVE's vectors may hold up to 32
// doubles, more than a batch has.
using DBatch = hn::CappedTag<double, CPacketTracer::kBatchRays>;

// An intersection distance counts only strictly above this, as in the scalar code, and a hit
// must be strictly nearer than kFarAway.
constexpr double kThreshold = 0.001;
constexpr double kFarAway = 999999.99;

// Normalise: divides by the length (summed z, y, x) rounded to single precision, through the
// reciprocal.
template <class V>
HWY_INLINE void Normalise(V& x, V& y, V& z) {
    const hn::DFromV<V> d;
    const hn::Rebind<float, decltype(d)> df;
    const auto lengthSquared = hn::Add(hn::Add(hn::Mul(z, z), hn::Mul(y, y)), hn::Mul(x, x));
    const auto length = hn::PromoteTo(d, hn::DemoteTo(df, hn::Sqrt(lengthSquared)));
    const auto reciprocal = hn::Div(hn::Set(d, 1.0), length);
    x = hn::Mul(x, reciprocal);
    y = hn::Mul(y, reciprocal);
    z = hn::Mul(z, reciprocal);
}

// a · b as CVector::Dot sums it, with `a` the vector Dot is called on: z, then y, then x.
template <class V>
HWY_INLINE V Dot(V ax, V ay, V az, V bx, V by, V bz) {
    return hn::Add(hn::Add(hn::Mul(bz, az), hn::Mul(by, ay)), hn::Mul(bx, ax));
}

// Object i's Intersect for rays from (px, py, pz) along the unit (dx, dy, dz): CSphere's and
// CPlane's, step for step.
template <class V>
HWY_INLINE V IntersectFrom(const CPacketTracer::SKernelScene& scene, std::size_t i, V px, V py,
                           V pz, V dx, V dy, V dz) {
    const hn::DFromV<V> d;
    const auto threshold = hn::Set(d, kThreshold);
    const auto sx = hn::Set(d, scene.m_shapeX[i]);
    const auto sy = hn::Set(d, scene.m_shapeY[i]);
    const auto sz = hn::Set(d, scene.m_shapeZ[i]);
    const auto sw = hn::Set(d, scene.m_shapeW[i]);
    if (scene.m_kinds[i] == CPacketTracer::kSphere) {
        const auto ox = hn::Sub(px, sx);
        const auto oy = hn::Sub(py, sy);
        const auto oz = hn::Sub(pz, sz);
        const auto b = hn::Mul(hn::Set(d, 2.0), Dot(ox, oy, oz, dx, dy, dz));
        const auto q = hn::Sub(Dot(ox, oy, oz, ox, oy, oz), sw);
        const auto disc = hn::Sub(hn::Mul(b, b), hn::Mul(hn::Set(d, 4.0), q));
        // Most rays miss most spheres: no lane needs the square root then.
        const auto crosses = hn::Gt(disc, threshold);
        if (hn::AllFalse(d, crosses)) {
            return hn::Zero(d);
        }
        const auto s = hn::Sqrt(disc);
        const auto half = hn::Set(d, 0.5);
        const auto nearCrossing = hn::Mul(hn::Sub(hn::Neg(b), s), half);
        const auto farCrossing = hn::Mul(hn::Sub(s, b), half);
        const auto t =
            hn::IfThenElse(hn::Gt(nearCrossing, threshold), nearCrossing,
                           hn::IfThenElseZero(hn::Gt(farCrossing, threshold), farCrossing));
        return hn::IfThenElseZero(crosses, t);
    }
    const auto vd = Dot(sx, sy, sz, dx, dy, dz);
    if (hn::AllTrue(d, hn::Le(vd, threshold))) {
        return hn::Zero(d);
    }
    auto t = hn::Div(hn::Sub(sw, Dot(sx, sy, sz, px, py, pz)), vd);
    t = hn::IfThenZeroElse(hn::Le(vd, threshold), t);
    return hn::IfThenZeroElse(hn::Lt(t, hn::Zero(d)), t);
}

}  // namespace HWY_NAMESPACE
}  // namespace vemblo_packet
HWY_AFTER_NAMESPACE();

#endif  // VEMBLO_RENDER_PACKETMATH_INL_H_
