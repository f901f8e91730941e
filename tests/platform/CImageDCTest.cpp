/*
 * Checks an in-memory image that stores three bytes per pixel, red first, rows from the top and
 * without padding. SetPixel, GetPixel and SetPixelRun address it by column and row, while GetRgb
 * exposes the bytes themselves. Coordinates outside the image are ignored, so the tests compare
 * the complete buffer to catch a stray write.
 */
#include "platform/CImageDC.h"
#include "tests/support/ImagePixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace {

// SetPixel returns this for a pixel outside the image. RGB leaves the top byte at zero, so no
// colour made with it can be mistaken for this mark.
constexpr COLORREF kDropped = 0xFFFFFFFFu;

}  // namespace

TEST(CImageDC, NewImageIsBlack) {
    const CImageDC dc(4, 3);
    EXPECT_EQ(dc.GetWidth(), 4);
    EXPECT_EQ(dc.GetHeight(), 3);
    EXPECT_EQ(Pixels(dc), std::vector<std::uint8_t>(4 * 3 * 3, 0));
    EXPECT_EQ(dc.GetPixel(3, 2), RGB(0, 0, 0));
}

// Large images take another way to their memory (advised to use large pages): they are black
// too, also where the memory held another image's pixels just before.
TEST(CImageDC, NewLargeImageIsBlack) {
    constexpr int kWidth = 1600;
    constexpr int kHeight = 1200;
    // Each round ends by filling the image with 255 and destroying it. The second image may then
    // receive the same memory, and stale white would show.
    for (int round = 0; round < 2; ++round) {
        CImageDC dc(kWidth, kHeight);
        const std::span<const std::uint8_t> rgb = dc.GetRgb();
        ASSERT_EQ(rgb.size(), std::size_t{kWidth} * kHeight * 3);
        // Counts the zeros instead of comparing vectors, which avoids a second buffer of 5,760,000
        // bytes.
        EXPECT_EQ(std::count(rgb.begin(), rgb.end(), std::uint8_t{0}),
                  static_cast<std::ptrdiff_t>(rgb.size()));
        std::fill(dc.GetRgb().begin(), dc.GetRgb().end(), std::uint8_t{255});
    }
}

TEST(CImageDC, KeepsPixelsRowsTopFirst) {
    CImageDC dc(4, 3);
    EXPECT_EQ(dc.SetPixel(0, 0, RGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(dc.SetPixel(3, 0, RGB(4, 5, 6)), RGB(4, 5, 6));
    EXPECT_EQ(dc.SetPixel(1, 2, RGB(7, 8, 9)), RGB(7, 8, 9));
    EXPECT_EQ(dc.SetPixel(3, 2, RGB(255, 0, 128)), RGB(255, 0, 128));

    EXPECT_EQ(dc.GetPixel(0, 0), RGB(1, 2, 3));
    EXPECT_EQ(dc.GetPixel(3, 0), RGB(4, 5, 6));
    EXPECT_EQ(dc.GetPixel(1, 2), RGB(7, 8, 9));
    EXPECT_EQ(dc.GetPixel(3, 2), RGB(255, 0, 128));
    EXPECT_EQ(dc.GetPixel(1, 1), RGB(0, 0, 0));

    const std::span<const std::uint8_t> rgb = dc.GetRgb();
    // A row takes 12 bytes, so a channel lies at y × 12 + x × 3 + channel. The blue of (1, 2) is
    // at 24 + 3 + 2 = 29.
    const std::size_t row = 4 * 3;
    EXPECT_EQ(rgb[0], 1);
    EXPECT_EQ(rgb[1], 2);
    EXPECT_EQ(rgb[2], 3);
    EXPECT_EQ(rgb[3 * 3], 4);
    EXPECT_EQ(rgb[2 * row + 1 * 3 + 2], 9);
    EXPECT_EQ(rgb[2 * row + 3 * 3 + 0], 255);
    EXPECT_EQ(rgb[2 * row + 3 * 3 + 2], 128);

    dc.SetPixel(1, 2, RGB(10, 11, 12));
    EXPECT_EQ(dc.GetPixel(1, 2), RGB(10, 11, 12));
}

TEST(CImageDC, DropsPixelsOutsideTheImage) {
    CImageDC dc(4, 3);
    dc.SetPixel(1, 1, RGB(9, 9, 9));
    const std::vector<std::uint8_t> before = Pixels(dc);
    struct Case {
        int x, y;
    };
    const Case cases[] = {
        {-1, 0}, {0, -1}, {4, 0}, {0, 3}, {4, 3}, {INT_MIN, 1}, {1, INT_MAX}, {-1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(dc.SetPixel(c.x, c.y, RGB(200, 100, 50)), kDropped);
        // Reading outside gives black, the same as a black pixel inside, so only SetPixel's result
        // tells the two apart.
        EXPECT_EQ(dc.GetPixel(c.x, c.y), RGB(0, 0, 0));
    }
    // Checking the column matters: (4, 0) taken as a plain offset is byte 12, the first pixel of
    // the next row.
    EXPECT_EQ(Pixels(dc), before);
}

TEST(CImageDC, EmptyAndNegativeSizesHoldNothing) {
    // Negative sizes must count as zero, not be multiplied into a size: the reported width and
    // height are never below 0, and the buffer is empty.
    for (const auto& [width, height] : {std::pair{0, 0}, std::pair{-5, 3}, std::pair{3, -5}}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        CImageDC dc(width, height);
        EXPECT_GE(dc.GetWidth(), 0);
        EXPECT_GE(dc.GetHeight(), 0);
        EXPECT_TRUE(Pixels(dc).empty());
        EXPECT_EQ(dc.SetPixel(0, 0, RGB(1, 1, 1)), kDropped);
        EXPECT_EQ(dc.GetPixel(0, 0), RGB(0, 0, 0));
    }
}

// A run sets exactly the pixels SetPixel would set one by one, dropping those outside.
TEST(CImageDC, RunsSetWhatSinglePixelsWould) {
    struct Case {
        int x, y, count;
    };
    // Clipping on the left must skip colours too: a run of 4 from column -2 puts the third and
    // fourth colours in columns 0 and 1. A run from INT_MAX - 1 would overflow an int at its third
    // pixel, and a count of 0 or less draws nothing.
    const Case cases[] = {
        {0, 0, 5}, {1, 1, 2},  {-2, 2, 4},      {3, 0, 4},           {0, 3, 5}, {0, -1, 5},
        {4, 1, 1}, {-9, 1, 3}, {INT_MIN, 1, 5}, {INT_MAX - 1, 1, 5}, {2, 2, 0}, {1, 2, -3},
    };
    const COLORREF colours[] = {RGB(1, 2, 3), RGB(4, 5, 6), RGB(7, 8, 9), RGB(250, 0, 128),
                                RGB(11, 12, 13)};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.count);
        CImageDC runs(4, 3);
        CImageDC singles(4, 3);
        runs.SetPixelRun(c.x, c.y, colours, c.count);
        for (int i = 0; i < c.count; ++i) {
            // Columns past INT_MAX are outside every image.
            const long long column = static_cast<long long>(c.x) + i;
            if (column <= INT_MAX) {
                singles.SetPixel(static_cast<int>(column), c.y, colours[i]);
            }
        }
        EXPECT_EQ(Pixels(runs), Pixels(singles));
    }
}
