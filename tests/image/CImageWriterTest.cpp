#include "image/CImageWriter.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "image/CImageWriterFactory.h"
#include "image/CPngWriter.h"
#include "image/CPpmWriter.h"
#include "tests/support/CImageReader.h"
#include "tests/support/CScratchDirectory.h"
#include "tests/support/ImagePixels.h"

namespace {

// Every pixel different, so that a swapped channel, row or column shows.
CImageDC MakeGradient(int width, int height) {
    CImageDC image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.SetPixel(x, y,
                           RGB(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                               static_cast<std::uint8_t>(x * 7 + y * 3)));
        }
    }
    return image;
}

// The types of a PNG file's chunks in order, after the signature; "bad" for a chunk whose
// checksum is wrong or that runs past the end.
std::vector<std::string> ChunkTypes(const std::string& bytes) {
    std::vector<std::string> types;
    const auto byte = [&bytes](std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); };
    const auto word = [&byte](std::size_t at) {
        return std::uint32_t{byte(at)} << 24 | std::uint32_t{byte(at + 1)} << 16 |
               std::uint32_t{byte(at + 2)} << 8 | std::uint32_t{byte(at + 3)};
    };
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint32_t length = word(at);
        if (at + 12 + length > bytes.size()) {
            types.emplace_back("bad");
            break;
        }
        const auto* typeAndData = reinterpret_cast<const Bytef*>(bytes.data() + at + 4);
        const bool good = crc32_z(0, typeAndData, length + 4) == word(at + 8 + length);
        types.push_back(good ? bytes.substr(at + 4, 4) : "bad");
        at += 12 + length;
    }
    return types;
}

// The chunks a PNG of ours has: the header, the data in one chunk a band or more, the end.
void ExpectChunksOfOurs(const std::string& bytes) {
    const std::vector<std::string> types = ChunkTypes(bytes);
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types.front(), "IHDR");
    EXPECT_EQ(types.back(), "IEND");
    for (std::size_t i = 1; i + 1 < types.size(); ++i) {
        EXPECT_EQ(types[i], "IDAT") << "chunk " << i;
    }
}

// The width and height in a PNG's header, and its scanlines inflated from its data chunks;
// false when the file is not one of ours.
bool DecodeOurPng(const std::string& bytes, std::uint32_t* width, std::uint32_t* height,
                  std::vector<std::uint8_t>* scanlines) {
    const auto byte = [&bytes](std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); };
    const auto word = [&byte](std::size_t at) {
        return std::uint32_t{byte(at)} << 24 | std::uint32_t{byte(at + 1)} << 16 |
               std::uint32_t{byte(at + 2)} << 8 | std::uint32_t{byte(at + 3)};
    };
    if (bytes.size() < 33 || bytes.compare(12, 4, "IHDR") != 0) {
        return false;
    }
    *width = word(16);
    *height = word(20);
    std::string data;
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint32_t length = word(at);
        if (bytes.compare(at + 4, 4, "IDAT") == 0) {
            data += bytes.substr(at + 8, length);
        }
        at += 12 + length;
    }
    uLongf size = static_cast<uLongf>(scanlines->size());
    return uncompress(scanlines->data(), &size, reinterpret_cast<const Bytef*>(data.data()),
                      static_cast<uLong>(data.size())) == Z_OK &&
           size == scanlines->size();
}

bool WriteToFile(CImageWriter& writer, const CImageDC& image, const std::string& path) {
    std::FILE* stream = std::fopen(path.c_str(), "wb");
    if (stream == nullptr) {
        return false;
    }
    const bool written = writer.Write(image, stream);
    return std::fclose(stream) == 0 && written;
}

}  // namespace

