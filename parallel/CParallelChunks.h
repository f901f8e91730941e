#pragma once

#include <cstddef>
#include <functional>

class CTaskPool;

/** \brief Work over the numbers [0, count) cut into consecutive chunks, each run on a thread of
 * its own, the calling thread among them.
 *
 * For passes over many items whose pieces touch disjoint memory, such as filling a large array
 * that nothing has touched yet: on the machines this renders on, first touching memory costs
 * more than the work written into it, and that cost is shared out only by touching it on
 * several threads.
 */
class CParallelChunks {
public:
    /// `work(chunk, begin, end)` for each chunk, numbered from 0 in the order of the range. At
    /// most `nThreads` chunks (at least one), none smaller than `minChunk` unless the range is.
    /// Returns after every chunk has ended; then the exception of the first chunk that threw,
    /// if any, is thrown again. Without threads to be had, those there are run the chunks.
    using Work = std::function<void(unsigned, std::size_t, std::size_t)>;
    static void Run(std::size_t count, unsigned nThreads, std::size_t minChunk, const Work& work);
    /// The same on the threads of `pool`, at most one chunk each.
    static void Run(CTaskPool& pool, std::size_t count, std::size_t minChunk, const Work& work);

    /// How many chunks Run makes of the same arguments.
    static unsigned CountChunks(std::size_t count, unsigned nThreads, std::size_t minChunk);
};
