#include "bands/CStripRenderer.h"

#include <algorithm>
#include <new>
#include <numeric>

#include "image/CPngWriter.h"

CStripRenderer::CStripRenderer(unsigned nThreads, unsigned scale, unsigned samples,
                               const CScene& scene)
    : m_nScale(std::max(scale, 1u)),
      m_nWidth(scene.GetWidth() * m_nScale),
      m_nHeight(scene.GetHeight() * m_nScale),
      m_nRowsPerBand(CBandCompressor::RowsPerBand(std::uint64_t{m_nWidth} * 3 + 1)),
      m_renderer(nThreads, m_nScale, samples, &scene),
      m_image(std::make_unique<CImageDC>(static_cast<int>(m_nWidth), static_cast<int>(m_nHeight))),
      m_compressor(nThreads, CPngWriter::kCompressionLevel) {
    // Render bands are `scale` rows each, compressed bands m_nRowsPerBand.
    m_nRowsPerStrip = std::lcm(m_nScale, m_nRowsPerBand);
    m_nStrips = m_nHeight / m_nRowsPerStrip + (m_nHeight % m_nRowsPerStrip != 0 ? 1 : 0);
    m_nBands = CBandCompressor::BandCount(m_nWidth, m_nHeight);
    if (!m_compressor.Begin(*m_image)) {
        throw std::bad_alloc();
    }
    m_renderer.SetOnRowsDrawn(
        [this](unsigned top, unsigned bottom) { m_compressor.RowsDrawn(top, bottom); });
}

unsigned CStripRenderer::GetFirstBand(unsigned strip) const {
    return static_cast<unsigned>(
        std::min<std::uint64_t>(std::uint64_t{strip} * m_nRowsPerStrip / m_nRowsPerBand, m_nBands));
}

std::vector<unsigned> CStripRenderer::GetPartStrips(unsigned part, unsigned nParts) const {
    std::vector<unsigned> strips;
    for (std::uint64_t strip = part; strip < m_nStrips; strip += std::max(nParts, 1u)) {
        strips.push_back(static_cast<unsigned>(strip));
    }
    return strips;
}

std::pair<unsigned, unsigned> CStripRenderer::GetStripRows(unsigned first, unsigned end) const {
    const auto rowOf = [this](unsigned strip) {
        return static_cast<unsigned>(
            std::min<std::uint64_t>(std::uint64_t{strip} * m_nRowsPerStrip, m_nHeight));
    };
    return {rowOf(first), rowOf(end)};
}

unsigned CStripRenderer::GetRowCount(const std::vector<unsigned>& strips) const {
    unsigned nRows = 0;
    for (const unsigned strip : strips) {
        const auto [top, bottom] = GetStripRows(strip, strip + 1);
        nRows += bottom - top;
    }
    return nRows;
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
        for (unsigned band = top / m_nScale; band < bottom / m_nScale; ++band) {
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
