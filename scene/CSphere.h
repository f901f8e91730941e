#pragma once

#include "scene/CSceneObject.h"

/** \brief A sphere: a centre and a single-precision radius. */
class CSphere : public CSceneObject {
public:
    /// Centre (0, 0, 0), radius 0.
    CSphere();
    /// Centre (x, y, z) widened to double; the radius as given.
    CSphere(float x, float y, float z, float radius);
    /// Centre (x, y, z); the radius narrowed to single precision; the pattern bits set.
    CSphere(double x, double y, double z, double radius, int pattern);
    ~CSphere() override = default;

    CSphere* Clone() const override;

    /// Empties `text`.
    void GetBodyText(CString& text) override;
    /// "Sphere \n{\n".
    void GetHeaderText(CString& text) override;
    /// The unit outward normal at a point of the surface.
    CVector NormalAt(CVector point) override;
    /// The distance to the first crossing beyond 0.001; the direction must be a unit vector.
    double Intersect(const CRay& ray) override;
    /// Intersect's arithmetic for a sphere given by its centre and its radius squared in single
    /// precision and widened, so that a copy of the sphere's numbers gives the very same
    /// distances.
    static double Intersect(const CRay& ray, double centreX, double centreY, double centreZ,
                            double radiusSquared);

    float GetRadius() const { return m_radius; }
    CVector GetCentre() const { return m_centre; }
    /// The radius squared in single precision and widened, as Intersect uses it.
    double GetRadiusSquared() const { return m_radiusSquared; }

protected:
    CSphere(const CSphere&) = default;

private:
    float m_radius = 0.0f;
    CVector m_centre;
    // The radius squared in single precision and widened, as Intersect uses it; the radius
    // never changes after construction.
    double m_radiusSquared = 0.0;
};
