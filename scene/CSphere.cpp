#include "scene/CSphere.h"

#include <cmath>

// A scene may hold ten million spheres: each keeps its centre, radius, colour and pattern bits
// and shares the rest, and the arena lays them out so that none straddles more than two lines.
static_assert(sizeof(CSphere) <= 72, "a sphere keeps only what varies");

CSphere::CSphere() = default;

CSphere::CSphere(float x, float y, float z, float radius)
    : m_radius(radius),
      m_centreX(static_cast<double>(x)),
      m_centreY(static_cast<double>(y)),
      m_centreZ(static_cast<double>(z)) {}

CSphere::CSphere(double x, double y, double z, double radius, int pattern)
    : m_radius(static_cast<float>(radius)), m_centreX(x), m_centreY(y), m_centreZ(z) {
    m_pattern = pattern;
}

void CSphere::GetBodyText(CString& text) {
    text.clear();
}

void CSphere::GetHeaderText(CString& text) {
    text = u"Sphere \n{\n";
}

CVector CSphere::NormalAt(CVector point) {
    point -= GetCentre();
    point.Normalise();
    return point;
}

double CSphere::Intersect(const CRay& ray) {
    return Intersect(ray, m_centreX, m_centreY, m_centreZ, GetRadiusSquared());
}

double CSphere::Intersect(const CRay& ray, double centreX, double centreY, double centreZ,
                          double radiusSquared) {
    // oc = origin − centre, and the dot products summed z, y, then x, as CVector does them.
    const CVector& origin = ray.m_origin;
    const CVector& direction = ray.m_direction;
    const double ocX = origin.GetX() - centreX;
    const double ocY = origin.GetY() - centreY;
    const double ocZ = origin.GetZ() - centreZ;
    const double b =
        2.0 * ((direction.GetZ() * ocZ + direction.GetY() * ocY) + direction.GetX() * ocX);
    // The radius was squared in single precision before it meets the doubles.
    const double q = ((ocZ * ocZ + ocY * ocY) + ocX * ocX) - radiusSquared;
    // With a unit direction the crossings solve t² + b·t + q = 0. From (0, 0, −5) along +z towards
    // a unit sphere at the origin, b = −10 and q = 24, so disc = 4 and the crossings are 4 and 6.
    const double disc = b * b - 4.0 * q;
    if (disc <= 0.001) {
        return 0.0;
    }
    const double s = std::sqrt(disc);
    const double nearCrossing = (-b - s) * 0.5;
    if (nearCrossing > 0.001) {
        return nearCrossing;
    }
    // Reached when the near crossing is behind the origin or too close, as from inside the sphere.
    const double farCrossing = (s - b) * 0.5;
    if (farCrossing > 0.001) {
        return farCrossing;
    }
    return 0.0;
}

CSphere* CSphere::Clone() const {
    return new CSphere(*this);
}
