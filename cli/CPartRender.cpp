/*
 * Renders one part of a picture and writes its bands to a part file that can later be joined with
 * the others. Run first fills the header, with a hash of the scene and the runs of bands that the
 * part covers, then opens the output, renders the strips while collecting the encoded bands in
 * memory, and writes and commits the file last. The order of the collected bands has to match the
 * order of the runs, because the file is joined by counting through both together. SceneHash is
 * also what the cluster command gives its ranks for the scene.
 */
#include "cli/CPartRender.h"

#include <nettle/sha2.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "bands/CStripRenderer.h"
#include "cli/CProgressMeter.h"
#include "cli/CRenderStats.h"
#include "cli/CSignalCleanup.h"
#include "image/CPartFile.h"
#include "platform/CAtomicFile.h"
#include "scene/CMesh.h"
#include "scenefile/CSceneWriter.h"

namespace {

// The interval is passed to the renderer for its progress calls; the delay goes to the meter.
constexpr std::chrono::milliseconds kProgressInterval(100);
constexpr std::chrono::milliseconds kProgressDelay(500);

int Fail(std::ostream& err, const std::string& message, int status = 1) {
    err << "vemblo-render: " << message << '\n';
    return status;
}

// Hashes `values` as little-endian bytes, with their count first, so that every machine, and
// every way of cutting the same values between the arrays, hashes alike.
template <typename T>
void HashLittleEndian(sha256_ctx* context, std::span<const T> values) {
    // Raw bytes and bit_cast both need a trivially copyable type, and Word below covers only these
    // two sizes.
    static_assert(std::is_trivially_copyable_v<T> && (sizeof(T) == 4 || sizeof(T) == 8));
    std::array<std::uint8_t, 8> count{};
    for (std::size_t i = 0; i < count.size(); ++i) {
        // Lowest byte first, in 8 bytes whatever the width of size_t: 300 becomes 2C 01 and six
        // zeros. The count also marks where one array ends, so {1, 2}, {3} and {1}, {2, 3} are
        // hashed as different input.
        count[i] = static_cast<std::uint8_t>(std::uint64_t{values.size()} >> (8 * i));
    }
    sha256_update(context, count.size(), count.data());
    // Here the values already lie in memory in the order wanted, so they are hashed in place.
    if constexpr (std::endian::native == std::endian::little) {
        sha256_update(context, values.size_bytes(),
                      reinterpret_cast<const std::uint8_t*>(values.data()));
    } else {
        using Word = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
        // 4096 is a multiple of both word sizes, so the buffer fills exactly at the end of a word
        // and the test after each word is enough.
        std::array<std::uint8_t, 4096> buffer{};
        std::size_t used = 0;
        for (const T value : values) {
            const Word word = std::bit_cast<Word>(value);
            for (std::size_t i = 0; i < sizeof word; ++i) {
                buffer[used++] = static_cast<std::uint8_t>(word >> (8 * i));
            }
            if (used == buffer.size()) {
                sha256_update(context, used, buffer.data());
                used = 0;
            }
        }
        // Hashes what the last full buffer left over, which may be nothing.
        sha256_update(context, used, buffer.data());
    }
}

}  // namespace

std::array<std::uint8_t, 32> CPartRender::SceneHash(const CScene& scene) {
    const std::string text = CSceneWriter::Write(scene);
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
    // The text names a mesh's file only: its faces as read, which two machines' files of that
    // name may not share, go in too, in the list's order.
    for (const CSceneObject* object : scene.GetObjects()) {
        // Other kinds of object go into the hash through the scene's text alone.
        if (const auto* mesh = dynamic_cast<const CMesh*>(object)) {
            const CMeshGeometry& geometry = mesh->GetGeometry();
            // The order of these four calls is part of the hash: changing it gives the same scene
            // another value, and parts made before and after would carry different hashes.
            HashLittleEndian(&context, geometry.GetPositions());
            HashLittleEndian(&context, geometry.GetFaces());
            HashLittleEndian(&context, geometry.GetNormals());
            HashLittleEndian(&context, geometry.GetNormalFaces());
        }
    }
    std::array<std::uint8_t, 32> digest{};
    sha256_digest(&context, digest.size(), digest.data());
    return digest;
}

