#include "scene/CWatertightTest.h"

#include <cmath>
#include <limits>

namespace {

// Whether the three numbers are all above zero or all below it.
bool OneSide(double a, double b, double c) {
    return (a > 0.0 && b > 0.0 && c > 0.0) || (a < 0.0 && b < 0.0 && c < 0.0);
}

}  // namespace

CWatertightTest::CWatertightTest(const CRay& ray) {
    const double direction[3] = {ray.m_direction.GetX(), ray.m_direction.GetY(),
                                 ray.m_direction.GetZ()};
    m_origin[0] = ray.m_origin.GetX();
    m_origin[1] = ray.m_origin.GetY();
    m_origin[2] = ray.m_origin.GetZ();
    // A later axis wins only when strictly larger.
    int kz = 0;
    if (std::fabs(direction[1]) > std::fabs(direction[kz])) {
        kz = 1;
    }
    if (std::fabs(direction[2]) > std::fabs(direction[kz])) {
        kz = 2;
    }
    int kx = kz + 1 == 3 ? 0 : kz + 1;
    int ky = kx + 1 == 3 ? 0 : kx + 1;
    // Keeps the triangle's winding the same whichever way the ray points along kz.
    if (direction[kz] < 0.0) {
        const int swap = kx;
        kx = ky;
        ky = swap;
    }
    m_kx = kx;
    m_ky = ky;
    m_kz = kz;
    m_sx = direction[kx] / direction[kz];
    m_sy = direction[ky] / direction[kz];
    m_sz = 1.0 / direction[kz];
}

bool CWatertightTest::Intersect(const double* a, const double* b, const double* c,
                                SHit* hit) const {
    const int kx = m_kx;
    const int ky = m_ky;
    const int kz = m_kz;
    const double aX = a[kx] - m_origin[kx];
    const double aY = a[ky] - m_origin[ky];
    const double aZ = a[kz] - m_origin[kz];
    const double bX = b[kx] - m_origin[kx];
    const double bY = b[ky] - m_origin[ky];
    const double bZ = b[kz] - m_origin[kz];
    const double cX = c[kx] - m_origin[kx];
    const double cY = c[ky] - m_origin[ky];
    const double cZ = c[kz] - m_origin[kz];

    const double ax = aX - m_sx * aZ;
    const double ay = aY - m_sy * aZ;
    const double bx = bX - m_sx * bZ;
    const double by = bY - m_sy * bZ;
    const double cx = cX - m_sx * cZ;
    const double cy = cY - m_sy * cZ;
    // With every corner on one side of the ray the ray passes beside the triangle of these
    // corners. The weights still agree in sign there only when products of nearly parallel
    // corners round to one number, that is when the ray lies in the face's plane to within
    // rounding; the crossing such weights give may lie anywhere along the plane, so it is a
    // miss. Every crossing kept has corners on both sides, which a hierarchy's boxes bound.
    if (OneSide(ax, bx, cx) || OneSide(ay, by, cy)) {
        return false;
    }

    const double u = cx * by - cy * bx;
    const double v = ax * cy - ay * cx;
    const double w = bx * ay - by * ax;
    if ((u < 0.0 || v < 0.0 || w < 0.0) && (u > 0.0 || v > 0.0 || w > 0.0)) {
        return false;
    }
    const double det = (u + v) + w;
    // Weights that sum below the least normal double (0 among them) give a distance that
    // their products' underflow may have moved by up to half a unit: a miss.
    if (!(std::fabs(det) >= std::numeric_limits<double>::min())) {
        return false;
    }
    const double t = (u * (m_sz * aZ) + v * (m_sz * bZ)) + w * (m_sz * cZ);
    hit->m_t = t / det;
    hit->m_u = u;
    hit->m_v = v;
    hit->m_w = w;
    return true;
}
