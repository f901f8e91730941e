#pragma once

#include <sched.h>

#include <vector>

/** \brief A processor of its own for each thread of a parallel job, when the job has exactly
 * as many threads as the calling thread may run on.
 *
 * With every processor in use, the system's balancing has nothing to gain and can lose: on
 * virtual machines it was seen to leave two threads sharing one processor for a whole render
 * while another stayed idle, and to let a new thread take its creator's processor for a time
 * slice while the creator had more threads to start. With fewer threads than processors, the
 * system places them. The calling thread, when it works too, is given the processor it is on
 * when the plan is made.
 */
class CProcessorAssignment {
public:
    /// Plans for `nWorkers` threads still to start, and for the calling thread if
    /// `bCallerWorks`.
    CProcessorAssignment(unsigned nWorkers, bool bCallerWorks);
    CProcessorAssignment(const CProcessorAssignment&) = delete;
    CProcessorAssignment& operator=(const CProcessorAssignment&) = delete;
    /// Gives the calling thread back every processor it had.
    ~CProcessorAssignment();

    /// Keeps the calling thread to its processor from now on, if it has one. Threads it starts
    /// after this inherit that single processor, so it comes after any helper threads of its
    /// own are started.
    void KeepCaller();

    /// The processor for worker `index` (counted from 0), or CWorkerThread::kAnyProcessor.
    int GetWorkerProcessor(unsigned index) const;

private:
    std::vector<int> m_workerProcessors;
    int m_callerProcessor = -1;
    cpu_set_t m_callerAllowed{};
    bool m_bCallerKept = false;
};
