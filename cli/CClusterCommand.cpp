/*
 * Runs the command line on every rank of an MPI job and brings them to one exit status. After the
 * session starts, each rank parses the same arguments; a command for one process is run by rank 0
 * alone, and otherwise all of them enter CClusterRender with the same list of frames. Rank 0 also
 * has the real output streams, the temporary file's cleanup, the progress meter and the final
 * figures.
 */
#include "cli/CClusterCommand.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "cli/CPartRender.h"
#include "cli/CProgressMeter.h"
#include "cli/CRenderStats.h"
#include "cli/CSceneLoader.h"
#include "cli/CSignalCleanup.h"
#include "cluster/CClusterRender.h"
#include "cluster/CMpiSession.h"

namespace {

constexpr std::chrono::milliseconds kProgressDelay(500);

std::vector<CClusterRender::SFrame> FramesOf(const CRenderOptions& options) {
    std::vector<CClusterRender::SFrame> frames;
    // Without frames the list still has one entry, made by ForFrame(0).
    const unsigned nFrames =
        options.HasFrames() ? static_cast<unsigned>(options.GetScenes().size()) : 1;
    for (unsigned frame = 0; frame < nFrames; ++frame) {
        const CRenderOptions one = options.ForFrame(frame);
        frames.push_back(CClusterRender::SFrame{one.GetScene(), one.GetOutput(), one.GetFormat()});
    }
    return frames;
}

void PrintFigures(const CClusterRender::SFigures& figures, std::ostream& err) {
    // One entry per rank: threads of 8, 8 and 4 print as 3 ranks and count as 20 threads in the
    // statistics.
    const unsigned nThreads =
        std::accumulate(figures.m_threads.begin(), figures.m_threads.end(), 0u);
    CRenderStats(figures.m_rayCounts, figures.m_nPixels, nThreads, figures.m_wallTime).Print(err);
    err << "ranks: " << figures.m_threads.size() << ", threads on each:";
    for (const unsigned threads : figures.m_threads) {
        err << ' ' << threads;
    }
    err << "\nbands gathered from the other ranks: " << figures.m_nBytesGathered << " bytes in "
        << figures.m_nMessages << (figures.m_nMessages == 1 ? " message\n" : " messages\n");
}

}  // namespace

int CClusterCommand::Run(int argc, char* argv[], const AloneCommand& alone) {
    CMpiSession session(&argc, &argv);
    if (!session.IsStarted()) {
        // There is no rank to go by when the session has not started, so this test picks the
        // process that reports it.
        if (CMpiSession::IsFirstLaunched()) {
            std::cerr << "vemblo-render: " << session.GetError() << '\n';
        }
        return 1;
    }
    const bool speaks = session.GetRank() == 0;
    // The other ranks parse the same command line to the same end, saying nothing.
    std::ostream quiet(nullptr);
    // A stream without a buffer discards what is written to it, so the code below can write to out
    // and err on any rank.
    std::ostream& out = speaks ? std::cout : quiet;
    std::ostream& err = speaks ? std::cerr : quiet;
    CRenderOptions options;
    // A status from Parse ends the command here; no value means there is something to run.
    if (const auto status = options.Parse(argc, argv, out, err)) {
        return *status;
    }
    if (options.GetJoin() || options.GetPart() || options.GetPrintScene()) {
        // Rank 0 does the work while the others bring 0; the status returned is what ShareStatus
        // makes of them.
        return CClusterRender::ShareStatus(session, speaks ? alone(options) : 0);
    }
    // A single rank may still read standard input, which the loader below is given.
    if (session.GetSize() > 1) {
        for (const std::string& scene : options.GetScenes()) {
            if (scene == CRenderOptions::kStandardInput) {
                err << "vemblo-render: every rank reads the scene itself: give its file, not "
                       "standard input (-)\n";
                return 2;
            }
        }
    }

    const unsigned nThreads = options.GetThreads();
    CClusterRender render(
        session, nThreads, options.GetScale(), options.GetSamples(),
        [nThreads](const std::string& path, std::string* error) {
            return CSceneLoader::Load(path, stdin, error, nullptr, nThreads);
        },
        CPartRender::SceneHash);
    // On rank 0 an interruption (mpirun ending the job) removes the temporary file.
    std::optional<CSignalCleanup> cleanup;
    // The callbacks set below hold references to cleanup and meter, so both must outlive
    // render.Run.
    std::optional<CProgressMeter> meter;
    if (speaks) {
        cleanup.emplace();
        cleanup->Watch("");
        render.SetFileWatcher([&cleanup](const std::string& path) { cleanup->Watch(path); });
        if (!options.GetQuiet() && ::isatty(STDERR_FILENO) == 1) {
            render.SetProgress([&meter](std::uint64_t nRowsDone, std::uint64_t nRows) {
                // The meter is made at the first report, which is where the number of rows becomes
                // known. If no report comes, it stays empty and there is nothing to finish.
                if (!meter) {
                    meter.emplace(std::cerr, static_cast<unsigned>(nRows),
                                  CProgressMeter::Clock::now(), kProgressDelay);
                }
                meter->Update(static_cast<unsigned>(nRowsDone), CProgressMeter::Clock::now());
            });
        }
    }
    const int status = render.Run(FramesOf(options), err);
    if (meter) {
        meter->Finish(CProgressMeter::Clock::now());
    }
    if (speaks && status == 0 && options.GetStats()) {
        PrintFigures(render.GetFigures(), err);
    }
    return status;
}
