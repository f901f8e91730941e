/*
 * Works out a triangle's normal and whether it has area once, at construction, so that a ray query
 * needs only the stored corners and the shared watertight test.
 */
#include "scene/CTriangle.h"

#include "scene/CWatertightTest.h"

CTriangle::CTriangle(const CVector& a, const CVector& b, const CVector& c, int pattern)
    : m_corners{{a.GetX(), a.GetY(), a.GetZ()},
                {b.GetX(), b.GetY(), b.GetZ()},
                {c.GetX(), c.GetY(), c.GetZ()}} {
    m_pattern = pattern;
    CVector edge(b.GetX() - a.GetX(), b.GetY() - a.GetY(), b.GetZ() - a.GetZ());
    edge.Cross(CVector(c.GetX() - a.GetX(), c.GetY() - a.GetY(), c.GetZ() - a.GetZ()));
    // True when the cross product is not zero, so true means the triangle can be hit; corners in
    // one line give false. Taken before the normalising, from the raw product.
    m_bFlat = edge.GetX() != 0.0 || edge.GetY() != 0.0 || edge.GetZ() != 0.0;
    m_normal = edge;
    m_normal.Normalise();
}

CTriangle* CTriangle::Clone() const {
    return new CTriangle(*this);
}

void CTriangle::GetBodyText(CString& text) {
    text.clear();
}

void CTriangle::GetHeaderText(CString& text) {
    text = u"Triangle\n{\n";
}

CVector CTriangle::NormalAt(CVector /*point*/) {
    return m_normal;
}

double CTriangle::Intersect(const CRay& ray) {
    if (!m_bFlat) {
        return 0.0;
    }
    CWatertightTest::SHit hit;
    // `hit` is filled only on a crossing, so the distance is read second. A crossing behind the
    // origin has a negative distance and counts as a miss.
    if (CWatertightTest(ray).Intersect(m_corners[0], m_corners[1], m_corners[2], &hit) &&
        hit.m_t > 0.001) {
        return hit.m_t;
    }
    return 0.0;
}

CVector CTriangle::GetCorner(int index) const {
    return CVector(m_corners[index][0], m_corners[index][1], m_corners[index][2]);
}
