/*
 * Finds an exponent by exact equality or appends it, never evicting, so a pointer once returned
 * keeps its exponent.
 */
#include "render/CPowerBoundTable.h"

CPowerBound* CPowerBoundTable::For(double exponent) {
    for (std::size_t i = 0; i < m_nBounds; ++i) {
        if (m_bounds[i].GetExponent() == exponent) {
            return &m_bounds[i];
        }
    }
    if (m_nBounds == kCapacity) {
        return nullptr;
    }
    m_bounds[m_nBounds] = CPowerBound(exponent);
    return &m_bounds[m_nBounds++];
}
