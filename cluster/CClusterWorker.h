#pragma once

#include <string>
#include <vector>

#include "cluster/CBandMessage.h"
#include "cluster/CRunRenderer.h"
#include "cluster/SClusterJob.h"

/** \brief The side of a cluster render of a rank other than 0: asks for work, renders it, and
 * sends back its bands, then its figures once told to stop.
 *
 * With one picture it asks for its next run as soon as its threads have taken every strip of
 * those it holds, and they go on to that run's strips as they finish the last ones, so that no
 * thread waits between runs while the bands of the finished runs are sent from the main
 * thread. Only the main thread makes MPI calls.
 */
class CClusterWorker {
public:
    /// For `job`'s render of `frames`; both must outlive the worker.
    CClusterWorker(const SClusterJob& job, const std::vector<SClusterFrame>& frames);

    /// Works until rank 0 says stop and all is sent.
    void Run();

private:
    // Several frames, a whole frame a run.
    void RunFrames();
    // The one picture, its runs drawn one after another without a pause.
    void RunStream();
    void Request() const;
    // Sends the message's bands (or a failure, when it is too large to send).
    void SendBands(const CBandMessage& message) const;
    // Tells rank 0 why this rank could not render.
    void SendFailure(std::string failure) const;
    void SendDone(const CBandMessage& figures) const;

    const SClusterJob& m_job;
    const CMpiSession& m_session;
    const std::vector<SClusterFrame>& m_frames;
    CRunRenderer m_renderer;
};
