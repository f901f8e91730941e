#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "kernel/CColour.h"
#include "kernel/CRay.h"
#include "kernel/CVector.h"
#include "platform/CDC.h"
#include "platform/CRect.h"
#include "render/CCamera.h"
#include "render/CHitShader.h"
#include "render/CPowerBoundTable.h"
#include "render/CRayCounts.h"
#include "render/CScene.h"
#include "render/CShadingSum.h"
#include "scene/CLight.h"
#include "scene/CObjectList.h"
#include "scene/CSceneObject.h"
#include "scene/CTraceDepth.h"

class CBvh;
class CPacketTracer;

/** \brief The render context: the scene it traces and the reflection depth.
 *
 * Made without a scene it traces one of its own, which Render and RenderScaled fill with the
 * built-in scene and which it deletes with itself; one such context serves one render. Made
 * for a scene, it traces that scene, which it does not own and which must outlive it.
 */
class CTracer : public CTraceDepth, public CHitShader {
public:
    /// The deepest reflection traced. A surface shaded at this depth gets no mirror term
    /// (as if its reflectance were 0), so mirrors that face each other still end.
    static constexpr int kMaxDepth = 16;

    CTracer();
    /// Traces `scene` with its camera, background and picture size.
    explicit CTracer(CScene& scene);
    CTracer(const CTracer&) = delete;
    CTracer& operator=(const CTracer&) = delete;
    virtual ~CTracer();

    /// Builds the built-in scene and traces the pixels of `region` of a width × height image
    /// into `dc` (which may be null: then nothing is written).
    void Render(unsigned width, unsigned height, CRect region, CDC* dc);
    /// Builds the built-in scene and traces the pixels of `region` of the same view drawn
    /// `scale` times larger than width × height. Each pixel is the mean of samples × samples
    /// rays on a regular grid inside it (see SampleCoordinate); scale 1 with one sample gives
    /// exactly Render's pixels. `rowsDone`, when given, is bumped after each row.
    void RenderScaled(unsigned width, unsigned height, unsigned scale, unsigned samples,
                      CRect region, CDC* dc, std::atomic<unsigned>* rowsDone = nullptr);

    /// Traces the pixels of `region` of the scene's picture drawn `scale` times larger, each
    /// the mean of samples × samples rays, as RenderScaled does, with the scene's own camera.
    void RenderRegion(unsigned scale, unsigned samples, CRect region, CDC* dc,
                      std::atomic<unsigned>* rowsDone = nullptr);

    /// The primary ray of the pixel at `row`, `column`, from a copy of the camera.
    void MakePrimaryRay(int row, int column, CRay* ray, CCamera camera);
    /// The primary ray at a fractional `row` and `column`, by the same formula; at whole
    /// numbers it is exactly the ray of that pixel.
    void MakePrimaryRay(double row, double column, CRay* ray, CCamera camera);

    /// The camera the built-in scene uses for a width × height image.
    static CCamera BuiltInCamera(unsigned width, unsigned height);
    /// Where sub-sample `sub` of `samples` across output pixel `pixel` of a picture drawn
    /// `scale` times larger falls on the camera's pixel grid (see CSampleGrid).
    static double SampleCoordinate(unsigned pixel, unsigned sub, unsigned samples, unsigned scale);

    /// The colour seen along `ray`; true when an object was hit.
    bool Trace(CRay ray, CColour* colour);
    /// The colour of a camera ray whose nearest hit was found elsewhere (see CHitShader).
    void ShadePrimary(const CRay& ray, CSceneObject* hit, double distance,
                      const SCameraHitHints* hints, CColour* colour) override;
    /// The colour along the mirror ray of a camera hit shaded elsewhere (see CHitShader).
    void ShadeCameraReflection(const CRay& reflection, CSceneObject* hit, double distance,
                               CColour* colour) override;
    /// Starts the counts of rays traced again from 0.
    void ClearRayCounts() { m_rayCounts = CRayCounts(); }
    /// Adds the rays of camera hits shaded elsewhere to this context's counts.
    void AddRayCounts(const CRayCounts& counts) override { m_rayCounts += counts; }
    /// The shaded colour of `object` at `point`, whose `normal` faces the ray.
    void Shade(CSceneObject* object, CRay ray, CVector normal, CVector point, CColour* colour);

