#pragma once

#include <cstdint>
#include <vector>

#include "platform/CImageDC.h"

// A copy of an image's bytes, which the test macros compare and print as a container.
inline std::vector<std::uint8_t> Pixels(const CImageDC& image) {
    const auto rgb = image.GetRgb();
    return {rgb.begin(), rgb.end()};
}
