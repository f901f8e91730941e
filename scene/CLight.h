#pragma once

#include "scene/CObjectList.h"
#include "scene/CSceneObject.h"
#include "scene/CTraceDepth.h"

/** \brief A point light: a position, and the material colour as the light's colour.
 *
 * It is kept in a light table, never among the objects a ray is tested against.
 */
class CLight : public CSceneObject {
public:
    /// At (0, 0, 0).
    CLight();
    explicit CLight(CVector position);
    ~CLight() override = default;

    CLight* Clone() const override;

    /// Empties `text`.
    void GetBodyText(CString& text) override;
    /// "light {".
    void GetHeaderText(CString& text) override;
    /// 0.0: a light is never hit and never blocks.
    double Intersect(const CRay& ray) override;

    /// Fills `ray` from `point` toward the light (unit direction); returns the distance.
    double MakeShadowRay(const CVector& point, CRay* ray);
    /// The light's colour as it arrives at the shaded point: shadow-tested only at depth 0.
    CColour Illumination(CSceneObject* object, const CRay& shadowRay, double distance,
                         const CObjectList& objects, const CTraceDepth* tracer);
    /// The light's colour, or black when an object lies strictly between 0.001 and `distance`.
    CColour ShadowTest(CSceneObject* object, const CRay& shadowRay, double distance,
                       const CObjectList& objects);

    CVector GetPosition() const { return m_position; }

protected:
    CLight(const CLight&) = default;

private:
    CVector m_position;
};
