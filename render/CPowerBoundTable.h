#pragma once

#include <array>
#include <cstddef>

#include "render/CPowerBound.h"

/** \brief The power bounds of the exponents a render context has met, one table each, made when
 * first asked for, in place: shading a pixel allocates nothing. The tables stay where they are
 * while the table of them lives.
 */
class CPowerBoundTable {
public:
    /// The most exponents held; a scene with more computes the rest's powers every time.
    static constexpr std::size_t kCapacity = 8;

    /// The bounds for `exponent`; null when kCapacity others are held (the powers are then
    /// computed, which gives the same levels).
    CPowerBound* For(double exponent);

private:
    std::array<CPowerBound, kCapacity> m_bounds;
    std::size_t m_nBounds = 0;
};
