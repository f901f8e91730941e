/*
 * Tests an image buffer that keeps red, green and blue bytes in separate planes, covering its
 * empty state, sizing, pixel storage, clearing, drawing and failed allocation. Drawing is observed
 * through a device context that records its SetPixel calls, so order and colour can both be
 * compared. Tests that store pixels call Create first, and a later Create replaces both the size
 * and the contents, even when it fails.
 */
#include "render/CImageBuffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <tuple>
#include <vector>

#include "kernel/CColour.h"
#include "platform/CDC.h"
#include "platform/Types.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

// Records every SetPixel call in order.
class CRecordingDC : public CDC {
public:
    struct Call {
        int x;
        int y;
        COLORREF colour;
        // Lets whole call lists be compared with one vector equality, which checks position,
        // colour and order together.
        bool operator==(const Call& other) const {
            return std::tie(x, y, colour) == std::tie(other.x, other.y, other.colour);
        }
    };

    COLORREF SetPixel(int x, int y, COLORREF colour) override {
        m_calls.push_back({x, y, colour});
        return colour;
    }

    std::vector<Call> m_calls;
};

// With a zero width or height the loops do not run and nothing is checked, so callers pass buffers
// that have pixels.
void ExpectAllWhite(const CImageBuffer& buffer) {
    for (int y = 0; y < buffer.GetHeight(); ++y) {
        for (int x = 0; x < buffer.GetWidth(); ++x) {
            EXPECT_EQ(buffer.GetPixelRGB(x, y), kWhite) << "at " << x << ", " << y;
        }
    }
}

void ExpectEmpty(const CImageBuffer& buffer) {
    EXPECT_EQ(buffer.GetRedPlane(), nullptr);
    EXPECT_EQ(buffer.GetGreenPlane(), nullptr);
    EXPECT_EQ(buffer.GetBluePlane(), nullptr);
    EXPECT_EQ(buffer.GetWidth(), 0);
    EXPECT_EQ(buffer.GetHeight(), 0);
}

}  // namespace

TEST(CImageBuffer, StartsEmpty) {
    CImageBuffer buffer;
    ExpectEmpty(buffer);
    // Nothing to clear or draw yet.
    buffer.Clear();
    CRecordingDC dc;
    buffer.Draw(&dc);
    EXPECT_TRUE(dc.m_calls.empty());
}

TEST(CImageBuffer, CreateFillsThePixelRowsWhite) {
    CImageBuffer buffer;
    ASSERT_EQ(buffer.Create(3, 2), TRUE);
    EXPECT_EQ(buffer.GetWidth(), 3);
    EXPECT_EQ(buffer.GetHeight(), 2);
    for (const std::uint8_t* plane :
         {buffer.GetRedPlane(), buffer.GetGreenPlane(), buffer.GetBluePlane()}) {
        ASSERT_NE(plane, nullptr);
        // The first six bytes are the pixels; the spare row (bytes 6 to 8) is not set.
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(plane[i], 255) << "byte " << i;
        }
    }
    ExpectAllWhite(buffer);
    // Written as a plain number, so this check does not depend on the RGB macro; the top byte must
    // be zero.
    EXPECT_EQ(buffer.GetPixelRGB(2, 1), 0x00FFFFFFu);
}

TEST(CImageBuffer, PutPixelStoresTheBytesAtRowTimesWidthPlusColumn) {
    CImageBuffer buffer;
    ASSERT_EQ(buffer.Create(3, 2), TRUE);
    buffer.PutPixel(1, 1, CColour(10, 20, 30));
    // Row 1 times width 3 plus column 1 gives byte 4 in each plane.
    EXPECT_EQ(buffer.GetRedPlane()[4], 10);
    EXPECT_EQ(buffer.GetGreenPlane()[4], 20);
    EXPECT_EQ(buffer.GetBluePlane()[4], 30);
    // Bytes 10, 20, 30, 0 from low to high.
    EXPECT_EQ(buffer.GetPixelRGB(1, 1), 0x001E140Au);
    // Its neighbours in the row and in the column are untouched.
    EXPECT_EQ(buffer.GetPixelRGB(0, 1), kWhite);
    EXPECT_EQ(buffer.GetPixelRGB(2, 1), kWhite);
    EXPECT_EQ(buffer.GetPixelRGB(1, 0), kWhite);
}

