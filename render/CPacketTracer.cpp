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
// Lanes without a hit compute something harmless that nobody reads.
template <class V>
HWY_INLINE void FindShadows(const CPacketTracer::SKernelScene& scene, V px, V py, V pz,
                            CPacketTracer::SKernelBatch* batch, std::size_t lane) {
    const hn::DFromV<V> d;
    const auto threshold = hn::Set(d, kThreshold);
    // Toward the light: the length summed x, y, z.
    auto lx = hn::Sub(hn::Set(d, scene.m_light.GetX()), px);
    auto ly = hn::Sub(hn::Set(d, scene.m_light.GetY()), py);
    auto lz = hn::Sub(hn::Set(d, scene.m_light.GetZ()), pz);
    const auto distance =
        hn::Sqrt(hn::Add(hn::Add(hn::Mul(lx, lx), hn::Mul(ly, ly)), hn::Mul(lz, lz)));
    Normalise(lx, ly, lz);

    auto blocked = hn::Lt(hn::Zero(d), hn::Zero(d));
    for (std::size_t i = 0; i < scene.m_nObjects; ++i) {
        const auto t = IntersectFrom(scene, i, px, py, pz, lx, ly, lz);
        blocked = hn::Or(blocked, hn::And(hn::Gt(t, threshold), hn::Lt(t, distance)));
        // As the light's own test, stop at the first blocker, here once every lane has one.
        if (hn::AllTrue(d, blocked)) {
            break;
        }
    }

    hn::Store(lx, d, batch->m_shadowX + lane);
    hn::Store(ly, d, batch->m_shadowY + lane);
    hn::Store(lz, d, batch->m_shadowZ + lane);
    hn::Store(hn::IfThenElseZero(blocked, hn::Set(d, 1.0)), d, batch->m_blocked + lane);
}

// Each step below is the scalar code's own, operation for operation: a product and a sum are
// never fused (Mul then Add, and the build forbids contraction), and the single-precision
// length of Normalise is rounded with the same conversion.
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
        // Rays into the sky need no shadow rays.
        if (scene.m_bShadows && !hn::AllTrue(d, hn::Lt(hit, zero))) {
            FindShadows(scene, px, py, pz, batch, lane);
        }
        hn::Store(dx, d, batch->m_directionX + lane);
        hn::Store(dy, d, batch->m_directionY + lane);
        hn::Store(dz, d, batch->m_directionZ + lane);
        hn::Store(nearest, d, batch->m_nearest + lane);
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace vemblo_packet
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#include <cassert>
#include <iterator>
#include <typeinfo>

#if HWY_ARCH_X86
#include <cpuid.h>
#endif

#include "kernel/CColour.h"
#include "kernel/CRay.h"
#include "render/CScene.h"
#include "render/CTracer.h"
#include "scene/CPlane.h"
#include "scene/CSphere.h"

