#pragma once

#include <vector>

#include "platform/CImageDC.h"
#include "platform/CRect.h"
#include "render/CRayCounts.h"

/** \brief Renders the built-in picture on several threads, one band of rows each.
 *
 * Every band gets its own render context, and the bands' pixels are disjoint, so the threads
 * share nothing they change and the picture does not depend on how many there are.
 */
class CBandRenderer {
public:
    /// At most `nThreads` threads (at least one), never more than the picture has rows.
    explicit CBandRenderer(unsigned nThreads);

    /// Renders the whole of `image`, whose size is the picture's; returns when every band is
    /// done. Throws std::system_error when a thread cannot be started.
    void Render(CImageDC& image);

    /// The rays the last Render traced, summed over the bands.
    const CRayCounts& GetRayCounts() const { return m_rayCounts; }
    /// The number of threads the last Render used.
    unsigned GetThreadsUsed() const { return m_nThreadsUsed; }

    /// `nBands` bands of whole rows covering width × height from the top: heights differ by at
    /// most one, so with more bands than rows some are empty.
    static std::vector<CRect> SplitBands(unsigned width, unsigned height, unsigned nBands);

private:
    unsigned m_nThreads;
    unsigned m_nThreadsUsed = 0;
    CRayCounts m_rayCounts;
};
