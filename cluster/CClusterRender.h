#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cluster/CMpiSession.h"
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
    /// A frame: its scene file (empty: the built-in scene), the file it goes to (or "-" for
    /// standard output), and that file's format.
    struct SFrame {
        std::string m_scene;
        std::string m_output;
        CImageWriter::Format m_format = CImageWriter::Format::Png;
    };
    /// Reads the scene at a path; null with the reason set when it cannot.
    using SceneLoader = std::function<std::unique_ptr<CScene>(const std::string&, std::string*)>;
    /// Told, on rank 0, of each temporary file as it is made (to remove it on a signal).
    using FileWatcher = std::function<void(const std::string& temporaryPath)>;
    /// Told now and then, on rank 0, of the rows gathered so far and the rows in all.
    using ProgressCallback = std::function<void(std::uint64_t nRowsDone, std::uint64_t nRows)>;

    /// The figures of a finished render, on rank 0.
    struct SFigures {
        CRayCounts m_rayCounts;
        std::uint64_t m_nPixels = 0;
        std::vector<unsigned> m_threads;  ///< each rank's
        std::uint64_t m_nBytesGathered = 0;
        std::uint64_t m_nMessages = 0;
        std::chrono::nanoseconds m_wallTime{0};
    };

    /// Each rank renders on `nThreads` threads, the pictures `scale` times larger with
    /// `samples` × `samples` rays a pixel.
    CClusterRender(const CMpiSession& session, unsigned nThreads, unsigned scale, unsigned samples,
                   SceneLoader loader);

    void SetFileWatcher(FileWatcher watcher) { m_watcher = std::move(watcher); }
    void SetProgress(ProgressCallback progress) { m_progress = std::move(progress); }

    /// Renders `frames` (the same on every rank) and on rank 0 writes them, messages to
    /// `err`; returns the exit status, the same on every rank.
    int Run(const std::vector<SFrame>& frames, std::ostream& err);
    /// The figures of the last Run, on rank 0.
    const SFigures& GetFigures() const { return m_figures; }

    /// `status` on rank 0 made every rank's, for what rank 0 alone does.
    static int ShareStatus(const CMpiSession& session, int status);

private:
    class CMaster;
    friend class CMaster;
    // Reads every scene; the status and message of the first rank that cannot, made known to
    // every rank.
    int CheckScenes(const std::vector<SFrame>& frames, std::ostream& err);
    // What a rank other than 0 does: asks for work and sends back its bands.
    void Serve(const std::vector<SFrame>& frames);

    const CMpiSession& m_session;
    unsigned m_nThreads;
    unsigned m_nScale;
    unsigned m_nSamples;
    SceneLoader m_loader;
    FileWatcher m_watcher;
    ProgressCallback m_progress;
    // The one frame's scene, read once, when there is one frame.
    std::unique_ptr<CScene> m_scene;
    // The rows of every frame.
    std::uint64_t m_nRows = 0;
    SFigures m_figures;
};
