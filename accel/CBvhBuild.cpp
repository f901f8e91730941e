#include <malloc.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <limits>
#include <memory>
#include <typeinfo>
#include <vector>

#include "accel/BvhLimits.h"
#include "accel/CBvh.h"
#include "accel/CBvhBuildParts.h"
#include "accel/CTriangleBounds.h"
#include "hwy/cache_control.h"
#include "parallel/CParallelChunks.h"
#include "parallel/CTaskPool.h"
#include "scene/CSphere.h"

// The build of the hierarchy: the items of the bounded objects, the trees over them
// (accel/CBvhTree.cpp, accel/CBvhCollapse.cpp) and the spheres in the order of the leaves, each
// pass in chunks on the build's threads.

namespace {

using vemblo_bvh::Enclose;
using vemblo_bvh::IsModest;
using vemblo_bvh::kMaxCoordinate;
using vemblo_bvh::kTaskCount;
using vemblo_bvh::Measure;

// Each sphere's box is its centre ± ρ·(1 + 10⁻⁹), rounded outward (see the proof in
// accel/CBvhRaySetup.cpp).
constexpr double kSphereWidening = 1.0 + 1e-9;
// Spheres after the last, so that a leaf test of four at a time stays within the vector.
constexpr std::size_t kPadding = 3;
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

// A sphere the hierarchy can hold: exactly a CSphere, with moderate finite numbers. Inline, as
// it is in the loop over every object of a build.
[[gnu::always_inline]] inline const CSphere* AsBoundedSphere(const CSceneObject* object) {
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

}  // namespace

CBvh::CBvh(const CObjectList& objects, unsigned nThreads) : m_target(FindTarget(0)) {
    // Until there are spheres, empty boxes that no ray enters.
    m_top = MakeEmptyNode();
    m_nObjects = objects.GetCount();
    // A list place and an item's kind share 32 bits.
    assert(m_nObjects < SBuildItem::kOther);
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
    std::unique_ptr<SBuildItem[]> items(new SBuildItem[m_nObjects]);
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
    const std::size_t nSpheres = CloseUp(pool, items.get(), chunkFirst, chunkSpheres);
    for (const std::vector<std::uint32_t>& others : chunkOthers) {
        m_otherIndices.insert(m_otherIndices.end(), others.begin(), others.end());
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
    // The build's temporaries go as soon as the next step no longer needs them, so that the
    // scene, the items, the trees and the spheres are never all held at once: of the items
    // only the places and kinds stay, in the leaves' order (the slots' list places to be).
    m_nSlots = nSpheres;
    m_sphereIndices.reset(new std::uint32_t[nSpheres]);
    CParallelChunks::Run(pool, nSpheres, kChunkObjects,
                         [&](unsigned, std::size_t begin, std::size_t end) {
                             for (std::size_t slot = begin; slot < end; ++slot) {
                                 m_sphereIndices[slot] = items[slot].m_place;
                             }
                         });
    items.reset();
    // Not shrunk afterwards: the room reserved and not used was never touched and takes no
    // memory, while a copy to the exact size would fault in every page again.
    std::size_t nBinaryNodes = binary.size();
    for (const SSubtree& subtree : shared.m_subtrees) {
        nBinaryNodes += subtree.m_nodes.size();
    }
    m_nodes.reserve(nBinaryNodes / 2 + 1);
    CollapseTree(root, rootBounds, shared);
    std::vector<SBinaryNode>().swap(binary);
    shared.m_subtrees.clear();
#if defined(__GLIBC__)
    // The subtrees' nodes were many smaller blocks on the threads' heaps, which the allocator
    // keeps for later unless told: given back, they make room for the spheres.
    ::malloc_trim(0);
#endif

    // The spheres in the order of the leaves; the padding after the last is what the leaf
    // tests read past it, and no ray is ever given.
    m_spheres.reset(new SSphere[nSpheres + kPadding]);
    std::fill(m_spheres.get() + nSpheres, m_spheres.get() + nSpheres + kPadding,
              SSphere{0.0, 0.0, 0.0, 0.0});
    std::vector<std::size_t> chunkPlaced(
        CParallelChunks::CountChunks(nSpheres, pool.GetThreads(), kChunkObjects), 0);
    CParallelChunks::Run(pool, nSpheres, kChunkObjects,
                         [&](unsigned chunk, std::size_t begin, std::size_t end) {
                             chunkPlaced[chunk] = PlaceSpheres(objects, begin, end);
                         });
    for (const std::size_t placed : chunkPlaced) {
        m_nSpheres += placed;
    }
}

std::size_t CBvh::CloseUp(CTaskPool& pool, SBuildItem* items, const std::vector<std::size_t>& first,
                          const std::vector<std::size_t>& count) {
    // Chunk k moves down from first[k] to to[k], the items before it; what lies at or beyond
    // to[k + 1] (its tail) the chunks after it may write over, and what lies before that only
    // it writes, at or below where it reads. So the tails are put aside first, and then each
    // chunk moves on its own thread, its tail from aside.
    const std::size_t nChunks = first.size();
    std::vector<std::size_t> to(nChunks + 1, 0);
    for (std::size_t k = 0; k < nChunks; ++k) {
        to[k + 1] = to[k] + count[k];
    }
    const std::size_t nSpheres = to[nChunks];
    std::vector<std::size_t> tail(nChunks, 0);  // the first place of each chunk's tail
    std::vector<std::size_t> aside(nChunks + 1, 0);
    for (std::size_t k = 0; k < nChunks; ++k) {
        tail[k] = std::clamp(to[k + 1], first[k], first[k] + count[k]);
        aside[k + 1] = aside[k] + (first[k] + count[k] - tail[k]);
    }
    if (aside[nChunks] > nSpheres / 8) {
        // Gaps as large as the chunks: in order, on this thread, without a copy aside as large.
        for (std::size_t k = 0; k < nChunks; ++k) {
            if (first[k] != to[k]) {
                std::copy(items + first[k], items + first[k] + count[k], items + to[k]);
            }
        }
        return nSpheres;
    }
    std::vector<SBuildItem> tails(aside[nChunks]);
    pool.ForEach(nChunks, [&](std::size_t k) {
        std::copy(items + tail[k], items + first[k] + count[k], tails.begin() + aside[k]);
    });
    pool.ForEach(nChunks, [&](std::size_t k) {
        if (first[k] != to[k]) {
            SBuildItem* const end = std::copy(items + first[k], items + tail[k], items + to[k]);
            std::copy(tails.begin() + aside[k], tails.begin() + aside[k + 1], end);
        }
    });
    return nSpheres;
}

std::size_t CBvh::MakeItems(const CObjectList& objects, std::size_t begin, std::size_t end,
                            SBuildItem* items, std::vector<std::uint32_t>* others) {
    std::size_t count = 0;
    for (std::size_t index = begin; index < end; ++index) {
        const CSceneObject* object = objects.GetAt(index);
        const CSphere* sphere = AsBoundedSphere(object);
        if (sphere == nullptr) {
            if (object != nullptr && !MakeObjectItem(*object, index, &items[count])) {
                others->push_back(static_cast<std::uint32_t>(index));
            } else if (object != nullptr) {
                ++count;
            }
            continue;
        }
        SBuildItem& item = items[count++];
        const CVector centre = sphere->GetCentre();
        const double c[3] = {centre.GetX(), centre.GetY(), centre.GetZ()};
        const double radius = std::sqrt(sphere->GetRadiusSquared()) * kSphereWidening;
        for (int i = 0; i < 3; ++i) {
            // One step outward covers the rounding of the sum itself.
            item.m_low[i] = RoundDown(NextDown(c[i] - radius));
            item.m_high[i] = RoundUp(NextUp(c[i] + radius));
            item.m_centre[i] = static_cast<float>(c[i]);
        }
        item.m_place = static_cast<std::uint32_t>(index);
    }
    return count;
}

// Kept out of MakeItems, whose loop over spheres it would otherwise crowd.
[[gnu::noinline]] bool CBvh::MakeObjectItem(const CSceneObject& object, std::size_t index,
                                            SBuildItem* item) {
    double low[3];
    double high[3];
    if (!CTriangleBounds::Find(object, low, high)) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        item->m_low[i] = RoundDown(NextDown(low[i]));
        item->m_high[i] = RoundUp(NextUp(high[i]));
        item->m_centre[i] = static_cast<float>(low[i] * 0.5 + high[i] * 0.5);
    }
    item->m_place = static_cast<std::uint32_t>(index) | SBuildItem::kOther;
    return true;
}

std::size_t CBvh::PlaceSpheres(const CObjectList& objects, std::size_t begin, std::size_t end) {
    // The build has left the objects in no order of memory: they are asked for a few ahead,
    // so that the waits for them overlap.
    constexpr std::size_t kAhead = 8;
    constexpr std::uint32_t kOther = SBuildItem::kOther;
    std::size_t nSpheres = 0;
    for (std::size_t slot = begin; slot < end; ++slot) {
        if (slot + kAhead < end) {
            const char* ahead = reinterpret_cast<const char*>(
                objects.GetAt(m_sphereIndices[slot + kAhead] & ~kOther));
            hwy::Prefetch(ahead);
            hwy::Prefetch(ahead + sizeof(CSphere) - 1);
        }
        // The items' places, kinds marked, until here.
        const std::uint32_t place = m_sphereIndices[slot];
        const std::uint32_t index = place & ~kOther;
        m_sphereIndices[slot] = index;
        if ((place & kOther) != 0) {
            // Never read: the leaves of other objects test the objects themselves.
            m_spheres[slot] = SSphere{0.0, 0.0, 0.0, 0.0};
            continue;
        }
        const auto* sphere = static_cast<const CSphere*>(objects.GetAt(index));
        const CVector centre = sphere->GetCentre();
        m_spheres[slot] = {centre.GetX(), centre.GetY(), centre.GetZ(), sphere->GetRadiusSquared()};
        ++nSpheres;
    }
    return nSpheres;
}

bool CBvh::IsWorthwhile(const CObjectList& objects) {
    std::size_t nBounded = 0;
    for (const CSceneObject* object : objects) {
        const bool bounded = AsBoundedSphere(object) != nullptr ||
                             (object != nullptr && CTriangleBounds::IsBoundable(*object));
        if (bounded && ++nBounded >= kMinSpheres) {
            return true;
        }
    }
    return false;
}