TEST(CPpmWriter, WritesHeaderAndRowsTopFirst) {
    CScratchDirectory directory;
    const CImageDC image = MakeGradient(3, 2);
    CPpmWriter writer;
    const std::string path = directory.PathOf("image.ppm");
    ASSERT_TRUE(WriteToFile(writer, image, path)) << writer.GetError();

    const std::string bytes = CScratchDirectory::ReadFile(path);
    const std::string header = "P6\n3 2\n255\n";
    ASSERT_EQ(bytes.size(), header.size() + 18);
    EXPECT_EQ(bytes.substr(0, header.size()), header);
    // Pixel (1, 1): row 1 starts 3 pixels in.
    const std::size_t at = header.size() + (1 * 3 + 1) * 3;
    EXPECT_EQ(static_cast<unsigned char>(bytes[at]), 1);
    EXPECT_EQ(static_cast<unsigned char>(bytes[at + 1]), 1);
    EXPECT_EQ(static_cast<unsigned char>(bytes[at + 2]), 10);
}

TEST(CPngWriter, RoundTripsEveryPixelWithTheSameBytesOnAnyThreads) {
    struct Case {
        int width;
        int height;
    };
    // One row and one pixel; the built-in size in one band; several bands, the last short.
    for (const Case c : {Case{1, 1}, Case{5, 1}, Case{200, 320}, Case{1600, 250}}) {
        CScratchDirectory directory;
        const CImageDC image = MakeGradient(c.width, c.height);
        std::string first;
        for (const unsigned nThreads : {1u, 4u}) {
            CPngWriter writer(nThreads);
            const std::string path = directory.PathOf("image.png");
            ASSERT_TRUE(WriteToFile(writer, image, path)) << writer.GetError();

            std::string error;
            const auto decoded = CImageReader::ReadPng(path, &error);
            ASSERT_NE(decoded, nullptr) << error;
            EXPECT_EQ(decoded->GetWidth(), c.width);
            EXPECT_EQ(decoded->GetHeight(), c.height);
            EXPECT_TRUE(Pixels(*decoded) == Pixels(image)) << c.width << " by " << c.height;
            const std::string bytes = CScratchDirectory::ReadFile(path);
            ExpectChunksOfOurs(bytes);
            if (first.empty()) {
                first = bytes;
            } else {
                EXPECT_TRUE(bytes == first) << c.width << " by " << c.height;
            }
        }
    }
}

// A prepared image whose rows were told (all, some or none, in any order, from several threads)
// gives the file of an image written straight away, whether the stream was known beforehand (and
// the finished bands went into it early) or not; a writer prepared for one image and given
// another writes the one it is given.
TEST(CPngWriter, PreparedImageGivesTheSameFile) {
    CScratchDirectory directory;
    const CImageDC image = MakeGradient(1600, 250);
    CPngWriter plain(2);
    ASSERT_TRUE(WriteToFile(plain, image, directory.PathOf("plain.png"))) << plain.GetError();
    const std::string expected = CScratchDirectory::ReadFile(directory.PathOf("plain.png"));
    ASSERT_GT(ChunkTypes(expected).size(), 5u) << "bands enough to be written out of order";
    for (const bool streamKnown : {false, true}) {
        for (const unsigned rowsTold : {0u, 100u, 250u}) {
            SCOPED_TRACE(::testing::Message()
                         << rowsTold << " rows told, stream known " << streamKnown);
            const std::string path = directory.PathOf("prepared.png");
            std::FILE* stream = std::fopen(path.c_str(), "wb");
            ASSERT_NE(stream, nullptr);
            CPngWriter writer(3);
            writer.Prepare(image, streamKnown ? stream : nullptr);
            {
                // Runs of 7 rows, bottom first, on two threads.
                std::vector<std::jthread> threads;
                for (unsigned t = 0; t < 2; ++t) {
                    threads.emplace_back([&, t] {
                        for (unsigned k = t; k * 7 < rowsTold; k += 2) {
                            const unsigned top = rowsTold - std::min(rowsTold, (k + 1) * 7);
                            writer.RowsDrawn(top, rowsTold - k * 7);
                        }
                    });
                }
            }
            const bool written = writer.Write(image, stream);
            ASSERT_EQ(std::fclose(stream), 0);
            ASSERT_TRUE(written) << writer.GetError();
            EXPECT_TRUE(CScratchDirectory::ReadFile(path) == expected);
        }
    }

    const CImageDC other = MakeGradient(20, 10);
    CPngWriter writer(2);
    writer.Prepare(image, nullptr);
    writer.RowsDrawn(0, 250);
    const std::string path = directory.PathOf("other.png");
    ASSERT_TRUE(WriteToFile(writer, other, path)) << writer.GetError();
    std::string error;
    const auto decoded = CImageReader::ReadPng(path, &error);
    ASSERT_NE(decoded, nullptr) << error;
    EXPECT_TRUE(Pixels(*decoded) == Pixels(other));
}

