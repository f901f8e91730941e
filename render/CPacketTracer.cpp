/*
 * Flattens a scene of plain spheres and planes into parallel arrays of doubles for SIMD kernels,
 * and forwards ray batches to those kernels. The constructor does the work that is the same for
 * every ray: each object gets one entry per array, in list order, so one index finds an object,
 * its surface and its terms. Pointers to the arrays then go into m_kernelScene, which the batch
 * methods pass on. For one batch FindHits comes first, ShadeHits reads its hits,
 * FindReflectionHits follows the mirror rays ShadeHits leaves, and ToColours runs once the colours
 * are filled in.
 */
#include "render/CPacketTracer.h"

#include <cassert>
#include <typeinfo>

#include "kernel/CColour.h"
#include "render/CScene.h"
#include "scene/CPlane.h"
#include "scene/CSphere.h"

// An empty object list passes. A null entry is refused before typeid dereferences it, which would
// throw std::bad_typeid.
bool CPacketTracer::CanTrace(const CScene& scene) {
    for (const CSceneObject* object : scene.GetObjects()) {
        // Exactly these classes: a derived one could intersect differently. Each has one type
        // record (its virtual functions are defined out of line), so addresses compare.
        if (object == nullptr ||
            (&typeid(*object) != &typeid(CSphere) && &typeid(*object) != &typeid(CPlane))) {
            return false;
        }
    }
    return true;
}

