/*
 * Pairs threads with processors one to one when the calling thread's affinity mask holds exactly
 * as many processors as there are threads. Otherwise the defaults stay: KeepCaller does nothing
 * and each worker gets kAnyProcessor. The mask read for the plan is also the one restored at the
 * end.
 */
#include "parallel/CProcessorAssignment.h"

#include "parallel/CWorkerThread.h"

CProcessorAssignment::CProcessorAssignment(unsigned nWorkers, bool bCallerWorks) {
    const unsigned nThreads = nWorkers + (bCallerWorks ? 1 : 0);
    if (nThreads < 2 || ::sched_getaffinity(0, sizeof m_callerAllowed, &m_callerAllowed) != 0 ||
        static_cast<unsigned>(CPU_COUNT(&m_callerAllowed)) != nThreads) {
        return;
    }
    if (bCallerWorks) {
        const int current = ::sched_getcpu();
        if (current < 0 || current >= CPU_SETSIZE || !CPU_ISSET(current, &m_callerAllowed)) {
            return;
        }
        m_callerProcessor = current;
    }
    m_workerProcessors.reserve(nWorkers);
    for (int processor = 0; processor < CPU_SETSIZE; ++processor) {
        // With processors 0, 2 and 5 allowed and the caller on 2, worker 0 gets 0 and worker 1
        // gets 5.
        if (processor != m_callerProcessor && CPU_ISSET(processor, &m_callerAllowed)) {
            m_workerProcessors.push_back(processor);
        }
    }
}

CProcessorAssignment::~CProcessorAssignment() {
    // Affinity is set for the thread running this, so it must be the one that called KeepCaller.
    if (m_bCallerKept) {
        ::sched_setaffinity(0, sizeof m_callerAllowed, &m_callerAllowed);
    }
}

void CProcessorAssignment::KeepCaller() {
    if (m_callerProcessor < 0 || m_bCallerKept) {
        return;
    }
    cpu_set_t only;
    CPU_ZERO(&only);
    CPU_SET(m_callerProcessor, &only);
    m_bCallerKept = ::sched_setaffinity(0, sizeof only, &only) == 0;
}

int CProcessorAssignment::GetWorkerProcessor(unsigned index) const {
    return index < m_workerProcessors.size() ? m_workerProcessors[index]
                                             : CWorkerThread::kAnyProcessor;
}
