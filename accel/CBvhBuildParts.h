#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "accel/CBvh.h"
#include "parallel/CTaskPool.h"

// What the build's parts share: the boxes it sorts the spheres by, the items that carry them,
// and the subtrees that the pool's threads build apart.
namespace vemblo_bvh {

// Nodes whose second half holds at least this many spheres leave it to another thread, when
// the build has several: below it a task costs more than it saves.
inline constexpr std::uint32_t kTaskCount = 2048;
// Nodes of at least this many items are binned and split in chunks of kChunkItems, which the
// pool's threads share when the build has several: at the top of the tree a node is too large
// for one thread to split while the others wait. The chunks are the same whatever the threads,
// so that the tree is too.
inline constexpr std::uint32_t kChunkItems = 8192;
inline constexpr std::uint32_t kChunkedCount = 4 * kChunkItems;
// Bins of a node's centre range along an axis.
inline constexpr unsigned kBins = 16;
// Marks a child that is the root of a subtree built apart, m_first its number.
inline constexpr std::uint32_t kSubtreeLink = std::numeric_limits<std::uint32_t>::max();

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

inline double HalfArea(const SBox& box) {
    const double x = static_cast<double>(box.m_high[0]) - static_cast<double>(box.m_low[0]);
    const double y = static_cast<double>(box.m_high[1]) - static_cast<double>(box.m_low[1]);
    const double z = static_cast<double>(box.m_high[2]) - static_cast<double>(box.m_low[2]);
    return x * y + y * z + z * x;
}

// Where the binned split puts an item: the bin of its centre along `m_axis`, of `m_nBins` over
// the centres' range from `m_low`.
struct SBinning {
    int m_axis;
    float m_low;
    float m_scale;
    unsigned m_nBins;

    template <class Item>
    unsigned Of(const Item& item) const {
        const float offset = (item.m_centre[m_axis] - m_low) * m_scale;
        return std::min(m_nBins - 1, static_cast<unsigned>(offset));
    }
};

// Moves the items from `begin` to `end` for which `isFirst` holds to the front and the others
// behind them, taking their centres into the two boxes on the way; returns the first of the
// others.
template <class Item, class IsFirst>
Item* Partition(Item* begin, Item* end, const IsFirst& isFirst, SBox* firstCentres,
                SBox* secondCentres) {
    Item* low = begin;
    Item* high = end;
    for (;;) {
        for (; low != high && isFirst(*low); ++low) {
            Enclose(*firstCentres, low->m_centre, low->m_centre);
        }
        for (; low != high && !isFirst(*(high - 1)); --high) {
            Enclose(*secondCentres, high[-1].m_centre, high[-1].m_centre);
        }
        if (low == high) {
            return low;
        }
        // *low belongs behind and *(high − 1) in front, and they are not the same item.
        --high;
        std::swap(*low, *high);
        Enclose(*firstCentres, low->m_centre, low->m_centre);
        Enclose(*secondCentres, high->m_centre, high->m_centre);
        ++low;
    }
}

// The bounds of the items from `begin` to `end`.
template <class Item, class Bounds>
void Measure(const Item* begin, const Item* end, Bounds* bounds) {
    MakeEmpty(bounds->m_box);
    MakeEmpty(bounds->m_centres);
    for (const Item* it = begin; it != end; ++it) {
        Enclose(bounds->m_box, it->m_low, it->m_high);
        Enclose(bounds->m_centres, it->m_centre, it->m_centre);
    }
}

}  // namespace vemblo_bvh

// An object's box and centre as the build sorts them; the centre only steers the splits. The
// build holds one for each object beside the scene, so it takes 40 bytes: the box tests' loads of
// four lanes (Enclose) take the member after each three as their fourth lane, which no split,
// area or bound ever reads.
struct CBvh::SBuildItem {
    // Set in m_place for an object tested by its own Intersect rather than as a sphere.
    static constexpr std::uint32_t kOther = std::uint32_t{1} << 31;

    float m_low[3];
    float m_high[3];
    float m_centre[3];
    std::uint32_t m_place;  // the object's list place, with kOther for other objects

    bool IsSphere() const { return (m_place & kOther) == 0; }
    std::uint32_t GetIndex() const { return m_place & ~kOther; }
};

// What the build knows of a run of items before it splits them: the box that holds theirs and
// the box of their centres.
struct CBvh::SBuildBounds {
    vemblo_bvh::SBox m_box;
    vemblo_bvh::SBox m_centres;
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
