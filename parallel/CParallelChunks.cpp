/*
 * Cuts a range into consecutive, nearly equal chunks and runs them on a CTaskPool, the caller's
 * own or one made for the single call. Chunk 0 runs on the calling thread once the others are
 * queued. Failures wait in one slot per chunk until the pool is done, so the exception thrown does
 * not depend on timing.
 */
#include "parallel/CParallelChunks.h"

#include <algorithm>
#include <exception>
#include <new>
#include <vector>

#include "parallel/CTaskPool.h"

unsigned CParallelChunks::CountChunks(std::size_t count, unsigned nThreads, std::size_t minChunk) {
    const std::size_t bySize = count / std::max<std::size_t>(1, minChunk);
    return static_cast<unsigned>(std::clamp<std::size_t>(bySize, 1, std::max(1u, nThreads)));
}

void CParallelChunks::Run(std::size_t count, unsigned nThreads, std::size_t minChunk,
                          const Work& work) {
    CTaskPool pool(CountChunks(count, nThreads, minChunk));
    Run(pool, count, minChunk, work);
}

void CParallelChunks::Run(CTaskPool& pool, std::size_t count, std::size_t minChunk,
                          const Work& work) {
    const unsigned nChunks = CountChunks(count, pool.GetThreads(), minChunk);
    // The first count % nChunks chunks take one more.
    auto first = [&](unsigned chunk) {
        // With 10 items in 3 chunks the bounds are 0, 4, 7 and 10.
        return count / nChunks * chunk + std::min<std::size_t>(chunk, count % nChunks);
    };
    // Each chunk keeps its own failure, so that the first by number is the one thrown.
    std::vector<std::exception_ptr> failures(nChunks);
    // Catching here keeps a failure from the pool, which would drop the chunks still waiting.
    auto run = [&](unsigned chunk) {
        try {
            work(chunk, first(chunk), first(chunk + 1));
        } catch (...) {
            failures[chunk] = std::current_exception();
        }
    };
    pool.Run([&] {
        for (unsigned chunk = 1; chunk < nChunks; ++chunk) {
            try {
                pool.Add([&run, chunk] { run(chunk); });
            } catch (const std::bad_alloc&) {
                // No room for the task: the chunk runs here.
                run(chunk);
            }
        }
        run(0);
    });
    for (const std::exception_ptr& failure : failures) {
        if (failure != nullptr) {
            std::rethrow_exception(failure);
        }
    }
}
