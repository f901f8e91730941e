/*
 * Runs a first task and those added after it on the caller's thread and its helpers. Add queues a
 * task, Work runs it outside the lock, and FinishLocked counts it off; the count reaching 0 ends
 * every Work loop. Queue, count and first failure are shared under the mutex.
 */
#include "render/CTaskPool.h"

#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// At least 1, so that m_nThreads - 1 in Run cannot wrap around.
CTaskPool::CTaskPool(unsigned nThreads) : m_nThreads(nThreads == 0 ? 1 : nThreads) {}

void CTaskPool::Add(std::function<void()> task) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_failure != nullptr) {
            return;
        }
        m_waiting.push_back(std::move(task));
        ++m_nUnfinished;
    }
    m_changed.notify_one();
}

void CTaskPool::Run(const std::function<void()>& first) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Counts `first` before helpers start; at 0 they would return at once.
        ++m_nUnfinished;
    }
    {
        // Joined before anything leaves here: they use the pool.
        std::vector<std::jthread> helpers;
        try {
            helpers.reserve(m_nThreads - 1);
            for (unsigned i = 1; i < m_nThreads; ++i) {
                helpers.emplace_back([this] { Work(); });
            }
        } catch (const std::system_error&) {
            // Fewer threads: those running take the tasks.
        } catch (const std::bad_alloc&) {
            // The same.
        }
        std::exception_ptr failure;
        try {
            first();
        } catch (...) {
            failure = std::current_exception();
        }
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            FinishLocked(failure);
        }
        Work();
    }
    // The helpers are joined, so no lock is needed; the exchange clears the failure for a later
    // Run.
    if (m_failure != nullptr) {
        std::exception_ptr failure = std::exchange(m_failure, nullptr);
        std::rethrow_exception(failure);
    }
}

void CTaskPool::Work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_waiting.empty() || m_nUnfinished == 0; });
        if (m_waiting.empty()) {
            return;
        }
        std::function<void()> task = std::move(m_waiting.front());
        m_waiting.pop_front();
        lock.unlock();
        std::exception_ptr failure;
        try {
            task();
        } catch (...) {
            failure = std::current_exception();
        }
        // Destroys what the task captured while the mutex is free and before the task counts as
        // ended.
        task = nullptr;
        lock.lock();
        FinishLocked(failure);
    }
}

void CTaskPool::FinishLocked(const std::exception_ptr& failure) {
    if (failure != nullptr && m_failure == nullptr) {
        // With 5 unfinished, 3 of them waiting, the count drops to 2, then to 1 for the task still
        // running.
        m_failure = failure;
        // What has not started is dropped.
        m_nUnfinished -= m_waiting.size();
        m_waiting.clear();
    }
    if (--m_nUnfinished == 0) {
        m_changed.notify_all();
    }
}
