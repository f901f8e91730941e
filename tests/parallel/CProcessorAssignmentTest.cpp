/*
 * Checks when threads are tied to processors and when placing is left to the system. The tests
 * read the calling thread's affinity before, during and after an assignment's life, and ask which
 * processor each worker is given. One test first narrows the caller to a few processors, so that
 * the thread count can be matched to them exactly.
 */
#include "parallel/CProcessorAssignment.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <set>
#include <vector>

#include "parallel/CWorkerThread.h"

namespace {

cpu_set_t CallerAffinity() {
    cpu_set_t allowed{};
    ::sched_getaffinity(0, sizeof allowed, &allowed);
    return allowed;
}

// Keeps the calling thread to `count` processors while it lives (fewer if it has fewer).
class CRestrictedCaller {
public:
    // The old set is saved before anything changes. The lowest-numbered processors in it are kept:
    // from 1, 3 and 5, a count of 2 leaves 1 and 3.
    explicit CRestrictedCaller(int count) : m_saved(CallerAffinity()) {
        cpu_set_t some{};
        for (int processor = 0, kept = 0; processor < CPU_SETSIZE && kept < count; ++processor) {
            if (CPU_ISSET(processor, &m_saved)) {
                CPU_SET(processor, &some);
                ++kept;
            }
        }
        ::sched_setaffinity(0, sizeof some, &some);
    }
    // Without this the next round, which asks for four processors, would start from the two left
    // by the round before.
    ~CRestrictedCaller() { ::sched_setaffinity(0, sizeof m_saved, &m_saved); }

private:
    cpu_set_t m_saved;
};

}  // namespace

// One thread for each processor: every one has its own, the caller included, until the end.
TEST(CProcessorAssignment, GivesEachThreadItsOwnProcessorWhenThereAreAsManyAsProcessors) {
    for (const int nProcessors : {2, 4}) {
        const CRestrictedCaller restricted(nProcessors);
        const cpu_set_t allowed = CallerAffinity();
        // Counted afresh rather than taken from nProcessors, because the machine may offer fewer
        // than were asked for.
        const int count = CPU_COUNT(&allowed);
        SCOPED_TRACE(count);
        if (count < 2) {
            GTEST_SKIP() << "needs two processors";
        }
        for (const bool callerWorks : {true, false}) {
            SCOPED_TRACE(callerWorks);
            // Makes the working threads equal the processors: with four, three workers and the
            // caller, or four workers when the caller only waits.
            const unsigned nWorkers = static_cast<unsigned>(count) - (callerWorks ? 1 : 0);
            std::set<int> given;
            {
                // The assignment lives in a block of its own, so that its destructor has run by
                // the time the affinity is read again below.
                CProcessorAssignment assignment(nWorkers, callerWorks);
                assignment.KeepCaller();
                const cpu_set_t kept = CallerAffinity();
                if (callerWorks) {
                    ASSERT_EQ(CPU_COUNT(&kept), 1);
                    for (int processor = 0; processor < CPU_SETSIZE; ++processor) {
                        if (CPU_ISSET(processor, &kept)) {
                            given.insert(processor);
                        }
                    }
                } else {
                    // A caller that does no work is not tied down and keeps its whole set.
                    EXPECT_TRUE(CPU_EQUAL(&kept, &allowed));
                }
                for (unsigned i = 0; i < nWorkers; ++i) {
                    const int processor = assignment.GetWorkerProcessor(i);
                    EXPECT_TRUE(processor >= 0 && CPU_ISSET(processor, &allowed)) << processor;
                    given.insert(processor);
                }
                // An index one past the last worker gets no processor of its own.
                EXPECT_EQ(assignment.GetWorkerProcessor(nWorkers), CWorkerThread::kAnyProcessor);
            }
            // The set drops duplicates, so it reaches the full count only if no two threads were
            // given the same processor.
            EXPECT_EQ(given.size(), static_cast<std::size_t>(count));
            const cpu_set_t after = CallerAffinity();
            EXPECT_TRUE(CPU_EQUAL(&after, &allowed));
        }
    }
}

// Fewer or more threads than processors, or a single one, are for the system to place.
TEST(CProcessorAssignment, LeavesThePlacingToTheSystemOtherwise) {
    const cpu_set_t allowed = CallerAffinity();
    const auto count = static_cast<unsigned>(CPU_COUNT(&allowed));
    // The caller works as well, so these make 1, count + 1 and count + 4 threads, none of them a
    // match for two or more processors.
    std::vector<unsigned> workerCounts = {0, count, count + 3};
    // With the caller, count - 2 workers are one thread too few. Below three processors the case
    // would repeat 0 or, at one, wrap round to a huge unsigned number.
    if (count >= 3) {
        workerCounts.push_back(count - 2);
    }
    for (const unsigned nWorkers : workerCounts) {
        SCOPED_TRACE(nWorkers);
        CProcessorAssignment assignment(nWorkers, true);
        assignment.KeepCaller();
        const cpu_set_t during = CallerAffinity();
        EXPECT_TRUE(CPU_EQUAL(&during, &allowed));
        EXPECT_EQ(assignment.GetWorkerProcessor(0), CWorkerThread::kAnyProcessor);
    }
}
