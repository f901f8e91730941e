#include <algorithm>
#include <cassert>
#include <cstdint>
#include <functional>
#include <vector>

#include "accel/CBvh.h"
#include "accel/CBvhBuildParts.h"
#include "parallel/CTaskPool.h"

// The split of a large node in chunks of a fixed size: each chunk is binned, or partitioned,
// on its own, and the chunks' results are joined in their order. Bins and centre boxes join
// by counts and by minima and maxima, which come out the same in any grouping, and the moves
// that join the partitioned chunks depend on their counts only: the node splits exactly as it
// would on one thread, and into the same order of items.

namespace {

using vemblo_bvh::Enclose;
using vemblo_bvh::kBins;
using vemblo_bvh::kChunkItems;
using vemblo_bvh::MakeEmpty;
using vemblo_bvh::SBinning;
using vemblo_bvh::SBox;

std::uint32_t CountChunks(std::uint32_t count) {
    return (count + kChunkItems - 1) / kChunkItems;
}

std::uint32_t ChunkBegin(std::uint32_t chunk) {
    return chunk * kChunkItems;
}

std::uint32_t ChunkEnd(std::uint32_t chunk, std::uint32_t count) {
    return std::min(count, (chunk + 1) * kChunkItems);
}

// A run of items [m_begin, m_begin + m_nCount) on the wrong side of a partition, and how many
// wrong ones come before it.
struct SRun {
    std::uint32_t m_begin;
    std::uint32_t m_nCount;
    std::uint32_t m_nBefore;
};

void AddRun(std::vector<SRun>& runs, std::uint32_t begin, std::uint32_t end,
            std::uint32_t* nWrong) {
    if (begin < end) {
        runs.push_back(SRun{begin, end - begin, *nWrong});
        *nWrong += end - begin;
    }
}

// The place of the `k`th wrong item of `runs`.
struct SRunCursor {
    SRunCursor(const std::vector<SRun>& runs, std::uint32_t k) : m_runs(runs) {
        const auto after = std::upper_bound(
            runs.begin(), runs.end(), k,
            [](std::uint32_t value, const SRun& run) { return value < run.m_nBefore; });
        m_run = static_cast<std::size_t>(after - runs.begin()) - 1;
        m_offset = k - runs[m_run].m_nBefore;
    }
    std::uint32_t Next() {
        if (m_offset == m_runs[m_run].m_nCount) {
            ++m_run;
            m_offset = 0;
        }
        return m_runs[m_run].m_begin + m_offset++;
    }
    const std::vector<SRun>& m_runs;
    std::size_t m_run;
    std::uint32_t m_offset;
};

// `work(i)` for i in [0, count): on the pool's threads with `pool`, else here in order.
void ForEachChunk(CTaskPool* pool, std::size_t count,
                  const std::function<void(std::size_t)>& work) {
    if (pool != nullptr) {
        pool->ForEach(count, work);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        work(i);
    }
}

}  // namespace

void CBvh::BinInChunks(const SBuildItem* begin, std::uint32_t count, const SBinning& binning,
                       SBuildShared* shared, SBox* boxes, std::uint32_t* counts) {
    struct SChunkBins {
        SBox m_boxes[kBins];
        std::uint32_t m_counts[kBins];
    };
    const std::uint32_t nChunks = CountChunks(count);
    std::vector<SChunkBins> chunks(nChunks);
    ForEachChunk(shared != nullptr ? &shared->m_pool : nullptr, nChunks, [&](std::size_t chunk) {
        SChunkBins& bins = chunks[chunk];
        for (unsigned b = 0; b < binning.m_nBins; ++b) {
            MakeEmpty(bins.m_boxes[b]);
            bins.m_counts[b] = 0;
        }
        const auto c = static_cast<std::uint32_t>(chunk);
        const SBuildItem* const end = begin + ChunkEnd(c, count);
        const SBinning local = binning;  // kept in registers while the bins are written
        for (const SBuildItem* it = begin + ChunkBegin(c); it != end; ++it) {
            const unsigned bin = local.Of(*it);
            ++bins.m_counts[bin];
            Enclose(bins.m_boxes[bin], it->m_low, it->m_high);
        }
    });
    for (unsigned b = 0; b < binning.m_nBins; ++b) {
        MakeEmpty(boxes[b]);
        counts[b] = 0;
        for (const SChunkBins& bins : chunks) {
            Enclose(boxes[b], bins.m_boxes[b]);
            counts[b] += bins.m_counts[b];
        }
    }
}

std::uint32_t CBvh::PartitionInChunks(SBuildItem* begin, std::uint32_t count,
                                      const SBinning& binning, unsigned split, SBuildShared* shared,
                                      SBuildBounds* first, SBuildBounds* second) {
    CTaskPool* const pool = shared != nullptr ? &shared->m_pool : nullptr;
    struct SChunkSides {
        SBox m_firstCentres;
        SBox m_secondCentres;
        std::uint32_t m_nFirst;
    };
    const std::uint32_t nChunks = CountChunks(count);
    std::vector<SChunkSides> chunks(nChunks);
    // Each chunk in place: its first side, then its second.
    // By value, so that the compiler need not read them again after every move of an item.
    auto isFirst = [binning, split](const SBuildItem& item) { return binning.Of(item) < split; };
    ForEachChunk(pool, nChunks, [&](std::size_t chunk) {
        SChunkSides& sides = chunks[chunk];
        MakeEmpty(sides.m_firstCentres);
        MakeEmpty(sides.m_secondCentres);
        const auto c = static_cast<std::uint32_t>(chunk);
        SBuildItem* const chunkBegin = begin + ChunkBegin(c);
        SBuildItem* const middle =
            vemblo_bvh::Partition(chunkBegin, begin + ChunkEnd(c, count), isFirst,
                                  &sides.m_firstCentres, &sides.m_secondCentres);
        sides.m_nFirst = static_cast<std::uint32_t>(middle - chunkBegin);
    });
    MakeEmpty(first->m_centres);
    MakeEmpty(second->m_centres);
    std::uint32_t nFirst = 0;
    for (const SChunkSides& sides : chunks) {
        Enclose(first->m_centres, sides.m_firstCentres);
        Enclose(second->m_centres, sides.m_secondCentres);
        nFirst += sides.m_nFirst;
    }
    // Then the second side's items in front of nFirst trade places with the first side's
    // behind it, the kth of each in their order: there are as many of one as of the other.
    std::vector<SRun> wrongInFront;
    std::vector<SRun> wrongBehind;
    std::uint32_t nWrongInFront = 0;
    std::uint32_t nWrongBehind = 0;
    for (std::uint32_t c = 0; c < nChunks; ++c) {
        const std::uint32_t chunkMiddle = ChunkBegin(c) + chunks[c].m_nFirst;
        AddRun(wrongInFront, chunkMiddle, std::min(ChunkEnd(c, count), nFirst), &nWrongInFront);
        AddRun(wrongBehind, std::max(ChunkBegin(c), nFirst), chunkMiddle, &nWrongBehind);
    }
    ForEachChunk(pool, CountChunks(nWrongInFront), [&](std::size_t piece) {
        const auto k = static_cast<std::uint32_t>(piece) * kChunkItems;
        const std::uint32_t n = std::min(kChunkItems, nWrongInFront - k);
        SRunCursor front(wrongInFront, k);
        SRunCursor behind(wrongBehind, k);
        for (std::uint32_t i = 0; i < n; ++i) {
            std::swap(begin[front.Next()], begin[behind.Next()]);
        }
    });
    return nFirst;
}
