#include "cluster/CRunRenderer.h"

#include <stdexcept>
#include <string>
#include <utility>

CRunRenderer::CRunRenderer(const SClusterJob& job) : m_job(job) {}

CBandMessage CRunRenderer::Render(const std::vector<SClusterFrame>& frames,
                                  const CWorkDealer::SWork& work) {
    if (m_nFrame != work.m_nFrame) {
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
                        message.m_bands.push_back(CBandMessage::SBand{std::move(bytes), sum});
                    });
    message.m_nThreads = renderer.GetRenderer().GetThreadsUsed();
    message.m_rayCounts = renderer.GetRenderer().GetRayCounts();
    return message;
}
