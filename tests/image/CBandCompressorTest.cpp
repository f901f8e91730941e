#include "image/CBandCompressor.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Every pixel different along a row and down a column, and far from even, so that a band in
// the wrong place or a row lost at a band's edge changes the result.
CImageDC MakeNoise(int width, int height) {
    CImageDC image(width, height);
    std::uint32_t state = 12345;
    for (std::uint8_t& byte : image.GetRgb()) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return image;
}

// The scanlines PNG stores: each row after a zero filter byte.
std::vector<std::uint8_t> Scanlines(const CImageDC& image) {
    const auto rowBytes = static_cast<std::size_t>(image.GetWidth()) * 3;
    std::vector<std::uint8_t> lines;
    for (int y = 0; y < image.GetHeight(); ++y) {
        lines.push_back(0);
        const auto* row = image.GetRgb().data() + rowBytes * static_cast<std::size_t>(y);
        lines.insert(lines.end(), row, row + rowBytes);
    }
    return lines;
}

std::vector<std::uint8_t> Joined(const CBandCompressor& compressor) {
    std::vector<std::uint8_t> stream;
    for (const auto& piece : compressor.GetPieces()) {
        stream.insert(stream.end(), piece.begin(), piece.end());
    }
    return stream;
}

// Inflates a whole zlib stream, checking its checksum; false unless it ends exactly at the
// end of `stream`.
bool Inflate(const std::vector<std::uint8_t>& stream, std::size_t expectedSize,
             std::vector<std::uint8_t>* pOut) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        return false;
    }
    pOut->assign(expectedSize + 1, 0);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = pOut->data();
    z.avail_out = static_cast<uInt>(pOut->size());
    const int status = inflate(&z, Z_FINISH);
    const bool whole = status == Z_STREAM_END && z.avail_in == 0;
    pOut->resize(pOut->size() - z.avail_out);
    inflateEnd(&z);
    return whole;
}

}  // namespace

TEST(CBandCompressor, PiecesJoinIntoOneStreamOfTheScanlines) {
    struct Case {
        int width;
        int height;
    };
    // One band; several with a short last one; one row a band for rows wider than a band.
    for (const Case c : {Case{1, 1}, Case{200, 320}, Case{1600, 250}, Case{100000, 3}}) {
        const CImageDC image = MakeNoise(c.width, c.height);
        const std::uint64_t rowBytes = static_cast<std::uint64_t>(c.width) * 3 + 1;
        const unsigned rowsPerBand = CBandCompressor::RowsPerBand(rowBytes);
        const auto nBands = (static_cast<unsigned>(c.height) + rowsPerBand - 1) / rowsPerBand;
        CBandCompressor compressor(3, 3);
        ASSERT_TRUE(compressor.Compress(image)) << compressor.GetError();
        EXPECT_EQ(compressor.GetPieces().size(), nBands) << c.width << " by " << c.height;

        const std::vector<std::uint8_t> expected = Scanlines(image);
        std::vector<std::uint8_t> inflated;
        EXPECT_TRUE(Inflate(Joined(compressor), expected.size(), &inflated))
            << c.width << " by " << c.height;
        EXPECT_TRUE(inflated == expected) << c.width << " by " << c.height;
    }
}

TEST(CBandCompressor, BytesDoNotDependOnTheThreads) {
    const CImageDC image = MakeNoise(1600, 250);
    CBandCompressor single(1, 3);
    ASSERT_TRUE(single.Compress(image));
    ASSERT_GT(single.GetPieces().size(), 1u);
    for (const unsigned nThreads : {2u, 3u, 8u, 64u}) {
        CBandCompressor several(nThreads, 3);
        ASSERT_TRUE(several.Compress(image));
        EXPECT_TRUE(several.GetPieces() == single.GetPieces()) << nThreads << " threads";
    }
}

// Rows told as they are drawn, in any runs, order and threads, or only some of them: the same
// pieces as compressing the finished image.
TEST(CBandCompressor, RowsCompressedAsDrawnGiveTheSamePieces) {
    const CImageDC image = MakeNoise(1600, 250);
    CBandCompressor whole(1, 3);
    ASSERT_TRUE(whole.Compress(image));
    ASSERT_GT(whole.GetPieces().size(), 3u);
    struct Case {
        const char* name;
        unsigned rowsPerRun;  // runs of this many rows, the last shorter
        bool backwards;
        unsigned nThreads;  // that tell the runs at once, each every nThreads-th
        bool skipSome;      // every third run is never told
    };
    const Case cases[] = {
        {"row by row", 1, false, 1, false},      {"runs across bands", 7, true, 1, false},
        {"on four threads", 3, false, 4, false}, {"all at once", 250, false, 1, false},
        {"some never told", 5, false, 3, true},  {"none told", 250, false, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<unsigned, unsigned>> runs;
        for (unsigned top = 0; top < 250; top += c.rowsPerRun) {
            runs.emplace_back(top, std::min(250u, top + c.rowsPerRun));
        }
        if (c.backwards) {
            std::reverse(runs.begin(), runs.end());
        }
        CBandCompressor early(2, 3);
        ASSERT_TRUE(early.Begin(image));
        {
            std::vector<std::jthread> threads;
            for (unsigned t = 0; t < c.nThreads; ++t) {
                threads.emplace_back([&, t] {
                    for (std::size_t k = t; k < runs.size(); k += c.nThreads) {
                        if (!(c.skipSome && k % 3 == 0)) {
                            early.RowsDrawn(runs[k].first, runs[k].second);
                        }
                    }
                });
            }
        }
        ASSERT_TRUE(early.Finish()) << early.GetError();
        EXPECT_TRUE(early.GetPieces() == whole.GetPieces());
    }
}

TEST(CBandCompressor, BandSizes) {
    EXPECT_EQ(CBandCompressor::RowsPerBand(0), 65536u);
    EXPECT_EQ(CBandCompressor::RowsPerBand(4801), 13u);
    EXPECT_EQ(CBandCompressor::RowsPerBand(65537), 1u);
    EXPECT_EQ(CBandCompressor::RowsPerBand(UINT64_MAX), 1u);
}

TEST(CBandCompressor, EmptyImageIsRefused) {
    for (const CImageDC& image : {CImageDC(0, 0), CImageDC(0, 5), CImageDC(5, 0)}) {
        CBandCompressor compressor(2, 3);
        EXPECT_FALSE(compressor.Compress(image));
        EXPECT_EQ(compressor.GetError(), "the image has no pixels");
        EXPECT_TRUE(compressor.GetPieces().empty());
    }
}
