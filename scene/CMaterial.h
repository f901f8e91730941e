#pragma once

/** \brief The six shading coefficients of a scene object's material.
 *
 * The surface colour, which differs from object to object, the object keeps itself; the
 * coefficients, which whole fields of objects have in common, it shares (see CPatternState).
 */
class CMaterial {
public:
    CMaterial() = default;
    CMaterial(const CMaterial& material) = default;
    CMaterial& operator=(const CMaterial& material) = default;
    virtual ~CMaterial() = default;

    /// Whether every coefficient has the same bits as in `other`: a zero's sign and a NaN's
    /// payload count, so that an object reads back exactly what it was given.
    bool IsSameAs(const CMaterial& other) const;

    double m_ambient = 1.0;
    double m_diffuse = 1.0;
    double m_diffuseExponent = 1.0;
    double m_specular = 1.0;
    double m_specularExponent = 1.0;
    double m_reflectance = 1.0;
};
