#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

/** \brief A few threads that run tasks, which may add tasks, until none is left.
 *
 * For work that splits as it goes, in pieces of unequal size: each thread takes the next
 * waiting task when it is done with one, so no thread idles while another has a queue. The
 * threads are started once and serve every Run, since starting them costs about as much as a
 * short pass over a large scene.
 */
class CTaskPool {
public:
    /// A pool of up to `nThreads` threads, the caller of Run among them: fewer when the system
    /// has no more to give.
    explicit CTaskPool(unsigned nThreads);
    CTaskPool(const CTaskPool&) = delete;
    CTaskPool& operator=(const CTaskPool&) = delete;
    /// Waits for its threads, which must have nothing to run (no Run is under way).
    ~CTaskPool();

    /// The threads that take tasks during Run, its caller included.
    unsigned GetThreads() const { return static_cast<unsigned>(m_helpers.size()) + 1; }

    /// Adds a task, from the caller of Run or from a task. After a task has failed, new tasks
    /// are dropped until Run returns.
    void Add(std::function<void()> task);

    /// Runs `first` on the calling thread, and every task added until none is waiting or
    /// running; returns then. If tasks threw, the first exception caught is thrown again, and
    /// the tasks that had not started by then were dropped. One Run at a time.
    void Run(const std::function<void()>& first);

    /// `work(i)` for every i in [0, count), on whichever of the pool's threads are free and on
    /// the caller: the pool's owner, inside a Run or not, or a task; returns when every one has
    /// ended, and then throws again what the least i that threw threw. The caller never waits
    /// for a thread that is busy elsewhere: what no free thread has taken, it runs itself.
    void ForEach(std::size_t count, const std::function<void(std::size_t)>& work);

private:
    // Runs tasks as they come until the pool closes.
    void Help();
    // Takes the first waiting task and runs it; with `lock` held, as it is again after.
    void RunOne(std::unique_lock<std::mutex>& lock);
    // Runs `task`; returns what it threw, or null.
    static std::exception_ptr Call(const std::function<void()>& task);
    // Ends a task that ran, or failed with `failure`; with the mutex held.
    void FinishLocked(const std::exception_ptr& failure);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_waiting;
    // Tasks of the current Run added or running that have not ended.
    std::size_t m_nUnfinished = 0;
    std::exception_ptr m_failure;
    bool m_bClosing = false;
    // Last, so that they are started when the rest is ready.
    std::vector<std::jthread> m_helpers;
};
