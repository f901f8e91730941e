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

}  // namespace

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
