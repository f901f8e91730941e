// The packet kernels' shading: the normals, cosines, mirror directions and tiles of camera hits,
// and the colours as bytes.
// Included once for each SIMD target by render/CPacketTracerTargets.cpp, hence the per-target
// guard in place of #pragma once.
#if defined(VEMBLO_RENDER_PACKETSHADING_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VEMBLO_RENDER_PACKETSHADING_INL_H_
#undef VEMBLO_RENDER_PACKETSHADING_INL_H_
#else
#define VEMBLO_RENDER_PACKETSHADING_INL_H_
#endif

#include <cstddef>
#include <cstdint>

#include "hwy/highway.h"
#include "render/CPacketTracer.h"
#include "render/PacketMath-inl.h"

HWY_BEFORE_NAMESPACE();
namespace vemblo_packet {
namespace HWY_NAMESPACE {

// Whether TileColour's remainder along one axis, of `a`, the coordinate's magnitude, by the
// positive whole spacing `s`, is 3 or more; `r` is 1 / s rounded. Outside the int range (and for
// NaN) its truncation gives INT_MIN, whose remainder is at most 0: never. Inside, the truncated
// w and s are whole numbers below 2^31, so every step below is exact but the quotient, which is
// off by less than 1 and is corrected once.
template <class V>
HWY_INLINE auto OnTileAlong(V a, V s, V r) {
    const hn::DFromV<V> d;
    const auto zero = hn::Zero(d);
    const auto w = hn::Trunc(a);
    auto rest = hn::Sub(w, hn::Mul(s, hn::Floor(hn::Mul(w, r))));
    rest = hn::IfThenElse(hn::Lt(rest, zero), hn::Add(rest, s), rest);
    rest = hn::IfThenElse(hn::Ge(rest, s), hn::Sub(rest, s), rest);
    return hn::And(hn::Lt(a, hn::Set(d, 2147483648.0)), hn::Ge(rest, hn::Set(d, 3.0)));
}

// The shading terms of camera hits, as CTracer::ShadeNearest and ShadeHit compute them for the
// one light whose shadow rays FindShadows built: the normal (a sphere's point − centre
// normalised, a plane's normal as it is), turned toward the ray; the mirror direction
// d − 2 (d · n) n; n · L; the mirror direction normalised, and its cosine with L. Lanes without
// a hit compute something harmless that nobody reads, or nothing where the whole packet has none.
void ShadeHits(const CPacketTracer::SKernelScene& scene, CPacketTracer::SKernelBatch* batch) {
    const DBatch d;
    const std::size_t nLanes = hn::Lanes(d);
    if (scene.m_nObjects == 0) {
        return;
    }

    // Each lane's object terms.
    alignas(64) double normalX[CPacketTracer::kBatchRays];
    alignas(64) double normalY[CPacketTracer::kBatchRays];
    alignas(64) double normalZ[CPacketTracer::kBatchRays];
    alignas(64) double sphere[CPacketTracer::kBatchRays];
    alignas(64) double spacing[CPacketTracer::kBatchRays];
    alignas(64) double reciprocal[CPacketTracer::kBatchRays];
    alignas(64) double reflects[CPacketTracer::kBatchRays];
    for (std::size_t i = 0; i < CPacketTracer::kBatchRays; ++i) {
        const double hit = batch->m_hit[i];
        const std::size_t k = hit < 0.0 ? 0 : static_cast<std::size_t>(hit);
        normalX[i] = scene.m_normalX[k];
        normalY[i] = scene.m_normalY[k];
        normalZ[i] = scene.m_normalZ[k];
        sphere[i] = scene.m_kinds[k] == CPacketTracer::kSphere ? 1.0 : 0.0;
        spacing[i] = scene.m_tileSpacing[k];
        reciprocal[i] = scene.m_tileReciprocal[k];
        reflects[i] = scene.m_reflectsHere[k];
    }

    const auto zero = hn::Zero(d);
    const auto two = hn::Set(d, 2.0);
    for (std::size_t lane = 0; lane < CPacketTracer::kBatchRays; lane += nLanes) {
        // Rays into the sky have nothing to shade, nor any mirror ray.
        const auto hit = hn::Load(d, batch->m_hit + lane);
        const auto sky = hn::Lt(hit, zero);
        if (hn::AllTrue(d, sky)) {
            hn::Store(zero, d, batch->m_reflects + lane);
            continue;
        }
        const auto traced =
            hn::AndNot(sky, hn::And(hn::Eq(hn::Load(d, batch->m_blocked + lane), zero),
                                    hn::Gt(hn::Load(d, reflects + lane), zero)));
        hn::Store(hn::IfThenElseZero(traced, hn::Set(d, 1.0)), d, batch->m_reflects + lane);
        const auto px = hn::Load(d, batch->m_pointX + lane);
        const auto py = hn::Load(d, batch->m_pointY + lane);
        const auto pz = hn::Load(d, batch->m_pointZ + lane);
        const auto dx = hn::Load(d, batch->m_directionX + lane);
        const auto dy = hn::Load(d, batch->m_directionY + lane);
        const auto dz = hn::Load(d, batch->m_directionZ + lane);
        // The tiles: TileColour's remainders of the truncated |x| and |z| by the spacing.
        const auto s = hn::Load(d, spacing + lane);
        auto onTile = hn::Lt(s, zero);
        if (!hn::AllFalse(d, hn::Gt(s, zero))) {
            const auto r = hn::Load(d, reciprocal + lane);
            onTile = hn::And(OnTileAlong(hn::Abs(px), s, r), OnTileAlong(hn::Abs(pz), s, r));
        }
        hn::Store(hn::IfThenElseZero(onTile, hn::Set(d, 1.0)), d, batch->m_tile + lane);
        const auto cx = hn::Load(d, normalX + lane);
        const auto cy = hn::Load(d, normalY + lane);
        const auto cz = hn::Load(d, normalZ + lane);
        auto nx = cx;
        auto ny = cy;
        auto nz = cz;
        // A packet of plane hits needs no sphere normals.
        const auto isSphere = hn::Gt(hn::Load(d, sphere + lane), zero);
        if (!hn::AllFalse(d, isSphere)) {
            auto sx = hn::Sub(px, cx);
            auto sy = hn::Sub(py, cy);
            auto sz = hn::Sub(pz, cz);
            Normalise(sx, sy, sz);
            nx = hn::IfThenElse(isSphere, sx, cx);
            ny = hn::IfThenElse(isSphere, sy, cy);
            nz = hn::IfThenElse(isSphere, sz, cz);
        }
        // normal · direction > 0: the normal is negated.
        const auto away = hn::Gt(Dot(nx, ny, nz, dx, dy, dz), zero);
        nx = hn::IfThenElse(away, hn::Neg(nx), nx);
        ny = hn::IfThenElse(away, hn::Neg(ny), ny);
        nz = hn::IfThenElse(away, hn::Neg(nz), nz);

        // direction · normal, doubled.
        const auto k = hn::Mul(two, Dot(dx, dy, dz, nx, ny, nz));
        auto rx = hn::Sub(dx, hn::Mul(k, nx));
        auto ry = hn::Sub(dy, hn::Mul(k, ny));
        auto rz = hn::Sub(dz, hn::Mul(k, nz));

        const auto lx = hn::Load(d, batch->m_shadowX + lane);
        const auto ly = hn::Load(d, batch->m_shadowY + lane);
        const auto lz = hn::Load(d, batch->m_shadowZ + lane);
        hn::Store(Dot(nx, ny, nz, lx, ly, lz), d, batch->m_diffuseCosine + lane);
        hn::Store(rx, d, batch->m_reflectionX + lane);
        hn::Store(ry, d, batch->m_reflectionY + lane);
        hn::Store(rz, d, batch->m_reflectionZ + lane);
    }
    // The mirror directions normalised once every packet's is made, so that their square roots
    // and divisions overlap.
    for (std::size_t lane = 0; lane < CPacketTracer::kBatchRays; lane += nLanes) {
        if (hn::AllTrue(d, hn::Lt(hn::Load(d, batch->m_hit + lane), zero))) {
            continue;
        }
        auto rx = hn::Load(d, batch->m_reflectionX + lane);
        auto ry = hn::Load(d, batch->m_reflectionY + lane);
        auto rz = hn::Load(d, batch->m_reflectionZ + lane);
        Normalise(rx, ry, rz);
        const auto lx = hn::Load(d, batch->m_shadowX + lane);
        const auto ly = hn::Load(d, batch->m_shadowY + lane);
        const auto lz = hn::Load(d, batch->m_shadowZ + lane);
        hn::Store(Dot(rx, ry, rz, lx, ly, lz), d, batch->m_specularCosine + lane);
        hn::Store(rx, d, batch->m_reflectionX + lane);
        hn::Store(ry, d, batch->m_reflectionY + lane);
        hn::Store(rz, d, batch->m_reflectionZ + lane);
    }
}

// CColour's level constructor and GetColorRef: each level narrowed to single precision,
// clamped to [0, 1] (NaN stays), and its byte level × 255 truncated, NaN giving 0.
void ToColours(const CPacketTracer::SKernelScene& /*scene*/, CPacketTracer::SKernelBatch* batch) {
    const DBatch d;
    const hn::Rebind<float, decltype(d)> df;
    const hn::Rebind<std::int32_t, decltype(d)> di;
    const hn::Rebind<std::uint32_t, decltype(d)> du;
    const std::size_t nLanes = hn::Lanes(d);
    const auto zero = hn::Zero(df);
    const auto one = hn::Set(df, 1.0f);
    const auto full = hn::Set(df, 255.0f);
    auto channel = [&](const double* in, float* levels, std::size_t lane) {
        auto level = hn::DemoteTo(df, hn::Load(d, in + lane));
        level = hn::IfThenElse(hn::Gt(level, one), one, level);
        level = hn::IfThenElse(hn::Lt(level, zero), zero, level);
        hn::Store(level, df, levels + lane);
        // In [0, 255] or NaN here: NaN and −0 give 0, the rest truncate.
        const auto scaled = hn::Mul(level, full);
        return hn::BitCast(du, hn::ConvertTo(di, hn::IfThenElseZero(hn::Gt(scaled, zero), scaled)));
    };
    for (std::size_t lane = 0; lane < CPacketTracer::kBatchRays; lane += nLanes) {
        const auto red = channel(batch->m_red, batch->m_redLevel, lane);
        const auto green = channel(batch->m_green, batch->m_greenLevel, lane);
        const auto blue = channel(batch->m_blue, batch->m_blueLevel, lane);
        const auto colorRef = hn::Or(red, hn::Or(hn::ShiftLeft<8>(green), hn::ShiftLeft<16>(blue)));
        hn::Store(colorRef, du, batch->m_colorRef + lane);
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace vemblo_packet
HWY_AFTER_NAMESPACE();

#endif  // VEMBLO_RENDER_PACKETSHADING_INL_H_
