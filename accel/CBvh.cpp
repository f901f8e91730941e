// The search is compiled once for every SIMD target Highway can dispatch to: this file includes
// itself through foreach_target.h; the shared part below is compiled once, before the first
// target's search, and the rest under HWY_ONCE.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "accel/CBvh.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include "accel/CBvh.h"
#include "hwy/cache_control.h"
#include "hwy/highway.h"

#ifndef VEMBLO_ACCEL_CBVH_SHARED
#define VEMBLO_ACCEL_CBVH_SHARED

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <typeinfo>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "parallel/CParallelChunks.h"
#include "parallel/CTaskPool.h"
#include "scene/CSphere.h"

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

// An intersection distance counts only strictly above this, as everywhere in the tracer.
constexpr double kHitThreshold = 0.001;
// Coordinates up to this keep every square and product of Intersect far from overflow.
constexpr double kMaxCoordinate = 1e30;
constexpr double kSphereWidening = 1.0 + 1e-9;
constexpr double kConeFloor = 1e-12;
constexpr double kMaxUnitError = 1e-3;
// The box test's slack σ, in units of R (above), and the largest R·|κ| and |κ| it takes.
constexpr double kSlack = 0x1p-20;
constexpr double kSlackFloor = 0x1p-126;
constexpr double kMaxBound = 1e30;

// Build parameters: bins of the centroid range per axis, the size above which a node is binned
// along its longest axis only, the most spheres a leaf holds when a split is still possible,
// the cost of a box test against one sphere test, and the depth from which nodes are split at
// the median so that no branch grows longer than kMaxDepth.
constexpr unsigned kBins = 16;
constexpr std::uint32_t kAllAxesCount = 4096;
constexpr std::uint32_t kMaxLeaf = 8;
// Spheres after the last, so that a leaf test of four at a time stays within the vector.
constexpr std::size_t kPadding = 3;
// Nodes of up to this many spheres are split by sorting them instead of binning.
constexpr std::uint32_t kSortedCount = 16;
// A box test costs more than a sphere's share of a leaf test, which takes four at a time from
// memory read in order. With eight boxes a node tested at once, leaves of up to 8 at a cost of
// 4 render the fields of bench/povray/compare-field.py as fast as leaves of 6 or 12 (at a cost
// of 3 or 8), within the noise of the machine they were measured on.
constexpr double kTraversalCost = 4.0;
constexpr unsigned kMedianDepth = 64;
constexpr unsigned kMaxDepth = 128;
// Nodes whose second half holds at least this many spheres leave it to another thread, when
// the build has several: below it a task costs more than it saves.
constexpr std::uint32_t kTaskCount = 2048;
// Marks a child that is the root of a subtree built apart, m_first its number.
constexpr std::uint32_t kSubtreeLink = std::numeric_limits<std::uint32_t>::max();
// The passes over every object give a thread no fewer than this many.
constexpr std::size_t kChunkObjects = 4096;

// The neighbour of the finite `x` toward −∞ (kUp false) or +∞, as std::nextafter gives it,
// without its call: the build takes a dozen for each sphere.
template <bool kUp, class Float, class Bits>
Float Step(Float x) {
    assert(std::isfinite(x));
    if (x == 0) {
        const Float tiny = std::numeric_limits<Float>::denorm_min();
        return kUp ? tiny : -tiny;
    }
    // Away from zero is the next bit pattern up, toward it the next one down.
    const auto bits = std::bit_cast<Bits>(x);
    return std::bit_cast<Float>((x > 0) == kUp ? bits + 1 : bits - 1);
}

double NextDown(double x) {
    return Step<false, double, std::uint64_t>(x);
}

double NextUp(double x) {
    return Step<true, double, std::uint64_t>(x);
}

float RoundDown(double x) {
    const auto f = static_cast<float>(x);
    return static_cast<double>(f) > x ? Step<false, float, std::uint32_t>(f) : f;
}

float RoundUp(double x) {
    const auto f = static_cast<float>(x);
    return static_cast<double>(f) < x ? Step<true, float, std::uint32_t>(f) : f;
}

// `x` within ±kMaxBound, so that it converts to single precision (and NaN as it is): only where
// what is converted is not used when it was out of range.
inline double Clamp(double x) {
    x = x < -kMaxBound ? -kMaxBound : x;
    return x > kMaxBound ? kMaxBound : x;
}

// At least the non-negative `x`, which must not exceed the greatest float, without a branch:
// the nearest float times 1 + 2⁻²³ is at least its successor (for a normal one; for smaller
// ones the least subnormal added is).
inline float AtLeast(double x) {
    return static_cast<float>(x) * (1.0f + 0x1p-23f) + std::numeric_limits<float>::denorm_min();
}

bool IsModest(double x) {
    return std::fabs(x) <= kMaxCoordinate;  // false for NaN
}

// A sphere the hierarchy can hold: exactly a CSphere, with moderate finite numbers.
const CSphere* AsBoundedSphere(const CSceneObject* object) {
    if (object == nullptr || typeid(*object) != typeid(CSphere)) {
        return nullptr;
    }
    const auto* sphere = static_cast<const CSphere*>(object);
    const CVector centre = sphere->GetCentre();
    const double radiusSquared = sphere->GetRadiusSquared();
    if (!IsModest(centre.GetX()) || !IsModest(centre.GetY()) || !IsModest(centre.GetZ()) ||
        !(radiusSquared <= kMaxCoordinate)) {
        return nullptr;
    }
    return sphere;
}

// A box in single precision during the build: x, y, z and a fourth lane that comes along
// unused, so that a box is two vector registers.
struct SBox {
    float m_low[4];
    float m_high[4];
};

inline void MakeEmpty(SBox& box) {
    for (int i = 0; i < 4; ++i) {
        box.m_low[i] = std::numeric_limits<float>::infinity();
        box.m_high[i] = -std::numeric_limits<float>::infinity();
    }
}