namespace vemblo_packet {
namespace {

// The targets compiled above, best first, each with what the processor must have for it: the
// instruction sets Highway compiles that target's code for. Highway's own dispatcher lives in
// its shared library, whose load-time timer calibration alone costs several milliseconds of
// processor time in every process, more than a whole picture; so the choice is made here, with
// the compiler's processor-feature test, among the targets Highway's headers generated.
using FindHitsFunction = void (*)(const CPacketTracer::SKernelScene&, CPacketTracer::SKernelBatch*);

struct STarget {
    std::int64_t m_id;
    const char* m_name;
    FindHitsFunction m_findHits;
    bool (*m_isSupported)();
};

#if HWY_ARCH_X86
bool HasSse4() {
    return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1") &&
           __builtin_cpu_supports("sse4.2") && __builtin_cpu_supports("pclmul") &&
           __builtin_cpu_supports("aes");
}

// Not every compiler's feature test knows F16C: ask the processor itself.
bool HasF16c() {
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_F16C) != 0;
}

bool HasAvx2() {
    return HasSse4() && __builtin_cpu_supports("avx") && __builtin_cpu_supports("avx2") &&
           __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("fma") && HasF16c();
}

[[maybe_unused]] bool HasAvx3() {
    return HasAvx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
}

[[maybe_unused]] bool HasSsse3() {
    return __builtin_cpu_supports("ssse3") != 0;
}
#endif

[[maybe_unused]] bool Always() {
    return true;
}

const STarget kTargets[] = {
#if HWY_TARGETS & HWY_AVX3
    {HWY_AVX3, "AVX3", &N_AVX3::FindHits, &HasAvx3},
#endif
#if HWY_TARGETS & HWY_AVX2
    {HWY_AVX2, "AVX2", &N_AVX2::FindHits, &HasAvx2},
#endif
#if HWY_TARGETS & HWY_SSE4
    {HWY_SSE4, "SSE4", &N_SSE4::FindHits, &HasSse4},
#endif
#if HWY_TARGETS & HWY_SSSE3
    {HWY_SSSE3, "SSSE3", &N_SSSE3::FindHits, &HasSsse3},
#endif
#if HWY_TARGETS & HWY_EMU128
    {HWY_EMU128, "EMU128", &N_EMU128::FindHits, &Always},
#endif
#if HWY_TARGETS & HWY_SCALAR
    {HWY_SCALAR, "SCALAR", &N_SCALAR::FindHits, &Always},
#endif
};

// The processor-feature test may run before the run-time library has looked at the processor
// (from a static initialiser): it looks first, which is harmless when done already.
bool IsSupported(const STarget& target) {
#if HWY_ARCH_X86
    __builtin_cpu_init();
#endif
    return target.m_isSupported();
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
    CPixelSink(CTracer& tracer, unsigned samples, CRect region, CDC* dc,
               std::atomic<unsigned>* rowsDone)
        : m_tracer(tracer),
          m_nRays(samples * samples),
          m_nSamples(static_cast<double>(samples) * static_cast<double>(samples)),
          m_region(region),
          m_dc(dc),
          m_rowsDone(rowsDone),
          m_x(static_cast<unsigned>(region.left)),
          m_y(static_cast<unsigned>(region.top)) {}

    void Add(const CColour& colour) {
        if (m_nRays == 1) {
            // One ray a pixel: its colour is the pixel, as the mean of one would give again.
            m_tracer.WritePixel(static_cast<int>(m_x), static_cast<int>(m_y), colour, m_dc);
            NextPixel();
            return;
        }
        m_red += static_cast<double>(colour.GetRedLevel());
        m_green += static_cast<double>(colour.GetGreenLevel());
        m_blue += static_cast<double>(colour.GetBlueLevel());
        if (++m_nDone < m_nRays) {
            return;
        }
        const CColour mean(static_cast<float>(m_red / m_nSamples),
                           static_cast<float>(m_green / m_nSamples),
                           static_cast<float>(m_blue / m_nSamples));
        m_tracer.WritePixel(static_cast<int>(m_x), static_cast<int>(m_y), mean, m_dc);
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

    CTracer& m_tracer;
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
      m_findHits(vemblo_packet::ChosenTarget()->m_findHits) {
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
    for (CSceneObject* object : scene.GetObjects()) {
        m_objects.push_back(object);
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
    m_kernelScene.m_eye = eye;
    // Shading tests the first light of the table first; with one light stored twice, as the
    // scene builders store it, that is the only shadow test of a camera hit.
    const std::vector<CLight*>& lights = scene.GetLights();
    if (lights.size() >= 2 && lights[0] != nullptr && count > 0) {
        m_light = lights[0];
        m_kernelScene.m_bShadows = true;
        m_kernelScene.m_light = m_light->GetPosition();
    }
}

void CPacketTracer::FindHits(SKernelBatch& batch) const {
    m_findHits(m_kernelScene, &batch);
}

void CPacketTracer::RenderRegion(CTracer& tracer, unsigned scale, unsigned samples, CRect region,
                                 CDC* dc, std::atomic<unsigned>* rowsDone) {
    assert(scale > 0 && samples > 0);
    const CVector& eye = m_scene.GetCamera().m_eye;
    vemblo_packet::CPixelSink sink(tracer, samples, region, dc, rowsDone);
    SKernelBatch batch;
    std::size_t nQueued = 0;

    // Traces the queued rays and shades them in the order they were queued.
    auto flush = [&] {
        // The unused lanes repeat the last ray, so that every lane computes something harmless.
        for (std::size_t i = nQueued; i < kBatchRays; ++i) {
            batch.m_rowFraction[i] = batch.m_rowFraction[nQueued - 1];
            batch.m_columnFraction[i] = batch.m_columnFraction[nQueued - 1];
        }
        FindHits(batch);
        for (std::size_t i = 0; i < nQueued; ++i) {
            const CRay ray(
                eye, CVector(batch.m_directionX[i], batch.m_directionY[i], batch.m_directionZ[i]));
            const double hit = batch.m_hit[i];
            CSceneObject* object = hit < 0.0 ? nullptr : m_objects[static_cast<std::size_t>(hit)];
            CColour colour;
            if (object == nullptr || m_light == nullptr) {
                // Nothing hit, or no shadow test made here.
                tracer.ShadePrimary(ray, object, batch.m_nearest[i], nullptr, &colour);
            } else {
                const CTracer::SCameraHitHints hints{
                    m_light, CVector(batch.m_shadowX[i], batch.m_shadowY[i], batch.m_shadowZ[i]),
                    batch.m_blocked[i] != 0.0};
                tracer.ShadePrimary(ray, object, batch.m_nearest[i], &hints, &colour);
            }
            sink.Add(colour);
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
    // The camera's fractions of the region's columns and of a row's samples, computed once:
    // the same divisions give the same numbers.
    std::vector<double> columns;
    columns.reserve(static_cast<std::size_t>(right - left) * samples);
    for (unsigned x = left; x < right; ++x) {
        for (unsigned i = 0; i < samples; ++i) {
            columns.push_back(ColumnFraction(CTracer::SampleCoordinate(x, i, samples, scale)));
        }
    }
    std::vector<double> rows(samples);
    for (unsigned y = top; y < bottom; ++y) {
        for (unsigned j = 0; j < samples; ++j) {
            rows[j] = RowFraction(CTracer::SampleCoordinate(y, j, samples, scale));
        }
        // The rays in the scalar loops' order: pixel by pixel, each pixel's samples row by row.
        const double* column = columns.data();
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
    for (const vemblo_packet::STarget& candidate : vemblo_packet::kTargets) {
        if (candidate.m_id == target) {
            return candidate.m_name;
        }
    }
    return "unknown";
}

#endif  // HWY_ONCE
