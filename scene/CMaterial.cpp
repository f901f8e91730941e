/*
 * Compares two materials coefficient by coefficient as 64-bit patterns, stopping at the first
 * difference.
 */
#include "scene/CMaterial.h"

#include <bit>
#include <cstdint>

bool CMaterial::IsSameAs(const CMaterial& other) const {
    // With ==, a NaN would differ from itself and 0.0 would equal -0.0.
    const auto same = [](double a, double b) {
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    };
    return same(m_ambient, other.m_ambient) && same(m_diffuse, other.m_diffuse) &&
           same(m_diffuseExponent, other.m_diffuseExponent) && same(m_specular, other.m_specular) &&
           same(m_specularExponent, other.m_specularExponent) &&
           same(m_reflectance, other.m_reflectance);
}
