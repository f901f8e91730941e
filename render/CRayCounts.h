#pragma once

#include <cstdint>

/** \brief How many rays of each kind a render traced.
 *
 * Primary rays come from the camera, one per pixel; shadow rays are the shadow tests run
 * toward a light; reflection rays are the mirror rays traced from a hit.
 */
struct CRayCounts {
    std::uint64_t m_nPrimary = 0;
    std::uint64_t m_nShadow = 0;
    std::uint64_t m_nReflection = 0;
    /// Mirror rays not traced again: each light's pass at a point traces the same mirror ray,
    /// and where that trace reached nothing that changes or draws random numbers, the colour
    /// it gave stands for the repeats. Not among the rays traced.
    std::uint64_t m_nReflectionReused = 0;

    /// Adds another render's counts to these.
    CRayCounts& operator+=(const CRayCounts& other) {
        m_nPrimary += other.m_nPrimary;
        m_nShadow += other.m_nShadow;
        m_nReflection += other.m_nReflection;
        m_nReflectionReused += other.m_nReflectionReused;
        return *this;
    }

    /// All three kinds together.
    std::uint64_t GetTotal() const { return m_nPrimary + m_nShadow + m_nReflection; }
};
