// The search is compiled once for every SIMD target Highway can dispatch to: this file includes
// itself through foreach_target.h, and the part under HWY_ONCE is compiled once.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "accel/CBvhSearch.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include "accel/BvhLimits.h"
#include "accel/CBvh.h"
#include "accel/CBvhRaySetup.h"
#include "hwy/cache_control.h"
#include "hwy/highway.h"

#ifndef VEMBLO_ACCEL_CBVHSEARCH_SHARED
#define VEMBLO_ACCEL_CBVHSEARCH_SHARED

#include <bit>
#include <cstdint>
#include <iterator>
#include <limits>

namespace vemblo_bvh {

// At least the non-negative `x`, which must not exceed the greatest float, without a branch:
// the nearest float times 1 + 2⁻²³ is at least its successor (for a normal one; for smaller
// ones the least subnormal added is).
inline float AtLeast(double x) {
    return static_cast<float>(x) * (1.0f + 0x1p-23f) + std::numeric_limits<float>::denorm_min();
}

}  // namespace vemblo_bvh

#endif  // VEMBLO_ACCEL_CBVHSEARCH_SHARED

// The search, compiled for each SIMD target.
HWY_BEFORE_NAMESPACE();
namespace vemblo_bvh {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// The distances at which the ray's cone may enter the node's boxes, at most the exact ones;
// returns a bit for each box it enters at or before `limit`: bit k for child k. As many boxes
// at a time as the target has single-precision lanes, up to all eight, each by the same steps.
// The proof in accel/CBvhRaySetup.cpp shows that no hit is lost.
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
            if (kOpen && ((setup.m_openAxes >> i) & 1U) != 0) {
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

// Tests the objects of the `count` slots from `first` on by their own Intersect (IsBlocking for
// kAnyHit), with TestLeaf's rules: for the nearest hit below *nearest, of equal distances the
// place nearer the head, or for any hit below it.
template <bool kAnyHit, class View>
HWY_INLINE bool TestObjects(const View& view, const CRay& ray, std::uint32_t first,
                            std::uint32_t count, double* nearest, std::uint32_t* nearestIndex) {
    const std::uint32_t end = first + count;
    for (std::uint32_t slot = first; slot < end; ++slot) {
        const std::uint32_t index = view.m_sphereIndices[slot];
        CSceneObject* const object = view.m_objects->GetAt(index);
        if (kAnyHit) {
            if (object->IsBlocking(ray, *nearest)) {
                return true;
            }
            continue;
        }
        const double distance = object->Intersect(ray);
        if (distance > kHitThreshold &&
            (distance < *nearest || (distance == *nearest && index < *nearestIndex))) {
            *nearest = distance;
            *nearestIndex = index;
        }
    }
    return false;
}

// Walks the tree: for the nearest hit, or (kAnyHit) for any hit below *nearest. kOpen when the
// ray's cone opens to both sides on some axis; kObjects when some leaves hold other objects
// than spheres (compiled apart, so that a tree of spheres only pays nothing for them).
template <bool kAnyHit, bool kOpen, bool kObjects, class View, class Setup>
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
        if (kObjects && (child.m_nCount & kObjectLeaf) != 0) {
            if (TestObjects<kAnyHit>(view, ray, child.m_first, child.m_nCount & ~kObjectLeaf,
                                     nearest, nearestIndex)) {
                return true;
            }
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

#include <cassert>

using vemblo_bvh::kHitThreshold;

// A target's entry: its ray setup and its eight searches, [other objects][any hit][open].
#define VEMBLO_BVH_SEARCHES(NS, OBJECTS)                           \
    {                                                              \
        {&NS::Search<false, false, OBJECTS, SView, SRaySetup>,     \
         &NS::Search<false, true, OBJECTS, SView, SRaySetup>},     \
        {                                                          \
            &NS::Search<true, false, OBJECTS, SView, SRaySetup>,   \
                &NS::Search<true, true, OBJECTS, SView, SRaySetup> \
        }                                                          \
    }
#define VEMBLO_BVH_TARGET(TARGET, NS)                                     \
    {                                                                     \
        TARGET, SRaySetup::ForTarget(TARGET), {                           \
            VEMBLO_BVH_SEARCHES(NS, false), VEMBLO_BVH_SEARCHES(NS, true) \
        }                                                                 \
    }

// The targets compiled above, best first.
std::span<const CBvh::STarget> CBvh::CompiledTargets() {
    using namespace vemblo_bvh;
    static const STarget kTargets[] = {
#if HWY_TARGETS & HWY_AVX3
        VEMBLO_BVH_TARGET(HWY_AVX3, N_AVX3),
#endif
#if HWY_TARGETS & HWY_AVX2
        VEMBLO_BVH_TARGET(HWY_AVX2, N_AVX2),
#endif
#if HWY_TARGETS & HWY_SSE4
        VEMBLO_BVH_TARGET(HWY_SSE4, N_SSE4),
#endif
#if HWY_TARGETS & HWY_SSSE3
        VEMBLO_BVH_TARGET(HWY_SSSE3, N_SSSE3),
#endif
#if HWY_TARGETS & HWY_SVE2_128
        VEMBLO_BVH_TARGET(HWY_SVE2_128, N_SVE2_128),
#endif
#if HWY_TARGETS & HWY_SVE_256
        VEMBLO_BVH_TARGET(HWY_SVE_256, N_SVE_256),
#endif
#if HWY_TARGETS & HWY_SVE2
        VEMBLO_BVH_TARGET(HWY_SVE2, N_SVE2),
#endif
#if HWY_TARGETS & HWY_SVE
        VEMBLO_BVH_TARGET(HWY_SVE, N_SVE),
#endif
#if HWY_TARGETS & HWY_NEON
        VEMBLO_BVH_TARGET(HWY_NEON, N_NEON),
#endif
#if HWY_TARGETS & HWY_EMU128
        VEMBLO_BVH_TARGET(HWY_EMU128, N_EMU128),
#endif
#if HWY_TARGETS & HWY_SCALAR
        VEMBLO_BVH_TARGET(HWY_SCALAR, N_SCALAR),
#endif
    };
    return kTargets;
}

#undef VEMBLO_BVH_TARGET
#undef VEMBLO_BVH_SEARCHES

CBvh::SView CBvh::GetView(const CObjectList* objects) const {
    return SView{&m_top, m_nodes.data(), m_spheres.get(), m_sphereIndices.get(), objects};
}

CSceneObject* CBvh::FindNearest(const CRay& ray, const CObjectList& objects,
                                double* distance) const {
    assert(objects.GetCount() == m_nObjects);
    SRaySetup setup;
    if (!m_target->m_prepare(ray, m_extent, &setup)) {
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
    if (m_nSlots != 0) {
        m_target->m_search[HasObjectLeaves()][0][setup.m_bAnyOpen ? 1 : 0](
            GetView(&objects), ray, setup, &nearest, &nearestIndex);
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
    if (!m_target->m_prepare(ray, m_extent, &setup)) {
        for (CSceneObject* object : objects) {
            if (object->IsBlocking(ray, distance)) {
                return true;
            }
        }
        return false;
    }
    for (const std::uint32_t index : m_otherIndices) {
        if (objects.GetAt(index)->IsBlocking(ray, distance)) {
            return true;
        }
    }
    if (m_nSlots == 0) {
        return false;
    }
    double limit = distance;
    std::uint32_t unused = 0;
    return m_target->m_search[HasObjectLeaves()][1][setup.m_bAnyOpen ? 1 : 0](
        GetView(&objects), ray, setup, &limit, &unused);
}

#endif  // HWY_ONCE