TEST(CImageBuffer, ClearWhitensEveryPixel) {
    CImageBuffer buffer;
    ASSERT_EQ(buffer.Create(3, 2), TRUE);
    // These are the first and last pixels, bytes 0 and 5 of each plane, so a clear that misses
    // either end is noticed.
    buffer.PutPixel(0, 0, CColour(1, 2, 3));
    buffer.PutPixel(2, 1, CColour(4, 5, 6));
    buffer.Clear();
    ExpectAllWhite(buffer);
}

TEST(CImageBuffer, CreateAgainResizesAndStartsWhite) {
    CImageBuffer buffer;
    ASSERT_EQ(buffer.Create(3, 2), TRUE);
    // This marks byte 4. At the new width of 4 that byte is pixel (0, 1), so a value left over
    // from the old planes would show up as a pixel that is not white.
    buffer.PutPixel(1, 1, CColour(10, 20, 30));
    ASSERT_EQ(buffer.Create(4, 5), TRUE);
    EXPECT_EQ(buffer.GetWidth(), 4);
    EXPECT_EQ(buffer.GetHeight(), 5);
    ExpectAllWhite(buffer);
    ASSERT_EQ(buffer.Create(1, 1), TRUE);
    ExpectAllWhite(buffer);
}

TEST(CImageBuffer, DrawSetsEachPixelRowByRowFromTheTop) {
    CImageBuffer buffer;
    ASSERT_EQ(buffer.Create(3, 2), TRUE);
    // The two coloured pixels are neighbours in row order, calls 2 and 3 counting from 0. Drawn
    // column by column they would be calls 4 and 1, so the expected list tells the two orders
    // apart.
    buffer.PutPixel(2, 0, CColour(1, 2, 3));
    buffer.PutPixel(0, 1, CColour(7, 8, 9));
    CRecordingDC dc;
    buffer.Draw(&dc);
    const std::vector<CRecordingDC::Call> expected = {
        {0, 0, kWhite},       {1, 0, kWhite}, {2, 0, RGB(1, 2, 3)},
        {0, 1, RGB(7, 8, 9)}, {1, 1, kWhite}, {2, 1, kWhite},
    };
    EXPECT_EQ(dc.m_calls, expected);
}

TEST(CImageBuffer, ZeroSizedImagesHavePlanesAndNoPixels) {
    CImageBuffer buffer;
    // A zero side is a valid size: Create succeeds and the planes are not null, unlike in a buffer
    // that was never created.
    ASSERT_EQ(buffer.Create(0, 4), TRUE);
    EXPECT_NE(buffer.GetRedPlane(), nullptr);
    ASSERT_EQ(buffer.Create(5, 0), TRUE);
    EXPECT_NE(buffer.GetRedPlane(), nullptr);
    CRecordingDC dc;
    buffer.Draw(&dc);
    buffer.Clear();
    EXPECT_TRUE(dc.m_calls.empty());
}

// A plane that cannot be allocated leaves the buffer empty, whatever it held before.
TEST(CImageBuffer, CreateThatCannotAllocateFailsAndLeavesTheBufferEmpty) {
    struct Case {
        int width;
        int height;
    };
    // With the spare row a plane takes width * (height + 1) bytes. For height INT_MAX that sum no
    // longer fits an int, while for INT_MAX - 1 it just does. INT_MIN by INT_MIN multiplies two
    // negative numbers into a huge positive size, so the sign of the product alone does not reveal
    // it.
    const Case cases[] = {
        {INT_MAX, INT_MAX},  // about 2^62 bytes a plane: no allocator serves it
        {INT_MAX, INT_MAX - 1}, {-1, 2}, {3, -2}, {INT_MIN, INT_MIN},
    };
    for (const Case& c : cases) {
        CImageBuffer buffer;
        // Each case starts from a buffer that already holds planes, so the failing Create has old
        // contents and an old size to drop.
        ASSERT_EQ(buffer.Create(3, 2), TRUE);
        EXPECT_EQ(buffer.Create(c.width, c.height), FALSE) << c.width << " by " << c.height;
        ExpectEmpty(buffer);
        CRecordingDC dc;
        buffer.Draw(&dc);
        buffer.Clear();
        EXPECT_TRUE(dc.m_calls.empty());
        // And it can still be sized afterwards.
        ASSERT_EQ(buffer.Create(2, 2), TRUE);
        ExpectAllWhite(buffer);
    }
}
