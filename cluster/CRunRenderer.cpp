/*
 * Draws runs of strips and packs their compressed bands into messages, either one run at a time or
 * as a stream. Render returns one finished run and keeps its renderer for further runs of the same
 * frame. RenderStream pulls runs from a source whenever the strips of the last are used up, so
 * several runs may be in progress at once; each band is filed under its run, and a run is handed
 * on when its last band is in.
 */
#include "cluster/CRunRenderer.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

CRunRenderer::CRunRenderer(const SClusterJob& job) : m_job(job) {}

CBandMessage CRunRenderer::Render(const std::vector<SClusterFrame>& frames,
                                  const CWorkDealer::SWork& work) {
    if (m_nFrame != work.m_nFrame) {
        // Both are let go before the next scene is loaded, so that this object does not hold two
        // scenes at once.
        m_renderer.reset();
        m_ownScene.reset();
        const CScene* scene = m_job.m_onlyScene;
        if (scene == nullptr) {
            std::string error;
            m_ownScene = m_job.m_loader(frames.at(work.m_nFrame).m_scene, &error);
            if (m_ownScene == nullptr) {
                throw std::runtime_error(error);
            }
            scene = m_ownScene.get();
        }
        m_renderer = std::make_unique<CStripRenderer>(m_job.m_nThreads, m_job.m_nScale,
                                                      m_job.m_nSamples, *scene);
        m_nFrame = work.m_nFrame;
    }
    CStripRenderer& renderer = *m_renderer;
    // The end is one past the last strip, and kWholeFrame stands for the frame's strip count,
    // which the dealer's run does not give.
    const unsigned end =
        work.m_nEnd == CWorkDealer::kWholeFrame ? renderer.GetStripCount() : work.m_nEnd;
    CBandMessage message;
    message.m_nFrame = work.m_nFrame;
    message.m_nWidth = renderer.GetWidth();
    message.m_nHeight = renderer.GetHeight();
    message.m_nFirstBand = renderer.GetFirstBand(work.m_nFirst);
    const auto [top, bottom] = renderer.GetStripRows(work.m_nFirst, end);
    message.m_nRows = bottom - top;
    renderer.Render(work.m_nFirst, end,
                    [&message](unsigned, std::vector<std::uint8_t> bytes, std::uint32_t sum) {
                        // The band's number is dropped and its place in the list stands for it, so
                        // this relies on the bands coming in order.
                        message.m_bands.push_back(CBandMessage::SBand{std::move(bytes), sum});
                    });
    message.m_nThreads = renderer.GetRenderer().GetThreadsUsed();
    message.m_rayCounts = renderer.GetRenderer().GetRayCounts();
    return message;
}

void CRunRenderer::RenderStream(const RunSource& next, const RunCallback& onRun) {
    // An existing renderer is used again only if it was made for frame 0 from the job's shared
    // scene. That scene must be there, as it is used below without a test.
    if (m_renderer == nullptr || m_nFrame != 0 || m_ownScene != nullptr) {
        m_ownScene.reset();
        m_renderer = std::make_unique<CStripRenderer>(m_job.m_nThreads, m_job.m_nScale,
                                                      m_job.m_nSamples, *m_job.m_onlyScene);
        m_nFrame = 0;
    }
    CStripRenderer& renderer = *m_renderer;
    // The run being handed out strip by strip (only one thread at a time asks for a strip).
    unsigned strip = 0;
    unsigned endStrip = 0;
    // The runs being drawn, by their first band, and the bands each has still to come.
    std::mutex mutex;
    std::map<unsigned, std::pair<CBandMessage, unsigned>> drawing;
    const auto nextStrip = [&](unsigned* drawn) {
        // A loop and not a single test, because a run without strips leaves the two equal and the
        // next must be fetched. A run from 4 to 7 gives strips 4, 5 and 6.
        while (strip == endStrip) {
            CWorkDealer::SWork work;
            if (!next(&work)) {
                return false;
            }
            strip = work.m_nFirst;
            endStrip = std::min(work.m_nEnd, renderer.GetStripCount());
            CBandMessage message;
            message.m_nWidth = renderer.GetWidth();
            message.m_nHeight = renderer.GetHeight();
            message.m_nFirstBand = renderer.GetFirstBand(strip);
            const auto [top, bottom] = renderer.GetStripRows(strip, endStrip);
            message.m_nRows = bottom - top;
            const unsigned nBands = renderer.GetFirstBand(endStrip) - message.m_nFirstBand;
            // The slots are made beforehand so that bands can be filed in whatever order they
            // finish. First bands of 8 and 14 give 6 slots.
            message.m_bands.resize(nBands);
            // The run is entered before its first strip is given out, so its bands find it. One
            // without bands is left out, since no band would ever come to complete it.
            if (nBands != 0) {
                const std::lock_guard<std::mutex> lock(mutex);
                drawing.try_emplace(message.m_nFirstBand, std::move(message), nBands);
            }
        }
        *drawn = strip++;
        return true;
    };
    const auto onBand = [&](unsigned band, std::vector<std::uint8_t> bytes, std::uint32_t sum) {
        std::optional<CBandMessage> done;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            // The run holding a band is the last one that starts at or before it. With runs
            // starting at bands 0 and 6, band 5 goes to slot 5 of the first and band 6 to slot 0
            // of the second.
            auto at = std::prev(drawing.upper_bound(band));
            auto& [message, nLeft] = at->second;
            message.m_bands[band - message.m_nFirstBand] =
                CBandMessage::SBand{std::move(bytes), sum};
            // The count reaches zero only if each band comes exactly once; the run is then moved
            // out and its entry removed.
            if (--nLeft == 0) {
                done.emplace(std::move(message));
                drawing.erase(at);
            }
        }
        // Handed on after the lock is released, so that other threads can file their bands while
        // the callback runs.
        if (done) {
            onRun(std::move(*done));
        }
    };
    renderer.RenderStream(nextStrip, onBand);
    // Set once the stream has ended, and without bands; if the render throws, the earlier figures
    // stay.
    m_figures = CBandMessage();
    m_figures.m_nWidth = renderer.GetWidth();
    m_figures.m_nHeight = renderer.GetHeight();
    m_figures.m_nThreads = renderer.GetRenderer().GetThreadsUsed();
    m_figures.m_rayCounts = renderer.GetRenderer().GetRayCounts();
}
