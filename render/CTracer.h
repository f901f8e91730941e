#pragma once

#include <vector>

#include "kernel/CColour.h"
#include "kernel/CRay.h"
#include "kernel/CVector.h"
#include "platform/CDC.h"
#include "platform/CRect.h"
#include "render/CCamera.h"
#include "render/CRayCounts.h"
#include "scene/CLight.h"
#include "scene/CObjectList.h"
#include "scene/CSceneObject.h"

/** \brief The render context: one scene, the image size and the reflection depth.
 *
 * It owns the objects of its list and the lights of its table; a light stored more than
 * once is deleted once. One render context serves one Render.
 */
class CTracer {
public:
    /// The deepest reflection traced. A surface shaded at this depth gets no mirror term
    /// (as if its reflectance were 0), so mirrors that face each other still end.
    static constexpr int kMaxDepth = 16;

    CTracer() = default;
    CTracer(const CTracer&) = delete;
    CTracer& operator=(const CTracer&) = delete;
    virtual ~CTracer();

    /// Builds the built-in scene and traces the pixels of `region` of a width × height image
    /// into `dc` (which may be null: then nothing is written).
    void Render(unsigned width, unsigned height, CRect region, CDC* dc);

    /// The primary ray of the pixel at `row`, `column`, from a copy of the camera.
    void MakePrimaryRay(int row, int column, CRay* ray, CCamera camera);

    /// The colour seen along `ray`; true when an object was hit.
    bool Trace(CRay ray, CColour* colour);
    /// The shaded colour of `object` at `point`, whose `normal` faces the ray.
    void Shade(CSceneObject* object, CRay ray, CVector normal, CVector point, CColour* colour);

    /// Sets one pixel of `dc` (nothing when it is null).
    void WritePixel(int x, int y, CColour colour, CDC* dc);

    /// The current reflection depth: 0 for rays from the camera.
    int GetDepth() const { return m_nDepth; }
    /// The rays this render context has traced, by kind.
    const CRayCounts& GetRayCounts() const { return m_rayCounts; }

    // Scene access, for the builders and for tests.
    CObjectList& GetObjects() { return m_objects; }
    std::vector<CLight*>& GetLights() { return m_lights; }
    const CColour& GetBackground() const { return m_background; }
    void SetBackground(const CColour& background) { m_background = background; }
    void SetSize(unsigned width, unsigned height);

private:
    // MakePrimaryRay on the camera itself, without a copy.
    void MakeRay(int row, int column, CRay* ray, const CCamera& camera) const;
    // Trace and Shade without the copies of their by-value arguments; the recursion between
    // them runs here.
    bool TraceRay(const CRay& ray, CColour* colour);
    void ShadeHit(CSceneObject* object, const CRay& ray, const CVector& normal,
                  const CVector& point, CColour* colour);

    CObjectList m_objects;
    std::vector<CLight*> m_lights;
    unsigned m_nHeight = 0;
    unsigned m_nWidth = 0;
    int m_nDepth = 0;
    CColour m_background;
    CRayCounts m_rayCounts;
};
