#include "scene/CObjectArena.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "scene/CSphere.h"

namespace {

constexpr std::uintptr_t kBlockSize = std::uintptr_t{2} << 20;

// How many pages from `begin` up to `end` are in memory.
std::size_t ResidentPages(std::uintptr_t begin, std::uintptr_t end) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    begin = (begin + page - 1) / page * page;
    if (begin >= end) {
        return 0;
    }
    std::vector<unsigned char> resident((end - begin + page - 1) / page);
    if (::mincore(reinterpret_cast<void*>(begin), end - begin, resident.data()) != 0) {
        ADD_FAILURE() << "mincore failed";
        return 0;
    }
    std::size_t count = 0;
    for (const unsigned char flags : resident) {
        count += flags & 1u;
    }
    return count;
}

int g_nDestroyed = 0;

// An object of `kSize` bytes aligned to `kAlign`, which counts its destructions.
template <std::size_t kSize, std::size_t kAlign>
struct alignas(kAlign) SBlob {
    ~SBlob() { ++g_nDestroyed; }
    unsigned char m_bytes[kSize] = {};
};

// Makes `count` blobs in `arena`; checks that each is aligned, spans no more cache lines than
// its size needs, and lies no further from the one before it in its block than a whole number
// of lines would put it.
template <std::size_t kSize, std::size_t kAlign>
void CheckLayout(CObjectArena& arena, int count) {
    using Blob = SBlob<kSize, kAlign>;
    static_assert(sizeof(Blob) == kSize);
    constexpr std::uintptr_t kLines = (kSize + 63) / 64;
    std::uintptr_t previous = 0;
    for (int i = 0; i < count; ++i) {
        const auto at = reinterpret_cast<std::uintptr_t>(arena.Make<Blob>());
        EXPECT_EQ(at % kAlign, 0u) << kSize << " " << i;
        EXPECT_LE(at % 64 + kSize, kLines * 64) << kSize << " " << i;
        if (previous != 0 && previous / kBlockSize == at / kBlockSize) {
            EXPECT_GE(at - previous, kSize) << kSize << " " << i;
            EXPECT_LE(at - previous, kLines * 64) << kSize << " " << i;
        }
        previous = at;
    }
}

}  // namespace

TEST(CObjectArena, ObjectsOfEverySizeSpanNoMoreLinesThanTheyNeedAndAreDestroyedOnce) {
    // Sizes around and between whole lines, after one another in the same arena, so that
    // each kind starts where the one before left off; enough for several blocks.
    g_nDestroyed = 0;
    {
        CObjectArena arena;
        CheckLayout<72, 8>(arena, 40000);
        CheckLayout<24, 8>(arena, 1000);
        CheckLayout<80, 16>(arena, 1000);
        CheckLayout<100, 4>(arena, 1000);
        CheckLayout<56, 8>(arena, 1000);
        CheckLayout<130, 2>(arena, 1000);
        CheckLayout<312, 8>(arena, 1000);
        CheckLayout<128, 128>(arena, 1000);
        CheckLayout<72, 8>(arena, 1000);
        EXPECT_EQ(arena.GetCount(), 48000u);
        EXPECT_EQ(g_nDestroyed, 0);
    }
    EXPECT_EQ(g_nDestroyed, 48000);
}

TEST(CObjectArena, AdoptingGivesBackTheUnreachedPagesOfTheLastBlockAndKeepsItsObjects) {
    // A scene read in pieces joins many arenas whose last block is mostly empty; on large
    // pages the first object backs the whole block, so the tail must be given back.
    CObjectArena joined;
    std::vector<CSphere*> spheres;
    for (int i = 0; i < 100; ++i) {
        spheres.push_back(joined.Make<CSphere>(double(i), 2.0, 3.0, 0.5, 0));
    }
    CObjectArena piece;
    CSphere* const later = piece.Make<CSphere>(7.0, 8.0, 9.0, 1.5, 0);
    const auto last = reinterpret_cast<std::uintptr_t>(spheres.back());
    const std::uintptr_t block = last / kBlockSize * kBlockSize;
    const std::uintptr_t reached = last + sizeof(CSphere);

    joined.Adopt(piece);
    EXPECT_EQ(ResidentPages(reached, block + kBlockSize), 0u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(spheres[i]->GetCentre().GetX(), double(i));
        EXPECT_EQ(spheres[i]->GetRadius(), 0.5f);
        EXPECT_TRUE(joined.Owns(spheres[i]));
    }
    EXPECT_TRUE(joined.Owns(later));
    // What comes next goes after the adopted objects, in the block that is now the last.
    CSphere* const next = joined.Make<CSphere>(1.0, 1.0, 1.0, 1.0, 0);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(next) / kBlockSize,
              reinterpret_cast<std::uintptr_t>(later) / kBlockSize);
    EXPECT_EQ(later->GetCentre().GetZ(), 9.0);
    EXPECT_EQ(joined.GetCount(), 102u);
}

TEST(CObjectArena, ATrimmedArenaGivesBackItsEmptyPagesAndTakesThemAgainForNewObjects) {
    CObjectArena arena;
    CSphere* const first = arena.Make<CSphere>(1.0, 2.0, 3.0, 0.5, 0);
    const auto at = reinterpret_cast<std::uintptr_t>(first);
    const std::uintptr_t block = at / kBlockSize * kBlockSize;

    arena.Trim();
    EXPECT_EQ(ResidentPages(at + sizeof(CSphere), block + kBlockSize), 0u);
    EXPECT_EQ(first->GetCentre().GetY(), 2.0);
    std::vector<CSphere*> later;
    for (int i = 0; i < 1000; ++i) {
        later.push_back(arena.Make<CSphere>(double(i), 5.0, 6.0, 0.25, 0));
    }
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(later[i]->GetCentre().GetX(), double(i));
        EXPECT_EQ(later[i]->GetRadius(), 0.25f);
    }
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(later.front()) / kBlockSize, block / kBlockSize);
}