int CPartRender::Run(const CRenderOptions& options, const CScene& scene, std::ostream& err) {
    // The caller must have made sure that a part was asked for; the optional is not tested here.
    const auto [part, nParts] = *options.GetPart();
    std::optional<CStripRenderer> renderer;
    try {
        renderer.emplace(options.GetThreads(), options.GetScale(), options.GetSamples(), scene);
    } catch (const std::bad_alloc&) {
        // Status 2 is the one for running out of memory, as in the failures below.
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
    const std::vector<unsigned> strips = renderer->GetPartStrips(part, nParts);
    for (const unsigned strip : strips) {
        const std::uint32_t first = renderer->GetFirstBand(strip);
        // The strip after this one marks where it ends, so GetFirstBand is also asked for the
        // number just past the last strip. Strips holding bands 0 to 2, 2 to 4 and 6 to 8, ends
        // excluded, give the runs 0 to 4 and 6 to 8.
        const std::uint32_t end = renderer->GetFirstBand(strip + 1);
        // Strips next to each other make one run.
        if (!header.m_runs.empty() && header.m_runs.back().m_nEnd == first) {
            header.m_runs.back().m_nEnd = end;
        } else {
            header.m_runs.push_back(CPartFile::SRun{first, end});
        }
    }

    // As a whole render's: the file made first, an interruption removing it.
    CSignalCleanup cleanup;
    CAtomicFile file(options.GetOutput());
    const bool opened = file.Open();
    cleanup.Watch(file.GetTemporaryPath());
    if (!opened) {
        return Fail(err, file.GetError(), file.IsOutOfMemory() ? 2 : 1);
    }
    std::vector<CPartFile::SBand> bands;
    // The band's number is ignored and the bands are kept in the order they arrive, so Render must
    // hand them over in the order of the strips for them to fit the header's runs.
    const auto keep = [&bands](unsigned, std::vector<std::uint8_t> bytes, std::uint32_t checksum) {
        bands.push_back(CPartFile::SBand{std::move(bytes), checksum});
    };
    // The time in the statistics starts here, after the scene has been hashed and the file opened.
    const auto start = std::chrono::steady_clock::now();
    try {
        const unsigned nRows = renderer->GetRowCount(strips);
        // A part may have no rows at all; it then gets no meter, but its file is still written.
        if (!options.GetQuiet() && ::isatty(STDERR_FILENO) == 1 && nRows > 0) {
            CProgressMeter meter(err, nRows, CProgressMeter::Clock::now(), kProgressDelay);
            const CBandRenderer::ProgressCallback progress = [&](unsigned nRowsDone) {
                meter.Update(nRowsDone, CProgressMeter::Clock::now(),
                             renderer->GetRenderer().GetShareDone(nRowsDone));
            };
            // The callback is passed by address and refers to the meter, so both have to live
            // until Render returns.
            renderer->Render(strips, keep, &progress, kProgressInterval);
            meter.Finish(CProgressMeter::Clock::now());
        } else {
            renderer->Render(strips, keep);
        }
    } catch (const std::bad_alloc&) {
        return Fail(err, "not enough memory to render the scene", 2);
    }
    if (options.GetStats()) {
        // Counts this part's pixels and not the whole picture's, widened to 64 bits before the
        // multiplication so that the product does not wrap.
        CRenderStats(renderer->GetRayCounts(),
                     std::uint64_t{renderer->GetRowCount(strips)} * renderer->GetWidth(),
                     renderer->GetRenderer().GetThreadsUsed(),
                     std::chrono::steady_clock::now() - start,
                     renderer->GetRenderer().GetThreadsWanted())
            .Print(err);
    }
    std::string error;
    int errorNumber = 0;
    // Written only after the rendering has succeeded, from bands held in memory until now. On an
    // error the function returns without committing.
    if (!CPartFile::Write(header, bands, file.GetStream(), &error, &errorNumber)) {
        return Fail(err, "cannot write '" + options.GetOutput() + "': " + error,
                    errorNumber == ENOMEM ? 2 : 1);
    }
    if (!file.Commit()) {
        return Fail(err, file.GetError(), file.IsOutOfMemory() ? 2 : 1);
    }
    return 0;
}
