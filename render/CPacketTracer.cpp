// The SIMD kernel is compiled once for every target Highway can dispatch to: this file includes
// itself through foreach_target.h, and only the part under HWY_ONCE is compiled once.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "render/CPacketTracer.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include "hwy/highway.h"
#include "render/CPacketTracer.h"

HWY_BEFORE_NAMESPACE();
namespace vemblo_packet {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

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

// The shadow rays from the hit points toward the light, as CLight::MakeShadowRay builds them,
// and whether an object lies strictly between 0.001 and the light, as CLight::ShadowTest finds.
// Lanes without a hit compute something harmless that nobody reads. The rays of every packet
// are built before any is tested, so that their square roots and divisions overlap.
void FindShadows(const CPacketTracer::SKernelScene& scene, CPacketTracer::SKernelBatch* batch,
                 const bool* hits) {
    const hn::ScalableTag<double> d;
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
    const hn::ScalableTag<double> d;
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
    const hn::ScalableTag<double> d;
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

// The nearest hits of the mirror rays, head to tail as TraceRay searches, with the objects'
// own intersections for rays from anywhere.
void FindReflectionHits(const CPacketTracer::SKernelScene& scene,
                        CPacketTracer::SKernelBatch* batch) {
    const hn::ScalableTag<double> d;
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

// CColour's level constructor and GetColorRef: each level narrowed to single precision,
// clamped to [0, 1] (NaN stays), and its byte level × 255 truncated, NaN giving 0.
void ToColours(const CPacketTracer::SKernelScene& /*scene*/, CPacketTracer::SKernelBatch* batch) {
    const hn::ScalableTag<double> d;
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

#if HWY_ONCE

#include <algorithm>
#include <cassert>
#include <cmath>
#include <iterator>
#include <typeinfo>

#include "kernel/CColour.h"
#include "kernel/CRay.h"
#include "render/CHitShader.h"
#include "render/CSampleGrid.h"
#include "render/CScene.h"
#include "render/CShadingSum.h"
#include "scene/CPlane.h"
#include "scene/CSphere.h"
#include "simd/CSimdTargets.h"

namespace vemblo_packet {
namespace {

// The targets compiled above, best first; CSimdTargets tells which of them this processor runs.
using KernelFunction = void (*)(const CPacketTracer::SKernelScene&, CPacketTracer::SKernelBatch*);

struct STarget {
    std::int64_t m_id;
    KernelFunction m_findHits;
    KernelFunction m_shadeHits;
    KernelFunction m_toColours;
    KernelFunction m_findReflectionHits;
};

const STarget kTargets[] = {
#if HWY_TARGETS & HWY_AVX3
    {HWY_AVX3, &N_AVX3::FindHits, &N_AVX3::ShadeHits, &N_AVX3::ToColours,
     &N_AVX3::FindReflectionHits},
#endif
#if HWY_TARGETS & HWY_AVX2
    {HWY_AVX2, &N_AVX2::FindHits, &N_AVX2::ShadeHits, &N_AVX2::ToColours,
     &N_AVX2::FindReflectionHits},
#endif
#if HWY_TARGETS & HWY_SSE4
    {HWY_SSE4, &N_SSE4::FindHits, &N_SSE4::ShadeHits, &N_SSE4::ToColours,
     &N_SSE4::FindReflectionHits},
#endif
#if HWY_TARGETS & HWY_SSSE3
    {HWY_SSSE3, &N_SSSE3::FindHits, &N_SSSE3::ShadeHits, &N_SSSE3::ToColours,
     &N_SSSE3::FindReflectionHits},
#endif
#if HWY_TARGETS & HWY_EMU128
    {HWY_EMU128, &N_EMU128::FindHits, &N_EMU128::ShadeHits, &N_EMU128::ToColours,
     &N_EMU128::FindReflectionHits},
#endif
#if HWY_TARGETS & HWY_SCALAR
    {HWY_SCALAR, &N_SCALAR::FindHits, &N_SCALAR::ShadeHits, &N_SCALAR::ToColours,
     &N_SCALAR::FindReflectionHits},
#endif
};

bool IsSupported(const STarget& target) {
    return CSimdTargets::Runs(target.m_id);
}

const STarget* BestTarget() {
    static const STarget* const best = [] {
        for (const STarget& target : kTargets) {
            if (IsSupported(target)) {
                return &target;
            }
        }
        // The last target is plain C++ and runs anywhere.
        return &kTargets[std::size(kTargets) - 1];
    }();
    return best;
}

// Set by ForceTarget, for tests and benchmarks; null: the best target.
std::atomic<const STarget*> g_forcedTarget = nullptr;

const STarget* ChosenTarget() {
    const STarget* forced = g_forcedTarget.load(std::memory_order_relaxed);
    return forced != nullptr ? forced : BestTarget();
}

// Where pixels finish as their rays are shaded in order: the samples of one pixel are summed
// as the scalar loop sums them, and the pixel is written once its last ray is in.
class CPixelSink {
public:
    CPixelSink(unsigned samples, CRect region, CDC* dc, std::atomic<unsigned>* rowsDone)
        : m_nRays(samples * samples),
          m_nSamples(static_cast<double>(samples) * static_cast<double>(samples)),
          m_region(region),
          m_dc(dc),
          m_rowsDone(rowsDone),
          m_x(static_cast<unsigned>(region.left)),
          m_y(static_cast<unsigned>(region.top)) {}

    // The colours of `count` rays at one ray a pixel, as device contexts take them.
    void AddRun(const COLORREF* colorRefs, std::size_t count) {
        assert(m_nRays == 1);
        while (count > 0) {
            // Up to the end of the row.
            const std::size_t room = static_cast<unsigned>(m_region.right) - m_x;
            const std::size_t run = count < room ? count : room;
            if (m_dc != nullptr) {
                m_dc->SetPixelRun(static_cast<int>(m_x), static_cast<int>(m_y), colorRefs,
                                  static_cast<int>(run));
            }
            colorRefs += run;
            count -= run;
            m_x += static_cast<unsigned>(run) - 1;
            NextPixel();
        }
    }

    // A ray's colour: its levels and, the same colour, as a device context takes it.
    void Add(float red, float green, float blue, COLORREF colorRef) {
        if (m_nRays == 1) {
            // One ray a pixel: its colour is the pixel, as the mean of one would give again.
            if (m_dc != nullptr) {
                m_dc->SetPixel(static_cast<int>(m_x), static_cast<int>(m_y), colorRef);
            }
            NextPixel();
            return;
        }
        m_red += static_cast<double>(red);
        m_green += static_cast<double>(green);
        m_blue += static_cast<double>(blue);
        if (++m_nDone < m_nRays) {
            return;
        }
        const CColour mean(static_cast<float>(m_red / m_nSamples),
                           static_cast<float>(m_green / m_nSamples),
                           static_cast<float>(m_blue / m_nSamples));
        if (m_dc != nullptr) {
            m_dc->SetPixel(static_cast<int>(m_x), static_cast<int>(m_y), mean.GetColorRef());
        }
        m_red = 0.0;
        m_green = 0.0;
        m_blue = 0.0;
        m_nDone = 0;
        NextPixel();
    }

private:
    void NextPixel() {
        if (++m_x < static_cast<unsigned>(m_region.right)) {
            return;
        }
        m_x = static_cast<unsigned>(m_region.left);
        ++m_y;
        if (m_rowsDone != nullptr) {
            m_rowsDone->fetch_add(1, std::memory_order_relaxed);
        }
    }

    unsigned m_nRays;
    double m_nSamples;
    CRect m_region;
    CDC* m_dc;
    std::atomic<unsigned>* m_rowsDone;
    unsigned m_x;
    unsigned m_y;
    unsigned m_nDone = 0;
    double m_red = 0.0;
    double m_green = 0.0;
    double m_blue = 0.0;
};

}  // namespace
}  // namespace vemblo_packet

bool CPacketTracer::CanTrace(const CScene& scene) {
    for (const CSceneObject* object : scene.GetObjects()) {
        // Exactly these classes: a derived one could intersect differently. Each has one type
        // record (its virtual functions are defined out of line), so addresses compare.
        if (object == nullptr ||
            (&typeid(*object) != &typeid(CSphere) && &typeid(*object) != &typeid(CPlane))) {
            return false;
        }
    }
    return true;
}

CPacketTracer::CPacketTracer(const CScene& scene)
    : m_scene(scene),
      m_width(static_cast<double>(scene.GetWidth())),
      m_height(static_cast<double>(scene.GetHeight())),
      m_halfWidth(m_width * 0.5),
      m_halfHeight(m_height * 0.5),
      m_findHits(vemblo_packet::ChosenTarget()->m_findHits),
      m_shadeHits(vemblo_packet::ChosenTarget()->m_shadeHits),
      m_toColours(vemblo_packet::ChosenTarget()->m_toColours),
      m_findReflectionHits(vemblo_packet::ChosenTarget()->m_findReflectionHits) {
    assert(CanTrace(scene));
    const CCamera& camera = scene.GetCamera();
    const CVector& eye = camera.m_eye;
    const std::size_t count = scene.GetObjects().GetCount();
    m_objects.reserve(count);
    m_kinds.reserve(count);
    m_termX.reserve(count);
    m_termY.reserve(count);
    m_termZ.reserve(count);
    m_termW.reserve(count);
    m_shapeX.reserve(count);
    m_shapeY.reserve(count);
    m_shapeZ.reserve(count);
    m_shapeW.reserve(count);
    m_normalX.reserve(count);
    m_normalY.reserve(count);
    m_normalZ.reserve(count);
    m_tileSpacing.reserve(count);
    m_tileReciprocal.reserve(count);
    m_surfaces.reserve(count);
    for (CSceneObject* object : scene.GetObjects()) {
        m_objects.push_back(object);
        // The classes do not override the getters, so these are the numbers shading reads.
        const int pattern = object->GetPattern();
        const bool tiles = (pattern & CSceneObject::PATTERN_TILES) != 0;
        const CSceneObject::STileGrid grid = object->GetTileGrid();
        // A grid switched off gives black everywhere; one whose spacing is not positive is left
        // to TileColour itself.
        const bool tileGrid = tiles && (!grid.m_bEnabled || grid.m_nSpacing > 0);
        const bool gridFound = tileGrid && grid.m_bEnabled;
        m_surfaces.push_back(SSurface{
            object->GetAmbient(), object->GetDiffuse(), object->GetDiffuseExponent(),
            object->GetSpecular(), object->GetSpecularExponent(), object->GetReflectance(),
            (pattern & (CSceneObject::PATTERN_WOOD | CSceneObject::PATTERN_NOISE)) == 0, tiles,
            object->GetColour(), tileGrid, grid.m_bEnabled ? grid.m_tileColour : CColour(),
            grid.m_bEnabled ? grid.m_lineColour : CColour(),
            m_bounds.For(object->GetDiffuseExponent()),
            m_bounds.For(object->GetSpecularExponent())});
        const double spacing = gridFound ? static_cast<double>(grid.m_nSpacing) : 0.0;
        m_tileSpacing.push_back(spacing);
        m_tileReciprocal.push_back(gridFound ? 1.0 / spacing : 0.0);
        if (const auto* sphere = dynamic_cast<const CSphere*>(object)) {
            // As CSphere::Intersect computes them for a ray from the eye.
            CVector oc = eye;
            oc -= sphere->GetCentre();
            const float radius = sphere->GetRadius();
            const double q = oc.Dot(oc) - static_cast<double>(radius * radius);
            m_kinds.push_back(kSphere);
            m_termX.push_back(oc.GetX());
            m_termY.push_back(oc.GetY());
            m_termZ.push_back(oc.GetZ());
            m_termW.push_back(4.0 * q);
            const CVector centre = sphere->GetCentre();
            m_shapeX.push_back(centre.GetX());
            m_shapeY.push_back(centre.GetY());
            m_shapeZ.push_back(centre.GetZ());
            m_shapeW.push_back(static_cast<double>(radius * radius));
            m_normalX.push_back(centre.GetX());
            m_normalY.push_back(centre.GetY());
            m_normalZ.push_back(centre.GetZ());
        } else {
            // As CPlane::Intersect computes them for a ray from the eye.
            const auto* plane = static_cast<const CPlane*>(object);
            CVector normal = plane->GetNormal();
            normal.Normalise();
            m_kinds.push_back(kPlane);
            m_termX.push_back(normal.GetX());
            m_termY.push_back(normal.GetY());
            m_termZ.push_back(normal.GetZ());
            m_termW.push_back(plane->GetOffset() - normal.Dot(eye));
            m_shapeX.push_back(normal.GetX());
            m_shapeY.push_back(normal.GetY());
            m_shapeZ.push_back(normal.GetZ());
            m_shapeW.push_back(plane->GetOffset());
            const CVector raw = plane->GetNormal();
            m_normalX.push_back(raw.GetX());
            m_normalY.push_back(raw.GetY());
            m_normalZ.push_back(raw.GetZ());
        }
    }

    m_kernelScene.m_view = camera.m_direction;
    m_kernelScene.m_vertical = camera.m_vertical;
    m_kernelScene.m_horizontal = camera.m_horizontal;
    m_kernelScene.m_nObjects = count;
    m_kernelScene.m_kinds = m_kinds.data();
    m_kernelScene.m_termX = m_termX.data();
    m_kernelScene.m_termY = m_termY.data();
    m_kernelScene.m_termZ = m_termZ.data();
    m_kernelScene.m_termW = m_termW.data();
    m_kernelScene.m_shapeX = m_shapeX.data();
    m_kernelScene.m_shapeY = m_shapeY.data();
    m_kernelScene.m_shapeZ = m_shapeZ.data();
    m_kernelScene.m_shapeW = m_shapeW.data();
    m_kernelScene.m_normalX = m_normalX.data();
    m_kernelScene.m_normalY = m_normalY.data();
    m_kernelScene.m_normalZ = m_normalZ.data();
    m_kernelScene.m_tileSpacing = m_tileSpacing.data();
    m_kernelScene.m_tileReciprocal = m_tileReciprocal.data();
    m_kernelScene.m_eye = eye;
    // Shading tests the first light of the table first; with one light stored twice, as the
    // scene builders store it, that is the only shadow test of a camera hit.
    const std::vector<CLight*>& lights = scene.GetLights();
    if (lights.size() >= 2 && lights[0] != nullptr && count > 0) {
        m_light = lights[0];
        m_kernelScene.m_bShadows = true;
        m_kernelScene.m_light = m_light->GetPosition();
        // Shading visits every entry but the last: with two, only the one tested here.
        m_bShading = lights.size() == 2;
        const CColour& shining = m_light->GetColour();
        m_lightRed = shining.GetRedLevel();
        m_lightGreen = shining.GetGreenLevel();
        m_lightBlue = shining.GetBlueLevel();
        // A black light adds nothing, not even a reflection.
        m_bLightShines = m_lightRed != 0.0f || m_lightGreen != 0.0f || m_lightBlue != 0.0f;
    }
    m_reflectsHere.reserve(count);
    for (const SSurface& surface : m_surfaces) {
        m_reflectsHere.push_back(
            m_bLightShines && surface.m_bShadedHere && surface.m_reflectance > 0.0 ? 1.0 : 0.0);
    }
    m_kernelScene.m_reflectsHere = m_reflectsHere.data();
}

void CPacketTracer::FindHits(SKernelBatch& batch) const {
    m_findHits(m_kernelScene, &batch);
}

void CPacketTracer::ShadeHits(SKernelBatch& batch) const {
    assert(m_kernelScene.m_bShadows);
    m_shadeHits(m_kernelScene, &batch);
}

void CPacketTracer::FindReflectionHits(SKernelBatch& batch) const {
    m_findReflectionHits(m_kernelScene, &batch);
}

void CPacketTracer::ToColours(SKernelBatch& batch) const {
    m_toColours(m_kernelScene, &batch);
}

void CPacketTracer::RenderRegion(CHitShader& shader, unsigned scale, unsigned samples, CRect region,
                                 CDC* dc, std::atomic<unsigned>* rowsDone) {
    assert(scale > 0 && samples > 0);
    const CVector& eye = m_scene.GetCamera().m_eye;
    const CColour& background = m_scene.GetBackground();
    vemblo_packet::CPixelSink sink(samples, region, dc, rowsDone);
    SKernelBatch batch;
    bool kept[kBatchRays];
    CColour colours[kBatchRays];
    std::size_t nQueued = 0;

    // Traces the queued rays and shades them in the order they were queued.
    auto flush = [&] {
        // The unused lanes repeat the last ray, so that every lane computes something harmless.
        for (std::size_t i = nQueued; i < kBatchRays; ++i) {
            batch.m_rowFraction[i] = batch.m_rowFraction[nQueued - 1];
            batch.m_columnFraction[i] = batch.m_columnFraction[nQueued - 1];
        }
        FindHits(batch);
        if (m_bShading) {
            ShadeHits(batch);
            // The mirror rays shading will trace: searched for here, shaded in order there. The
            // unused lanes repeat the last ray, so they add no packet of their own to search
            // but at the very end.
            FindReflectionHits(batch);
        }
        CRayCounts counts;
        // The colours made elsewhere go to the pixels as they are: a level set out of range
        // keeps its value, which the samples' mean reads.
        auto keep = [&](std::size_t i, const CColour& colour) {
            kept[i] = true;
            colours[i] = colour;
            batch.m_red[i] = 0.0;
            batch.m_green[i] = 0.0;
            batch.m_blue[i] = 0.0;
        };
        for (std::size_t i = 0; i < nQueued; ++i) {
            kept[i] = false;
            const double hit = batch.m_hit[i];
            if (hit < 0.0) {
                // Into the sky.
                ++counts.m_nPrimary;
                keep(i, background);
                continue;
            }
            const std::size_t k = static_cast<std::size_t>(hit);
            CSceneObject* object = m_objects[k];
            if (m_bShading && m_surfaces[k].m_bShadedHere) {
                ShadeHit(shader, batch, i, m_surfaces[k], object, counts);
                ++counts.m_nPrimary;
                ++counts.m_nShadow;
                continue;
            }
            const CRay ray(
                eye, CVector(batch.m_directionX[i], batch.m_directionY[i], batch.m_directionZ[i]));
            CColour colour;
            if (m_light == nullptr) {
                // No shadow test made here.
                shader.ShadePrimary(ray, object, batch.m_nearest[i], nullptr, &colour);
            } else {
                const CHitShader::SCameraHitHints hints{
                    m_light, CVector(batch.m_shadowX[i], batch.m_shadowY[i], batch.m_shadowZ[i]),
                    batch.m_blocked[i] != 0.0};
                shader.ShadePrimary(ray, object, batch.m_nearest[i], &hints, &colour);
            }
            keep(i, colour);
        }
        // The unused lanes convert something harmless.
        for (std::size_t i = nQueued; i < kBatchRays; ++i) {
            batch.m_red[i] = 0.0;
            batch.m_green[i] = 0.0;
            batch.m_blue[i] = 0.0;
        }
        shader.AddRayCounts(counts);
        ToColours(batch);
        if (samples == 1) {
            for (std::size_t i = 0; i < nQueued; ++i) {
                if (kept[i]) {
                    batch.m_colorRef[i] = colours[i].GetColorRef();
                }
            }
            sink.AddRun(batch.m_colorRef, nQueued);
            nQueued = 0;
            return;
        }
        for (std::size_t i = 0; i < nQueued; ++i) {
            if (kept[i]) {
                const CColour& colour = colours[i];
                sink.Add(colour.GetRedLevel(), colour.GetGreenLevel(), colour.GetBlueLevel(),
                         colour.GetColorRef());
            } else {
                sink.Add(batch.m_redLevel[i], batch.m_greenLevel[i], batch.m_blueLevel[i],
                         batch.m_colorRef[i]);
            }
        }
        nQueued = 0;
    };

    const unsigned top = static_cast<unsigned>(region.top);
    const unsigned bottom = static_cast<unsigned>(region.bottom);
    const unsigned left = static_cast<unsigned>(region.left);
    const unsigned right = static_cast<unsigned>(region.right);
    if (left >= right) {
        // No pixel finishes a row here, yet each row is still done.
        if (rowsDone != nullptr && bottom > top) {
            rowsDone->fetch_add(bottom - top, std::memory_order_relaxed);
        }
        return;
    }
    // The camera's fractions of the region's columns and of a row's samples, computed once,
    // and kept for the next region across the same columns: the same divisions give the same
    // numbers.
    const SColumnsKey key{left, right, scale, samples};
    if (!(key == m_columnsKey)) {
        m_columns.clear();
        m_columns.reserve(static_cast<std::size_t>(right - left) * samples);
        for (unsigned x = left; x < right; ++x) {
            for (unsigned i = 0; i < samples; ++i) {
                m_columns.push_back(ColumnFraction(CSampleGrid::Coordinate(x, i, samples, scale)));
            }
        }
        m_columnsKey = key;
    }
    const std::vector<double>& columns = m_columns;
    std::vector<double>& rows = m_rows;
    rows.resize(samples);
    for (unsigned y = top; y < bottom; ++y) {
        for (unsigned j = 0; j < samples; ++j) {
            rows[j] = RowFraction(CSampleGrid::Coordinate(y, j, samples, scale));
        }
        // The rays in the scalar loops' order: pixel by pixel, each pixel's samples row by row.
        const double* column = columns.data();
        if (samples == 1) {
            // A row's rays in runs that fill the batch.
            const std::size_t nColumns = right - left;
            for (std::size_t x = 0; x < nColumns;) {
                const std::size_t run = std::min(kBatchRays - nQueued, nColumns - x);
                std::fill_n(batch.m_rowFraction + nQueued, run, rows[0]);
                std::copy_n(column + x, run, batch.m_columnFraction + nQueued);
                x += run;
                nQueued += run;
                if (nQueued == kBatchRays) {
                    flush();
                }
            }
            continue;
        }
        for (unsigned x = left; x < right; ++x, column += samples) {
            for (unsigned j = 0; j < samples; ++j) {
                for (unsigned i = 0; i < samples; ++i) {
                    batch.m_rowFraction[nQueued] = rows[j];
                    batch.m_columnFraction[nQueued] = column[i];
                    if (++nQueued == kBatchRays) {
                        flush();
                    }
                }
            }
        }
    }
    if (nQueued > 0) {
        flush();
    }
}

void CPacketTracer::ShadeHit(CHitShader& shader, SKernelBatch& batch, std::size_t lane,
                             const SSurface& surface, CSceneObject* object, CRayCounts& counts) {
    // CTracer::ShadeHit for one light, term for term, with the normal, the cosines and the
    // mirror direction from ShadeHits. Only the mirror ray may reach a pattern with side
    // effects, and it is traced here, in the scalar order of the rays.
    const double px = batch.m_pointX[lane];
    const double py = batch.m_pointY[lane];
    const double pz = batch.m_pointZ[lane];
    // The plain classes' own lookup, without dispatch: with tiles the only pattern, ColourAt
    // gives the tile colour itself, which ShadeHits has found where it could.
    const CColour* lookedUp = &surface.m_colour;
    CColour tile;
    if (surface.m_bTileGrid) {
        lookedUp = batch.m_tile[lane] != 0.0 ? &surface.m_tileColour : &surface.m_lineColour;
    } else if (surface.m_bTiles) {
        tile = object->CSceneObject::TileColour(px, py, pz);
        lookedUp = &tile;
    }
    const float sr = lookedUp->GetRedLevel();
    const float sg = lookedUp->GetGreenLevel();
    const float sb = lookedUp->GetBlueLevel();
    const double ambient = surface.m_ambient;
    double red = static_cast<double>(sr) * ambient;
    double green = static_cast<double>(sg) * ambient;
    double blue = static_cast<double>(sb) * ambient;

    if (batch.m_blocked[lane] == 0.0 && m_bLightShines) {
        const float lr = m_lightRed;
        const float lg = m_lightGreen;
        const float lb = m_lightBlue;
        const double diffuseCosine = batch.m_diffuseCosine[lane];
        const double specularCosine = batch.m_specularCosine[lane];
        const bool diffuseAdded = diffuseCosine > 0.0 && surface.m_diffuse > 0.0;
        const bool specularAdded = specularCosine > 0.0 && surface.m_specular > 0.0;
        const double reflectance = surface.m_reflectance;
        // The mirror term first: the mirror ray may reach patterns with side effects, so it is
        // traced in the scalar order of the rays, and pow has none.
        auto mirrorTerm = [&](double mirror[3]) {
            const double reflectionHit = batch.m_reflectionHit[lane];
            if (reflectionHit < 0.0) {
                // Into the sky: the background, as shading the mirror ray would give it.
                const CColour& background = m_scene.GetBackground();
                ++counts.m_nReflection;
                mirror[0] = static_cast<double>(background.GetRedLevel()) * reflectance;
                mirror[1] = static_cast<double>(background.GetGreenLevel()) * reflectance;
                mirror[2] = static_cast<double>(background.GetBlueLevel()) * reflectance;
                return;
            }
            const CRay reflection(CVector(px, py, pz),
                                  CVector(batch.m_reflectionX[lane], batch.m_reflectionY[lane],
                                          batch.m_reflectionZ[lane]));
            CColour reflected;
            shader.ShadeCameraReflection(reflection,
                                         m_objects[static_cast<std::size_t>(reflectionHit)],
                                         batch.m_reflectionNearest[lane], &reflected);
            mirror[0] = static_cast<double>(reflected.GetRedLevel()) * reflectance;
            mirror[1] = static_cast<double>(reflected.GetGreenLevel()) * reflectance;
            mirror[2] = static_cast<double>(reflected.GetBlueLevel()) * reflectance;
        };
        double mirror[3];
        if (reflectance > 0.0) {
            mirrorTerm(mirror);
        }
        // The only light visited: the levels are only narrowed after this, so a power whose
        // bound shows it cannot change them may be left open.
        double diffuseUpper = 0.0;
        double specularUpper = 0.0;
        const bool bounded = CShadingSum::GetBoundsUsed();
        const bool diffuseOpen = bounded && diffuseAdded && surface.m_diffuseBound != nullptr &&
                                 surface.m_diffuseBound->Bound(diffuseCosine, &diffuseUpper);
        const bool specularOpen = bounded && specularAdded && surface.m_specularBound != nullptr &&
                                  surface.m_specularBound->Bound(specularCosine, &specularUpper);
        if (!diffuseOpen && !specularOpen) {
            if (diffuseAdded) {
                const double f =
                    surface.m_diffuse * std::pow(diffuseCosine, surface.m_diffuseExponent);
                red += static_cast<double>(sr * lr) * f;
                green += static_cast<double>(sg * lg) * f;
                blue += static_cast<double>(sb * lb) * f;
            }
            if (specularAdded) {
                const double f =
                    surface.m_specular * std::pow(specularCosine, surface.m_specularExponent);
                red += static_cast<double>(lr) * f;
                green += static_cast<double>(lg) * f;
                blue += static_cast<double>(lb) * f;
            }
            if (reflectance > 0.0) {
                red += mirror[0];
                green += mirror[1];
                blue += mirror[2];
            }
        } else {
            CShadingSum::SPowerTerm diffuse;
            if (diffuseAdded) {
                diffuse = CShadingSum::SPowerTerm{
                    true,
                    surface.m_diffuse,
                    diffuseCosine,
                    surface.m_diffuseExponent,
                    {static_cast<double>(sr * lr), static_cast<double>(sg * lg),
                     static_cast<double>(sb * lb)},
                    diffuseOpen,
                    diffuseUpper};
            }
            CShadingSum::SPowerTerm specular;
            if (specularAdded) {
                specular = CShadingSum::SPowerTerm{
                    true,
                    surface.m_specular,
                    specularCosine,
                    surface.m_specularExponent,
                    {static_cast<double>(lr), static_cast<double>(lg), static_cast<double>(lb)},
                    specularOpen,
                    specularUpper};
            }
            double levels[3] = {red, green, blue};
            CShadingSum::Add(levels, diffuse, specular, reflectance > 0.0 ? mirror : nullptr);
            red = levels[0];
            green = levels[1];
            blue = levels[2];
        }
    }
    batch.m_red[lane] = red;
    batch.m_green[lane] = green;
    batch.m_blue[lane] = blue;
}

std::vector<std::int64_t> CPacketTracer::GetTargets() {
    std::vector<std::int64_t> targets;
    for (const vemblo_packet::STarget& target : vemblo_packet::kTargets) {
        if (vemblo_packet::IsSupported(target)) {
            targets.push_back(target.m_id);
        }
    }
    return targets;
}

bool CPacketTracer::ForceTarget(std::int64_t target) {
    if (target == 0) {
        vemblo_packet::g_forcedTarget.store(nullptr);
        return true;
    }
    for (const vemblo_packet::STarget& candidate : vemblo_packet::kTargets) {
        if (candidate.m_id == target && vemblo_packet::IsSupported(candidate)) {
            vemblo_packet::g_forcedTarget.store(&candidate);
            return true;
        }
    }
    return false;
}

std::int64_t CPacketTracer::GetChosenTarget() {
    return vemblo_packet::ChosenTarget()->m_id;
}

const char* CPacketTracer::GetTargetName(std::int64_t target) {
    return CSimdTargets::GetName(target);
}

#endif  // HWY_ONCE
