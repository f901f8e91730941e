#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/CVector.h"
#include "platform/CDC.h"
#include "platform/CRect.h"

class CLight;
class CScene;
class CSceneObject;
class CTracer;

/** \brief Traces a scene's camera rays in SIMD packets and hands each hit to the render context.
 *
 * The camera rays and their nearest-hit search over the object list run several rays at once,
 * with the very operations, in the very order, of the scalar code: IEEE addition,
 * multiplication, division and square root round the same in every lane, and nothing is fused.
 * Each ray is then shaded on its own by the render context, in the scalar loops' order, so
 * patterns that draw random numbers or keep state see the same sequence of calls. The pixels
 * are therefore exactly those of the scalar path.
 *
 * Only scenes whose objects are all plain spheres and planes take this path (see CanTrace):
 * their intersections have no side effects, so testing them early changes nothing.
 */
class CPacketTracer {
public:
    /// Rays traced by one call of the SIMD kernel: a whole number of packets on every target.
    static constexpr std::size_t kBatchRays = 16;

    /// The numbers the SIMD kernel reads: the camera, and per object, in list order, the terms
    /// of its intersection that are the same for every ray from the eye.
    struct SKernelScene {
        CVector m_view;
        CVector m_vertical;
        CVector m_horizontal;
        std::size_t m_nObjects = 0;
        // Per object: its kind, and for a sphere eye − centre and 4 × (|eye − centre|² − r²),
        // for a plane the unit normal and offset − normal · eye.
        const int* m_kinds = nullptr;
        const double* m_termX = nullptr;
        const double* m_termY = nullptr;
        const double* m_termZ = nullptr;
        const double* m_termW = nullptr;
        // Per object, for rays from anywhere: a sphere's centre and single-precision radius
        // squared, a plane's unit normal and offset.
        const double* m_shapeX = nullptr;
        const double* m_shapeY = nullptr;
        const double* m_shapeZ = nullptr;
        const double* m_shapeW = nullptr;
        CVector m_eye;
        // Whether camera hits are shadow-tested here, toward the light at m_light.
        bool m_bShadows = false;
        CVector m_light;
    };

    /// One batch of camera rays: the camera's row and column fractions in (see RowFraction and
    /// ColumnFraction), unit directions and nearest hits out.
    struct SKernelBatch {
        alignas(64) double m_rowFraction[kBatchRays];
        alignas(64) double m_columnFraction[kBatchRays];
        alignas(64) double m_directionX[kBatchRays];
        alignas(64) double m_directionY[kBatchRays];
        alignas(64) double m_directionZ[kBatchRays];
        alignas(64) double m_nearest[kBatchRays];
        // The list index of the nearest object, or −1 when none is hit.
        alignas(64) double m_hit[kBatchRays];
        // For a hit: the hit point; when the scene's shadows are tested here, the shadow ray's
        // unit direction and 1 when an object blocks it (else 0).
        alignas(64) double m_pointX[kBatchRays];
        alignas(64) double m_pointY[kBatchRays];
        alignas(64) double m_pointZ[kBatchRays];
        alignas(64) double m_shadowX[kBatchRays];
        alignas(64) double m_shadowY[kBatchRays];
        alignas(64) double m_shadowZ[kBatchRays];
        alignas(64) double m_blocked[kBatchRays];
    };

    enum EObjectKind : int { kSphere = 0, kPlane = 1 };

    /// True when every object of `scene` is a plain sphere or plane.
    static bool CanTrace(const CScene& scene);

    /// Prepares the per-object terms of `scene`, which CanTrace accepts and which must outlive
    /// this tracer and stay unchanged while it renders.
    explicit CPacketTracer(const CScene& scene);

    /// Traces `region` of the scene's picture drawn `scale` times larger, each pixel the mean of
    /// samples × samples rays, exactly as CTracer::RenderRegion does, shading through `tracer`.
    void RenderRegion(CTracer& tracer, unsigned scale, unsigned samples, CRect region, CDC* dc,
                      std::atomic<unsigned>* rowsDone);

    /// Fills the directions and nearest hits of one batch with the chosen SIMD target.
    void FindHits(SKernelBatch& batch) const;
    /// The fractions by which a camera ray at `row`, `column` takes the camera's row and column
    /// steps: the divisions CTracer::MakeRay makes, made once for a whole row or column.
    double RowFraction(double row) const { return (row - m_halfWidth) / m_width; }
    double ColumnFraction(double column) const { return (column - m_halfHeight) / m_height; }

    // The SIMD targets: each one this build has and this machine runs, best first.
    /// The targets that can be forced.
    static std::vector<std::int64_t> GetTargets();
    /// Makes the packet tracers made from now on use `target` (one of GetTargets), or, with 0,
    /// the best; false, and nothing changed, for a target this machine cannot run.
    static bool ForceTarget(std::int64_t target);
    /// The target new packet tracers run on.
    static std::int64_t GetChosenTarget();
    /// A target's short name, such as "AVX2".
    static const char* GetTargetName(std::int64_t target);

private:
    const CScene& m_scene;
    // The row is centred on half the width and the column on half the height.
    double m_width;
    double m_height;
    double m_halfWidth;
    double m_halfHeight;
    std::vector<CSceneObject*> m_objects;
    std::vector<int> m_kinds;
    std::vector<double> m_termX;
    std::vector<double> m_termY;
    std::vector<double> m_termZ;
    std::vector<double> m_termW;
    std::vector<double> m_shapeX;
    std::vector<double> m_shapeY;
    std::vector<double> m_shapeZ;
    std::vector<double> m_shapeW;
    // The light whose shadows the kernel tests, or null.
    CLight* m_light = nullptr;
    SKernelScene m_kernelScene;
    void (*m_findHits)(const SKernelScene&, SKernelBatch*);
};
