#pragma once

#include "kernel/CRay.h"

/** \brief The watertight ray–triangle test (Woop, Benthin and Wald), in double precision.
 *
 * What depends on the ray alone (the axes and the shear) is worked out once, when the test is
 * made for a ray; each triangle then costs the rest. Every step is one rounded double
 * operation, in the order the scene section of the README gives, so that every path that tests
 * a triangle (the triangle object, a mesh's plain scan, the triangle hierarchy) gets the same
 * bits.
 */
class CWatertightTest {
public:
    /// What a crossing gives: the distance and the three unnormalised weights of the corners
    /// (U for the first corner, V the second, W the third), all of one sign.
    struct SHit {
        double m_t;
        double m_u;
        double m_v;
        double m_w;
    };

    /// The ray's part of the test: the axes and the shear of `ray`'s direction.
    explicit CWatertightTest(const CRay& ray);

    /// Whether the ray's line crosses the triangle of corners `a`, `b`, `c` (x, y, z each);
    /// then `*hit` holds the distance, which may be any number (the caller keeps only those
    /// above 0.001), and the weights. False on a miss, when `*hit` is left as it was; a ray
    /// with every corner on one side of it, and weights summing to a subnormal number, are
    /// misses too, so that every crossing lies within the bounds of the corners.
    bool Intersect(const double* a, const double* b, const double* c, SHit* hit) const;

    /// The largest axis of the direction, and the two after it (swapped when the direction
    /// points down that axis), as the test names them kz, kx and ky.
    int GetAxisZ() const { return m_kz; }
    int GetAxisX() const { return m_kx; }
    int GetAxisY() const { return m_ky; }
    /// The shear: D[kx] / D[kz], D[ky] / D[kz] and 1 / D[kz].
    double GetShearX() const { return m_sx; }
    double GetShearY() const { return m_sy; }
    double GetShearZ() const { return m_sz; }
    /// The ray's origin, x, y, z.
    const double* GetOrigin() const { return m_origin; }

private:
    double m_origin[3];
    int m_kx;
    int m_ky;
    int m_kz;
    double m_sx;
    double m_sy;
    double m_sz;
};
