/*
 * Checks that a picture drawn in horizontal bands on several threads equals the one drawn in a
 * single pass. One test looks at the split alone: the rectangles that SplitBands returns. The
 * others render whole images and compare their pixels with a shared reference, which a lone
 * CTracer draws. Ray counts have no such outside reference, so the one-thread render supplies the
 * expected values.
 */
#include "cli/CBandRenderer.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/CTracer.h"

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 320;

// The picture as one render context draws it, in one pass over the whole region.
const CImageDC& Reference() {
    // Drawn on the first call and kept until the program ends, so the tests that compare pixels
    // pay for one trace and may hold the returned reference.
    static const CImageDC image = [] {
        CImageDC full(kWidth, kHeight);
        CTracer tracer;
        tracer.Render(kWidth, kHeight, CRect{0, 0, kWidth, kHeight}, &full);
        return full;
    }();
    return image;
}

}  // namespace

TEST(CBandRenderer, BandsCoverEveryRowOnceInOrder) {
    struct Case {
        unsigned height;
        unsigned bands;
    };
    // 320 rows in 7 bands must give heights of 45 and 46. With 1000 bands, 320 hold one row and
    // 680 are empty, yet all are returned.
    for (const Case c : {Case{320, 1}, Case{320, 2}, Case{320, 3}, Case{320, 7}, Case{320, 320},
                         Case{320, 1000}, Case{5, 3}, Case{0, 4}}) {
        const std::vector<CRect> bands = CBandRenderer::SplitBands(kWidth, c.height, c.bands);
        ASSERT_EQ(bands.size(), c.bands);
        std::int32_t next = 0;
        std::int32_t shortest = INT32_MAX;
        std::int32_t tallest = 0;
        for (const CRect& band : bands) {
            EXPECT_EQ(band.left, 0);
            EXPECT_EQ(band.right, kWidth);
            // Starting each band where the last one ended, and ending at the full height, rules
            // out gaps and overlaps together.
            EXPECT_EQ(band.top, next) << c.height << " rows in " << c.bands;
            EXPECT_GE(band.bottom, band.top);
            next = band.bottom;
            shortest = std::min(shortest, band.bottom - band.top);
            tallest = std::max(tallest, band.bottom - band.top);
        }
        EXPECT_EQ(next, static_cast<std::int32_t>(c.height));
        EXPECT_LE(tallest - shortest, 1) << c.height << " rows in " << c.bands;
    }
}

TEST(CBandRenderer, PictureAndRayCountsDoNotDependOnTheThreads) {
    CBandRenderer single(1);
    CImageDC first(kWidth, kHeight);
    single.Render(first);
    // Stops here on a mismatch, since the counts below serve as expected values only if this
    // picture is right.
    ASSERT_EQ(first.GetRgb(), Reference().GetRgb());
    const CRayCounts expected = single.GetRayCounts();
    EXPECT_EQ(expected.m_nPrimary, static_cast<std::uint64_t>(kWidth) * kHeight);

    for (const unsigned threads : {2u, 3u, 7u, 16u, 320u, 1000u}) {
        CBandRenderer renderer(threads);
        CImageDC image(kWidth, kHeight);
        renderer.Render(image);
        EXPECT_EQ(image.GetRgb(), Reference().GetRgb()) << threads << " threads";
        // A thread needs at least one row, so 1000 threads asked for come down to the 320 rows.
        EXPECT_EQ(renderer.GetThreadsUsed(), std::min(threads, 320u));
        const CRayCounts counts = renderer.GetRayCounts();
        EXPECT_EQ(counts.m_nPrimary, expected.m_nPrimary) << threads << " threads";
        EXPECT_EQ(counts.m_nShadow, expected.m_nShadow) << threads << " threads";
        EXPECT_EQ(counts.m_nReflection, expected.m_nReflection) << threads << " threads";
    }
}

TEST(CBandRenderer, ZeroThreadsMeansOne) {
    CBandRenderer renderer(0);
    CImageDC image(kWidth, kHeight);
    renderer.Render(image);
    EXPECT_EQ(renderer.GetThreadsUsed(), 1u);
    EXPECT_EQ(image.GetRgb(), Reference().GetRgb());
}
