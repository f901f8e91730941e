#pragma once

#include <pthread.h>

#include <functional>

/** \brief A thread that runs one piece of work and is joined when it is destroyed.
 *
 * Like std::jthread without the stop token, and able to start on a processor of its own, where
 * it stays.
 */
class CWorkerThread {
public:
    /// For a thread the system places as it likes.
    static constexpr int kAnyProcessor = -1;

    /// Starts `work` on a new thread, kept to `processor` unless that is kAnyProcessor or the
    /// system refuses it. Throws std::system_error when no thread can be started,
    /// std::bad_alloc when `work` cannot be held. What leaves `work` ends the program, as it
    /// does from a std::thread.
    explicit CWorkerThread(std::function<void()> work, int processor = kAnyProcessor);
    CWorkerThread(CWorkerThread&& other) noexcept;
    CWorkerThread& operator=(CWorkerThread&& other) = delete;
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;
    /// Waits for the work to end.
    ~CWorkerThread();

private:
    pthread_t m_thread{};
    bool m_bJoinable = false;
};
