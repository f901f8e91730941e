#include "cli/CClusterCommand.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <numeric>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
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
    const unsigned nFrames =
        options.HasFrames() ? static_cast<unsigned>(options.GetScenes().size()) : 1;
    for (unsigned frame = 0; frame < nFrames; ++frame) {
        const CRenderOptions one = options.ForFrame(frame);
        frames.push_back(CClusterRender::SFrame{one.GetScene(), one.GetOutput(), one.GetFormat()});
    }
    return frames;
}

void PrintFigures(const CClusterRender::SFigures& figures, std::ostream& err) {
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
    // The command line is read before MPI starts, so that the scenes can be read while it does:
    // the launcher has said which rank this is. The other ranks parse the same command line to
    // the same end, saying nothing.
    const bool speaks = CMpiSession::IsFirstLaunched();
    std::ostream quiet(nullptr);
    std::ostream& out = speaks ? std::cout : quiet;
    std::ostream& err = speaks ? std::cerr : quiet;
    CRenderOptions options;
    const auto parsed = options.Parse(argc, argv, out, err);
    const bool renders =
        !parsed && !options.GetJoin() && !options.GetPart() && !options.GetPrintScene();

    CMpiSession session;
    std::vector<CClusterRender::SFrame> frames;
    std::optional<CClusterRender> render;
    std::thread reader;
    if (renders) {
        frames = FramesOf(options);
        const unsigned nThreads = options.GetThreads();
        render.emplace(
            session, nThreads, options.GetScale(), options.GetSamples(),
            [nThreads](const std::string& path, std::string* error) {
                return CSceneLoader::Load(path, stdin, error, nullptr, nThreads);
            },
            CPartRender::SceneHash);
        const auto& scenes = options.GetScenes();
        // MPI's start is mostly waiting for the other ranks; a large model's read need not.
        // Standard input is read only once it is known that there is one rank to read it.
        if (std::find(scenes.begin(), scenes.end(), CRenderOptions::kStandardInput) ==
            scenes.end()) {
            try {
                reader = std::thread([&render, &frames] {
                    render->ReadScenes(frames, CMpiSession::GetLaunchedSize());
                });
            } catch (const std::system_error&) {
                // No thread to spare: the scenes are read once MPI has started.
            }
        }
    }
    session.Start(&argc, &argv);
    if (reader.joinable()) {
        reader.join();
    }
    if (!session.IsStarted()) {
        if (speaks) {
            std::cerr << "vemblo-render: " << session.GetError() << '\n';
        }
        return 1;
    }
    if (parsed) {
        return *parsed;
    }
    if (!renders) {
        return CClusterRender::ShareStatus(session, session.GetRank() == 0 ? alone(options) : 0);
    }
    if (session.GetSize() > 1) {
        for (const std::string& scene : options.GetScenes()) {
            if (scene == CRenderOptions::kStandardInput) {
                err << "vemblo-render: every rank reads the scene itself: give its file, not "
                       "standard input (-)\n";
                return 2;
            }
        }
    }

    // On rank 0 an interruption (mpirun ending the job) removes the temporary file.
    std::optional<CSignalCleanup> cleanup;
    std::optional<CProgressMeter> meter;
    if (session.GetRank() == 0) {
        cleanup.emplace();
        cleanup->Watch("");
        render->SetFileWatcher([&cleanup](const std::string& path) { cleanup->Watch(path); });
        if (!options.GetQuiet() && ::isatty(STDERR_FILENO) == 1) {
            render->SetProgress([&meter](std::uint64_t nRowsDone, std::uint64_t nRows) {
                if (!meter) {
                    meter.emplace(std::cerr, static_cast<unsigned>(nRows),
                                  CProgressMeter::Clock::now(), kProgressDelay);
                }
                meter->Update(static_cast<unsigned>(nRowsDone), CProgressMeter::Clock::now());
            });
        }
    }
    const int status = render->Run(frames, err);
    if (meter) {
        meter->Finish(CProgressMeter::Clock::now());
    }
    if (session.GetRank() == 0 && status == 0 && options.GetStats()) {
        PrintFigures(render->GetFigures(), err);
    }
    return status;
}
