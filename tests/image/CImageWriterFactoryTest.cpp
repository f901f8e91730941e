/*
 * Checks how a file name selects a picture format, and that a format yields the matching writer
 * class.
 */
#include "image/CImageWriterFactory.h"

#include <gtest/gtest.h>

#include <optional>

#include "image/CPngWriter.h"
#include "image/CPpmWriter.h"

TEST(CImageWriterFactory, FormatOfName) {
    struct Case {
        const char* name;
        std::optional<CImageWriter::Format> format;
    };
    // Only the ending counts, in either case: a directory called dir.ppm does not matter, and .png
    // needs nothing before it, but png without the dot is no format.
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
        EXPECT_EQ(CImageWriterFactory::FormatOfName(c.name), c.format) << c.name;
    }
}

TEST(CImageWriterFactory, ForFormat) {
    // The cast gives null for any other class. The writer is a temporary that lives until the end
    // of this statement, so the raw pointer must not be kept.
    EXPECT_NE(dynamic_cast<CPngWriter*>(
                  CImageWriterFactory::ForFormat(CImageWriter::Format::Png, 2).get()),
              nullptr);
    EXPECT_NE(
        dynamic_cast<CPpmWriter*>(CImageWriterFactory::ForFormat(CImageWriter::Format::Ppm).get()),
        nullptr);
}
