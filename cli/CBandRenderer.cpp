/*
 * Traces an image in parallel by cutting its rows into as many bands as there are threads, the
 * calling thread tracing band 0 itself. Each thread writes its own rows and its own slot of the
 * ray counts, which are summed after the workers have been joined.
 */
#include "cli/CBandRenderer.h"

#include <algorithm>
#include <cstdint>
#include <thread>

#include "render/CTracer.h"

namespace {

void RenderBand(unsigned width, unsigned height, CRect band, CImageDC* image, CRayCounts* counts) {
    CTracer tracer;
    tracer.Render(width, height, band, image);
    *counts = tracer.GetRayCounts();
}

}  // namespace

CBandRenderer::CBandRenderer(unsigned nThreads) : m_nThreads(std::max(nThreads, 1u)) {}

void CBandRenderer::Render(CImageDC& image) {
    const auto width = static_cast<unsigned>(image.GetWidth());
    const auto height = static_cast<unsigned>(image.GetHeight());
    // An image without rows still gets one band, so that SplitBands does not divide by zero and
    // bands[0] exists.
    const unsigned nBands = std::max(1u, std::min(m_nThreads, height));
    const std::vector<CRect> bands = SplitBands(width, height, nBands);
    std::vector<CRayCounts> counts(nBands);
    {
        // Declared after what the workers use, so that they are joined first even when
        // starting one of them throws.
        std::vector<std::jthread> workers;
        workers.reserve(nBands - 1);
        for (unsigned i = 1; i < nBands; ++i) {
            workers.emplace_back(RenderBand, width, height, bands[i], &image, &counts[i]);
        }
        RenderBand(width, height, bands[0], &image, &counts[0]);
    }
    m_nThreadsUsed = nBands;
    // Starts from zero, so that a second Render does not add to the first one's figures.
    m_rayCounts = CRayCounts();
    for (const CRayCounts& bandCounts : counts) {
        m_rayCounts += bandCounts;
    }
}

std::vector<CRect> CBandRenderer::SplitBands(unsigned width, unsigned height, unsigned nBands) {
    std::vector<CRect> bands;
    bands.reserve(nBands);
    for (unsigned i = 0; i < nBands; ++i) {
        // 64-bit products: height × nBands can exceed 32 bits.
        const auto top = static_cast<std::uint64_t>(height) * i / nBands;
        // The next band's top is the same expression, so no row is lost or shared: 10 rows in 4
        // bands split at 0, 2, 5, 7 and 10.
        const auto bottom = static_cast<std::uint64_t>(height) * (i + 1) / nBands;
        bands.push_back(CRect{0, static_cast<std::int32_t>(top), static_cast<std::int32_t>(width),
                              static_cast<std::int32_t>(bottom)});
    }
    return bands;
}