TEST(CPngWriter, ReportsLibraryErrors) {
    // libpng rejects an empty image from inside, by its error handler; ASan checks that
    // nothing leaks on that path.
    CScratchDirectory directory;
    CPngWriter writer;
    EXPECT_FALSE(WriteToFile(writer, CImageDC(0, 0), directory.PathOf("empty.png")));
    EXPECT_EQ(writer.GetError(), "Invalid IHDR data");
}

// libpng alone refuses more than a million pixels across or down; PNG allows 2^31 - 1.
TEST(CPngWriter, WritesPicturesWiderAndTallerThanAMillionPixels) {
    CScratchDirectory directory;
    for (const auto& [width, height] : {std::pair{1100000, 1}, std::pair{1, 1100000}}) {
        const CImageDC image = MakeGradient(width, height);
        CPngWriter writer(3);
        const std::string path = directory.PathOf("thin.png");
        ASSERT_TRUE(WriteToFile(writer, image, path)) << writer.GetError();
        const std::string bytes = CScratchDirectory::ReadFile(path);
        ExpectChunksOfOurs(bytes);
        std::uint32_t decodedWidth = 0;
        std::uint32_t decodedHeight = 0;
        const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
        std::vector<std::uint8_t> scanlines((rowBytes + 1) * static_cast<std::size_t>(height));
        ASSERT_TRUE(DecodeOurPng(bytes, &decodedWidth, &decodedHeight, &scanlines));
        EXPECT_EQ(decodedWidth, static_cast<std::uint32_t>(width));
        EXPECT_EQ(decodedHeight, static_cast<std::uint32_t>(height));
        // Each scanline is the filter byte (none) and the row's bytes.
        const std::span<const std::uint8_t> rgb = image.GetRgb();
        bool same = true;
        for (int y = 0; y < height && same; ++y) {
            const auto* line = scanlines.data() + static_cast<std::size_t>(y) * (rowBytes + 1);
            same =
                line[0] == 0 && std::equal(line + 1, line + 1 + rowBytes,
                                           rgb.begin() + static_cast<std::ptrdiff_t>(y * rowBytes));
        }
        EXPECT_TRUE(same) << width << " by " << height;
    }
}

// Also when the writes that fail are those made while the image is drawn: of the header (an
// unbuffered stream) or of the first bands.
TEST(CImageWriter, FullDeviceIsReported) {
    using Format = CImageWriter::Format;
    struct Case {
        Format format;
        bool prepared;
        bool buffered;
    };
    for (const Case c : {Case{Format::Png, false, true}, Case{Format::Ppm, false, true},
                         Case{Format::Png, true, true}, Case{Format::Png, true, false},
                         Case{Format::Ppm, true, false}}) {
        SCOPED_TRACE(::testing::Message()
                     << "prepared " << c.prepared << ", buffered " << c.buffered);
        std::FILE* full = std::fopen("/dev/full", "wb");
        ASSERT_NE(full, nullptr);
        if (!c.buffered) {
            std::setvbuf(full, nullptr, _IONBF, 0);
        }
        const CImageDC image = MakeGradient(1600, 250);
        const auto writer = CImageWriterFactory::ForFormat(c.format, 2);
        if (c.prepared) {
            writer->Prepare(image, full);
            writer->RowsDrawn(0, 200);
        }
        EXPECT_FALSE(writer->Write(image, full));
        EXPECT_EQ(writer->GetError(), "No space left on device");
        std::fclose(full);
    }
}

TEST(CImageWriter, WriterCanBeReusedAfterAFailure) {
    CScratchDirectory directory;
    CPngWriter writer;
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    EXPECT_FALSE(writer.Write(MakeGradient(4, 4), full));
    std::fclose(full);
    EXPECT_TRUE(WriteToFile(writer, MakeGradient(4, 4), directory.PathOf("ok.png")));
    EXPECT_TRUE(writer.GetError().empty());
}
