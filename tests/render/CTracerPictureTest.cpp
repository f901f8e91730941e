/*
 * Renders the built-in scene in full and compares it byte for byte with a stored PPM. The file is
 * split into header and pixel data, and a match ends the test at once without writing anything.
 * Otherwise the new render is saved first, and then the checks go from the coarsest cause to the
 * finest: wrong header, wrong size, differing pixels. That order matters, because each later step
 * relies on what the earlier ones have established.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/CImageDC.h"
#include "render/CTracer.h"
#include "tests/render/TracerTestScene.h"
#include "tests/support/ImagePixels.h"

namespace {

using tracer_test::FullRegion;
using tracer_test::kHeight;
using tracer_test::kWidth;

// The reviewed picture of the built-in scene, as a binary PPM. Any change to the order,
// precision or number of the shading operations shows here as changed bytes.
const char* const kReferencePath = VEMBLO_RENDER_TEST_DATA "/builtin-scene.ppm";
// Where a picture that differs is left, beside the test, for a look or a diff.
const char* const kActualPath = "builtin-scene-actual.ppm";

// The exact bytes expected at the start of the reference: for 200 × 320 this is 15 bytes, newlines
// included. A PPM whose header is spaced differently or holds a comment is taken as not matching.
std::string PpmHeader(int width, int height) {
    return "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
}

// A file that cannot be opened gives an empty vector, not an error; the caller notices it through
// the header check.
std::vector<std::uint8_t> ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
}

void WritePpm(const char* path, const CImageDC& image) {
    // Binary mode keeps bytes of value 10 from being turned into line ends on platforms that
    // translate them, which would corrupt both header and pixels.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string header = PpmHeader(image.GetWidth(), image.GetHeight());
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    out.write(reinterpret_cast<const char*>(image.GetRgb().data()),
              static_cast<std::streamsize>(image.GetRgb().size()));
}

// The differing pixels, the first few of them by position and value.
std::string DescribeDifferences(const std::vector<std::uint8_t>& expected,
                                const std::vector<std::uint8_t>& actual, int width) {
    std::ostringstream text;
    std::size_t differing = 0;
    int largest = 0;
    // Three bytes make a pixel, and the loop stops at the last whole pixel that both pictures
    // have. A difference in length is not reported here, so the caller checks the sizes first.
    for (std::size_t at = 0; at + 2 < expected.size() && at + 2 < actual.size(); at += 3) {
        bool differs = false;
        for (std::size_t channel = 0; channel < 3; ++channel) {
            // The bytes are widened to int before subtracting, so that 3 − 5 gives −2 and does not
            // wrap.
            const int delta =
                static_cast<int>(actual[at + channel]) - static_cast<int>(expected[at + channel]);
            if (delta != 0) {
                differs = true;
                largest = std::max(largest, delta < 0 ? -delta : delta);
            }
        }
        if (!differs) {
            continue;
        }
        if (differing < 8) {
            // Pixels are stored row by row: at a width of 200, byte 603 is pixel 201, shown as (1,
            // 1).
            const std::size_t pixel = at / 3;
            text << "  (" << pixel % static_cast<std::size_t>(width) << ", "
                 << pixel / static_cast<std::size_t>(width) << "): expected " << int{expected[at]}
                 << " " << int{expected[at + 1]} << " " << int{expected[at + 2]} << ", got "
                 << int{actual[at]} << " " << int{actual[at + 1]} << " " << int{actual[at + 2]}
                 << "\n";
        }
        // Counted past the eighth as well, so the total covers the pixels that are not listed.
        ++differing;
    }
    text << differing << " pixels differ, by at most " << largest << " in a channel";
    return text.str();
}

TEST(CTracer, BuiltInPictureMatchesTheReference) {
    CTracer tracer;
    CImageDC image(static_cast<int>(kWidth), static_cast<int>(kHeight));
    tracer.Render(kWidth, kHeight, FullRegion(), &image);

    const std::vector<std::uint8_t> reference = ReadFile(kReferencePath);
    const std::string header = PpmHeader(image.GetWidth(), image.GetHeight());
    const bool sameHeader = reference.size() >= header.size() &&
                            std::equal(header.begin(), header.end(), reference.begin());
    // Without a matching header nothing is skipped, since the file may be shorter than the header
    // and the start would then lie beyond its end.
    const std::vector<std::uint8_t> expected(
        reference.begin() + static_cast<std::ptrdiff_t>(sameHeader ? header.size() : 0),
        reference.end());
    if (sameHeader && expected == Pixels(image)) {
        return;
    }
    // Written before the assertions, because a failing ASSERT leaves the test and the messages
    // below point to this file.
    WritePpm(kActualPath, image);
    ASSERT_TRUE(sameHeader) << kReferencePath << " is missing or not a " << kWidth << " x "
                            << kHeight << " binary PPM; this render is in " << kActualPath;
    ASSERT_EQ(expected.size(), image.GetRgb().size()) << kReferencePath << " is cut short";
    ADD_FAILURE() << "the built-in picture differs from " << kReferencePath
                  << " (this render is in " << kActualPath << "):\n"
                  << DescribeDifferences(expected, Pixels(image), image.GetWidth());
}

}  // namespace
