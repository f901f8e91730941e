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

    /// Adds another render's counts to these.
    CRayCounts& operator+=(const CRayCounts& other) {
        m_nPrimary += other.m_nPrimary;
        m_nShadow += other.m_nShadow;
        m_nReflection += other.m_nReflection;
        return *this;
    }

    /// All three kinds together.
    std::uint64_t GetTotal() const { return m_nPrimary + m_nShadow + m_nReflection; }
};
