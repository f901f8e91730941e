/*
 * Stores eight corners, while Intersect stays at 0.0, below the 0.001 that CLight::ShadowTest
 * requires, so a box casts no shadow.
 */
#include "scene/CBox.h"

CBox::CBox() = default;

// `corners` must point to at least kCorners vectors.
CBox::CBox(const CVector* corners) {
    for (int i = 0; i < kCorners; ++i) {
        m_corners[i] = corners[i];
    }
}

void CBox::GetBodyText(CString& text) {
    text.clear();
}

void CBox::GetHeaderText(CString& text) {
    text = u"\n\nbox\n{\n";
}

CVector CBox::NormalAt(CVector /*point*/) {
    return CVector(0.0, 0.0, 0.0);
}

double CBox::Intersect(const CRay& /*ray*/) {
    return 0.0;
}

CBox* CBox::Clone() const {
    return new CBox(*this);
}
