#pragma once

#include "kernel/CColour.h"
#include "kernel/CRay.h"
#include "kernel/CVector.h"
#include "render/CRayCounts.h"

class CLight;
class CSceneObject;

/** \brief What the packet tracer asks of the render context: the shading of the camera hits it
 * does not shade itself, and the counts of the rays it traced.
 *
 * The render context implements it, so that the packet tracer needs nothing else of it.
 */
class CHitShader {
public:
    /// What the packet tracer found beyond a camera hit, for shading to use in place of its own
    /// work: the light whose shadow test is given (null: none), the shadow ray's unit direction
    /// exactly as CLight::MakeShadowRay builds it, and whether CLight::ShadowTest finds a
    /// blocker.
    struct SCameraHitHints {
        const CLight* m_light;
        CVector m_shadowDirection;
        bool m_bBlocked;
    };

    /// The colour of a camera ray whose nearest hit was found elsewhere: `hit` at `distance`
    /// along it, or none when `hit` is null. Counted and shaded as the render loops trace a
    /// camera ray, from depth 0, taking what `hints` (which may be null) give.
    virtual void ShadePrimary(const CRay& ray, CSceneObject* hit, double distance,
                              const SCameraHitHints* hints, CColour* colour) = 0;
    /// The colour seen along the mirror ray of a camera hit shaded elsewhere, whose nearest
    /// hit, `hit` at `distance` (or none when `hit` is null), was found elsewhere too: shaded
    /// and counted exactly as shading a camera hit traces its reflection, at depth 1.
    virtual void ShadeCameraReflection(const CRay& reflection, CSceneObject* hit, double distance,
                                       CColour* colour) = 0;
    /// Adds the rays of camera hits shaded elsewhere to the context's counts.
    virtual void AddRayCounts(const CRayCounts& counts) = 0;

protected:
    CHitShader() = default;
    CHitShader(const CHitShader&) = default;
    CHitShader& operator=(const CHitShader&) = default;
    ~CHitShader() = default;
};
