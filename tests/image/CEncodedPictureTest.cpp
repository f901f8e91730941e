#include "image/CEncodedPicture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "image/CBandCompressor.h"
#include "image/CPngWriter.h"
#include "image/CPpmWriter.h"

namespace {

// Far from even, so that a band in the wrong place or a row lost at a band's edge shows.
CImageDC MakeNoise(int width, int height) {
    CImageDC image(width, height);
    std::uint32_t state = 777;
    for (std::uint8_t& byte : image.GetRgb()) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 26);
    }
    return image;
}

// What `write` puts in a stream, as bytes; empty when it fails.
template <typename Write>
std::string Written(Write write) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&buffer, &size);
    const bool written = write(stream);
    std::fclose(stream);
    std::string bytes = written ? std::string(buffer, size) : std::string();
    std::free(buffer);
    return bytes;
}

// The picture made of the pieces a whole compression of `image` makes band by band, as other
// processes would send them: the last without the stream's checksum.
CEncodedPicture PiecesOf(const CImageDC& image) {
    CBandCompressor compressor(3, CPngWriter::kCompressionLevel);
    EXPECT_TRUE(compressor.Begin(image));
    compressor.RowsDrawn(0, static_cast<unsigned>(image.GetHeight()));
    CEncodedPicture picture(static_cast<unsigned>(image.GetWidth()),
                            static_cast<unsigned>(image.GetHeight()));
    EXPECT_EQ(picture.GetPieceCount(), compressor.GetPieces().size());
    for (unsigned i = picture.GetPieceCount(); i-- > 0;) {
        EXPECT_TRUE(compressor.IsPieceDone(i));
        picture.SetPiece(i, compressor.TakePiece(i), compressor.GetPieceChecksum(i));
    }
    return picture;
}

}  // namespace

TEST(CEncodedPicture, WritesTheWholeWritersBytes) {
    // One band, a few, and a width whose rows do not divide a band evenly.
    for (const auto& [width, height] :
         {std::pair{7, 3}, std::pair{200, 320}, std::pair{1333, 211}}) {
        const CImageDC image = MakeNoise(width, height);
        CEncodedPicture picture = PiecesOf(image);
        ASSERT_TRUE(picture.IsComplete());
        CPngWriter png(2);
        CPpmWriter ppm;
        const std::string wholePng = Written([&](std::FILE* s) { return png.Write(image, s); });
        const std::string wholePpm = Written([&](std::FILE* s) { return ppm.Write(image, s); });
        ASSERT_FALSE(wholePng.empty());
        EXPECT_EQ(
            Written([&](std::FILE* s) { return picture.Write(CImageWriter::Format::Png, s); }),
            wholePng)
            << width << " by " << height;
        EXPECT_EQ(
            Written([&](std::FILE* s) { return picture.Write(CImageWriter::Format::Ppm, s); }),
            wholePpm)
            << width << " by " << height;
        // Writing does not use the pieces up.
        EXPECT_EQ(
            Written([&](std::FILE* s) { return picture.Write(CImageWriter::Format::Png, s); }),
            wholePng);
    }
}

TEST(CEncodedPicture, RefusesAnIncompleteOrBrokenPicture) {
    const CImageDC image = MakeNoise(500, 400);
    CEncodedPicture missing(500, 400);
    ASSERT_GT(missing.GetPieceCount(), 2u);
    missing.SetPiece(0, {1, 2, 3}, 0);
    EXPECT_FALSE(missing.IsComplete());
    EXPECT_FALSE(missing.Write(CImageWriter::Format::Png, stdout));
    EXPECT_EQ(missing.GetError(), "the picture is incomplete");

    // A piece of a narrower picture's stream inflates to rows of another length: no PPM can be
    // made of it.
    CEncodedPicture swapped = PiecesOf(image);
    CBandCompressor other(1, CPngWriter::kCompressionLevel);
    const CImageDC otherImage = MakeNoise(333, 800);
    ASSERT_TRUE(other.Compress(otherImage));
    swapped.SetPiece(1, other.GetPieces()[1], other.GetPieceChecksum(1));
    EXPECT_TRUE(
        Written([&](std::FILE* s) { return swapped.Write(CImageWriter::Format::Ppm, s); }).empty());
    EXPECT_EQ(swapped.GetError(), "the compressed bands do not hold the picture's rows");
    // A cut piece likewise.
    CEncodedPicture cut = PiecesOf(image);
    cut.SetPiece(0, std::vector<std::uint8_t>(10, 0), 0);
    EXPECT_TRUE(
        Written([&](std::FILE* s) { return cut.Write(CImageWriter::Format::Ppm, s); }).empty());
}
