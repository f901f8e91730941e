#pragma once

#include "scene/CSceneObject.h"

/** \brief A placeholder shape of eight corners: never hit, zero normal, written as "box". */
class CBox : public CSceneObject {
public:
    static constexpr int kCorners = 8;

    /// Eight corners at (0, 0, 0).
    CBox();
    /// Corner i is set from corners[i], in order.
    explicit CBox(const CVector* corners);
    ~CBox() override = default;

    CBox* Clone() const override;

    /// Empties `text`.
    void GetBodyText(CString& text) override;
    /// "\n\nbox\n{\n".
    void GetHeaderText(CString& text) override;
    /// (0, 0, 0).
    CVector NormalAt(CVector point) override;
    /// 0.0 for every ray.
    double Intersect(const CRay& ray) override;

    CVector GetCorner(int index) const { return m_corners[index]; }

protected:
    CBox(const CBox&) = default;

private:
    CVector m_corners[kCorners];
};
