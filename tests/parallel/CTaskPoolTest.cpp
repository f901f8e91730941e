/*
 * Checks what a task pool promises its callers: Run ends when a task and those it adds have run,
 * ForEach runs a range of numbers, and a task's exception comes out of either call. The tasks
 * count themselves in variables on the test's stack, held by reference, and the totals are read
 * after Run or ForEach has returned, when no task is left to change them. Trees of tasks that add
 * tasks, and ForEach calls nested in tasks, serve as the load.
 */
#include "parallel/CTaskPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Adds two tasks for each level below `depth`: 2^(depth + 1) − 1 tasks in all.
void Split(CTaskPool& pool, std::atomic<int>& ran, int depth) {
    ++ran;
    if (depth > 0) {
        // depth is copied into the task, as this call may be gone when it runs; pool and ran are
        // the test's own and outlive Run.
        pool.Add([&pool, &ran, depth] { Split(pool, ran, depth - 1); });
        pool.Add([&pool, &ran, depth] { Split(pool, ran, depth - 1); });
    }
}

// The mutex guards the set while tasks insert; the test reads m_threads without it, after Run has
// returned.
struct SThreadsSeen {
    void Add() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_threads.insert(std::this_thread::get_id());
    }
    std::mutex m_mutex;
    std::set<std::thread::id> m_threads;
};

void SplitSeen(CTaskPool& pool, std::atomic<int>& ran, SThreadsSeen& seen, int depth) {
    ++ran;
    seen.Add();
    if (depth > 0) {
        for (int i = 0; i < 2; ++i) {
            pool.Add([&pool, &ran, &seen, depth] { SplitSeen(pool, ran, seen, depth - 1); });
        }
    }
}

}  // namespace

TEST(CTaskPool, RunsEveryTaskTheTasksAddOnItsThreads) {
    for (const unsigned nThreads : {0u, 1u, 2u, 8u}) {
        SCOPED_TRACE(nThreads);
        CTaskPool pool(nThreads);
        std::atomic<int> ran = 0;
        SThreadsSeen seen;
        // Depth 9 gives 2^10 − 1 = 1023 tasks, the first included.
        pool.Run([&] { SplitSeen(pool, ran, seen, 9); });
        EXPECT_EQ(ran.load(), 1023);
        // A pool of 0 threads still runs its tasks, on the caller, so the bound is at least 1.
        EXPECT_LE(seen.m_threads.size(), std::max(1u, nThreads));
        EXPECT_EQ(seen.m_threads.count(std::this_thread::get_id()), 1u);
    }
}

TEST(CTaskPool, AFailureIsThrownAfterTheRunningTasksEndAndTheWaitingOnesAreDropped) {
    CTaskPool pool(1);
    int ran = 0;
    try {
        // On one thread this task runs to its throw before an added one can start, so "first" is
        // the failure kept and ran stays 0.
        pool.Run([&] {
            pool.Add([&] { ++ran; });
            pool.Add([&] { throw std::runtime_error("second"); });
            pool.Add([&] { ++ran; });  // waits behind the failure, on the one thread
            throw std::runtime_error("first");
        });
        FAIL() << "nothing thrown";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "first");
    }
    EXPECT_EQ(ran, 0);

    // A task's failure on a pool of several threads reaches the caller too.
    CTaskPool several(4);
    std::atomic<int> after = 0;
    EXPECT_THROW(several.Run([&] {
        several.Add([] { throw std::runtime_error("task"); });
        Split(several, after, 4);
    }),
                 std::runtime_error);
}

TEST(CTaskPool, ForEachRunsEveryNumberOnceFromTheOwnerARunOrATask) {
    constexpr std::size_t kCount = 500;
    for (const unsigned nThreads : {0u, 1u, 2u, 8u}) {
        SCOPED_TRACE(nThreads);
        CTaskPool pool(nThreads);
        auto expectEach = [&pool](std::size_t count) {
            // Atomics cannot be moved, so the vector gets its full size at once. For a count of 0
            // all_of holds on the empty range, and what is tested is that ForEach returns.
            std::vector<std::atomic<int>> runs(count);
            pool.ForEach(count, [&](std::size_t i) { ++runs[i]; });
            EXPECT_TRUE(
                std::all_of(runs.begin(), runs.end(), [](const auto& n) { return n == 1; }));
        };
        expectEach(0);
        expectEach(kCount);
        pool.Run([&] { expectEach(kCount); });
        // From tasks on every thread at once, each waiting on its own numbers only.
        pool.Run([&] {
            for (int task = 0; task < 8; ++task) {
                pool.Add([&] { expectEach(kCount); });
            }
        });
    }
}

TEST(CTaskPool, ForEachDoesNotWaitForAThreadBusyElsewhere) {
    // The one other thread is held by a task until the ForEach has returned: the caller must
    // run every number itself, and not wait for its helper to be started.
    CTaskPool pool(2);
    std::atomic<bool> started = false;
    std::atomic<bool> released = false;
    std::atomic<int> ran = 0;
    pool.Run([&] {
        pool.Add([&] {
            started = true;
            while (!released) {
                std::this_thread::yield();
            }
        });
        // Without this wait the ForEach could begin before the other thread is taken. A ForEach
        // that waited for its helper would not reach the release, and the test would hang.
        while (!started) {
            std::this_thread::yield();
        }
        pool.ForEach(10, [&](std::size_t) { ++ran; });
        released = true;
    });
    EXPECT_EQ(ran.load(), 10);
}

TEST(CTaskPool, ForEachThrowsTheFailureOfTheLeastNumberAfterTheOthersEnd) {
    for (const unsigned nThreads : {1u, 4u}) {
        SCOPED_TRACE(nThreads);
        CTaskPool pool(nThreads);
        std::atomic<int> ran = 0;
        try {
            pool.ForEach(64, [&](std::size_t i) {
                // With four threads 40 may be thrown before 7, yet 7 must be the one reported. The
                // other 62 of the 64 numbers still run.
                if (i == 40 || i == 7) {
                    throw std::runtime_error(std::to_string(i));
                }
                ++ran;
            });
            FAIL() << "nothing thrown";
        } catch (const std::runtime_error& failure) {
            EXPECT_STREQ(failure.what(), "7");
        }
        EXPECT_EQ(ran.load(), 62);
        // The pool serves what follows as before.
        std::atomic<int> after = 0;
        pool.Run([&] { Split(pool, after, 3); });
        EXPECT_EQ(after.load(), 15);
    }
}
