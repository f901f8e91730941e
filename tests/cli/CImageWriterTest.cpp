/*
 * Checks the PNG and PPM writers through the files they produce. A gradient image is written to a
 * scratch directory, then its bytes are compared directly or decoded again by CImageReader. PNG
 * files must also be identical whatever the number of threads and however much of the image was
 * announced beforehand. The last tests make writes fail, inside libpng or on a full device, and
 * check the error text and that the writer still works afterwards.
 */
#include "cli/CImageWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli/CPngWriter.h"
#include "cli/CPpmWriter.h"
#include "tests/cli/CImageReader.h"
#include "tests/cli/CScratchDirectory.h"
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

bool WriteToFile(CImageWriter& writer, const CImageDC& image, const std::string& path) {
    std::FILE* stream = std::fopen(path.c_str(), "wb");
    if (stream == nullptr) {
        return false;
    }
    const bool written = writer.Write(image, stream);
    // The close comes first in the condition so that it happens even after a failed write. It also
    // flushes what the stream still buffers, so its own failure counts as a failed write.
    return std::fclose(stream) == 0 && written;
}

}  // namespace

TEST(CImageWriter, FormatOfName) {
    struct Case {
        const char* name;
        std::optional<CImageWriter::Format> format;
    };
    // Only the ending of the last path component decides, in any letter case:
    // "dir.ppm/picture.PNG" is a PNG. The dot is required, so ".png" has a format and "png" has
    // none.
    const Case cases[] = {
        {"picture.png", CImageWriter::Format::Png},
        {"dir.ppm/picture.PNG", CImageWriter::Format::Png},
        {"out/picture.ppm", CImageWriter::Format::Ppm},
        {"PICTURE.Ppm", CImageWriter::Format::Ppm},
        {".png", CImageWriter::Format::Png},
        {"picture.jpg", std::nullopt},
        {"picture.png.tmp", std::nullopt},
        {"picture", std::nullopt},
        {"png", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CImageWriter::FormatOfName(c.name), c.format) << c.name;
    }
}

TEST(CPpmWriter, WritesHeaderAndRowsTopFirst) {
    CScratchDirectory directory;
    const CImageDC image = MakeGradient(3, 2);
    CPpmWriter writer;
    const std::string path = directory.PathOf("image.ppm");
    ASSERT_TRUE(WriteToFile(writer, image, path)) << writer.GetError();

    const std::string bytes = CScratchDirectory::ReadFile(path);
    const std::string header = "P6\n3 2\n255\n";
    // 3 by 2 pixels at 3 bytes each make 18. Stopping on a wrong size also keeps the indexing
    // below inside the string.
    ASSERT_EQ(bytes.size(), header.size() + 18);
    EXPECT_EQ(bytes.substr(0, header.size()), header);
    // Pixel (1, 1): row 1 starts 3 pixels in.
    const std::size_t at = header.size() + (1 * 3 + 1) * 3;
    EXPECT_EQ(static_cast<unsigned char>(bytes[at]), 1);
    EXPECT_EQ(static_cast<unsigned char>(bytes[at + 1]), 1);
    // The gradient's blue at (1, 1) is 1 * 7 + 1 * 3 = 10, which differs from red and green, so a
    // blue channel out of place shows.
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
        // The one-thread file is written first and becomes the reference for the four-thread one,
        // which overwrites it at the same path.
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
            if (first.empty()) {
                first = bytes;
            } else {
                // Comparing inside EXPECT_TRUE makes a mismatch report the image size instead of
                // printing both files.
                EXPECT_TRUE(bytes == first) << c.width << " by " << c.height;
            }
        }
    }
}

// A prepared image whose rows were told (all, some or none) gives the file of an image written
// straight away; a writer prepared for one image and given another writes the one it is given.
TEST(CPngWriter, PreparedImageGivesTheSameFile) {
    CScratchDirectory directory;
    const CImageDC image = MakeGradient(1600, 250);
    CPngWriter plain(2);
    ASSERT_TRUE(WriteToFile(plain, image, directory.PathOf("plain.png"))) << plain.GetError();
    const std::string expected = CScratchDirectory::ReadFile(directory.PathOf("plain.png"));
    for (const unsigned rowsTold : {0u, 100u, 250u}) {
        CPngWriter writer(3);
        writer.Prepare(image);
        // The image is already filled, so every range told here is true. The range 0 to 0 tells
        // nothing, 0 to 100 leaves 150 rows for Write to handle, and 0 to 250 covers the whole
        // height.
        writer.RowsDrawn(0, rowsTold);
        const std::string path = directory.PathOf("prepared.png");
        ASSERT_TRUE(WriteToFile(writer, image, path)) << writer.GetError();
        EXPECT_TRUE(CScratchDirectory::ReadFile(path) == expected) << rowsTold << " rows told";
    }

    // Here all 250 rows of the prepared image have been told before a 20 by 10 image is written.
    // Nothing from the first may reach the file, so the result is decoded and compared with the
    // second.
    const CImageDC other = MakeGradient(20, 10);
    CPngWriter writer(2);
    writer.Prepare(image);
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
    // This is libpng's own wording, so the test also shows that the message from its error handler
    // reaches GetError unchanged.
    EXPECT_EQ(writer.GetError(), "Invalid IHDR data");
}

TEST(CImageWriter, FullDeviceIsReported) {
    for (const auto format : {CImageWriter::Format::Png, CImageWriter::Format::Ppm}) {
        // On Linux this device opens normally and refuses every write with ENOSPC, so the failure
        // arises while writing and not in fopen.
        std::FILE* full = std::fopen("/dev/full", "wb");
        ASSERT_NE(full, nullptr);
        const auto writer = CImageWriter::ForFormat(format);
        EXPECT_FALSE(writer->Write(MakeGradient(200, 320), full));
        EXPECT_EQ(writer->GetError(), "No space left on device");
        std::fclose(full);
    }
}

TEST(CImageWriter, WriterCanBeReusedAfterAFailure) {
    CScratchDirectory directory;
    CPngWriter writer;
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // A 4 by 4 picture is small enough to sit in the stream's buffer, so Write can only see this
    // failure by flushing before it returns.
    EXPECT_FALSE(writer.Write(MakeGradient(4, 4), full));
    std::fclose(full);
    EXPECT_TRUE(WriteToFile(writer, MakeGradient(4, 4), directory.PathOf("ok.png")));
    // A successful write must also clear the message left by the failed one.
    EXPECT_TRUE(writer.GetError().empty());
}
