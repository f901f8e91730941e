/*
 * Shows that a worker thread runs its work, is joined by its destructor and keeps to the processor
 * it is given, judged by the affinity mask it reads from within.
 */
#include "parallel/CWorkerThread.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <utility>
#include <vector>

namespace {

cpu_set_t AffinityOfNewThread(int processor) {
    cpu_set_t seen{};
    {
        // The inner block ends before seen is returned, so the destructor's join has made sure
        // that the thread's write to it is complete.
        const CWorkerThread thread([&seen] { ::sched_getaffinity(0, sizeof seen, &seen); },
                                   processor);
    }
    return seen;
}

}  // namespace

TEST(CWorkerThread, RunsTheWorkAndIsJoinedOnceWhenDestroyed) {
    std::atomic<int> ran = 0;
    {
        // The second push moves the first thread as the vector grows.
        std::vector<CWorkerThread> threads;
        threads.emplace_back([&ran] { ++ran; });
        CWorkerThread second([&ran] { ++ran; });
        threads.push_back(std::move(second));
    }
    EXPECT_EQ(ran.load(), 2);
}

TEST(CWorkerThread, StaysOnTheProcessorItIsGivenOrMayRunOnAnyOfItsCreators) {
    cpu_set_t creator{};
    ASSERT_EQ(::sched_getaffinity(0, sizeof creator, &creator), 0);
    const cpu_set_t any = AffinityOfNewThread(CWorkerThread::kAnyProcessor);
    EXPECT_TRUE(CPU_EQUAL(&creator, &any));

    // The processor the test runs on now is one its mask allows, so pinning to it can succeed.
    const int processor = ::sched_getcpu();
    cpu_set_t only{};
    CPU_SET(processor, &only);
    const cpu_set_t given = AffinityOfNewThread(processor);
    EXPECT_TRUE(CPU_EQUAL(&only, &given));

    // A processor the system does not have is no reason not to start.
    const cpu_set_t missing = AffinityOfNewThread(CPU_SETSIZE - 1);
    EXPECT_TRUE(CPU_EQUAL(&creator, &missing));
}
