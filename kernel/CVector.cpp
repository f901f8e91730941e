/*
 * Computes the longer vector operations: Cross overwrites its own vector, while the others return
 * a new one.
 */
#include "kernel/CVector.h"

CVector CVector::Cross(CVector v) {
    // Each product needs the old components, so nothing is stored until all three are known.
    const double x = m_y * v.m_z - m_z * v.m_y;
    const double y = m_z * v.m_x - m_x * v.m_z;
    const double z = m_x * v.m_y - m_y * v.m_x;
    m_x = x;
    m_y = y;
    m_z = z;
    return *this;
}

CVector CVector::Min(const CVector& v) const {
    return CVector(m_x < v.m_x ? m_x : v.m_x, m_y < v.m_y ? m_y : v.m_y, m_z < v.m_z ? m_z : v.m_z);
}

CVector CVector::Max(const CVector& v) const {
    return CVector(m_x > v.m_x ? m_x : v.m_x, m_y > v.m_y ? m_y : v.m_y, m_z > v.m_z ? m_z : v.m_z);
}

CVector CVector::Rotate(float a, float b, float c, float d) const {
    const double da = a;
    const double db = b;
    const double dc = c;
    const double dd = d;
    // With a = d = 1 and b = c = 0, (1, 2, 3) becomes (1, 3, -2).
    const double z = da * m_z + db * m_x;
    return CVector(da * m_x - db * m_z, dd * z - dc * m_y, -dd * m_y - dc * z);
}
