#pragma once

#include "scene/CSceneObject.h"

/** \brief A one-sided infinite plane a·x + b·y + c·z + d = 0, hit only along its normal. */
class CPlane : public CSceneObject {
public:
    /// All four coefficients 0.
    CPlane();
    CPlane(float a, float b, float c, float d);
    CPlane(float a, float b, float c, float d, int pattern);
    ~CPlane() override = default;

    CPlane* Clone() const override;

    /// Empties `text`.
    void GetBodyText(CString& text) override;
    /// "Plane\n{\n".
    void GetHeaderText(CString& text) override;
    /// The stored normal, unnormalised, for every point.
    CVector NormalAt(CVector point) override;
    /// The distance to the plane along the ray, or 0.0 when it is behind, parallel or against.
    double Intersect(const CRay& ray) override;

    /// Stores the normal (a, b, c) and the offset −d, negated in single precision.
    void SetEquation(float a, float b, float c, float d);
    /// The stored normal (a, b, c).
    CVector GetNormal() const;
    double GetOffset() const { return m_offset; }

protected:
    CPlane(const CPlane&) = default;

private:
    double m_normalX = 0.0;
    double m_normalY = 0.0;
    double m_normalZ = 0.0;
    double m_offset = 0.0;
    // The stored normal normalised, for Intersect: the same Normalise of the same numbers
    // that every call would make, done once whenever the equation is set.
    CVector m_unitNormal;

    void UpdateUnitNormal();
};
