/*
 * Checks the reference computation on its own terms first (directions, background, regions,
 * recursion, file output) and then holds the tracer's output against it, byte for byte and with no
 * tolerance. The whole reference picture is traced once, on first use, and shared read-only by the
 * tests, which can therefore run in any order. Region renders come back at full image size with
 * black outside the region, so one pixel lookup with a fixed row width serves for whole and
 * partial pictures alike.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/CImageDC.h"
#include "platform/CRect.h"
#include "render/CTracer.h"
#include "tests/render/ReferencePicture.h"
#include "tests/support/ImagePixels.h"

namespace {

constexpr unsigned kWidth = 200;
constexpr unsigned kHeight = 320;

struct Picture {
    std::vector<std::uint8_t> rgb;
    reference::RenderStats stats;
};

// The first caller pays for the trace and later callers get the same object, so the returned
// reference stays valid for the rest of the test run. The statistics are filled in by the very
// call that produces the bytes and therefore describe this picture.
const Picture& ReferencePicture() {
    static const Picture picture = [] {
        Picture p;
        p.rgb = reference::RenderPicture(&p.stats);
        return p;
    }();
    return picture;
}

// Channels are held as int so that streaming them prints numbers; a std::uint8_t would be printed
// as a character.
struct Pixel {
    int red;
    int green;
    int blue;
    bool operator==(const Pixel&) const = default;
};

// Three bytes a pixel, row after row: pixel (160, 100) starts at byte (100 * 200 + 160) * 3 =
// 60480. The row width is kWidth whatever the buffer, and nothing is bounds-checked, so the caller
// must pass a full 200 × 320 picture.
Pixel PixelAt(const std::vector<std::uint8_t>& rgb, unsigned x, unsigned y) {
    const std::size_t at = (static_cast<std::size_t>(y) * kWidth + x) * 3u;
    return Pixel{rgb[at], rgb[at + 1], rgb[at + 2]};
}

std::string Describe(Pixel p) {
    std::ostringstream out;
    out << "(" << p.red << ", " << p.green << ", " << p.blue << ")";
    return out.str();
}

TEST(ReferencePicture, PrimaryDirectionsFollowTheCameraTable) {
    struct Case {
        int x;
        int y;
        double direction[3];
    };
    const Case cases[] = {
        {0, 0, {-0.425, -0.308, 0.851}},
        {160, 100, {0.0, -0.050, 0.999}},
        {199, 319, {0.102, 0.533, 0.840}},
    };
    for (const Case& c : cases) {
        const auto d = reference::PrimaryDirection(c.x, c.y);
        for (int i = 0; i < 3; ++i) {
            // The table has three decimals, so half a unit of the last one is the widest gap that
            // rounding the table can explain.
            EXPECT_NEAR(d[static_cast<std::size_t>(i)], c.direction[i], 0.0005)
                << "pixel (" << c.x << ", " << c.y << ") component " << i;
        }
    }
}

TEST(ReferencePicture, DirectionLengthCarriesTheSinglePrecisionRounding) {
    const auto d = reference::PrimaryDirection(160, 100);
    const double length = std::sqrt((d[0] * d[0] + d[1] * d[1]) + d[2] * d[2]);
    // A double-precision division would leave it within a few units of 1e-16.
    EXPECT_GT(length - 1.0, 2.0e-8);
    // The excess is bounded on both sides: it has to be there, and it has to stay below half a
    // float step at 1.0, which is about 6e-8.
    EXPECT_LT(length - 1.0, 3.2e-8);
    EXPECT_EQ(d[0], 0.0);
}

TEST(ReferencePicture, PixelsThatMissEverythingShowTheBackground) {
    const std::vector<std::uint8_t>& rgb = ReferencePicture().rgb;
    // The centre of view passes between the spheres and above the floor; the top left corner
    // looks up past them all.
    const unsigned anchors[][2] = {{160, 100}, {0, 0}};
    for (const auto& a : anchors) {
        // Establishes that the ray misses before the colour is compared; otherwise a wrong anchor
        // would look like a wrong background.
        ASSERT_FALSE(reference::PrimaryRayHits(static_cast<int>(a[0]), static_cast<int>(a[1])));
        EXPECT_EQ(PixelAt(rgb, a[0], a[1]), (Pixel{175, 200, 255}))
            << "pixel (" << a[0] << ", " << a[1] << ")";
    }
    // And conversely: every pixel whose primary ray hits nothing is the background.
    unsigned misses = 0;
    for (unsigned y = 0; y < kHeight; ++y) {
        for (unsigned x = 0; x < kWidth; ++x) {
            if (!reference::PrimaryRayHits(static_cast<int>(x), static_cast<int>(y))) {
                ++misses;
                // ASSERT stops at the first wrong pixel, where EXPECT could print tens of
                // thousands of failures.
                ASSERT_EQ(PixelAt(rgb, x, y), (Pixel{175, 200, 255}))
                    << "pixel (" << x << ", " << y << ")";
            }
        }
    }
    // With no misses the loop above would have checked nothing, and with 64000 misses no object
    // would be in view.
    EXPECT_GT(misses, 0u);
    EXPECT_LT(misses, kWidth * kHeight);
}

TEST(ReferencePicture, RegionIsTheMatchingPartOfTheWholePicture) {
    const std::vector<std::uint8_t>& whole = ReferencePicture().rgb;
    // None of the edges touches the image border, so there are pixels to be left black on all four
    // sides. The region covers 84 × 83 = 6972 pixels.
    const unsigned left = 37, top = 150, right = 121, bottom = 233;
    const std::vector<std::uint8_t> part =
        reference::RenderRegion(kWidth, kHeight, left, top, right, bottom);
    for (unsigned y = 0; y < kHeight; ++y) {
        for (unsigned x = 0; x < kWidth; ++x) {
            // Left and top belong to the region, right and bottom do not: column 37 is traced and
            // column 121 is black.
            const bool inside = x >= left && x < right && y >= top && y < bottom;
            const Pixel expected = inside ? PixelAt(whole, x, y) : Pixel{0, 0, 0};
            ASSERT_EQ(PixelAt(part, x, y), expected) << "pixel (" << x << ", " << y << ")";
        }
    }
    // Left equals right, so the region is empty although it spans 70 rows, and no pixel may be
    // written.
    const std::vector<std::uint8_t> none = reference::RenderRegion(kWidth, kHeight, 10, 20, 10, 90);
    EXPECT_TRUE(std::all_of(none.begin(), none.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(ReferencePicture, ReflectionsEndOnTheirOwn) {
    const Picture& picture = ReferencePicture();
    EXPECT_FALSE(picture.stats.depthGuardTripped);
    // A depth of 1 proves that at least one reflected ray was traced; without one, the upper limit
    // below would say nothing about how reflections end.
    EXPECT_GE(picture.stats.maxDepth, 1);
    EXPECT_LT(picture.stats.maxDepth, 100);
    EXPECT_GT(picture.stats.reflectedRays, 0u);
    // Puts the depth into the XML or JSON report of the test run as well as on the console.
    RecordProperty("maxDepth", picture.stats.maxDepth);
    std::printf("reference: deepest reflection %d, %lu rays traced, %lu of them reflected\n",
                picture.stats.maxDepth, picture.stats.tracedRays, picture.stats.reflectedRays);

    // Optionally leave the picture behind to be looked at.
    if (const char* path = std::getenv("VEMBLO_REFERENCE_PPM"); path != nullptr && *path) {
        EXPECT_TRUE(reference::WritePpm(path, kWidth, kHeight, picture.rgb))
            << "cannot write " << path;
    }
}

TEST(ReferencePicture, WritesABinaryPpm) {
    const std::string path = ::testing::TempDir() + "reference_picture_test.ppm";
    const std::vector<std::uint8_t> rgb = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(reference::WritePpm(path.c_str(), 2, 1, rgb));
    // Binary mode keeps the newline bytes from being translated on platforms that do so.
    std::ifstream in(path, std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(in), {}};
    // The length is given explicitly: 11 header bytes (3 + 4 + 4) and 6 pixel bytes make 17.
    EXPECT_EQ(content, std::string("P6\n2 1\n255\n\x01\x02\x03\x04\x05\x06", 17));
    // The file has to go before the next call, because its absence afterwards is the proof that
    // the rejected write created nothing. That call asks for 3 × 1 pixels, which need 9 bytes
    // where 6 are given.
    std::remove(path.c_str());
    // A size that does not match the bytes writes nothing.
    EXPECT_FALSE(reference::WritePpm(path.c_str(), 3, 1, rgb));
    EXPECT_FALSE(std::ifstream(path).good());
    EXPECT_FALSE(reference::WritePpm("/nonexistent-directory/picture.ppm", 2, 1, rgb));
}

// Counts the pixels that differ and describes the first ones.
::testing::AssertionResult SamePixels(const std::vector<std::uint8_t>& rendered,
                                      const std::vector<std::uint8_t>& expected) {
    // Must come before the loops, since PixelAt reads without checking. Equal sizes are enough
    // because the expected picture is a full-size one.
    if (rendered.size() != expected.size()) {
        return ::testing::AssertionFailure() << "the pictures differ in size";
    }
    unsigned mismatches = 0;
    std::ostringstream first;
    for (unsigned y = 0; y < kHeight; ++y) {
        for (unsigned x = 0; x < kWidth; ++x) {
            const Pixel got = PixelAt(rendered, x, y);
            const Pixel want = PixelAt(expected, x, y);
            if (got != want) {
                // Only the first twelve differences are spelled out, but counting goes on so that
                // the total in the message is right.
                if (mismatches < 12) {
                    first << "\n  (" << x << ", " << y << "): rendered " << Describe(got)
                          << ", reference " << Describe(want);
                }
                ++mismatches;
            }
        }
    }
    if (mismatches == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << mismatches << " of " << kWidth * kHeight
                                         << " pixels differ; first ones:" << first.str();
}

// Each call uses a new tracer and a new image, so no scene state or pixels carry over from another
// test. Pixels outside the region keep what the new image held, and the region test relies on that
// reading as black.
std::vector<std::uint8_t> Rendered(CRect region) {
    CTracer tracer;
    CImageDC dc(static_cast<int>(kWidth), static_cast<int>(kHeight));
    tracer.Render(kWidth, kHeight, region, &dc);
    return Pixels(dc);
}

TEST(ReferencePicture, MatchesTheRenderedPicture) {
    const std::vector<std::uint8_t> rendered =
        Rendered(CRect{0, 0, static_cast<int>(kWidth), static_cast<int>(kHeight)});
    EXPECT_TRUE(SamePixels(rendered, ReferencePicture().rgb));
}

TEST(ReferencePicture, MatchesTheRenderedRegion) {
    // Straddles the floor, a sphere's shadowed rim and the horizon.
    const unsigned left = 5, top = 60, right = 163, bottom = 251;
    const std::vector<std::uint8_t> rendered =
        Rendered(CRect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                       static_cast<int>(bottom)});
    EXPECT_TRUE(
        SamePixels(rendered, reference::RenderRegion(kWidth, kHeight, left, top, right, bottom)));
}

}  // namespace
