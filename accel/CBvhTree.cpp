#include <algorithm>
#include <cassert>
#include <cstdint>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "accel/BvhLimits.h"
#include "accel/CBvh.h"
#include "accel/CBvhBuildParts.h"
#include "parallel/CTaskPool.h"

// The binary tree of the build: binned surface area splits, and large halves handed to the
// pool's threads as subtrees of their own.

namespace {

using vemblo_bvh::Enclose;
using vemblo_bvh::HalfArea;
using vemblo_bvh::kBins;
using vemblo_bvh::kChunkedCount;
using vemblo_bvh::kMaxDepth;
using vemblo_bvh::kObjectLeaf;
using vemblo_bvh::kSubtreeLink;
using vemblo_bvh::kTaskCount;
using vemblo_bvh::MakeEmpty;
using vemblo_bvh::Measure;
using vemblo_bvh::SBinning;
using vemblo_bvh::SBox;

// Build parameters: bins of the centroid range per axis, the size above which a node is binned
// along its longest axis only, the most spheres a leaf holds when a split is still possible,
// the cost of a box test against one sphere test, and the depth from which nodes are split at
// the median so that no branch grows longer than kMaxDepth.
constexpr std::uint32_t kAllAxesCount = 4096;
constexpr std::uint32_t kMaxLeaf = 8;
// Nodes of up to this many spheres are split by sorting them instead of binning.
constexpr std::uint32_t kSortedCount = 16;
// A box test costs more than a sphere's share of a leaf test, which takes four at a time from
// memory read in order. With eight boxes a node tested at once, leaves of up to 8 at a cost of
// 4 render the fields of bench/povray/compare-field.py as fast as leaves of 6 or 12 (at a cost
// of 3 or 8), within the noise of the machine they were measured on.
constexpr double kTraversalCost = 4.0;
constexpr unsigned kMedianDepth = 64;

}  // namespace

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

CBvh::SChild CBvh::Build(std::vector<SBinaryNode>& nodes, unsigned* deepest, SBuildItem* items,
                         std::uint32_t first, std::uint32_t count, unsigned depth,
                         SBuildShared* shared, const SBuildBounds& bounds) {
    assert(depth < kMaxDepth);
    *deepest = std::max(*deepest, depth);
    if (count <= 2) {
        return MakeLeaf(nodes, deepest, items, first, count, depth);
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
        return MakeLeaf(nodes, deepest, items, first, count, depth);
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
            Enclose(sweep, begin[i].m_low, begin[i].m_high);
            rightBox[i] = sweep;
        }
        const double parentArea =
            std::max(HalfArea(bounds.m_box), std::numeric_limits<double>::min());
        double bestCost = std::numeric_limits<double>::infinity();
        std::uint32_t bestSplit = 0;
        MakeEmpty(sweep);
        for (std::uint32_t i = 1; i < count; ++i) {
            Enclose(sweep, begin[i - 1].m_low, begin[i - 1].m_high);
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
            return MakeLeaf(nodes, deepest, items, first, count, depth);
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
        SBinning binnings[3];
        for (int axis = 0; axis < 3; ++axis) {
            binnings[axis] = SBinning{axis, centreLow[axis], scale[axis], nBins};
        }
        SBox binBounds[3][kBins];
        std::uint32_t binCounts[3][kBins] = {};
        if (count >= kChunkedCount) {
            BinInChunks(begin, count, binnings[longest], shared, binBounds[longest],
                        binCounts[longest]);
        } else {
            for (int axis = firstAxis; axis <= lastAxis; ++axis) {
                for (unsigned b = 0; b < nBins; ++b) {
                    MakeEmpty(binBounds[axis][b]);
                }
            }
            for (const SBuildItem* it = begin; it != end; ++it) {
                for (int axis = firstAxis; axis <= lastAxis; ++axis) {
                    const unsigned bin = binnings[axis].Of(*it);
                    ++binCounts[axis][bin];
                    Enclose(binBounds[axis][bin], it->m_low, it->m_high);
                }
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
            return MakeLeaf(nodes, deepest, items, first, count, depth);
        }
        // Items of the bins left of the split to the front, the others behind them, and the
        // boxes of each side's centres on the way.
        const SBinning& binning = binnings[bestAxis];
        if (count >= kChunkedCount) {
            middle = first + PartitionInChunks(begin, count, binning, bestSplit, shared,
                                               &firstBounds, &secondBounds);
        } else {
            MakeEmpty(firstBounds.m_centres);
            MakeEmpty(secondBounds.m_centres);
            auto isFirst = [&](const SBuildItem& item) { return binning.Of(item) < bestSplit; };
            const SBuildItem* const low = vemblo_bvh::Partition(
                begin, end, isFirst, &firstBounds.m_centres, &secondBounds.m_centres);
            middle = static_cast<std::uint32_t>(low - items);
        }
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

CBvh::SChild CBvh::MakeLeaf(std::vector<SBinaryNode>& nodes, unsigned* deepest, SBuildItem* items,
                            std::uint32_t first, std::uint32_t count, unsigned depth) {
    assert(count < kObjectLeaf);
    SBuildItem* const begin = items + first;
    SBuildItem* const end = begin + count;
    const auto nSpheres = static_cast<std::uint32_t>(
        std::count_if(begin, end, [](const SBuildItem& item) { return item.IsSphere(); }));
    if (nSpheres == count) {
        return SChild{first, count};
    }
    if (nSpheres == 0) {
        return SChild{first, count | kObjectLeaf};
    }
    // Of both kinds: the spheres to the front, in a leaf of their own beside the others'. The
    // build splits at the median from half kMaxDepth on, so this level stays within it.
    assert(depth + 1 < kMaxDepth);
    *deepest = std::max(*deepest, depth + 1);
    std::stable_partition(begin, end, [](const SBuildItem& item) { return item.IsSphere(); });
    SBuildBounds sphereBounds;
    SBuildBounds objectBounds;
    Measure(begin, begin + nSpheres, &sphereBounds);
    Measure(begin + nSpheres, end, &objectBounds);
    const auto index = static_cast<std::uint32_t>(nodes.size());
    SBinaryNode& node = nodes.emplace_back();
    for (int k = 0; k < 3; ++k) {
        node.m_bounds[k][0] = sphereBounds.m_box.m_low[k];
        node.m_bounds[k][1] = objectBounds.m_box.m_low[k];
        node.m_bounds[k + 3][0] = sphereBounds.m_box.m_high[k];
        node.m_bounds[k + 3][1] = objectBounds.m_box.m_high[k];
    }
    node.m_children[0] = SChild{first, nSpheres};
    node.m_children[1] = SChild{first + nSpheres, (count - nSpheres) | kObjectLeaf};
    return SChild{index, 0};
}