// Grows `box` to take in the box from `low` to `high` (a point when they are the same).
inline void Enclose(SBox& box, const float* low, const float* high) {
#if defined(__SSE2__)
    _mm_storeu_ps(box.m_low, _mm_min_ps(_mm_loadu_ps(box.m_low), _mm_loadu_ps(low)));
    _mm_storeu_ps(box.m_high, _mm_max_ps(_mm_loadu_ps(box.m_high), _mm_loadu_ps(high)));
#else
    for (int i = 0; i < 4; ++i) {
        box.m_low[i] = std::min(box.m_low[i], low[i]);
        box.m_high[i] = std::max(box.m_high[i], high[i]);
    }
#endif
}

inline void Enclose(SBox& box, const SBox& other) {
    Enclose(box, other.m_low, other.m_high);
}

double HalfArea(const SBox& box) {
    const double x = static_cast<double>(box.m_high[0]) - static_cast<double>(box.m_low[0]);
    const double y = static_cast<double>(box.m_high[1]) - static_cast<double>(box.m_low[1]);
    const double z = static_cast<double>(box.m_high[2]) - static_cast<double>(box.m_low[2]);
    return x * y + y * z + z * x;
}

}  // namespace

// What a box test needs of a ray, worked out once per search.
struct CBvh::SRaySetup {
    // Per axis, in single precision: the origin as the faces met first and last along the
    // cone's axis see it (moved by the slack), the reciprocal coefficients that go with them,
    // and those faces (offsets into m_bounds).
    float m_originNear[3];
    float m_originFar[3];
    float m_invNear[3];
    float m_invFar[3];
    int m_near[3];
    int m_far[3];
    // On an axis where the cone opens to both sides, both faces give entry bounds only.
    bool m_bOpen[3];
    bool m_bAnyOpen;

