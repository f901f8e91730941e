/*
 * Draws chosen strips into one image and passes on their compressed bands. The band renderer
 * reports each drawn band to the compressor through a callback set in the constructor, so
 * compression runs on the drawing threads. Render collects the pieces after all drawing has ended,
 * while RenderStream counts down each strip's bands and hands its pieces on from whichever thread
 * finishes it.
 */
#include "bands/CStripRenderer.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <numeric>

#include "image/CPngWriter.h"

// The renderer and the image take their scale and size from m_layout, which must therefore be
// declared before them.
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
    // The compressor is told first, because m_onStripRows may take the pieces these rows complete.
    m_renderer.SetOnRowsDrawn([this](unsigned top, unsigned bottom) {
        m_compressor.RowsDrawn(top, bottom);
        if (m_onStripRows) {
            m_onStripRows(top);
        }
    });
}

void CStripRenderer::Render(unsigned first, unsigned end, const BandCallback& onBand,
                            const CBandRenderer::ProgressCallback* onProgress,
                            std::chrono::milliseconds interval) {
    // An end at or before `first` gives an empty list, so nothing is drawn.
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

// Two locks split the work: `taking` guards the strip being dealt out, `counting` the bands left
// in each strip. `next` is called with `taking` held, so one thread at a time asks for a strip,
// and while it waits the others have no band to take either.
void CStripRenderer::RenderStream(const StripSource& next, const BandCallback& onBand) {
    const unsigned scale = m_layout.GetScale();
    // The strip being handed out band by band, and the bands each strip taken has left to draw.
    std::mutex taking;
    unsigned band = 0;
    unsigned endBand = 0;
    std::mutex counting;
    std::vector<unsigned> left(m_layout.GetStripCount(), 0);
    const unsigned rowsPerStrip = m_layout.GetStripRows(0, 1).second;
    m_renderer.SetBandSource([&](unsigned* drawn) {
        const std::lock_guard<std::mutex> lock(taking);
        // Equal bounds mean the current strip is used up, as they do at the start; looping also
        // passes over a strip without bands.
        while (band == endBand) {
            unsigned strip = 0;
            if (!next(&strip)) {
                return false;
            }
            const auto [top, bottom] = m_layout.GetStripRows(strip, strip + 1);
            band = top / scale;
            endBand = bottom / scale;
            const std::lock_guard<std::mutex> count(counting);
            // Set before any band of the strip is handed out, so a thread finishing one cannot
            // count down from zero. With scale 4 and 12 rows a strip, strip 2 covers rows 24 to
            // 36, bands 6 to 8, and the count is 3.
            left[strip] = endBand - band;
        }
        *drawn = band++;
        return true;
    });
    // Told on the drawing thread once the band at `top` is drawn and its rows compressed: the
    // thread that draws a strip's last band hands on its compressed bands, all done by then.
    m_onStripRows = [&](unsigned top) {
        // Every strip but the last has exactly this many rows, so the division finds the strip:
        // row 28 of 12-row strips is in strip 2.
        const unsigned strip = top / rowsPerStrip;
        {
            // The lock is released before `onBand` runs, so a slow receiver does not hold up
            // threads finishing other strips.
            const std::lock_guard<std::mutex> lock(counting);
            if (--left[strip] != 0) {
                return;
            }
        }
        for (unsigned i = GetFirstBand(strip); i < GetFirstBand(strip + 1); ++i) {
            if (!m_compressor.IsPieceDone(i)) {
                throw std::bad_alloc();
            }
            onBand(i, m_compressor.TakePiece(i), m_compressor.GetPieceChecksum(i));
        }
    };
    try {
        m_renderer.Render(*m_image);
    } catch (...) {
        // Both callbacks refer to locals of this call, so they are cleared on failure as well as
        // on success; a source left in place would also override the band list of a later Render.
        m_renderer.SetBandSource(nullptr);
        m_onStripRows = nullptr;
        throw;
    }
    m_renderer.SetBandSource(nullptr);
    m_onStripRows = nullptr;
    m_rayCounts += m_renderer.GetRayCounts();
}
