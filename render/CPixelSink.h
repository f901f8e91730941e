#pragma once

#include <atomic>
#include <cstddef>

#include "platform/CDC.h"
#include "platform/CRect.h"

/** \brief Where the packet tracer's pixels finish as their rays are shaded in order.
 *
 * The samples of one pixel are summed as the scalar loop sums them, and the pixel is written
 * once its last ray is in; a row done is counted once its last pixel is written.
 */
class CPixelSink {
public:
    /// Takes the rays of `region`, samples × samples a pixel, row by row, into `dc` (which may
    /// be null), bumping `rowsDone` (when given) after each row.
    CPixelSink(unsigned samples, CRect region, CDC* dc, std::atomic<unsigned>* rowsDone);

    /// The colours of `count` rays at one ray a pixel, as device contexts take them.
    void AddRun(const COLORREF* colorRefs, std::size_t count);
    /// A ray's colour: its levels and, the same colour, as a device context takes it.
    void Add(float red, float green, float blue, COLORREF colorRef);

private:
    void NextPixel();

    unsigned m_nRays;
    double m_nSamples;
    CRect m_region;
    CDC* m_dc;
    std::atomic<unsigned>* m_rowsDone;
    unsigned m_x;
    unsigned m_y;
    unsigned m_nDone = 0;
    double m_red = 0.0;
    double m_green = 0.0;
    double m_blue = 0.0;
};
