// The built-in view drawn larger and with several rays a pixel.

#include <gtest/gtest.h>

#include "tests/support/VectorExpect.h"

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/CImageDC.h"
#include "render/CCamera.h"
#include "render/CTracer.h"
#include "tests/render/TracerTestScene.h"
#include "tests/support/ImagePixels.h"

namespace {

using tracer_test::kHeight;
using tracer_test::kWidth;

constexpr int kW = static_cast<int>(kWidth);
constexpr int kH = static_cast<int>(kHeight);

// The built-in picture as Render draws it.
const CImageDC& Plain() {
    // Rendered on the first call and shared by the later ones, so the tests that compare against
    // it pay for one render only.
    static const CImageDC image = [] {
        CImageDC picture(kW, kH);
        CTracer tracer;
        tracer.Render(kWidth, kHeight, tracer_test::FullRegion(), &picture);
        return picture;
    }();
    return image;
}

}  // namespace

// The camera built by the tracer must equal the test scene's own copy, as the tests here use the
// former and the worked values elsewhere rest on the latter.
TEST(CTracer, BuiltInCameraIsTheOneRenderUses) {
    const CCamera camera = CTracer::BuiltInCamera(kWidth, kHeight);
    const CCamera expected = tracer_test::BuiltInCamera();
    ExpectSameVector(camera.m_direction, expected.m_direction);
    ExpectSameVector(camera.m_eye, expected.m_eye);
    ExpectSameVector(camera.m_horizontal, expected.m_horizontal);
    ExpectSameVector(camera.m_vertical, expected.m_vertical);
}

TEST(CTracer, FractionalPrimaryRayAtWholeNumbersIsThePixelsRay) {
    CTracer tracer;
    tracer.SetSize(kWidth, kHeight);
    const CCamera camera = CTracer::BuiltInCamera(kWidth, kHeight);
    // Every pixel, and a few beyond the picture on each side.
    for (int row = -3; row < kH + 3; ++row) {
        for (int column = -3; column < kW + 3; ++column) {
            CRay whole;
            CRay fractional;
            tracer.MakePrimaryRay(row, column, &whole, camera);
            // The casts select the overload that takes fractions. Its result must be equal to the
            // last bit, or a scaled render could not reproduce the plain picture.
            tracer.MakePrimaryRay(static_cast<double>(row), static_cast<double>(column),
                                  &fractional, camera);
            ASSERT_EQ(fractional.m_direction.GetX(), whole.m_direction.GetX())
                << row << ", " << column;
            ASSERT_EQ(fractional.m_direction.GetY(), whole.m_direction.GetY())
                << row << ", " << column;
            ASSERT_EQ(fractional.m_direction.GetZ(), whole.m_direction.GetZ())
                << row << ", " << column;
            ASSERT_EQ(fractional.m_origin.GetZ(), whole.m_origin.GetZ());
        }
    }
}

// Half a row or half a column moves the direction by half of 0.003125 before normalising.
TEST(CTracer, FractionalPrimaryRayFallsBetweenPixels) {
    CTracer tracer;
    tracer.SetSize(kWidth, kHeight);
    const CCamera camera = CTracer::BuiltInCamera(kWidth, kHeight);
    const auto unproject = [](const CRay& ray) {
        return CVector(ray.m_direction.GetX() / ray.m_direction.GetZ(),
                       ray.m_direction.GetY() / ray.m_direction.GetZ(), 1.0);
    };
    CRay reference;
    CRay between;
    tracer.MakePrimaryRay(100, 160, &reference, camera);
    // Half a row down raises y by 0.0015625, and half a column to the left lowers x by the same
    // amount.
    tracer.MakePrimaryRay(100.5, 159.5, &between, camera);
    const CVector r = unproject(reference);
    EXPECT_NEAR(unproject(between).GetX() - r.GetX(), -0.0015625, 1e-12);
    EXPECT_NEAR(unproject(between).GetY() - r.GetY(), 0.0015625, 1e-12);
    ExpectSameVector(between.m_origin, CVector(0.0, -5.0, -110.0));
}

