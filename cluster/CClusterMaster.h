#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cluster/CBandMessage.h"
#include "cluster/CRunRenderer.h"
#include "cluster/CWorkDealer.h"
#include "cluster/SClusterJob.h"
#include "image/CEncodedPicture.h"
#include "platform/CAtomicFile.h"

/** \brief Rank 0's side of a cluster render: deals the runs out on request, renders some on
 * threads of its own while its main thread serves the other ranks, gathers the bands, and
 * writes each frame once all its bands are in.
 */
class CClusterMaster {
public:
    using SFrame = SClusterFrame;

    /// For `job`'s render of `frames`, the messages to `err`, the figures into `figures`.
    CClusterMaster(const SClusterJob& job, const std::vector<SFrame>& frames, std::ostream& err,
                   SClusterFigures* figures);

    /// Tries the one frame's file before the render, so that no render is spent on a file that
    /// cannot be written. False when it cannot be made.
    bool OpenSingle();
    /// Renders and gathers until every rank is done; the exit status.
    int Run();

private:
    // Takes the message that came from `source`; true when the rank is done.
    bool Handle(int source, int tag, int nBytes);
    // Sends `rank` its next run, or tells it to stop.
    void DealLocked(int rank);
    // Rank 0's own share, on its own threads: no MPI here.
    void RenderLocally();
    // Several frames, a whole frame a run.
    void RenderFramesLocally(CRunRenderer& renderer);
    // The one picture, its runs taken from the dealer as the threads run out of strips.
    void RenderStreamLocally(CRunRenderer& renderer);
    // The first failure is the one reported; no more work is dealt after it.
    void Fail(const std::string& message, int status);
    void Store(CBandMessage message, int rank);
    // Writes the frames whose bands are all in, on the main thread, and lets them go.
    void WriteFinished();
    // Writes one frame into its file (the one opened before the render when there is one
    // frame); the message, or empty.
    std::string Write(CEncodedPicture& picture, const SFrame& frame);

    const SClusterJob& m_job;
    const CMpiSession& m_session;
    SClusterFigures& m_figures;
    const std::vector<SFrame>& m_frames;
    std::ostream& m_err;
    std::optional<CAtomicFile> m_file;

    // What the main thread and the local render thread share.
    std::mutex m_mutex;
    CWorkDealer m_dealer;
    std::vector<unsigned> m_threads;
    std::map<std::uint32_t, CEncodedPicture> m_pictures;
    std::vector<std::uint32_t> m_finished;
    std::uint64_t m_nRows = 0;
    std::uint64_t m_nRowsDone = 0;
    bool m_bLocalDone = false;
    int m_nStatus = 0;
    std::string m_failure;
};