CPacketTracer::CPacketTracer(const CScene& scene)
    : m_scene(scene),
      m_width(static_cast<double>(scene.GetWidth())),
      m_height(static_cast<double>(scene.GetHeight())),
      m_halfWidth(m_width * 0.5),
      m_halfHeight(m_height * 0.5) {
    assert(CanTrace(scene));
    // The kernels are fixed here for this tracer's lifetime; a later ForceTarget affects only
    // tracers made after it.
    UseChosenKernels();
    const CCamera& camera = scene.GetCamera();
    const CVector& eye = camera.m_eye;
    const std::size_t count = scene.GetObjects().GetCount();
    m_objects.reserve(count);
    m_kinds.reserve(count);
    m_termX.reserve(count);
    m_termY.reserve(count);
    m_termZ.reserve(count);
    m_termW.reserve(count);
    m_shapeX.reserve(count);
    m_shapeY.reserve(count);
    m_shapeZ.reserve(count);
    m_shapeW.reserve(count);
    m_normalX.reserve(count);
    m_normalY.reserve(count);
    m_normalZ.reserve(count);
    m_tileSpacing.reserve(count);
    m_tileReciprocal.reserve(count);
    m_surfaces.reserve(count);
    for (CSceneObject* object : scene.GetObjects()) {
        m_objects.push_back(object);
        // The classes do not override the getters, so these are the numbers shading reads.
        const int pattern = object->GetPattern();
        const bool tiles = (pattern & CSceneObject::PATTERN_TILES) != 0;
        const CSceneObject::STileGrid grid = object->GetTileGrid();
        // A grid switched off gives black everywhere; one whose spacing is not positive is left
        // to TileColour itself.
        const bool tileGrid = tiles && (!grid.m_bEnabled || grid.m_nSpacing > 0);
        // With tiles on, an enabled grid of spacing 20 stores 20 and 0.05. A disabled grid stores
        // 0 and 0 but still counts as tileGrid, with default colours. An enabled grid of spacing 0
        // clears both flags, so the reciprocal below never divides by zero.
        const bool gridFound = tileGrid && grid.m_bEnabled;
        // The initialisers are positional and must follow SSurface's declaration order;
        // neighbouring doubles swapped by mistake would still compile.
        m_surfaces.push_back(SSurface{
            object->GetAmbient(), object->GetDiffuse(), object->GetDiffuseExponent(),
            object->GetSpecular(), object->GetSpecularExponent(), object->GetReflectance(),
            (pattern & (CSceneObject::PATTERN_WOOD | CSceneObject::PATTERN_NOISE)) == 0, tiles,
            object->GetColour(), tileGrid, grid.m_bEnabled ? grid.m_tileColour : CColour(),
            grid.m_bEnabled ? grid.m_lineColour : CColour(),
            m_bounds.For(object->GetDiffuseExponent()),
            m_bounds.For(object->GetSpecularExponent())});
        const double spacing = gridFound ? static_cast<double>(grid.m_nSpacing) : 0.0;
        m_tileSpacing.push_back(spacing);
        m_tileReciprocal.push_back(gridFound ? 1.0 / spacing : 0.0);
        // Whatever is not a sphere is cast to CPlane unchecked, which holds only because CanTrace
        // accepted the scene.
        if (const auto* sphere = dynamic_cast<const CSphere*>(object)) {
            // As CSphere::Intersect computes them for a ray from the eye.
            CVector oc = eye;
            oc -= sphere->GetCentre();
            const float radius = sphere->GetRadius();
            // The radius is squared in float and only then widened; squaring in double could
            // change the low bits and so the pixels.
            const double q = oc.Dot(oc) - static_cast<double>(radius * radius);
            m_kinds.push_back(kSphere);
            m_termX.push_back(oc.GetX());
            m_termY.push_back(oc.GetY());
            m_termZ.push_back(oc.GetZ());
            // The 4c of the discriminant b² − 4c for a unit direction: an eye 5 from the centre of
            // a sphere of radius 3 gives 4 × (25 − 9) = 64. It is negative when the eye is inside.
            m_termW.push_back(4.0 * q);
            const CVector centre = sphere->GetCentre();
            m_shapeX.push_back(centre.GetX());
            m_shapeY.push_back(centre.GetY());
            m_shapeZ.push_back(centre.GetZ());
            m_shapeW.push_back(static_cast<double>(radius * radius));
            m_normalX.push_back(centre.GetX());
            m_normalY.push_back(centre.GetY());
            m_normalZ.push_back(centre.GetZ());
        } else {
            // As CPlane::Intersect computes them for a ray from the eye.
            const auto* plane = static_cast<const CPlane*>(object);
            CVector normal = plane->GetNormal();
            normal.Normalise();
            m_kinds.push_back(kPlane);
            m_termX.push_back(normal.GetX());
            m_termY.push_back(normal.GetY());
            m_termZ.push_back(normal.GetZ());
            // Dividing this by normal · direction gives the distance: normal (0, 1, 0), offset −2
            // and eye height 1 give −3, so a ray with y direction −0.5 hits at 6.
            m_termW.push_back(plane->GetOffset() - normal.Dot(eye));
            m_shapeX.push_back(normal.GetX());
            m_shapeY.push_back(normal.GetY());
            m_shapeZ.push_back(normal.GetZ());
            m_shapeW.push_back(plane->GetOffset());
            // Kept at its stored length, unlike the shape terms: a normal of (0, 2, 0) stays so
            // here.
            const CVector raw = plane->GetNormal();
            m_normalX.push_back(raw.GetX());
            m_normalY.push_back(raw.GetY());
            m_normalZ.push_back(raw.GetZ());
        }
    }

    m_kernelScene.m_view = camera.m_direction;
    m_kernelScene.m_vertical = camera.m_vertical;
    m_kernelScene.m_horizontal = camera.m_horizontal;
    m_kernelScene.m_nObjects = count;
    // Pointers are taken only after the last push_back, since growing a vector could move its
    // data.
    m_kernelScene.m_kinds = m_kinds.data();
    m_kernelScene.m_termX = m_termX.data();
    m_kernelScene.m_termY = m_termY.data();
    m_kernelScene.m_termZ = m_termZ.data();
    m_kernelScene.m_termW = m_termW.data();
    m_kernelScene.m_shapeX = m_shapeX.data();
    m_kernelScene.m_shapeY = m_shapeY.data();
    m_kernelScene.m_shapeZ = m_shapeZ.data();
    m_kernelScene.m_shapeW = m_shapeW.data();
    m_kernelScene.m_normalX = m_normalX.data();
    m_kernelScene.m_normalY = m_normalY.data();
    m_kernelScene.m_normalZ = m_normalZ.data();
    m_kernelScene.m_tileSpacing = m_tileSpacing.data();
    m_kernelScene.m_tileReciprocal = m_tileReciprocal.data();
    m_kernelScene.m_eye = eye;
    // Shading tests the first light of the table first; with one light stored twice, as the
    // scene builders store it, that is the only shadow test of a camera hit.
    const std::vector<CLight*>& lights = scene.GetLights();
    // Otherwise m_light stays null and RenderRegion gives the render context no shadow hints. With
    // three or more entries shadows are tested here, but m_bShading stays false.
    if (lights.size() >= 2 && lights[0] != nullptr && count > 0) {
        m_light = lights[0];
        m_kernelScene.m_bShadows = true;
        m_kernelScene.m_light = m_light->GetPosition();
        // Shading visits every entry but the last: with two, only the one tested here.
        m_bShading = lights.size() == 2;
        const CColour& shining = m_light->GetColour();
        m_lightRed = shining.GetRedLevel();
        m_lightGreen = shining.GetGreenLevel();
        m_lightBlue = shining.GetBlueLevel();
        // A black light adds nothing, not even a reflection.
        m_bLightShines = m_lightRed != 0.0f || m_lightGreen != 0.0f || m_lightBlue != 0.0f;
    }
    m_reflectsHere.reserve(count);
    // A separate pass, because m_bLightShines is known only once the light has been read.
    for (const SSurface& surface : m_surfaces) {
        m_reflectsHere.push_back(
            m_bLightShines && surface.m_bShadedHere && surface.m_reflectance > 0.0 ? 1.0 : 0.0);
    }
    m_kernelScene.m_reflectsHere = m_reflectsHere.data();
}

void CPacketTracer::FindHits(SKernelBatch& batch) const {
    m_findHits(m_kernelScene, &batch);
}

void CPacketTracer::ShadeHits(SKernelBatch& batch) const {
    assert(m_kernelScene.m_bShadows);
    m_shadeHits(m_kernelScene, &batch);
}

void CPacketTracer::FindReflectionHits(SKernelBatch& batch) const {
    m_findReflectionHits(m_kernelScene, &batch);
}

void CPacketTracer::ToColours(SKernelBatch& batch) const {
    m_toColours(m_kernelScene, &batch);
}
