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
    CVector GetCentre() const { return CVector(m_centreX, m_centreY, m_centreZ); }
    /// The radius squared in single precision and widened, as Intersect uses it.
    double GetRadiusSquared() const { return static_cast<double>(m_radius * m_radius); }

protected:
    CSphere(const CSphere&) = default;

private:
    // A scene may hold millions of spheres, so a sphere keeps only what it needs: the radius
    // (in the space after the base's last member), then the centre as plain numbers; the
    // radius squared is one single-precision product away.
    float m_radius = 0.0f;
    double m_centreX = 0.0;
    double m_centreY = 0.0;
    double m_centreZ = 0.0;
};
