#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <mutex>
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

}  // namespace vemblo_bvh

// An object's box and centre as the build sorts them; the centre only steers the splits. Its
// fourth lane, which no split reads, tells the kinds apart: 0 for a sphere, 1 for an object
// tested by its own Intersect.
struct CBvh::SBuildItem {
    vemblo_bvh::SBox m_box;
    float m_centre[4];
    std::uint32_t m_index;  // the object's list place

    bool IsSphere() const { return m_centre[3] == 0.0f; }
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
