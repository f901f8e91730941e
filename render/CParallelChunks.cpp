/*
 * Splits a range into nearly equal chunks and runs a callback on each, chunk 0 on the calling
 * thread and the others on threads of their own where these can be started. It returns or throws
 * only once every chunk has ended.
 */
#include "render/CParallelChunks.h"

#include <algorithm>
#include <exception>
#include <future>
#include <system_error>
#include <vector>

unsigned CParallelChunks::CountChunks(std::size_t count, unsigned nThreads, std::size_t minChunk) {
    // 100 items with minChunk 30 and 8 threads give 3 chunks; no items still give one, empty.
    const std::size_t bySize = count / std::max<std::size_t>(1, minChunk);
    return static_cast<unsigned>(std::clamp<std::size_t>(bySize, 1, std::max(1u, nThreads)));
}

void CParallelChunks::Run(std::size_t count, unsigned nThreads, std::size_t minChunk,
                          const std::function<void(unsigned, std::size_t, std::size_t)>& work) {
    const unsigned nChunks = CountChunks(count, nThreads, minChunk);
    // The first count % nChunks chunks take one more.
    auto first = [&](unsigned chunk) {
        // 10 items in 4 chunks start at 0, 3, 6 and 8, and first(4) is 10, the end.
        return count / nChunks * chunk + std::min<std::size_t>(chunk, count % nChunks);
    };
    std::vector<std::exception_ptr> failures(nChunks);
    auto run = [&](unsigned chunk) {
        try {
            work(chunk, first(chunk), first(chunk + 1));
        } catch (...) {
            // Kept in the chunk's own slot, so no lock is needed and the lowest failing chunk is
            // the one reported.
            failures[chunk] = std::current_exception();
        }
    };
    std::vector<std::future<void>> threads(nChunks);
    for (unsigned chunk = 1; chunk < nChunks; ++chunk) {
        try {
            threads[chunk] = std::async(std::launch::async, run, chunk);
        } catch (const std::system_error&) {
            // Run below, on this thread.
        }
    }
    run(0);
    for (unsigned chunk = 1; chunk < nChunks; ++chunk) {
        if (threads[chunk].valid()) {
            threads[chunk].get();
        } else {
            run(chunk);
        }
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure != nullptr) {
            std::rethrow_exception(failure);
        }
    }
}
