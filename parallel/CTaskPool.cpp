#include "parallel/CTaskPool.h"

#include <new>
#include <system_error>
#include <utility>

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
