#include "scene/CPlane.h"

CPlane::CPlane() {
    UpdateUnitNormal();
}

CPlane::CPlane(float a, float b, float c, float d) {
    SetEquation(a, b, c, d);
}

CPlane::CPlane(float a, float b, float c, float d, int pattern) {
    SetEquation(a, b, c, d);
    m_pattern = pattern;
}

void CPlane::GetBodyText(CString& text) {
    text.clear();
}

void CPlane::GetHeaderText(CString& text) {
    text = u"Plane\n{\n";
}

CVector CPlane::NormalAt(CVector /*point*/) {
    return GetNormal();
}

double CPlane::Intersect(const CRay& ray) {
    const CVector& normal = m_unitNormal;
    const double vd = normal.Dot(ray.m_direction);
    // A zero normal gives NaN here, which no caller counts as a hit.
    if (vd <= 0.001) {
        return 0.0;
    }
    const double t = (m_offset - normal.Dot(ray.m_origin)) / vd;
    if (t < 0.0) {
        return 0.0;
    }
    return t;
}

void CPlane::SetEquation(float a, float b, float c, float d) {
    m_normalX = static_cast<double>(a);
    m_normalY = static_cast<double>(b);
    m_normalZ = static_cast<double>(c);
    m_offset = static_cast<double>(-d);
    UpdateUnitNormal();
}

CVector CPlane::GetNormal() const {
    return CVector(m_normalX, m_normalY, m_normalZ);
}

void CPlane::UpdateUnitNormal() {
    m_unitNormal = GetNormal();
    // A zero normal becomes NaN here, as it always would: such a plane is never hit.
    m_unitNormal.Normalise();
}

CPlane* CPlane::Clone() const {
    return new CPlane(*this);
}
