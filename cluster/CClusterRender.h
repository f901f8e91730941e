#pragma once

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
 * rank 0, and no rank renders. Rank 0 deals out the work on request (CWorkDealer), renders too
 * on threads of its own while its main thread serves the others, gathers the compressed bands
 * (CStripRenderer's, the same whoever draws them) and writes each file atomically. The others
 * render what they are given and send its bands back. Only rank 0 writes messages. Every rank
 * returns the same exit status.
 */
class CClusterRender {
public:
    using SFrame = SClusterFrame;
    using SFigures = SClusterFigures;
    using SceneLoader = SClusterJob::SceneLoader;
    using FileWatcher = SClusterJob::FileWatcher;
    using ProgressCallback = SClusterJob::ProgressCallback;

    /// Each rank renders on `nThreads` threads, the pictures `scale` times larger with
    /// `samples` × `samples` rays a pixel.
    CClusterRender(const CMpiSession& session, unsigned nThreads, unsigned scale, unsigned samples,
                   SceneLoader loader);

    void SetFileWatcher(FileWatcher watcher) { m_job.m_watcher = std::move(watcher); }
    void SetProgress(ProgressCallback progress) { m_job.m_progress = std::move(progress); }

    /// Renders `frames` (the same on every rank) and on rank 0 writes them, messages to
    /// `err`; returns the exit status, the same on every rank.
    int Run(const std::vector<SFrame>& frames, std::ostream& err);
    /// The figures of the last Run, on rank 0.
    const SFigures& GetFigures() const { return m_figures; }

    /// `status` on rank 0 made every rank's, for what rank 0 alone does.
    static int ShareStatus(const CMpiSession& session, int status);

private:
    // Reads every scene; the status and message of the first rank that cannot, made known to
    // every rank.
    int CheckScenes(const std::vector<SFrame>& frames, std::ostream& err);
    // What a rank other than 0 does: asks for work and sends back its bands.
    void Serve(const std::vector<SFrame>& frames);

    const CMpiSession& m_session;
    SClusterJob m_job;
    // The one frame's scene, read once, when there is one frame.
    std::unique_ptr<CScene> m_scene;
    SFigures m_figures;
};
