/*
 * Runs one std::function on a POSIX thread, bound to a processor if asked, and joins it on
 * destruction. The constructor moves the work to the heap and hands its raw pointer through Create
 * to RunWork, which deletes it. Until a thread has started, the constructor still owns the work,
 * so a failed start can be retried with it or throw without a leak.
 */
#include "parallel/CWorkerThread.h"

#include <sched.h>

#include <cerrno>
#include <memory>
#include <system_error>
#include <utility>

namespace {

void* RunWork(void* argument) noexcept {
    // The work is destroyed on this thread, so what it captured is gone before the join returns.
    const std::unique_ptr<std::function<void()>> work(
        static_cast<std::function<void()>*>(argument));
    (*work)();
    return nullptr;
}

int Create(pthread_t& thread, std::function<void()>* work, int processor) {
    pthread_attr_t attributes;
    if (const int error = ::pthread_attr_init(&attributes); error != 0) {
        return error;
    }
    int error = 0;
    if (processor != CWorkerThread::kAnyProcessor) {
        cpu_set_t only;
        CPU_ZERO(&only);
        CPU_SET(processor, &only);
        // Set before creation, so the thread never runs on another processor first.
        error = ::pthread_attr_setaffinity_np(&attributes, sizeof only, &only);
    }
    if (error == 0) {
        error = ::pthread_create(&thread, &attributes, RunWork, work);
    }
    ::pthread_attr_destroy(&attributes);
    return error;
}

}  // namespace

CWorkerThread::CWorkerThread(std::function<void()> work, int processor) {
    if (processor < 0 || processor >= CPU_SETSIZE) {
        processor = kAnyProcessor;
    }
    auto held = std::make_unique<std::function<void()>>(std::move(work));
    int error = Create(m_thread, held.get(), processor);
    if (error == EINVAL && processor != kAnyProcessor) {
        // The processor went away or was taken from this process: any will do.
        error = Create(m_thread, held.get(), kAnyProcessor);
    }
    if (error != 0) {
        throw std::system_error(error, std::generic_category(), "cannot start a thread");
    }
    held.release();  // the thread owns it now
    m_bJoinable = true;
}

// The source gives up its joinable state, so the thread is joined only once.
CWorkerThread::CWorkerThread(CWorkerThread&& other) noexcept
    : m_thread(other.m_thread), m_bJoinable(std::exchange(other.m_bJoinable, false)) {}

CWorkerThread::~CWorkerThread() {
    if (m_bJoinable) {
        ::pthread_join(m_thread, nullptr);
    }
}
