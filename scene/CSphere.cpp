#include "scene/CSphere.h"

#include <cmath>

CSphere::CSphere() = default;

CSphere::CSphere(float x, float y, float z, float radius)
    : m_radius(radius),
      m_centre(static_cast<double>(x), static_cast<double>(y), static_cast<double>(z)),
      m_radiusSquared(static_cast<double>(m_radius * m_radius)) {}

CSphere::CSphere(double x, double y, double z, double radius, int pattern)
    : m_radius(static_cast<float>(radius)),
      m_centre(x, y, z),
      m_radiusSquared(static_cast<double>(m_radius * m_radius)) {
    m_pattern = pattern;
}

void CSphere::GetBodyText(CString& text) {
    text.clear();
}

void CSphere::GetHeaderText(CString& text) {
    text = u"Sphere \n{\n";
}

CVector CSphere::NormalAt(CVector point) {
    point -= m_centre;
    point.Normalise();
    return point;
}

double CSphere::Intersect(const CRay& ray) {
    CVector oc = ray.m_origin;
    oc -= m_centre;
    const double b = 2.0 * oc.Dot(ray.m_direction);
    // The radius was squared in single precision before it meets the doubles.
    const double q = oc.Dot(oc) - m_radiusSquared;
    const double disc = b * b - 4.0 * q;
    if (disc <= 0.001) {
        return 0.0;
    }
    const double s = std::sqrt(disc);
    const double nearCrossing = (-b - s) * 0.5;
    if (nearCrossing > 0.001) {
        return nearCrossing;
    }
    const double farCrossing = (s - b) * 0.5;
    if (farCrossing > 0.001) {
        return farCrossing;
    }
    return 0.0;
}

CSphere* CSphere::Clone() const {
    return new CSphere(*this);
}
