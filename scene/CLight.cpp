/*
 * Decides how much light from one position reaches a shaded point. MakeShadowRay aims a ray from
 * the point at the light and returns how far away it is; Illumination then needs that same ray and
 * distance together to choose between the full colour and black.
 */
#include "scene/CLight.h"

CLight::CLight() = default;

CLight::CLight(CVector position) : m_position(position) {}

void CLight::GetBodyText(CString& text) {
    text.clear();
}

void CLight::GetHeaderText(CString& text) {
    text = u"light {";
}

double CLight::Intersect(const CRay& /*ray*/) {
    return 0.0;
}

double CLight::MakeShadowRay(const CVector& point, CRay* ray) {
    ray->m_origin = point;
    CVector direction = m_position;
    direction -= point;
    // Measured before Normalise, which makes the length 1: from the origin, a light at (0, 3, 4)
    // gives distance 5 and direction (0, 0.6, 0.8).
    const double distance = direction.Length();
    direction.Normalise();
    ray->m_direction = direction;
    return distance;
}

CColour CLight::Illumination(CSceneObject* object, const CRay& shadowRay, double distance,
                             const CObjectList& objects, const CTraceDepth* tracer) {
    // Points seen in a reflection are never in shadow.
    if (tracer->GetDepth() != 0) {
        return GetColour();
    }
    return ShadowTest(object, shadowRay, distance, objects);
}

CColour CLight::ShadowTest(CSceneObject* /*object*/, const CRay& shadowRay, double distance,
                           const CObjectList& objects) {
    if (objects.IsEmpty()) {
        return GetColour();
    }
    for (CSceneObject* blocker : objects) {
        if (blocker->IsBlocking(shadowRay, distance)) {
            return CColour(0.0f, 0.0f, 0.0f);
        }
    }
    return GetColour();
}

CLight* CLight::Clone() const {
    return new CLight(*this);
}
