/*
 * Asks a CWorkDealer for work until Next refuses, then checks the list of runs. Strips must come
 * out as adjoining half-open ranges with sizes between a lower and an upper bound, while frames
 * come out one at a time. DealAll drives the loop for both tests.
 */
#include "cluster/CWorkDealer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Every run dealt until the end, to processes of `threads` threads in turn.
std::vector<CWorkDealer::SWork> DealAll(CWorkDealer dealer, const std::vector<unsigned>& threads) {
    std::vector<CWorkDealer::SWork> runs;
    CWorkDealer::SWork work;
    // Run k is asked for with threads[k % size]; the size checks below repeat this indexing to
    // find the thread count behind a run.
    for (std::size_t k = 0; dealer.Next(threads[k % threads.size()], &work); ++k) {
        runs.push_back(work);
    }
    EXPECT_TRUE(dealer.IsDone());
    return runs;
}

}  // namespace

TEST(CWorkDealer, DealsEveryStripOnceInOrderAndShrinksTheRuns) {
    struct Case {
        unsigned nStrips;
        unsigned bandsPerStrip;
        unsigned nProcesses;
        std::vector<unsigned> threads;
    };
    const Case cases[] = {
        {106, 3, 5, {3}}, {106, 3, 3, {5}},         {3, 109, 5, {2}},
        {1, 1, 5, {2}},   {1000, 1, 4, {1, 16, 4}}, {7, 1, 2, {64}},
    };
    for (const Case& c : cases) {
        const auto runs =
            DealAll(CWorkDealer::ForStrips(c.nStrips, c.bandsPerStrip, c.nProcesses), c.threads);
        unsigned next = 0;
        unsigned previous = ~0u;
        for (std::size_t k = 0; k < runs.size(); ++k) {
            EXPECT_EQ(runs[k].m_nFirst, next) << c.nStrips;
            EXPECT_LT(runs[k].m_nFirst, runs[k].m_nEnd) << c.nStrips;
            const unsigned size = runs[k].m_nEnd - runs[k].m_nFirst;
            const unsigned threads = c.threads[k % c.threads.size()];
            // Enough bands for the threads twice over, or an even split, unless it is the last.
            const unsigned even = (c.nStrips + c.nProcesses - 1) / c.nProcesses;
            if (runs[k].m_nEnd < c.nStrips) {
                EXPECT_TRUE(size * c.bandsPerStrip >= 2 * threads || size >= even) << c.nStrips;
            }
            EXPECT_LE(size, std::max(even, c.nStrips / (2 * c.nProcesses))) << c.nStrips;
            // With mixed thread counts a run may be longer than the one before it, so shrinking is
            // checked only for equal processes.
            if (c.threads.size() == 1) {
                EXPECT_LE(size, previous) << "runs grow again at " << k;
            }
            previous = size;
            next = runs[k].m_nEnd;
        }
        EXPECT_EQ(next, c.nStrips);
    }
}

TEST(CWorkDealer, ALoneProcessTakesEverythingAndFramesGoWhole) {
    const auto alone = DealAll(CWorkDealer::ForStrips(320, 1, 1), {4});
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].m_nEnd, 320u);

    const auto frames = DealAll(CWorkDealer::ForFrames(4), {8});
    ASSERT_EQ(frames.size(), 4u);
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(frames[i].m_nFrame, i);
        EXPECT_EQ(frames[i].m_nFirst, 0u);
        // The end is a marker, not a row count: ForFrames is told only how many frames there are.
        EXPECT_EQ(frames[i].m_nEnd, CWorkDealer::kWholeFrame);
    }
    EXPECT_TRUE(DealAll(CWorkDealer::ForFrames(0), {1}).empty());
}
