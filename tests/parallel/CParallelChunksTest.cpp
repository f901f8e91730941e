/*
 * Checks how a range is divided among threads and what becomes of exceptions thrown in the chunks.
 * The first test compares the predicted chunk count with the chunks that really run, recording the
 * bounds and thread of each one. The second lets two chunks fail and looks at which failure
 * reaches the caller.
 */
#include "parallel/CParallelChunks.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

TEST(CParallelChunks, CutsTheRangeIntoConsecutiveChunksOfAtLeastTheLeastSize) {
    struct Case {
        std::size_t count;
        unsigned threads;
        std::size_t minChunk;
        unsigned chunks;
    };
    // The least size limits the chunks before the threads do: 39 items at 10 or more make three
    // chunks, 40 make four. An empty range still gives one chunk, zero threads act as one, and a
    // least size of 0 gives the same as 1.
    const Case cases[] = {
        {0, 4, 10, 1},    {5, 4, 10, 1},   {10, 4, 10, 1},  {39, 4, 10, 3}, {40, 4, 10, 4},
        {1000, 4, 10, 4}, {1000, 1, 1, 1}, {1000, 0, 1, 1}, {7, 16, 1, 7},  {7, 16, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.count << " in chunks of " << c.minChunk << " on " << c.threads);
        EXPECT_EQ(CParallelChunks::CountChunks(c.count, c.threads, c.minChunk), c.chunks);
        struct SSeen {
            std::size_t begin;
            std::size_t end;
            std::thread::id thread;
        };
        // Begin 1 and end 0 are bounds no real chunk has, so a chunk that never ran fails the
        // checks below.
        std::vector<SSeen> seen(c.chunks, SSeen{1, 0, {}});
        std::mutex mutex;
        CParallelChunks::Run(c.count, c.threads, c.minChunk,
                             [&](unsigned chunk, std::size_t begin, std::size_t end) {
                                 const std::lock_guard<std::mutex> lock(mutex);
                                 ASSERT_LT(chunk, seen.size());
                                 seen[chunk] = {begin, end, std::this_thread::get_id()};
                             });
        std::size_t next = 0;
        for (const SSeen& chunk : seen) {
            EXPECT_EQ(chunk.begin, next);
            EXPECT_LE(chunk.begin, chunk.end);
            // A lone chunk may be smaller than the least size, as with 5 items and a least size of
            // 10.
            if (c.chunks > 1) {
                EXPECT_GE(chunk.end - chunk.begin, c.minChunk);
            }
            next = chunk.end;
        }
        // Each chunk began where the previous one ended, so ending at the count proves the range
        // covered without gap or overlap.
        EXPECT_EQ(next, c.count);
        // The first chunk is the caller's.
        EXPECT_EQ(seen[0].thread, std::this_thread::get_id());
    }
}

TEST(CParallelChunks, EveryChunkEndsAndTheFirstFailureIsThrown) {
    std::vector<int> ran(6, 0);
    try {
        CParallelChunks::Run(60, 6, 10, [&](unsigned chunk, std::size_t, std::size_t) {
            // Each chunk writes an int of its own, so no lock is needed; the mark is set before
            // the throw so that failing chunks are counted too.
            ran[chunk] = 1;
            if (chunk == 2 || chunk == 4) {
                throw std::runtime_error("chunk " + std::to_string(chunk));
            }
        });
        FAIL() << "nothing thrown";
    } catch (const std::runtime_error& failure) {
        // Of the two failures the one from the lower-numbered chunk is expected, whichever was
        // thrown earlier in time.
        EXPECT_STREQ(failure.what(), "chunk 2");
    }
    EXPECT_EQ(ran, std::vector<int>(6, 1));
}
