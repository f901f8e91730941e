#pragma once

#include <cstdint>

/** \brief A rectangle of pixels: columns left up to right, rows top up to bottom, both exclusive.
 */
struct CRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};