// The expected values follow (pixel + (sub + 0.5) / samples) / scale − 0.5, which puts whole
// numbers at the centres of plain pixels. Pixel 2, sub-sample 1 of 2 at scale 2 gives (2 + 0.75) /
// 2 − 0.5 = 0.875. The same rule serves rows and columns.
TEST(CTracer, SampleCoordinates) {
    struct Case {
        unsigned pixel;
        unsigned sub;
        unsigned samples;
        unsigned scale;
        double expected;
    };
    const Case cases[] = {
        {0, 0, 1, 1, 0.0},   {199, 0, 1, 1, 199.0}, {319, 0, 1, 1, 319.0},
        {0, 0, 1, 2, -0.25}, {1, 0, 1, 2, 0.25},    {4, 0, 1, 3, 1.0},
        {0, 0, 2, 1, -0.25}, {0, 1, 2, 1, 0.25},    {7, 0, 4, 1, 6.625},
        {7, 3, 4, 1, 7.375}, {2, 1, 2, 2, 0.875},   {6399, 0, 1, 32, 199.484375},
    };
    for (const Case& c : cases) {
        // Exact comparison is possible because the expected values are all sums of powers of two.
        EXPECT_EQ(CTracer::SampleCoordinate(c.pixel, c.sub, c.samples, c.scale), c.expected)
            << "pixel " << c.pixel << ", sub-sample " << c.sub << " of " << c.samples << ", scale "
            << c.scale;
    }
}

TEST(CTracer, ScaleOneWithOneSampleIsThePlainPicture) {
    CImageDC image(kW, kH);
    CTracer scaled;
    scaled.RenderScaled(kWidth, kHeight, 1, 1, tracer_test::FullRegion(), &image);
    EXPECT_EQ(Pixels(image), Pixels(Plain()));

    // Plain() keeps only the picture, so a second render, with no device, supplies the ray counts
    // to compare.
    CTracer plain;
    plain.Render(kWidth, kHeight, tracer_test::FullRegion(), nullptr);
    EXPECT_EQ(scaled.GetRayCounts().m_nPrimary, plain.GetRayCounts().m_nPrimary);
    EXPECT_EQ(scaled.GetRayCounts().m_nShadow, plain.GetRayCounts().m_nShadow);
    EXPECT_EQ(scaled.GetRayCounts().m_nReflection, plain.GetRayCounts().m_nReflection);
    EXPECT_EQ(scaled.GetObjects().GetCount(), plain.GetObjects().GetCount());
    // The scene must be built just as Render builds it, with the one light in the table twice.
    EXPECT_EQ(scaled.GetLights(), std::vector<CLight*>(2, scaled.GetLights()[0]));
}

// At an odd scale the middle of each block samples the camera exactly at the plain pixel.
TEST(CTracer, MiddleOfEachBlockAtAnOddScaleIsThePlainPixel) {
    constexpr int kScale = 3;
    CImageDC image(kW * kScale, kH * kScale);
    CTracer tracer;
    tracer.RenderScaled(kWidth, kHeight, kScale, 1, CRect{0, 0, kW * kScale, kH * kScale}, &image);
    // The cast comes first so that the whole product is computed in 64 bits: 200 · 320 · 9 =
    // 576,000 rays.
    EXPECT_EQ(tracer.GetRayCounts().m_nPrimary,
              static_cast<std::uint64_t>(kW) * kH * kScale * kScale);
    int differing = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            // Scaled column 3x + 1 samples (3x + 1.5) / 3 − 0.5 = x, and rows work alike. Column
            // 16, for example, falls exactly on plain column 5.
            ASSERT_EQ(image.GetPixel(x * kScale + 1, y * kScale + 1), Plain().GetPixel(x, y))
                << x << ", " << y;
            // The block's first pixel samples a third of a pixel up and to the left of the plain
            // one. Counting differences there shows that the picture is traced anew and not merely
            // enlarged by repeating pixels.
            differing += image.GetPixel(x * kScale, y * kScale) != Plain().GetPixel(x, y);
        }
    }
    // The other pixels of a block see the scene elsewhere: at edges they differ.
    EXPECT_GT(differing, 0);
}

