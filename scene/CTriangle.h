#pragma once

#include "scene/CSceneObject.h"

/** \brief A triangle of three corners, hit from both sides by the watertight test. */
class CTriangle : public CSceneObject {
public:
    /// The corners a, b, c; the pattern bits set.
    CTriangle(const CVector& a, const CVector& b, const CVector& c, int pattern);
    ~CTriangle() override = default;

    CTriangle* Clone() const override;

    /// Empties `text`.
    void GetBodyText(CString& text) override;
    /// "Triangle\n{\n".
    void GetHeaderText(CString& text) override;
    /// (B − A) × (C − A) normalised, for every point.
    CVector NormalAt(CVector point) override;
    /// The distance to the crossing when it is above 0.001, else 0.0; always 0.0 for a
    /// triangle without area ((B − A) × (C − A) exactly zero).
    double Intersect(const CRay& ray) override;

    /// The corner `index` (0, 1, 2).
    CVector GetCorner(int index) const;

protected:
    CTriangle(const CTriangle&) = default;

private:
    double m_corners[3][3];
    CVector m_normal;
    bool m_bFlat = true;
};
