#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>

/** \brief Tasks that may add tasks, run on a few threads until none is left.
 *
 * For work that splits as it goes, in pieces of unequal size: each thread takes the next
 * waiting task when it is done with one, so no thread idles while another has a queue.
 */
class CTaskPool {
public:
    /// A pool of up to `nThreads` threads, the caller of Run among them.
    explicit CTaskPool(unsigned nThreads);
    CTaskPool(const CTaskPool&) = delete;
    CTaskPool& operator=(const CTaskPool&) = delete;

    /// Adds a task, from the caller of Run or from a task. After a task has failed, new tasks
    /// are dropped.
    void Add(std::function<void()> task);

    /// Runs `first` on the calling thread, and every task added until none is waiting or
    /// running; returns then. If tasks threw, the first exception caught is thrown again, and
    /// the tasks that had not started by then were dropped. Without a thread to be had, the
    /// caller runs them all.
    void Run(const std::function<void()>& first);

private:
    // Takes and runs waiting tasks until every task has ended.
    void Work();
    // Ends a task that ran, or failed with `failure`; with the mutex held.
    void FinishLocked(const std::exception_ptr& failure);

    unsigned m_nThreads;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_waiting;
    // Tasks added or running that have not ended; 0 once all work is done.
    std::size_t m_nUnfinished = 0;
    std::exception_ptr m_failure;
};
