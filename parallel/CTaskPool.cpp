#include "parallel/CTaskPool.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <system_error>
#include <utility>

namespace {

// What the caller of a ForEach and its helpers share. The helpers hold it too, so that one
// the pool starts after the caller has returned finds nothing left and touches nothing else.
struct SForEach {
    const std::function<void(std::size_t)>* m_work = nullptr;
    std::size_t m_count = 0;
    std::atomic<std::size_t> m_next = 0;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    std::size_t m_nEnded = 0;
    std::size_t m_failedAt = 0;
    std::exception_ptr m_failure;

    // Runs the numbers not yet taken, until none is left.
    void Take() {
        for (;;) {
            const std::size_t i = m_next.fetch_add(1, std::memory_order_relaxed);
            if (i >= m_count) {
                return;
            }
            std::exception_ptr failure;
            try {
                (*m_work)(i);
            } catch (...) {
                failure = std::current_exception();
            }
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (failure != nullptr && (m_failure == nullptr || i < m_failedAt)) {
                m_failure = failure;
                m_failedAt = i;
            }
            if (++m_nEnded == m_count) {
                m_ended.notify_all();
            }
        }
    }
};

}  // namespace

CTaskPool::CTaskPool(unsigned nThreads) {
    try {
        m_helpers.reserve(nThreads > 1 ? nThreads - 1 : 0);
        for (unsigned i = 1; i < nThreads; ++i) {
            m_helpers.emplace_back([this] { Help(); });
        }
    } catch (const std::system_error&) {
        // Fewer threads: those running take the tasks.
    } catch (const std::bad_alloc&) {
        // The same.
    }
}

CTaskPool::~CTaskPool() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_bClosing = true;
    }
    m_changed.notify_all();
    m_helpers.clear();  // joins them
}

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
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_nUnfinished;
    lock.unlock();
    const std::exception_ptr failure = Call(first);
    lock.lock();
    FinishLocked(failure);
    // The caller takes tasks too, until every one has ended.
    for (;;) {
        m_changed.wait(lock, [this] { return !m_waiting.empty() || m_nUnfinished == 0; });
        if (m_waiting.empty()) {
            break;
        }
        RunOne(lock);
    }
    if (m_failure != nullptr) {
        std::rethrow_exception(std::exchange(m_failure, nullptr));
    }
}

void CTaskPool::Help() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_waiting.empty() || m_bClosing; });
        if (m_waiting.empty()) {
            return;
        }
        RunOne(lock);
    }
}

void CTaskPool::RunOne(std::unique_lock<std::mutex>& lock) {
    std::function<void()> task = std::move(m_waiting.front());
    m_waiting.pop_front();
    lock.unlock();
    const std::exception_ptr failure = Call(task);
    task = nullptr;  // what it holds goes before the lock is taken
    lock.lock();
    FinishLocked(failure);
}

std::exception_ptr CTaskPool::Call(const std::function<void()>& task) {
    try {
        task();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

void CTaskPool::FinishLocked(const std::exception_ptr& failure) {
    if (failure != nullptr && m_failure == nullptr) {
        m_failure = failure;
        // What has not started is dropped.
        m_nUnfinished -= m_waiting.size();
        m_waiting.clear();
    }
    if (--m_nUnfinished == 0) {
        m_changed.notify_all();
    }
}

void CTaskPool::ForEach(std::size_t count, const std::function<void(std::size_t)>& work) {
    if (count == 0) {
        return;
    }
    const auto shared = std::make_shared<SForEach>();
    shared->m_work = &work;
    shared->m_count = count;
    const std::size_t nHelpers = std::min<std::size_t>(count - 1, m_helpers.size());
    for (std::size_t i = 0; i < nHelpers; ++i) {
        try {
            Add([shared] { shared->Take(); });
        } catch (const std::bad_alloc&) {
            break;  // the caller takes what no helper does
        }
    }
    shared->Take();
    std::unique_lock<std::mutex> lock(shared->m_mutex);
    shared->m_ended.wait(lock, [&] { return shared->m_nEnded == count; });
    if (shared->m_failure != nullptr) {
        std::rethrow_exception(shared->m_failure);
    }
}