    /// Sets one pixel of `dc` (nothing when it is null).
    void WritePixel(int x, int y, CColour colour, CDC* dc);

    /// Searches `bvh`, built over this scene or over the scene this one is a worker's copy of
    /// (MakeWorkerScene), instead of testing every object in turn; null goes back to the plain
    /// scan. The pictures are the same either way. The hierarchy must outlive its use here.
    void SetBvh(const CBvh* bvh) { m_bvh = bvh; }
    /// The object `ray` meets first, strictly between 0.001 and 999999.99, and its distance in
    /// `*distance`; of equal distances the one nearer the list's head. Null when none.
    CSceneObject* FindNearest(const CRay& ray, double* distance);

    /// The rays this render context has traced, by kind.
    const CRayCounts& GetRayCounts() const { return m_rayCounts; }

    /// Whether the render loops trace camera rays in SIMD packets where the scene allows it
    /// (see CPacketTracer); on by default. Off, every ray takes the scalar path.
    void SetPacketTracing(bool enabled) { m_bPacketTracing = enabled; }
    bool GetPacketTracing() const { return m_bPacketTracing; }

    /// Promises that the scene stays as it is, objects, lights and camera, for as long as this
    /// context renders it: what RenderRegion prepares for it is then kept for the next call
    /// (off by default, when each call prepares afresh).
    void SetSceneFixed(bool fixed);

    // Scene access, for the builders and for tests.
    CScene& GetScene() { return *m_scene; }
    CObjectList& GetObjects() { return m_scene->GetObjects(); }
    std::vector<CLight*>& GetLights() { return m_scene->GetLights(); }
    const CColour& GetBackground() const { return m_scene->GetBackground(); }
    void SetBackground(const CColour& background) { m_scene->SetBackground(background); }
    void SetSize(unsigned width, unsigned height) { m_scene->SetSize(width, height); }

private:
    // The most camera column fractions the packets keep for a region: 2 MB a thread.
    static constexpr unsigned kMaxColumnFractions = 1u << 18;
    // RenderRegion through `packets`.
    void RenderPackets(CPacketTracer& packets, unsigned scale, unsigned samples, CRect region,
                       CDC* dc, std::atomic<unsigned>* rowsDone);
    // Notes whether every object is a plain sphere or plane, whose tests have no side effects
    // (once for a fixed scene).
    void NoteScene();
    // Fills the context's own scene with the built-in one, as both render drivers begin.
    void BuildScene(unsigned width, unsigned height);
    // MakePrimaryRay on the camera itself, without a copy.
    void MakeRay(double row, double column, CRay* ray, const CCamera& camera) const;
    // Trace and Shade without the copies of their by-value arguments; the recursion between
    // them runs here.
    bool TraceRay(const CRay& ray, CColour* colour);
    // The second half of TraceRay: shades the nearest hit, `hit` at `nearest` along `ray`.
    void ShadeNearest(CSceneObject* hit, double nearest, const CRay& ray, CColour* colour);
    void ShadeHit(CSceneObject* object, const CRay& ray, const CVector& normal,
                  const CVector& point, CColour* colour);

    // The light's colour as it reaches the point the shadow ray leaves from.
    CColour LightArriving(CLight* light, CSceneObject* object, const CRay& shadowRay,
                          double distance);

    // Leaves `term` open where its power has a bound of use.
    void Open(CShadingSum::SPowerTerm& term);

    CScene m_ownScene;
    CScene* m_scene = &m_ownScene;
    const CBvh* m_bvh = nullptr;
    CRayCounts m_rayCounts;
    bool m_bPacketTracing = true;
    // While ShadePrimary shades: what was found beyond the camera hit, or null.
    const SCameraHitHints* m_hints = nullptr;
    // With the scene fixed: the packet tracer made for it, once needed.
    bool m_bSceneFixed = false;
    std::unique_ptr<CPacketTracer> m_packets;
    // The power bounds of the exponents met so far.
    CPowerBoundTable m_bounds;
    // Whether the scene's objects are all plain spheres and planes (see NoteScene), and whether
    // that has been looked at for it; whether the trace under way has shaded a surface whose
    // colour changes or draws random numbers.
    bool m_bPlainObjects = false;
    bool m_bSceneNoted = false;
    bool m_bChangingReached = false;
};