// Each pixel is the mean of its sub-samples' levels, taken row by row on a regular grid.
TEST(CTracer, SamplesAreAveragedInLevels) {
    constexpr unsigned kScale = 2;
    constexpr unsigned kSamples = 3;
    // Scaled rows by the horizon, through the dark sphere's lower edge, the dense far tiles and
    // the wood rings: full of edges.
    const CRect region{0, 256, kW * 2, 260};
    CImageDC image(kW * 2, kH * 2);
    CTracer tracer;
    tracer.RenderScaled(kWidth, kHeight, kScale, kSamples, region, &image);
    // 400 columns by 4 rows with 9 samples each: 14,400 rays.
    EXPECT_EQ(tracer.GetRayCounts().m_nPrimary,
              static_cast<std::uint64_t>(kW) * 2 * 4 * kSamples * kSamples);

    CTracer probe;
    // An empty region traces nothing, but the call leaves the tracer with the scene and size that
    // the probe needs for the rays below.
    probe.Render(kWidth, kHeight, CRect{0, 0, 0, 0}, nullptr);
    const CCamera camera = CTracer::BuiltInCamera(kWidth, kHeight);
    int mixed = 0;
    for (int y = region.top; y < region.bottom; ++y) {
        for (int x = region.left; x < region.right; ++x) {
            double red = 0.0;
            double green = 0.0;
            double blue = 0.0;
            bool allAlike = true;
            COLORREF first = 0;
            for (unsigned j = 0; j < kSamples; ++j) {
                for (unsigned i = 0; i < kSamples; ++i) {
                    // Written out here and not taken from SampleCoordinate, so that the test
                    // checks the renderer independently. Row 256 with j = 0 gives (256 + 1/6) / 2
                    // − 0.5, about 127.583.
                    const double row = (y + (j + 0.5) / kSamples) / kScale - 0.5;
                    const double column = (x + (i + 0.5) / kSamples) / kScale - 0.5;
                    CRay ray;
                    CColour colour;
                    probe.MakePrimaryRay(row, column, &ray, camera);
                    probe.Trace(ray, &colour);
                    // The levels are added up before they are turned into bytes. Averaging the
                    // rounded bytes could give a neighbouring value and fail the exact comparison.
                    red += colour.GetRedLevel();
                    green += colour.GetGreenLevel();
                    blue += colour.GetBlueLevel();
                    if (i == 0 && j == 0) {
                        // The first sub-sample's displayed colour is the one the others are
                        // compared with, to find pixels that lie across an edge.
                        first = colour.GetColorRef();
                    }
                    allAlike = allAlike && colour.GetColorRef() == first;
                }
            }
            const double n = kSamples * kSamples;
            // The mean goes through CColour, so it becomes a COLORREF by the same conversion as
            // any other colour.
            const CColour mean(static_cast<float>(red / n), static_cast<float>(green / n),
                               static_cast<float>(blue / n));
            ASSERT_EQ(image.GetPixel(x, y), mean.GetColorRef()) << x << ", " << y;
            mixed += allAlike ? 0 : 1;
        }
    }
    // Where the sub-samples all agree, a renderer taking a single sample would pass too; the mixed
    // pixels are what put the averaging to the test.
    EXPECT_GT(mixed, 100) << "the rows should cross many edges";
    // Nothing outside the region is drawn.
    EXPECT_EQ(image.GetPixel(0, 255), RGB(0, 0, 0));
    // The bottom of a region is exclusive, so row 260 is the first one below it, as row 255 is the
    // last one above.
    EXPECT_EQ(image.GetPixel(0, 260), RGB(0, 0, 0));
}

TEST(CTracer, ScaledRenderCountsTheRowsItFinishes) {
    // Starts at 5 to show that the render adds its rows to the counter and does not reset it: 5 +
    // 7 = 12, and 19 after the second render.
    std::atomic<unsigned> rowsDone = 5;
    CTracer tracer;
    tracer.RenderScaled(kWidth, kHeight, 2, 2, CRect{100, 10, 110, 17}, nullptr, &rowsDone);
    EXPECT_EQ(rowsDone.load(), 12u);
    // 7 rows of 10 pixels with 2 × 2 samples each: 280 rays, counted though there is no device to
    // draw on.
    EXPECT_EQ(tracer.GetRayCounts().m_nPrimary, 7u * 10u * 4u);

    CTracer empty;
    empty.RenderScaled(kWidth, kHeight, 2, 2, CRect{0, 10, 0, 17}, nullptr, &rowsDone);
    EXPECT_EQ(rowsDone.load(), 19u) << "an empty row is still a row done";
    EXPECT_EQ(empty.GetRayCounts().GetTotal(), 0u);
}
