// The packet kernels' search: the camera rays, their nearest hits and shadow tests, and the
// nearest hits of the mirror rays.
// Included once for each SIMD target by render/CPacketTracerTargets.cpp, hence the per-target
// guard in place of #pragma once.
#if defined(VEMBLO_RENDER_PACKETSEARCH_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VEMBLO_RENDER_PACKETSEARCH_INL_H_
#undef VEMBLO_RENDER_PACKETSEARCH_INL_H_
#else
#define VEMBLO_RENDER_PACKETSEARCH_INL_H_
#endif

#include <cstddef>
#include <cstdint>

#include "hwy/highway.h"
#include "render/CPacketTracer.h"
#include "render/PacketMath-inl.h"

HWY_BEFORE_NAMESPACE();
namespace vemblo_packet {
namespace HWY_NAMESPACE {

// The shadow rays from the hit points toward the light, as CLight::MakeShadowRay builds them,
// and whether an object lies strictly between 0.001 and the light, as CLight::ShadowTest finds.
// Lanes without a hit compute something harmless that nobody reads. The rays of every packet
// are built before any is tested, so that their square roots and divisions overlap.
void FindShadows(const CPacketTracer::SKernelScene& scene, CPacketTracer::SKernelBatch* batch,
                 const bool* hits) {
    const DBatch d;
    const std::size_t nLanes = hn::Lanes(d);
    const auto threshold = hn::Set(d, kThreshold);
    alignas(64) double distances[CPacketTracer::kBatchRays];
    for (std::size_t lane = 0; lane < CPacketTracer::kBatchRays; lane += nLanes) {
        if (!hits[lane / nLanes]) {
            continue;
        }
        const auto px = hn::Load(d, batch->m_pointX + lane);
        const auto py = hn::Load(d, batch->m_pointY + lane);
        const auto pz = hn::Load(d, batch->m_pointZ + lane);
        // Toward the light: the length summed x, y, z.
        auto lx = hn::Sub(hn::Set(d, scene.m_light.GetX()), px);
        auto ly = hn::Sub(hn::Set(d, scene.m_light.GetY()), py);
        auto lz = hn::Sub(hn::Set(d, scene.m_light.GetZ()), pz);
        const auto distance =
            hn::Sqrt(hn::Add(hn::Add(hn::Mul(lx, lx), hn::Mul(ly, ly)), hn::Mul(lz, lz)));
        Normalise(lx, ly, lz);
        hn::Store(distance, d, distances + lane);
        hn::Store(lx, d, batch->m_shadowX + lane);
        hn::Store(ly, d, batch->m_shadowY + lane);
        hn::Store(lz, d, batch->m_shadowZ + lane);
    }
    for (std::size_t lane = 0; lane < CPacketTracer::kBatchRays; lane += nLanes) {
        if (!hits[lane / nLanes]) {
            continue;
        }
        const auto px = hn::Load(d, batch->m_pointX + lane);
        const auto py = hn::Load(d, batch->m_pointY + lane);
        const auto pz = hn::Load(d, batch->m_pointZ + lane);
        const auto lx = hn::Load(d, batch->m_shadowX + lane);
        const auto ly = hn::Load(d, batch->m_shadowY + lane);
        const auto lz = hn::Load(d, batch->m_shadowZ + lane);
        const auto distance = hn::Load(d, distances + lane);
        auto blocked = hn::Lt(hn::Zero(d), hn::Zero(d));
        for (std::size_t i = 0; i < scene.m_nObjects; ++i) {
            const auto t = IntersectFrom(scene, i, px, py, pz, lx, ly, lz);
            blocked = hn::Or(blocked, hn::And(hn::Gt(t, threshold), hn::Lt(t, distance)));
            // As the light's own test, stop at the first blocker, here once every lane has one.
            if (hn::AllTrue(d, blocked)) {
                break;
            }
        }
        hn::Store(hn::IfThenElseZero(blocked, hn::Set(d, 1.0)), d, batch->m_blocked + lane);
    }
}

// Each step below is the scalar code's own, operation for operation: a product and a sum are
// never fused (Mul then Add, and the build forbids contraction), and the single-precision
// length of Normalise is rounded with the same conversion. The camera rays of every packet are
// made before any is searched, so that their square roots and divisions overlap.
void FindHits(const CPacketTracer::SKernelScene& scene, CPacketTracer::SKernelBatch* batch) {
    const DBatch d;
    const std::size_t nLanes = hn::Lanes(d);

    const auto threshold = hn::Set(d, kThreshold);
    const auto zero = hn::Zero(d);
    const auto two = hn::Set(d, 2.0);
    const auto half = hn::Set(d, 0.5);

    for (std::size_t lane = 0; lane < CPacketTracer::kBatchRays; lane += nLanes) {
        // The camera: view + (row step × v + column step × w), component by component.
        const auto v = hn::Load(d, batch->m_rowFraction + lane);
        const auto w = hn::Load(d, batch->m_columnFraction + lane);
        auto dx = hn::Add(hn::Set(d, scene.m_view.GetX()),
                          hn::Add(hn::Mul(hn::Set(d, scene.m_vertical.GetX()), v),
                                  hn::Mul(hn::Set(d, scene.m_horizontal.GetX()), w)));
        auto dy = hn::Add(hn::Set(d, scene.m_view.GetY()),
                          hn::Add(hn::Mul(hn::Set(d, scene.m_vertical.GetY()), v),
                                  hn::Mul(hn::Set(d, scene.m_horizontal.GetY()), w)));
        auto dz = hn::Add(hn::Set(d, scene.m_view.GetZ()),
                          hn::Add(hn::Mul(hn::Set(d, scene.m_vertical.GetZ()), v),
                                  hn::Mul(hn::Set(d, scene.m_horizontal.GetZ()), w)));
        Normalise(dx, dy, dz);
        hn::Store(dx, d, batch->m_directionX + lane);
        hn::Store(dy, d, batch->m_directionY + lane);
        hn::Store(dz, d, batch->m_directionZ + lane);
    }

    // Whether each packet has a hit.
    bool hits[CPacketTracer::kBatchRays] = {};
    bool anyHit = false;
    for (std::size_t lane = 0; lane < CPacketTracer::kBatchRays; lane += nLanes) {
        const auto dx = hn::Load(d, batch->m_directionX + lane);
        const auto dy = hn::Load(d, batch->m_directionY + lane);
        const auto dz = hn::Load(d, batch->m_directionZ + lane);
        // The nearest hit, head to tail; strict comparisons keep the earlier of equal distances.
        auto nearest = hn::Set(d, kFarAway);
        auto hit = hn::Set(d, -1.0);
        for (std::size_t i = 0; i < scene.m_nObjects; ++i) {
            const auto tx = hn::Set(d, scene.m_termX[i]);
            const auto ty = hn::Set(d, scene.m_termY[i]);
            const auto tz = hn::Set(d, scene.m_termZ[i]);
            const auto tw = hn::Set(d, scene.m_termW[i]);
            const auto dot = hn::Add(hn::Add(hn::Mul(dz, tz), hn::Mul(dy, ty)), hn::Mul(dx, tx));
            hn::Vec<decltype(d)> t;
            if (scene.m_kinds[i] == CPacketTracer::kSphere) {
                // b = 2 (oc · D); disc = b² − 4q; the near crossing first, then the far one.
                const auto b = hn::Mul(two, dot);
                const auto disc = hn::Sub(hn::Mul(b, b), tw);
                const auto crosses = hn::Gt(disc, threshold);
                if (hn::AllFalse(d, crosses)) {
                    continue;
                }
                const auto s = hn::Sqrt(disc);
                const auto nearCrossing = hn::Mul(hn::Sub(hn::Neg(b), s), half);
                const auto farCrossing = hn::Mul(hn::Sub(s, b), half);
                t = hn::IfThenElse(hn::Gt(nearCrossing, threshold), nearCrossing,
                                   hn::IfThenElseZero(hn::Gt(farCrossing, threshold), farCrossing));
                t = hn::IfThenElseZero(crosses, t);
            } else {
                // vd = N · D; t = (offset − N · eye) / vd, unless vd ≤ 0.001 or t < 0.
                t = hn::Div(tw, dot);
                t = hn::IfThenZeroElse(hn::Le(dot, threshold), t);
                t = hn::IfThenZeroElse(hn::Lt(t, zero), t);
            }
            const auto take = hn::And(hn::Gt(t, threshold), hn::Lt(t, nearest));
            nearest = hn::IfThenElse(take, t, nearest);
            hit = hn::IfThenElse(take, hn::Set(d, static_cast<double>(i)), hit);
        }

        // The hit points: origin + nearest × direction.
        const auto px = hn::Add(hn::Set(d, scene.m_eye.GetX()), hn::Mul(nearest, dx));
        const auto py = hn::Add(hn::Set(d, scene.m_eye.GetY()), hn::Mul(nearest, dy));
        const auto pz = hn::Add(hn::Set(d, scene.m_eye.GetZ()), hn::Mul(nearest, dz));
        hn::Store(px, d, batch->m_pointX + lane);
        hn::Store(py, d, batch->m_pointY + lane);
        hn::Store(pz, d, batch->m_pointZ + lane);
        hn::Store(hit, d, batch->m_hit + lane);
        hn::Store(nearest, d, batch->m_nearest + lane);
        // Rays into the sky need no shadow rays.
        hits[lane / nLanes] = !hn::AllTrue(d, hn::Lt(hit, zero));
        anyHit = anyHit || hits[lane / nLanes];
    }
    if (scene.m_bShadows && anyHit) {
        FindShadows(scene, batch, hits);
    }
}

// The nearest hits of the mirror rays, head to tail as TraceRay searches, with the objects'
// own intersections for rays from anywhere.
void FindReflectionHits(const CPacketTracer::SKernelScene& scene,
                        CPacketTracer::SKernelBatch* batch) {
    const DBatch d;
    const std::size_t nLanes = hn::Lanes(d);
    const auto threshold = hn::Set(d, kThreshold);
    const auto zero = hn::Zero(d);
    for (std::size_t lane = 0; lane < CPacketTracer::kBatchRays; lane += nLanes) {
        auto nearest = hn::Set(d, kFarAway);
        auto hit = hn::Set(d, -1.0);
        if (!hn::AllFalse(d, hn::Gt(hn::Load(d, batch->m_reflects + lane), zero))) {
            const auto px = hn::Load(d, batch->m_pointX + lane);
            const auto py = hn::Load(d, batch->m_pointY + lane);
            const auto pz = hn::Load(d, batch->m_pointZ + lane);
            const auto rx = hn::Load(d, batch->m_reflectionX + lane);
            const auto ry = hn::Load(d, batch->m_reflectionY + lane);
            const auto rz = hn::Load(d, batch->m_reflectionZ + lane);
            for (std::size_t i = 0; i < scene.m_nObjects; ++i) {
                const auto t = IntersectFrom(scene, i, px, py, pz, rx, ry, rz);
                const auto take = hn::And(hn::Gt(t, threshold), hn::Lt(t, nearest));
                nearest = hn::IfThenElse(take, t, nearest);
                hit = hn::IfThenElse(take, hn::Set(d, static_cast<double>(i)), hit);
            }
        }
        hn::Store(hit, d, batch->m_reflectionHit + lane);
        hn::Store(nearest, d, batch->m_reflectionNearest + lane);
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace vemblo_packet
HWY_AFTER_NAMESPACE();

#endif  // VEMBLO_RENDER_PACKETSEARCH_INL_H_
