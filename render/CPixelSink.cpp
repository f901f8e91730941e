/*
 * Turns a stream of ray colours into pixels, walking the region from left to right and top to
 * bottom. Both ways in share one position and leave the moving of it to NextPixel, so rays must
 * arrive in exactly that order.
 */
#include "render/CPixelSink.h"

#include <cassert>

#include "kernel/CColour.h"

CPixelSink::CPixelSink(unsigned samples, CRect region, CDC* dc, std::atomic<unsigned>* rowsDone)
    : m_nRays(samples * samples),
      m_nSamples(static_cast<double>(samples) * static_cast<double>(samples)),
      m_region(region),
      m_dc(dc),
      m_rowsDone(rowsDone),
      m_x(static_cast<unsigned>(region.left)),
      m_y(static_cast<unsigned>(region.top)) {}

void CPixelSink::AddRun(const COLORREF* colorRefs, std::size_t count) {
    assert(m_nRays == 1);
    while (count > 0) {
        // Up to the end of the row.
        const std::size_t room = static_cast<unsigned>(m_region.right) - m_x;
        const std::size_t run = count < room ? count : room;
        // Without a device context the position and the row count still advance.
        if (m_dc != nullptr) {
            m_dc->SetPixelRun(static_cast<int>(m_x), static_cast<int>(m_y), colorRefs,
                              static_cast<int>(run));
        }
        colorRefs += run;
        count -= run;
        // One short of the run, as NextPixel takes the last step and wraps at the row's end: a run
        // of 5 from x = 10 goes to 14, then 15.
        m_x += static_cast<unsigned>(run) - 1;
        NextPixel();
    }
}

void CPixelSink::Add(float red, float green, float blue, COLORREF colorRef) {
    if (m_nRays == 1) {
        // One ray a pixel: its colour is the pixel, as the mean of one would give again.
        if (m_dc != nullptr) {
            m_dc->SetPixel(static_cast<int>(m_x), static_cast<int>(m_y), colorRef);
        }
        NextPixel();
        return;
    }
    m_red += static_cast<double>(red);
    m_green += static_cast<double>(green);
    m_blue += static_cast<double>(blue);
    // With samples = 3, the first eight rays of a pixel return here and the ninth writes the mean.
    if (++m_nDone < m_nRays) {
        return;
    }
    const CColour mean(static_cast<float>(m_red / m_nSamples),
                       static_cast<float>(m_green / m_nSamples),
                       static_cast<float>(m_blue / m_nSamples));
    if (m_dc != nullptr) {
        m_dc->SetPixel(static_cast<int>(m_x), static_cast<int>(m_y), mean.GetColorRef());
    }
    m_red = 0.0;
    m_green = 0.0;
    m_blue = 0.0;
    m_nDone = 0;
    NextPixel();
}

void CPixelSink::NextPixel() {
    // The right edge is exclusive: with left 0 and right 4, the step from 3 wraps to 0.
    if (++m_x < static_cast<unsigned>(m_region.right)) {
        return;
    }
    m_x = static_cast<unsigned>(m_region.left);
    ++m_y;
    if (m_rowsDone != nullptr) {
        // Relaxed order makes this a progress count only; seeing it does not prove that the row's
        // pixels are visible to the reader.
        m_rowsDone->fetch_add(1, std::memory_order_relaxed);
    }
}