    // False when the ray lies outside what the bounds were worked out for, with `extent` the
    // hierarchy's greatest face magnitude on each axis.
    bool Prepare(const CRay& ray, const float* extent) {
        const double o[3] = {ray.m_origin.GetX(), ray.m_origin.GetY(), ray.m_origin.GetZ()};
        const double d[3] = {ray.m_direction.GetX(), ray.m_direction.GetY(),
                             ray.m_direction.GetZ()};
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
};

// What a search reads of the hierarchy, for the kernels below, which are not members.
struct CBvh::SView {
    using SChild = CBvh::SChild;
    using SNode = CBvh::SNode;
    const SNode* m_top;
    const SNode* m_nodes;
    const SSphere* m_spheres;
    const std::uint32_t* m_sphereIndices;
    // The list searched, whose nearest object so far is fetched ahead of its shading.
    const CObjectList* m_objects;
};

#endif  // VEMBLO_ACCEL_CBVH_SHARED

// The search, compiled for each SIMD target.
HWY_BEFORE_NAMESPACE();
namespace vemblo_bvh {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// The distances at which the ray's cone may enter the node's boxes, at most the exact ones;
// returns a bit for each box it enters at or before `limit`: bit k for child k. As many boxes
// at a time as the target has single-precision lanes, up to all eight, each by the same steps.
template <bool kOpen, class Node, class Setup>
HWY_INLINE int Entries(const Node& node, const Setup& setup, double limit, float* entries) {
    constexpr int kArity = static_cast<int>(std::size(Node{}.m_children));
    const hn::CappedTag<float, kArity> d;
    const auto nLanes = static_cast<int>(hn::Lanes(d));
    // Rounded up (the search takes only limits above the hit threshold), and beyond single
    // precision infinite.
    const float limitAbove =
        limit < kMaxBound ? AtLeast(limit) : std::numeric_limits<float>::infinity();
    int kept = 0;
    for (int first = 0; first < kArity; first += nLanes) {
        auto entry = hn::Zero(d);
        auto exit = hn::Set(d, limitAbove);
        for (int i = 0; i < 3; ++i) {
            const auto nearFaces = hn::LoadU(d, node.m_bounds[setup.m_near[i]] + first);
            const auto farFaces = hn::LoadU(d, node.m_bounds[setup.m_far[i]] + first);
            const auto nearBound = hn::Mul(hn::Sub(nearFaces, hn::Set(d, setup.m_originNear[i])),
                                           hn::Set(d, setup.m_invNear[i]));
            const auto farBound = hn::Mul(hn::Sub(farFaces, hn::Set(d, setup.m_originFar[i])),
                                          hn::Set(d, setup.m_invFar[i]));
            entry = hn::Max(nearBound, entry);
            if (kOpen && setup.m_bOpen[i]) {
                entry = hn::Max(farBound, entry);
            } else {
                exit = hn::Min(farBound, exit);
            }
        }
        const auto inside = hn::Le(entry, exit);
        hn::StoreU(entry, d, entries + first);
        std::uint8_t bits[8] = {};
        hn::StoreMaskBits(d, inside, bits);
        kept |= static_cast<int>(bits[0]) << first;
    }
    return kept;
}

// Asks for the memory of `child` ahead of its use: every cache line of a node, and the first
// ones of a leaf's spheres. Only a hint.
template <class View, class Child>
HWY_INLINE void Prefetch(const View& view, Child child) {
    // By pointer, not by element: the empty second child above the root names node 0, which a
    // tree of one leaf does not have.
    if (child.m_nCount == 0) {
        const char* address = reinterpret_cast<const char*>(view.m_nodes + child.m_first);
        for (std::size_t line = 0; line < sizeof(*view.m_nodes); line += 64) {
            hwy::Prefetch(address + line);
        }
    } else {
        const char* address = reinterpret_cast<const char*>(view.m_spheres + child.m_first);
        hwy::Prefetch(address);
    }
}

// Tests the `count` spheres from `first` on: for the nearest hit below *nearest (of equal
// distances the place nearer the head), updating it and *nearestIndex, or (kAnyHit) for any hit
// below it, which it returns true for. As many spheres at a time as the target has double
// lanes, each lane by CSphere::Intersect's steps in its order; the slots after the last sphere
// hold padding, which the lanes beyond the leaf read and leave out.
template <bool kAnyHit, class View>
HWY_INLINE bool TestLeaf(const View& view, const CRay& ray, std::uint32_t first,
                         std::uint32_t count, double* nearest, std::uint32_t* nearestIndex) {
    const hn::CappedTag<double, 4> d;
    const auto nLanes = static_cast<std::uint32_t>(hn::Lanes(d));
    const auto threshold = hn::Set(d, kHitThreshold);
    const auto originX = hn::Set(d, ray.m_origin.GetX());
    const auto originY = hn::Set(d, ray.m_origin.GetY());
    const auto originZ = hn::Set(d, ray.m_origin.GetZ());
    const auto directionX = hn::Set(d, ray.m_direction.GetX());
    const auto directionY = hn::Set(d, ray.m_direction.GetY());
    const auto directionZ = hn::Set(d, ray.m_direction.GetZ());
    const std::uint32_t end = first + count;
    for (std::uint32_t slot = first; slot < end; slot += nLanes) {
        hn::Vec<decltype(d)> centreX;
        hn::Vec<decltype(d)> centreY;
        hn::Vec<decltype(d)> centreZ;
        hn::Vec<decltype(d)> radiusSquared;
        hn::LoadInterleaved4(d, &view.m_spheres[slot].m_x, centreX, centreY, centreZ,
                             radiusSquared);
        const auto ocX = hn::Sub(originX, centreX);
        const auto ocY = hn::Sub(originY, centreY);
        const auto ocZ = hn::Sub(originZ, centreZ);
        const auto b = hn::Mul(hn::Set(d, 2.0),
                               hn::Add(hn::Add(hn::Mul(directionZ, ocZ), hn::Mul(directionY, ocY)),
                                       hn::Mul(directionX, ocX)));
        const auto q =
            hn::Sub(hn::Add(hn::Add(hn::Mul(ocZ, ocZ), hn::Mul(ocY, ocY)), hn::Mul(ocX, ocX)),
                    radiusSquared);
        const auto disc = hn::Sub(hn::Mul(b, b), hn::Mul(hn::Set(d, 4.0), q));
        // Most rays miss most spheres: no lane needs the square root then.
        const auto crosses = hn::And(hn::Gt(disc, threshold), hn::FirstN(d, end - slot));
        if (hn::AllFalse(d, crosses)) {
            continue;
        }
        const auto root = hn::Sqrt(disc);
        const auto half = hn::Set(d, 0.5);
        const auto nearCrossing = hn::Mul(hn::Sub(hn::Neg(b), root), half);
        const auto farCrossing = hn::Mul(hn::Sub(root, b), half);
        const auto t = hn::IfThenElseZero(
            crosses,
            hn::IfThenElse(hn::Gt(nearCrossing, threshold), nearCrossing,
                           hn::IfThenElseZero(hn::Gt(farCrossing, threshold), farCrossing)));
        const auto limit = hn::Set(d, *nearest);
        const auto below = kAnyHit ? hn::Lt(t, limit) : hn::Le(t, limit);
        const auto taken = hn::And(hn::Gt(t, threshold), below);
        if (hn::AllFalse(d, taken)) {
            continue;
        }
        if (kAnyHit) {
            return true;
        }
        // The few lanes that may take the nearest place, in slot order as the plain scan.
        alignas(32) double distances[4];
        hn::Store(t, d, distances);
        for (std::uint32_t lane = 0; lane < nLanes && slot + lane < end; ++lane) {
            const double distance = distances[lane];
            if (distance > kHitThreshold) {
                const std::uint32_t index = view.m_sphereIndices[slot + lane];
                if (distance < *nearest || (distance == *nearest && index < *nearestIndex)) {
                    *nearest = distance;
                    *nearestIndex = index;
                    if (view.m_objects != nullptr) {
                        hwy::Prefetch(view.m_objects->GetAt(index));
                    }
                }
            }
        }
    }
    return false;
}

// Walks the tree: for the nearest hit, or (kAnyHit) for any hit below *nearest. kOpen when the
// ray's cone opens to both sides on some axis.
template <bool kAnyHit, bool kOpen, class View, class Setup>
bool Search(const View& view, const CRay& ray, const Setup& setup, double* nearest,
            std::uint32_t* nearestIndex) {
    using SChild = typename View::SChild;
    using SNode = typename View::SNode;
    struct SPending {
        SChild m_child;
        float m_entry;
    };
    // Each node opened leaves at most all but one of its children waiting, and every level of
    // the tree goes at least one level down the binary tree, which is at most kMaxDepth deep.
    constexpr int kArity = static_cast<int>(std::size(SNode{}.m_children));
    SPending stack[(kArity - 1) * (kMaxDepth + 1)];
    unsigned top = 0;

    // Nothing lies strictly between the threshold and a limit at or below it.
    if (!(*nearest > kHitThreshold)) {
        return false;
    }
    // An inner node to open, or null to take the next waiting child.
    const SNode* node = view.m_top;
    for (;;) {
        SChild child;
        if (node != nullptr) {
            alignas(32) float entries[kArity];
            const int kept = Entries<kOpen>(*node, setup, *nearest, entries);
            const SNode& opened = *node;
            node = nullptr;
            if (kept == 0) {
                continue;
            }
            // The children entered, nearest first; the others wait with their entry distances,
            // the farthest deepest in the stack. On a large tree each node is a wait on memory:
            // fetching them all now overlaps the waits.
            int order[kArity];
            int n = 0;
            for (unsigned bits = static_cast<unsigned>(kept); bits != 0; bits &= bits - 1) {
                const int k = std::countr_zero(bits);
                Prefetch(view, opened.m_children[k]);
                int at = n++;
                for (; at > 0 && entries[k] < entries[order[at - 1]]; --at) {
                    order[at] = order[at - 1];
                }
                order[at] = k;
            }
            for (int at = n - 1; at > 0; --at) {
                stack[top++] = {opened.m_children[order[at]], entries[order[at]]};
            }
            child = opened.m_children[order[0]];
        } else {
            // The next waiting child that may still hold a hit at or before the nearest.
            if (top == 0) {
                return false;
            }
            const SPending& pending = stack[--top];
            if (!(static_cast<double>(pending.m_entry) <= *nearest)) {
                continue;
            }
            child = pending.m_child;
        }
        if (child.m_nCount == 0) {
            node = view.m_nodes + child.m_first;
            continue;
        }
        if (TestLeaf<kAnyHit>(view, ray, child.m_first, child.m_nCount, nearest, nearestIndex)) {
            return true;
        }
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace vemblo_bvh
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#include <atomic>
#include <iterator>

#include "simd/CSimdTargets.h"

namespace {

// Set by ForceTarget, for tests and benchmarks; 0: the best target.
std::atomic<std::int64_t> g_forcedTarget = 0;

}  // namespace

// A sphere's box and centre as the build sorts them; the centre only steers the splits.
struct CBvh::SBuildItem {
    SBox m_box;
    float m_centre[4];
    std::uint32_t m_index;  // the sphere's list place
};

// What the build knows of a run of items before it splits them: the box that holds theirs and
// the box of their centres.
struct CBvh::SBuildBounds {
    SBox m_box;
    SBox m_centres;
};

// A subtree built apart: its inner nodes link to one another by their places in m_nodes.
struct CBvh::SSubtree {
    std::vector<SBinaryNode> m_nodes;
    SChild m_root{0, 0};
    unsigned m_deepest = 0;
};

// What the threads of a build share.
struct CBvh::SBuildShared {
    explicit SBuildShared(CTaskPool& pool) : m_pool(pool) {}
    CTaskPool& m_pool;
    std::mutex m_mutex;
    // Added to while the build runs; a deque keeps them in place.
    std::deque<SSubtree> m_subtrees;
};

namespace {

// The bounds of the items from `begin` to `end`.
template <class Item, class Bounds>
void Measure(const Item* begin, const Item* end, Bounds* bounds) {
    MakeEmpty(bounds->m_box);
    MakeEmpty(bounds->m_centres);
    for (const Item* it = begin; it != end; ++it) {
        Enclose(bounds->m_box, it->m_box);
        Enclose(bounds->m_centres, it->m_centre, it->m_centre);
    }
}

}  // namespace

CBvh::CBvh(const CObjectList& objects, unsigned nThreads) : m_target(FindTarget(0)) {
    // Until there are spheres, empty boxes that no ray enters.
    m_top = MakeEmptyNode();
    m_nObjects = objects.GetCount();
    assert(m_nObjects < std::numeric_limits<std::uint32_t>::max());
    // One pool of threads for every pass of the build: one for each kTaskCount objects, up to
    // nThreads, since a small scene is built sooner than threads are started.
    CTaskPool pool(CParallelChunks::CountChunks(m_nObjects, nThreads, kTaskCount));

    // The passes over every object and every sphere run in chunks on the build's threads:
    // what they fill is memory nothing has touched yet, which costs more than their work.
    // Each chunk writes the items of its spheres from its own first place on (left unset
    // before: the items have no initialisers); where other objects left gaps, the chunks are
    // closed up after, in order.
    const unsigned nChunks =
        CParallelChunks::CountChunks(m_nObjects, pool.GetThreads(), kChunkObjects);
    const std::unique_ptr<SBuildItem[]> items(new SBuildItem[m_nObjects]);
    std::vector<std::size_t> chunkFirst(nChunks, 0);
    std::vector<std::size_t> chunkSpheres(nChunks, 0);
    std::vector<std::vector<std::uint32_t>> chunkOthers(nChunks);
    std::vector<SBuildBounds> chunkBounds(nChunks);
    CParallelChunks::Run(
        pool, m_nObjects, kChunkObjects, [&](unsigned chunk, std::size_t begin, std::size_t end) {
            SBuildItem* const first = items.get() + begin;
            chunkFirst[chunk] = begin;
            chunkSpheres[chunk] = MakeItems(objects, begin, end, first, &chunkOthers[chunk]);
            Measure(first, first + chunkSpheres[chunk], &chunkBounds[chunk]);
        });
    std::size_t nSpheres = 0;
    for (unsigned chunk = 0; chunk < nChunks; ++chunk) {
        SBuildItem* const first = items.get() + chunkFirst[chunk];
        if (chunkFirst[chunk] != nSpheres) {
            // Down into the gap, which lies before it.
            std::copy(first, first + chunkSpheres[chunk], items.get() + nSpheres);
        }
        nSpheres += chunkSpheres[chunk];
        m_otherIndices.insert(m_otherIndices.end(), chunkOthers[chunk].begin(),
                              chunkOthers[chunk].end());
    }
    if (nSpheres == 0) {
        return;
    }
    SBuildBounds bounds = chunkBounds[0];
    for (unsigned chunk = 1; chunk < nChunks; ++chunk) {
        Enclose(bounds.m_box, chunkBounds[chunk].m_box);
        Enclose(bounds.m_centres, chunkBounds[chunk].m_centres);
    }

    // A binary tree of n leaves has n − 1 inner nodes; gathered eight children a node, about a
    // seventh as many.
    std::vector<SBinaryNode> binary;
    binary.reserve(nSpheres);
    SBuildShared shared(pool);
    const SBinaryRef root{BuildTree(binary, items.get(), nSpheres, shared, bounds), binary.data()};
    float rootBounds[1][6];
    for (int k = 0; k < 3; ++k) {
        rootBounds[0][k] = bounds.m_box.m_low[k];
        rootBounds[0][k + 3] = bounds.m_box.m_high[k];
        m_extent[k] = std::max(std::fabs(bounds.m_box.m_low[k]), std::fabs(bounds.m_box.m_high[k]));
    }
    // Not shrunk afterwards: the room reserved and not used was never touched and takes no
    // memory, while a copy to the exact size would fault in every page again.
    std::size_t nBinaryNodes = binary.size();
    for (const SSubtree& subtree : shared.m_subtrees) {
        nBinaryNodes += subtree.m_nodes.size();
    }
    m_nodes.reserve(nBinaryNodes / 2 + 1);
    m_top = Collapse(&root, rootBounds, 1, shared);

    // The spheres in the order of the leaves; the padding after the last is what the leaf
    // tests read past it, and no ray is ever given.
    m_nSpheres = nSpheres;
    m_spheres.reset(new SSphere[nSpheres + kPadding]);
    m_sphereIndices.reset(new std::uint32_t[nSpheres]);
    std::fill(m_spheres.get() + nSpheres, m_spheres.get() + nSpheres + kPadding,
              SSphere{0.0, 0.0, 0.0, 0.0});
    CParallelChunks::Run(pool, nSpheres, kChunkObjects,
                         [&](unsigned, std::size_t begin, std::size_t end) {
                             PlaceSpheres(objects, items.get(), begin, end);
                         });
}

std::size_t CBvh::MakeItems(const CObjectList& objects, std::size_t begin, std::size_t end,
                            SBuildItem* items, std::vector<std::uint32_t>* others) {
    std::size_t count = 0;
    for (std::size_t index = begin; index < end; ++index) {
        const CSceneObject* object = objects.GetAt(index);
        const CSphere* sphere = AsBoundedSphere(object);
        if (sphere == nullptr) {
            if (object != nullptr) {
                others->push_back(static_cast<std::uint32_t>(index));
            }
            continue;
        }
        SBuildItem& item = items[count++];
        const CVector centre = sphere->GetCentre();
        const double c[3] = {centre.GetX(), centre.GetY(), centre.GetZ()};
        const double radius = std::sqrt(sphere->GetRadiusSquared()) * kSphereWidening;
        for (int i = 0; i < 3; ++i) {
            // One step outward covers the rounding of the sum itself.
            item.m_box.m_low[i] = RoundDown(NextDown(c[i] - radius));
            item.m_box.m_high[i] = RoundUp(NextUp(c[i] + radius));
            item.m_centre[i] = static_cast<float>(c[i]);
        }
        item.m_box.m_low[3] = 0.0f;
        item.m_box.m_high[3] = 0.0f;
        item.m_centre[3] = 0.0f;
        item.m_index = static_cast<std::uint32_t>(index);
    }
    return count;
}

void CBvh::PlaceSpheres(const CObjectList& objects, const SBuildItem* items, std::size_t begin,
                        std::size_t end) {
    // The build has left the objects in no order of memory: they are asked for a few ahead,
    // so that the waits for them overlap.
    constexpr std::size_t kAhead = 8;
    for (std::size_t slot = begin; slot < end; ++slot) {
        if (slot + kAhead < end) {
            const char* ahead =
                reinterpret_cast<const char*>(objects.GetAt(items[slot + kAhead].m_index));
            hwy::Prefetch(ahead);
            hwy::Prefetch(ahead + sizeof(CSphere) - 1);
        }
        const std::uint32_t index = items[slot].m_index;
        const auto* sphere = static_cast<const CSphere*>(objects.GetAt(index));
        const CVector centre = sphere->GetCentre();
        m_spheres[slot] = {centre.GetX(), centre.GetY(), centre.GetZ(), sphere->GetRadiusSquared()};
        m_sphereIndices[slot] = index;
    }
}

CBvh::SChild CBvh::BuildTree(std::vector<SBinaryNode>& binary, SBuildItem* items, std::size_t count,
                             SBuildShared& shared, const SBuildBounds& bounds) {
    const auto n = static_cast<std::uint32_t>(count);
    if (shared.m_pool.GetThreads() <= 1) {
        return Build(binary, &m_nDepth, items, 0, n, 0, nullptr, bounds);
    }
    SChild root{0, 0};
    shared.m_pool.Run([&] { root = Build(binary, &m_nDepth, items, 0, n, 0, &shared, bounds); });
    // The subtrees stay where they were built, and the collapse follows the links into them:
    // the same tree, whatever the threads, without a copy of every node on one thread.
    for (const SSubtree& subtree : shared.m_subtrees) {
        m_nDepth = std::max(m_nDepth, subtree.m_deepest);
    }
    return root;
}

CBvh::SBinaryRef CBvh::Resolve(SChild child, const SBinaryNode* nodes, const SBuildShared& shared) {
    if (child.m_nCount == kSubtreeLink) {
        const SSubtree& subtree = shared.m_subtrees[child.m_first];
        return SBinaryRef{subtree.m_root, subtree.m_nodes.data()};
    }
    return SBinaryRef{child, nodes};
}

CBvh::SNode CBvh::MakeEmptyNode() {
    SNode node{};
    for (int k = 0; k < kArity; ++k) {
        for (int f = 0; f < 3; ++f) {
            node.m_bounds[f][k] = std::numeric_limits<float>::infinity();
            node.m_bounds[f + 3][k] = -std::numeric_limits<float>::infinity();
        }
        node.m_children[k] = SChild{0, 0};
    }
    return node;
}

CBvh::SNode CBvh::Collapse(const SBinaryRef* children, const float (*bounds)[6], int count,
                           const SBuildShared& shared) {
    SBinaryRef gathered[kArity];
    float boxes[kArity][6];
    int n = 0;
    for (; n < count; ++n) {
        gathered[n] = children[n];
        std::copy(bounds[n], bounds[n] + 6, boxes[n]);
    }
    // Opening the widest inner child first takes the boxes rays meet most often down a level.
    while (n < kArity) {
        int widest = -1;
        double widestArea = -1.0;
        for (int k = 0; k < n; ++k) {
            if (gathered[k].m_child.m_nCount != 0) {
                continue;
            }
            SBox box;
            std::copy(boxes[k], boxes[k] + 3, box.m_low);
            std::copy(boxes[k] + 3, boxes[k] + 6, box.m_high);
            const double area = HalfArea(box);
            if (area > widestArea) {
                widestArea = area;
                widest = k;
            }
        }
        if (widest < 0) {
            break;
        }
        // Its two children take its place, in their order.
        const SBinaryRef opening = gathered[widest];
        const SBinaryNode& opened = opening.m_nodes[opening.m_child.m_first];
        for (int k = n; k > widest + 1; --k) {
            gathered[k] = gathered[k - 1];
            std::copy(boxes[k - 1], boxes[k - 1] + 6, boxes[k]);
        }
        for (int j = 0; j < 2; ++j) {
            gathered[widest + j] = Resolve(opened.m_children[j], opening.m_nodes, shared);
            for (int f = 0; f < 6; ++f) {
                boxes[widest + j][f] = opened.m_bounds[f][j];
            }
        }
        ++n;
    }
    SNode node = MakeEmptyNode();
    for (int k = 0; k < n; ++k) {
        for (int f = 0; f < 6; ++f) {
            node.m_bounds[f][k] = boxes[k][f];
        }
        if (gathered[k].m_child.m_nCount != 0) {
            node.m_children[k] = gathered[k].m_child;
            continue;
        }
        // The node before those below it, as the binary build lays them.
        const SBinaryNode& inner = gathered[k].m_nodes[gathered[k].m_child.m_first];
        const SBinaryRef innerChildren[2] = {
            Resolve(inner.m_children[0], gathered[k].m_nodes, shared),
            Resolve(inner.m_children[1], gathered[k].m_nodes, shared)};
        float innerBoxes[2][6];
        for (int j = 0; j < 2; ++j) {
            for (int f = 0; f < 6; ++f) {
                innerBoxes[j][f] = inner.m_bounds[f][j];
            }
        }
        const auto index = static_cast<std::uint32_t>(m_nodes.size());
        m_nodes.emplace_back();
        const SNode below = Collapse(innerChildren, innerBoxes, 2, shared);
        m_nodes[index] = below;
        node.m_children[k] = SChild{index, 0};
    }
    return node;
}

bool CBvh::IsWorthwhile(const CObjectList& objects) {
    std::size_t nSpheres = 0;
    for (const CSceneObject* object : objects) {
        if (AsBoundedSphere(object) != nullptr && ++nSpheres >= kMinSpheres) {
            return true;
        }
    }
    return false;
}

CBvh::SChild CBvh::Build(std::vector<SBinaryNode>& nodes, unsigned* deepest, SBuildItem* items,
                         std::uint32_t first, std::uint32_t count, unsigned depth,
                         SBuildShared* shared, const SBuildBounds& bounds) {
    assert(depth < kMaxDepth);
    *deepest = std::max(*deepest, depth);
    const SChild leaf{first, count};
    if (count <= 2) {
        return leaf;
    }
    const float* centreLow = bounds.m_centres.m_low;
    const float* centreHigh = bounds.m_centres.m_high;
    int longest = 0;
    for (int i = 1; i < 3; ++i) {
        if (centreHigh[i] - centreLow[i] > centreHigh[longest] - centreLow[longest]) {
            longest = i;
        }
    }
    if (!(centreHigh[longest] > centreLow[longest])) {
        // Every centre alike: no split can separate them.
        return leaf;
    }

    SBuildItem* const begin = items + first;
    SBuildItem* const end = begin + count;
    std::uint32_t middle = first;
    SBuildBounds firstBounds;
    SBuildBounds secondBounds;
    if (depth < kMedianDepth && count <= kSortedCount) {
        // A few items: sorted by centre along the longest axis, each split between them
        // weighed exactly, which is quicker here than sweeping the bins of three axes.
        std::uint8_t order[kSortedCount];
        float keys[kSortedCount];
        for (std::uint32_t i = 0; i < count; ++i) {
            const float key = begin[i].m_centre[longest];
            std::uint32_t at = i;
            for (; at > 0 && key < keys[at - 1]; --at) {
                keys[at] = keys[at - 1];
                order[at] = order[at - 1];
            }
            keys[at] = key;
            order[at] = static_cast<std::uint8_t>(i);
        }
        SBuildItem sorted[kSortedCount];
        for (std::uint32_t i = 0; i < count; ++i) {
            sorted[i] = begin[order[i]];
        }
        std::copy(sorted, sorted + count, begin);
        SBox rightBox[kSortedCount];
        SBox sweep;
        MakeEmpty(sweep);
        for (std::uint32_t i = count - 1; i > 0; --i) {
            Enclose(sweep, begin[i].m_box);
            rightBox[i] = sweep;
        }
        const double parentArea =
            std::max(HalfArea(bounds.m_box), std::numeric_limits<double>::min());
        double bestCost = std::numeric_limits<double>::infinity();
        std::uint32_t bestSplit = 0;
        MakeEmpty(sweep);
        for (std::uint32_t i = 1; i < count; ++i) {
            Enclose(sweep, begin[i - 1].m_box);
            const double cost =
                kTraversalCost + (HalfArea(sweep) * static_cast<double>(i) +
                                  HalfArea(rightBox[i]) * static_cast<double>(count - i)) /
                                     parentArea;
            if (cost < bestCost) {
                bestCost = cost;
                bestSplit = i;
                firstBounds.m_box = sweep;
            }
        }
        if (bestCost >= static_cast<double>(count) && count <= kMaxLeaf) {
            return leaf;
        }
        secondBounds.m_box = rightBox[bestSplit];
        middle = first + bestSplit;
        MakeEmpty(firstBounds.m_centres);
        MakeEmpty(secondBounds.m_centres);
        for (std::uint32_t i = 0; i < count; ++i) {
            SBox& centres = i < bestSplit ? firstBounds.m_centres : secondBounds.m_centres;
            Enclose(centres, begin[i].m_centre, begin[i].m_centre);
        }
    } else if (depth >= kMedianDepth) {
        middle = first + count / 2;
        std::nth_element(begin, items + middle, end,
                         [longest](const SBuildItem& a, const SBuildItem& b) {
                             return a.m_centre[longest] < b.m_centre[longest];
                         });
        Measure(begin, items + middle, &firstBounds);
        Measure(items + middle, end, &secondBounds);
    } else {
        // Binned surface area heuristic, the three axes binned in one pass; small nodes get
        // fewer bins, since every node pays for sweeping its bins.
        const unsigned nBins = std::min(kBins, count);
        // Large nodes are binned along their longest axis only: it is where the good splits
        // of a large node lie, and it keeps the build quick.
        float scale[3];
        for (int axis = 0; axis < 3; ++axis) {
            const float extent = centreHigh[axis] - centreLow[axis];
            const bool binned = count <= kAllAxesCount || axis == longest;
            scale[axis] = binned && extent > 0.0f ? static_cast<float>(nBins) / extent : 0.0f;
        }
        const int firstAxis = count <= kAllAxesCount ? 0 : longest;
        const int lastAxis = count <= kAllAxesCount ? 2 : longest;
        auto binOf = [&](const SBuildItem& item, int axis) {
            const float offset = (item.m_centre[axis] - centreLow[axis]) * scale[axis];
            return std::min(nBins - 1, static_cast<unsigned>(offset));
        };
        SBox binBounds[3][kBins];
        std::uint32_t binCounts[3][kBins] = {};
        for (int axis = firstAxis; axis <= lastAxis; ++axis) {
            for (unsigned b = 0; b < nBins; ++b) {
                MakeEmpty(binBounds[axis][b]);
            }
        }
        for (const SBuildItem* it = begin; it != end; ++it) {
            for (int axis = firstAxis; axis <= lastAxis; ++axis) {
                const unsigned bin = binOf(*it, axis);
                ++binCounts[axis][bin];
                Enclose(binBounds[axis][bin], it->m_box);
            }
        }

        // Spheres of radius 0 on a line can make a box without area.
        const double parentArea =
            std::max(HalfArea(bounds.m_box), std::numeric_limits<double>::min());
        double bestCost = std::numeric_limits<double>::infinity();
        int bestAxis = -1;
        unsigned bestSplit = 0;
        for (int axis = firstAxis; axis <= lastAxis; ++axis) {
            if (!(scale[axis] > 0.0f)) {
                continue;
            }
            // The boxes, areas and counts to the right of each split, then a sweep from the
            // left. The two sides' boxes are those of their items, which the split takes.
            SBox rightBox[kBins];
            double rightArea[kBins];
            std::uint32_t rightCount[kBins];
            SBox sweep;
            MakeEmpty(sweep);
            std::uint32_t n = 0;
            for (unsigned b = nBins - 1; b > 0; --b) {
                Enclose(sweep, binBounds[axis][b]);
                n += binCounts[axis][b];
                rightBox[b] = sweep;
                rightArea[b] = n > 0 ? HalfArea(sweep) : 0.0;
                rightCount[b] = n;
            }
            MakeEmpty(sweep);
            n = 0;
            for (unsigned b = 0; b + 1 < nBins; ++b) {
                Enclose(sweep, binBounds[axis][b]);
                n += binCounts[axis][b];
                if (n == 0 || rightCount[b + 1] == 0) {
                    continue;
                }
                const double cost =
                    kTraversalCost + (HalfArea(sweep) * static_cast<double>(n) +
                                      rightArea[b + 1] * static_cast<double>(rightCount[b + 1])) /
                                         parentArea;
                if (cost < bestCost) {
                    bestCost = cost;
                    bestAxis = axis;
                    bestSplit = b + 1;
                    firstBounds.m_box = sweep;
                    secondBounds.m_box = rightBox[b + 1];
                }
            }
        }
        // A leaf costs a test of each sphere; large ones are split even so.
        if (bestAxis < 0 || (bestCost >= static_cast<double>(count) && count <= kMaxLeaf)) {
            return leaf;
        }
        // Items of the bins left of the split to the front, the others behind them, and the
        // boxes of each side's centres on the way.
        MakeEmpty(firstBounds.m_centres);
        MakeEmpty(secondBounds.m_centres);
        auto isFirst = [&](const SBuildItem& item) { return binOf(item, bestAxis) < bestSplit; };
        SBuildItem* low = begin;
        SBuildItem* high = end;
        for (;;) {
            for (; low != high && isFirst(*low); ++low) {
                Enclose(firstBounds.m_centres, low->m_centre, low->m_centre);
            }
            for (; low != high && !isFirst(*(high - 1)); --high) {
                Enclose(secondBounds.m_centres, high[-1].m_centre, high[-1].m_centre);
            }
            if (low == high) {
                break;
            }
            // *low belongs behind and *(high − 1) in front, and they are not the same item.
            --high;
            std::swap(*low, *high);
            Enclose(firstBounds.m_centres, low->m_centre, low->m_centre);
            Enclose(secondBounds.m_centres, high->m_centre, high->m_centre);
            ++low;
        }
        middle = static_cast<std::uint32_t>(low - items);
    }
    assert(middle > first && middle < first + count);

    const auto index = static_cast<std::uint32_t>(nodes.size());
    nodes.emplace_back();
    const std::uint32_t secondCount = first + count - middle;
    SChild firstChild;
    SChild secondChild;
    // A large second half is a subtree of its own, built into nodes of its own by whichever
    // of the pool's threads is free, and linked in once every part is built. The halves touch
    // disjoint items.
    if (shared != nullptr && secondCount >= kTaskCount) {
        SSubtree* subtree;
        std::uint32_t id;
        {
            const std::lock_guard<std::mutex> lock(shared->m_mutex);
            id = static_cast<std::uint32_t>(shared->m_subtrees.size());
            subtree = &shared->m_subtrees.emplace_back();
        }
        shared->m_pool.Add([=] {
            // Built into the task's own vector and depth, and only handed over at the end: the
            // subtrees lie side by side, and a write for every node to memory that other threads
            // write too would have them wait on each other's cache lines.
            std::vector<SBinaryNode> built;
            unsigned builtDepth = 0;
            const SChild root = Build(built, &builtDepth, items, middle, secondCount, depth + 1,
                                      shared, secondBounds);
            subtree->m_nodes = std::move(built);
            subtree->m_deepest = builtDepth;
            subtree->m_root = root;
        });
        secondChild = SChild{id, kSubtreeLink};
        firstChild =
            Build(nodes, deepest, items, first, middle - first, depth + 1, shared, firstBounds);
    } else {
        firstChild =
            Build(nodes, deepest, items, first, middle - first, depth + 1, shared, firstBounds);
        secondChild =
            Build(nodes, deepest, items, middle, secondCount, depth + 1, shared, secondBounds);
    }
    SBinaryNode& node = nodes[index];
    for (int k = 0; k < 3; ++k) {
        node.m_bounds[k][0] = firstBounds.m_box.m_low[k];
        node.m_bounds[k][1] = secondBounds.m_box.m_low[k];
        node.m_bounds[k + 3][0] = firstBounds.m_box.m_high[k];
        node.m_bounds[k + 3][1] = secondBounds.m_box.m_high[k];
    }
    node.m_children[0] = firstChild;
    node.m_children[1] = secondChild;
    return SChild{index, 0};
}

// The targets compiled above, best first. Which ones this processor runs is the packet
// tracer's test, the same instruction sets for the same targets.
struct CBvh::STarget {
    std::int64_t m_id;
    SearchFunction m_search[2][2];  // [any hit][open]
};

const CBvh::STarget* CBvh::FindTarget(std::int64_t id) {
    using namespace vemblo_bvh;
    static const STarget kTargets[] = {
#if HWY_TARGETS & HWY_AVX3
        {HWY_AVX3,
         {{&N_AVX3::Search<false, false, SView, SRaySetup>,
           &N_AVX3::Search<false, true, SView, SRaySetup>},
          {&N_AVX3::Search<true, false, SView, SRaySetup>,
           &N_AVX3::Search<true, true, SView, SRaySetup>}}},
#endif
#if HWY_TARGETS & HWY_AVX2
        {HWY_AVX2,
         {{&N_AVX2::Search<false, false, SView, SRaySetup>,
           &N_AVX2::Search<false, true, SView, SRaySetup>},
          {&N_AVX2::Search<true, false, SView, SRaySetup>,
           &N_AVX2::Search<true, true, SView, SRaySetup>}}},
#endif
#if HWY_TARGETS & HWY_SSE4
        {HWY_SSE4,
         {{&N_SSE4::Search<false, false, SView, SRaySetup>,
           &N_SSE4::Search<false, true, SView, SRaySetup>},
          {&N_SSE4::Search<true, false, SView, SRaySetup>,
           &N_SSE4::Search<true, true, SView, SRaySetup>}}},
#endif
#if HWY_TARGETS & HWY_SSSE3
        {HWY_SSSE3,
         {{&N_SSSE3::Search<false, false, SView, SRaySetup>,
           &N_SSSE3::Search<false, true, SView, SRaySetup>},
          {&N_SSSE3::Search<true, false, SView, SRaySetup>,
           &N_SSSE3::Search<true, true, SView, SRaySetup>}}},
#endif
#if HWY_TARGETS & HWY_EMU128
        {HWY_EMU128,
         {{&N_EMU128::Search<false, false, SView, SRaySetup>,
           &N_EMU128::Search<false, true, SView, SRaySetup>},
          {&N_EMU128::Search<true, false, SView, SRaySetup>,
           &N_EMU128::Search<true, true, SView, SRaySetup>}}},
#endif
#if HWY_TARGETS & HWY_SCALAR
        {HWY_SCALAR,
         {{&N_SCALAR::Search<false, false, SView, SRaySetup>,
           &N_SCALAR::Search<false, true, SView, SRaySetup>},
          {&N_SCALAR::Search<true, false, SView, SRaySetup>,
           &N_SCALAR::Search<true, true, SView, SRaySetup>}}},
#endif
    };
    // 0: the best this processor runs, or one forced for tests.
    if (id == 0) {
        id = g_forcedTarget.load(std::memory_order_relaxed);
    }
    const std::vector<std::int64_t> supported = CSimdTargets::GetRunnable();
    for (const STarget& target : kTargets) {
        const bool runs =
            std::find(supported.begin(), supported.end(), target.m_id) != supported.end();
        if (runs && (id == 0 || target.m_id == id)) {
            return &target;
        }
    }
    // The last target is plain C++ and runs anywhere.
    return id == 0 ? &kTargets[std::size(kTargets) - 1] : nullptr;
}

std::int64_t CBvh::GetTarget() const {
    return m_target->m_id;
}

CBvh::SView CBvh::GetView(const CObjectList* objects) const {
    return SView{&m_top, m_nodes.data(), m_spheres.get(), m_sphereIndices.get(), objects};
}

std::vector<std::int64_t> CBvh::GetTargets() {
    std::vector<std::int64_t> targets;
    for (const std::int64_t id : CSimdTargets::GetRunnable()) {
        if (FindTarget(id) != nullptr) {
            targets.push_back(id);
        }
    }
    return targets;
}

bool CBvh::ForceTarget(std::int64_t target) {
    if (target != 0 && FindTarget(target) == nullptr) {
        return false;
    }
    g_forcedTarget.store(target, std::memory_order_relaxed);
    return true;
}

CSceneObject* CBvh::FindNearest(const CRay& ray, const CObjectList& objects,
                                double* distance) const {
    assert(objects.GetCount() == m_nObjects);
    SRaySetup setup;
    if (!setup.Prepare(ray, m_extent)) {
        // The plain scan, exactly as the tracer makes it.
        CSceneObject* hit = nullptr;
        for (CSceneObject* object : objects) {
            const double t = object->Intersect(ray);
            if (t > kHitThreshold && t < *distance) {
                *distance = t;
                hit = object;
            }
        }
        return hit;
    }

    const double limit = *distance;
    double nearest = limit;
    // Only a distance below the limit is taken first, so place 0 stands for none yet.
    std::uint32_t nearestIndex = 0;
    for (const std::uint32_t index : m_otherIndices) {
        const double t = objects.GetAt(index)->Intersect(ray);
        if (t > kHitThreshold && t < nearest) {
            nearest = t;
            nearestIndex = index;
        }
    }
    if (m_nSpheres != 0) {
        m_target->m_search[0][setup.m_bAnyOpen ? 1 : 0](GetView(&objects), ray, setup, &nearest,
                                                        &nearestIndex);
    }
    // Every distance taken lies below the limit.
    if (!(nearest < limit)) {
        return nullptr;
    }
    *distance = nearest;
    return objects.GetAt(nearestIndex);
}

bool CBvh::IsBlocked(const CRay& ray, const CObjectList& objects, double distance) const {
    assert(objects.GetCount() == m_nObjects);
    SRaySetup setup;
    if (!setup.Prepare(ray, m_extent)) {
        for (CSceneObject* object : objects) {
            const double t = object->Intersect(ray);
            if (t > kHitThreshold && t < distance) {
                return true;
            }
        }
        return false;
    }
    for (const std::uint32_t index : m_otherIndices) {
        const double t = objects.GetAt(index)->Intersect(ray);
        if (t > kHitThreshold && t < distance) {
            return true;
        }
    }
    if (m_nSpheres == 0) {
        return false;
    }
    double limit = distance;
    std::uint32_t unused = 0;
    return m_target->m_search[1][setup.m_bAnyOpen ? 1 : 0](GetView(nullptr), ray, setup, &limit,
                                                           &unused);
}

#endif  // HWY_ONCE
