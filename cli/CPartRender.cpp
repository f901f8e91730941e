#include "cli/CPartRender.h"

#include <nettle/sha2.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "bands/CStripRenderer.h"
#include "cli/CProgressMeter.h"
#include "cli/CRenderStats.h"
#include "cli/CSignalCleanup.h"
#include "image/CPartFile.h"
#include "platform/CAtomicFile.h"
#include "scenefile/CSceneWriter.h"

namespace {

constexpr std::chrono::milliseconds kProgressInterval(100);
constexpr std::chrono::milliseconds kProgressDelay(500);

int Fail(std::ostream& err, const std::string& message, int status = 1) {
    err << "vemblo-render: " << message << '\n';
    return status;
}

}  // namespace

std::array<std::uint8_t, 32> CPartRender::SceneHash(const CScene& scene) {
    const std::string text = CSceneWriter::Write(scene);
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
    std::array<std::uint8_t, 32> digest{};
    sha256_digest(&context, digest.size(), digest.data());
    return digest;
}

int CPartRender::Run(const CRenderOptions& options, const CScene& scene, std::ostream& err) {
    const auto [part, nParts] = *options.GetPart();
    std::optional<CStripRenderer> renderer;
    try {
        renderer.emplace(options.GetThreads(), options.GetScale(), options.GetSamples(), scene);
    } catch (const std::bad_alloc&) {
        return Fail(err, "the picture is too large to hold in memory: choose a smaller --scale", 2);
    }
    CPartFile::SHeader header;
    header.m_rendererVersion = VEMBLO_VERSION;
    header.m_sceneHash = SceneHash(scene);
    header.m_nWidth = renderer->GetWidth();
    header.m_nHeight = renderer->GetHeight();
    header.m_nScale = options.GetScale();
    header.m_nSamples = options.GetSamples();
    header.m_nPart = part;
    header.m_nParts = nParts;
    header.m_nBands = renderer->GetBandCount();
    const auto [first, end] = renderer->GetPartStrips(part, nParts);
    header.m_nFirstBand = renderer->GetFirstBand(first);
    header.m_nEndBand = renderer->GetFirstBand(end);

    // As a whole render's: the file made first, an interruption removing it.
    CSignalCleanup cleanup;
    CAtomicFile file(options.GetOutput());
    const bool opened = file.Open();
    cleanup.Watch(file.GetTemporaryPath());
    if (!opened) {
        return Fail(err, file.GetError(), file.IsOutOfMemory() ? 2 : 1);
    }
    std::vector<CPartFile::SBand> bands;
    const auto keep = [&bands](unsigned, std::vector<std::uint8_t> bytes, std::uint32_t checksum) {
        bands.push_back(CPartFile::SBand{std::move(bytes), checksum});
    };
    const auto start = std::chrono::steady_clock::now();
    try {
        const auto [top, bottom] = renderer->GetStripRows(first, end);
        if (!options.GetQuiet() && ::isatty(STDERR_FILENO) == 1 && bottom > top) {
            CProgressMeter meter(err, bottom - top, CProgressMeter::Clock::now(), kProgressDelay);
            const CBandRenderer::ProgressCallback progress = [&](unsigned nRowsDone) {
                meter.Update(nRowsDone, CProgressMeter::Clock::now(),
                             renderer->GetRenderer().GetShareDone(nRowsDone));
            };
            renderer->Render(first, end, keep, &progress, kProgressInterval);
            meter.Finish(CProgressMeter::Clock::now());
        } else {
            renderer->Render(first, end, keep);
        }
    } catch (const std::bad_alloc&) {
        return Fail(err, "not enough memory to render the scene", 2);
    }
    if (options.GetStats()) {
        const auto [top, bottom] = renderer->GetStripRows(first, end);
        CRenderStats(renderer->GetRayCounts(), std::uint64_t{bottom - top} * renderer->GetWidth(),
                     renderer->GetRenderer().GetThreadsUsed(),
                     std::chrono::steady_clock::now() - start,
                     renderer->GetRenderer().GetThreadsWanted())
            .Print(err);
    }
    std::string error;
    int errorNumber = 0;
    if (!CPartFile::Write(header, bands, file.GetStream(), &error, &errorNumber)) {
        return Fail(err, "cannot write '" + options.GetOutput() + "': " + error,
                    errorNumber == ENOMEM ? 2 : 1);
    }
    if (!file.Commit()) {
        return Fail(err, file.GetError(), file.IsOutOfMemory() ? 2 : 1);
    }
    return 0;
}
