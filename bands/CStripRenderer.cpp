#include "bands/CStripRenderer.h"

#include <algorithm>
#include <new>
#include <numeric>

#include "image/CPngWriter.h"

CStripRenderer::CStripRenderer(unsigned nThreads, unsigned scale, unsigned samples,
                               const CScene& scene)
    : m_layout(scene.GetWidth() * std::max(scale, 1u), scene.GetHeight() * std::max(scale, 1u),
               scale),
      m_renderer(nThreads, m_layout.GetScale(), samples, &scene),
      m_image(std::make_unique<CImageDC>(static_cast<int>(m_layout.GetWidth()),
                                         static_cast<int>(m_layout.GetHeight()))),
      m_compressor(nThreads, CPngWriter::kCompressionLevel) {
    if (!m_compressor.Begin(*m_image)) {
        throw std::bad_alloc();
    }
    m_renderer.SetOnRowsDrawn(
        [this](unsigned top, unsigned bottom) { m_compressor.RowsDrawn(top, bottom); });
}

void CStripRenderer::Render(unsigned first, unsigned end, const BandCallback& onBand,
                            const CBandRenderer::ProgressCallback* onProgress,
                            std::chrono::milliseconds interval) {
    std::vector<unsigned> strips(end > first ? end - first : 0);
    std::iota(strips.begin(), strips.end(), first);
    Render(strips, onBand, onProgress, interval);
}

void CStripRenderer::Render(const std::vector<unsigned>& strips, const BandCallback& onBand,
                            const CBandRenderer::ProgressCallback* onProgress,
                            std::chrono::milliseconds interval) {
    // The render bands of the strips, in order: each strip's rows are whole render bands.
    std::vector<unsigned> renderBands;
    for (const unsigned strip : strips) {
        const auto [top, bottom] = GetStripRows(strip, strip + 1);
        for (unsigned band = top / m_layout.GetScale(); band < bottom / m_layout.GetScale();
             ++band) {
            renderBands.push_back(band);
        }
    }
    m_renderer.SetBandList(std::move(renderBands));
    if (onProgress != nullptr) {
        m_renderer.Render(*m_image, *onProgress, interval);
    } else {
        m_renderer.Render(*m_image);
    }
    m_rayCounts += m_renderer.GetRayCounts();
    for (const unsigned strip : strips) {
        for (unsigned i = GetFirstBand(strip); i < GetFirstBand(strip + 1); ++i) {
            // A band not compressed when its last row was drawn ran out of memory.
            if (!m_compressor.IsPieceDone(i)) {
                throw std::bad_alloc();
            }
            onBand(i, m_compressor.TakePiece(i), m_compressor.GetPieceChecksum(i));
        }
    }
}
