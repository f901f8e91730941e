/*
 * Carries one render from the reading of the scenes to an exit status shared by the ranks.
 * ReadScenes leaves its outcome in m_read, CheckScenes exchanges it, and Run goes on as master on
 * rank 0 or as worker elsewhere. Both branches of Run make their broadcasts in the same order: one
 * left out on either side would leave the ranks waiting or pair a value with the wrong question.
 */
#include "cluster/CClusterRender.h"

#include <climits>
#include <new>
#include <stdexcept>
#include <utility>

#include "cluster/CBandMessage.h"
#include "cluster/CClusterMaster.h"
#include "cluster/CClusterWorker.h"
#include "cluster/CRunRenderer.h"
#include "cluster/CSceneCheck.h"
#include "cluster/CWorkDealer.h"
#include "cluster/ClusterTags.h"

CClusterRender::CClusterRender(const CMpiSession& session, unsigned nThreads, unsigned scale,
                               unsigned samples, SceneLoader loader, SceneDigest digest)
    : m_session(session), m_digest(std::move(digest)) {
    m_job.m_session = &session;
    m_job.m_nThreads = nThreads;
    m_job.m_nScale = scale;
    m_job.m_nSamples = samples;
    m_job.m_loader = std::move(loader);
}

int CClusterRender::ShareStatus(const CMpiSession& session, int status) {
    return session.BroadcastInt(status, 0);
}

void CClusterRender::ReadScenes(const std::vector<SFrame>& frames) {
    m_read = SRead();
    m_read.m_bDone = true;
    m_job.m_nRows = 0;
    m_job.m_onlyScene = nullptr;
    m_scene.reset();
    for (const SFrame& frame : frames) {
        // A scene that cannot be read is recorded, not reported: this may run before MPI has
        // started, so the message waits for CheckScenes.
        std::unique_ptr<CScene> scene = m_job.m_loader(frame.m_scene, &m_read.m_message);
        if (scene == nullptr) {
            m_read.m_nStatus = 1;
            return;
        }
        const std::uint64_t width = std::uint64_t{scene->GetWidth()} * m_job.m_nScale;
        const std::uint64_t height = std::uint64_t{scene->GetHeight()} * m_job.m_nScale;
        // The sides are tested before the product, which then fits in 64 bits. A picture of 2^20
        // by 2^20 pixels makes exactly 2^40 and passes.
        if (width > INT_MAX || height > INT_MAX || width * height > (std::uint64_t{1} << 40)) {
            m_read.m_nStatus = 2;
            m_read.m_message = "vemblo-render: the picture is too large to hold in memory";
            return;
        }
        m_job.m_nRows += height;
        if (frames.size() == 1) {
            m_scene = std::move(scene);
            m_job.m_onlyScene = m_scene.get();
        } else {
            m_read.m_digests.push_back(m_digest(*scene));
        }
    }
}

int CClusterRender::CheckScenes(const std::vector<SFrame>& frames, std::ostream& err) {
    const CSceneCheck check(m_session);
    if (const int status = check.ShareReadStatus(m_read.m_nStatus, m_read.m_message, err);
        status != 0) {
        return status;
    }
    if (m_session.GetSize() == 1) {
        return 0;
    }
    // The one frame's scene is kept, and its digest made only when there are others to
    // compare it with.
    if (m_scene != nullptr) {
        m_read.m_digests = {m_digest(*m_scene)};
    }
    return check.Compare(m_read.m_digests, m_job.m_nScale, m_job.m_nSamples, frames, err);
}

int CClusterRender::Run(const std::vector<SFrame>& frames, std::ostream& err) {
    m_figures = SFigures();
    if (!m_read.m_bDone) {
        ReadScenes(frames);
    }
    // The next Run reads its scenes again.
    m_read.m_bDone = false;
    if (const int status = CheckScenes(frames, err); status != 0) {
        return status;
    }
    if (m_session.GetRank() != 0) {
        // The 0 passed here is overwritten by rank 0's answer, which tells whether its output file
        // could be opened.
        if (m_session.BroadcastInt(0, 0) == 0) {
            return 1;
        }
        CClusterWorker(m_job, frames).Run();
        return ShareStatus(m_session, 0);
    }
    CClusterMaster master(m_job, frames, err, &m_figures);
    const bool opened = frames.size() != 1 || master.OpenSingle();
    // Sent even when the file could not be opened, because the other ranks are waiting for it;
    // both sides then return 1.
    if (m_session.BroadcastInt(opened ? 1 : 0, 0) == 0) {
        return 1;
    }
    // The master's run ends before its status is broadcast, so the workers wait in their own
    // ShareStatus until then.
    return ShareStatus(m_session, master.Run());
}
