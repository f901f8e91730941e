/*
 * Decodes PNG through libpng's simplified API and PPM by hand, each into the RGB buffer of a new
 * CImageDC sized from the header.
 */
#include "tests/support/CImageReader.h"

#include <png.h>

#include <cstring>
#include <sstream>

std::unique_ptr<CImageDC> CImageReader::ReadPng(const std::string& path, std::string* error) {
    png_image image;
    // libpng expects a zeroed structure with its version set before reading begins.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        *error = image.message;
        return nullptr;
    }
    // Set between the two read calls, this makes libpng convert other pixel layouts to three bytes
    // per pixel.
    image.format = PNG_FORMAT_RGB;
    auto result =
        std::make_unique<CImageDC>(static_cast<int>(image.width), static_cast<int>(image.height));
    if (png_image_finish_read(&image, nullptr, result->GetRgb().data(), 0, nullptr) == 0) {
        *error = image.message;
        png_image_free(&image);
        return nullptr;
    }
    return result;
}

std::unique_ptr<CImageDC> CImageReader::ParsePpm(const std::string& bytes) {
    std::istringstream stream(bytes);
    std::string magic;
    int width = 0;
    int height = 0;
    int maximum = 0;
    stream >> magic >> width >> height >> maximum;
    // Exactly one whitespace byte separates the header from the pixels.
    if (!stream || magic != "P6" || maximum != 255 || width <= 0 || height <= 0 ||
        stream.get() != '\n') {
        return nullptr;
    }
    auto image = std::make_unique<CImageDC>(width, height);
    const auto offset = static_cast<std::size_t>(stream.tellg());
    // Short data and trailing bytes are both refused: for a 2 by 2 picture with the header "P6\n2
    // 2\n255\n", offset is 11 and exactly 12 bytes must follow.
    if (bytes.size() - offset != image->GetRgb().size()) {
        return nullptr;
    }
    std::memcpy(image->GetRgb().data(), bytes.data() + offset, image->GetRgb().size());
    return image;
}
