#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cluster/CMpiSession.h"
#include "cluster/SClusterJob.h"
#include "image/CImageWriter.h"
#include "render/CRayCounts.h"
#include "render/CScene.h"

/** \brief A render shared between the ranks of an MPI job: one picture in runs of strips, or
 * several frames a whole frame at a time; the files are those one process writes.
 *
 * Every rank reads every scene itself; a scene that any rank cannot read is reported once, by
 * rank 0, and no rank renders, nor when any rank read another scene than rank 0 did (another
 * machine's files of the same name). Rank 0 deals out the work on request (CWorkDealer),
 * renders too on threads of its own while its main thread serves the others, gathers the
 * compressed bands (CStripRenderer's, the same whoever draws them) and writes each file
 * atomically. The others render what they are given and send its bands back. Only rank 0
 * writes messages. Every rank returns the same exit status.
 */
class CClusterRender {
public:
    using SFrame = SClusterFrame;
    using SFigures = SClusterFigures;
    using SceneLoader = SClusterJob::SceneLoader;
    using SceneDigest = SClusterJob::SceneDigest;
    using FileWatcher = SClusterJob::FileWatcher;
    using ProgressCallback = SClusterJob::ProgressCallback;

    /// Each rank renders on `nThreads` threads, the pictures `scale` times larger with
    /// `samples` × `samples` rays a pixel, the scenes read by `loader` and compared between
    /// the ranks by `digest`. The session need not have started yet.
    CClusterRender(const CMpiSession& session, unsigned nThreads, unsigned scale, unsigned samples,
                   SceneLoader loader, SceneDigest digest);

    void SetFileWatcher(FileWatcher watcher) { m_job.m_watcher = std::move(watcher); }
    void SetProgress(ProgressCallback progress) { m_job.m_progress = std::move(progress); }

    /// Reads `frames`' scenes on this rank for the next Run, without a word of MPI: so that it
    /// may be done on another thread while MPI starts.
    void ReadScenes(const std::vector<SFrame>& frames);
    /// Renders `frames` (the same on every rank) and on rank 0 writes them, messages to
    /// `err`; returns the exit status, the same on every rank. Reads the scenes first unless
    /// ReadScenes has.
    int Run(const std::vector<SFrame>& frames, std::ostream& err);
    /// The figures of the last Run, on rank 0.
    const SFigures& GetFigures() const { return m_figures; }

    /// `status` on rank 0 made every rank's, for what rank 0 alone does.
    static int ShareStatus(const CMpiSession& session, int status);

private:
    // This rank's reading of the scenes, before any rank knows of another's.
    struct SRead {
        bool m_bDone = false;
        int m_nStatus = 0;
        std::string m_message;
        // One a frame, when there are several (their scenes are not kept).
        std::vector<std::array<std::uint8_t, 32>> m_digests;
    };

    // What every rank read, made known to all and compared; the status, the same on all.
    int CheckScenes(const std::vector<SFrame>& frames, std::ostream& err);

    const CMpiSession& m_session;
    SClusterJob m_job;
    SceneDigest m_digest;
    SRead m_read;
    // The one frame's scene, read once, when there is one frame.
    std::unique_ptr<CScene> m_scene;
    SFigures m_figures;
};
