#pragma once

#include "kernel/CColour.h"

/** \brief The material of a scene object: a surface colour and six shading coefficients. */
class CMaterial {
public:
    CMaterial() = default;
    CMaterial(const CMaterial& material) = default;
    CMaterial& operator=(const CMaterial& material) = default;
    virtual ~CMaterial() = default;

    double m_ambient = 1.0;
    double m_diffuse = 1.0;
    double m_diffuseExponent = 1.0;
    double m_specular = 1.0;
    double m_specularExponent = 1.0;
    double m_reflectance = 1.0;
    CColour m_colour;
};
