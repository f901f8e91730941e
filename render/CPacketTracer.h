#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/CColour.h"
#include "kernel/CVector.h"
#include "platform/CDC.h"
#include "platform/CRect.h"
#include "render/CPowerBoundTable.h"
#include "render/CRayCounts.h"

class CLight;
class CScene;
class CSceneObject;
class CHitShader;

/** \brief Traces a scene's camera rays in SIMD packets and hands each hit to the render context.
 *
 * The camera rays and their nearest-hit search over the object list run several rays at once,
 * with the very operations, in the very order, of the scalar code: IEEE addition,
 * multiplication, division and square root round the same in every lane, and nothing is fused.
 * Where the scene has one light, the camera hits on surfaces whose colour lookups change
 * nothing are shaded here: normals, cosines and mirror directions in SIMD, the material read
 * once, pow per lane, and the mirror rays' nearest hits searched in SIMD. Every other hit is
 * shaded by the render context, and every mirror hit is, in the scalar loops' order, so patterns
 * that draw random numbers or keep state see the same sequence of calls. The colours become
 * bytes in SIMD as CColour makes them. The pixels and ray counts are therefore exactly those of
 * the scalar path.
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
        // Per object, for its normal: a sphere's centre, a plane's normal as NormalAt gives it.
        const double* m_normalX = nullptr;
        const double* m_normalY = nullptr;
        const double* m_normalZ = nullptr;
        // Per object: the spacing of its tile grid and its reciprocal where ShadeHits finds the
        // tiles, else 0.
        const double* m_tileSpacing = nullptr;
        const double* m_tileReciprocal = nullptr;
        // Per object: 1 where an unblocked camera hit on it is shaded by the packet tracer and
        // traces a mirror ray, else 0.
        const double* m_reflectsHere = nullptr;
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
        // Filled by ShadeHits for the hits of a batch whose shadows were tested: the surface
        // normal's cosines with the shadow ray and the unit mirror direction, as shading a
        // camera hit with one light computes them.
        alignas(64) double m_diffuseCosine[kBatchRays];
        alignas(64) double m_specularCosine[kBatchRays];
        alignas(64) double m_reflectionX[kBatchRays];
        alignas(64) double m_reflectionY[kBatchRays];
        alignas(64) double m_reflectionZ[kBatchRays];
        // From ShadeHits: 1 where the hit point of an object with a tile spacing
        // (m_tileSpacing) lies on a tile, 0 where it lies on a line, as TileColour decides.
        alignas(64) double m_tile[kBatchRays];
        // From ShadeHits: 1 where the camera hit's mirror ray is traced (else 0), as
        // m_reflectsHere and m_blocked tell; and, from FindReflectionHits, that ray's nearest
        // hit as m_hit and m_nearest give the camera's.
        alignas(64) double m_reflects[kBatchRays];
        alignas(64) double m_reflectionHit[kBatchRays];
        alignas(64) double m_reflectionNearest[kBatchRays];
        // Each ray's colour: its levels before narrowing in, as CColour's level constructor
        // takes them; ToColours gives the clamped single-precision levels and the colour as
        // a device context takes it, exactly as that constructor and GetColorRef make them.
        alignas(64) double m_red[kBatchRays];
        alignas(64) double m_green[kBatchRays];
        alignas(64) double m_blue[kBatchRays];
        alignas(64) float m_redLevel[kBatchRays];
        alignas(64) float m_greenLevel[kBatchRays];
        alignas(64) float m_blueLevel[kBatchRays];
        alignas(64) std::uint32_t m_colorRef[kBatchRays];
    };

    enum EObjectKind : int { kSphere = 0, kPlane = 1 };

    /// True when every object of `scene` is a plain sphere or plane.
    static bool CanTrace(const CScene& scene);

    /// Prepares the per-object terms of `scene`, which CanTrace accepts and which must outlive
    /// this tracer and stay unchanged while it renders.
    explicit CPacketTracer(const CScene& scene);

    /// Traces `region` of the scene's picture drawn `scale` times larger, each pixel the mean of
    /// samples × samples rays, exactly as CTracer::RenderRegion does, shading through `shader`.
    void RenderRegion(CHitShader& shader, unsigned scale, unsigned samples, CRect region, CDC* dc,
                      std::atomic<unsigned>* rowsDone);

    /// Fills the directions and nearest hits of one batch with the chosen SIMD target.
    void FindHits(SKernelBatch& batch) const;
    /// Fills the shading terms of the hits of a batch FindHits has filled, in a scene whose
    /// shadows it tests, with the chosen SIMD target.
    void ShadeHits(SKernelBatch& batch) const;
    /// Fills the nearest hits of the mirror rays from the hit points of a batch ShadeHits has
    /// filled, along its unit mirror directions, where m_reflects asks.
    void FindReflectionHits(SKernelBatch& batch) const;
    /// Fills the levels and device colours of a batch from its colours before narrowing.
    void ToColours(SKernelBatch& batch) const;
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
    struct SSurface;
    // Takes the kernels of the target new packet tracers run on (see ForceTarget), from
    // render/CPacketTracerTargets.cpp, where they are compiled for every target.
    void UseChosenKernels();
    // Shades the camera hit of `lane` of a batch ShadeHits has filled, on `object`, whose
    // terms are `surface`, as the render context would; the colour before narrowing goes to
    // the batch. A mirror ray into the sky is counted in `counts`, any other by the context
    // that shades its hit.
    void ShadeHit(CHitShader& shader, SKernelBatch& batch, std::size_t lane,
                  const SSurface& surface, CSceneObject* object, CRayCounts& counts);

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
    std::vector<double> m_normalX;
    std::vector<double> m_normalY;
    std::vector<double> m_normalZ;
    std::vector<double> m_tileSpacing;
    std::vector<double> m_tileReciprocal;
    // What shading a camera hit on an object reads of it, read once: it is a plain sphere or
    // plane, whose getters are the base class's and whose colour lookups change nothing.
    struct SSurface {
        double m_ambient;
        double m_diffuse;
        double m_diffuseExponent;
        double m_specular;
        double m_specularExponent;
        double m_reflectance;
        // Whether camera hits on it are shaded here; else by the render context.
        bool m_bShadedHere;
        // Whether its colour is looked up per point (tiles); else it is m_colour.
        bool m_bTiles;
        CColour m_colour;
        // With tiles: whether ShadeHits finds them, and the colours of a tile and of a line as
        // TileColour gives them.
        bool m_bTileGrid;
        CColour m_tileColour;
        CColour m_lineColour;
        // The bounds of its diffuse and specular powers, or null.
        CPowerBound* m_diffuseBound;
        CPowerBound* m_specularBound;
    };
    std::vector<SSurface> m_surfaces;
    // The power bounds of the scene's exponents.
    CPowerBoundTable m_bounds;
    // Whether camera hits are shaded here: the scene's shadows are tested here, and its light
    // table visits that one light only.
    bool m_bShading = false;
    // The light's colour levels, and whether any is not 0.
    float m_lightRed = 0.0f;
    float m_lightGreen = 0.0f;
    float m_lightBlue = 0.0f;
    bool m_bLightShines = false;
    // Per object: 1 where an unblocked camera hit on it is shaded here and traces a mirror ray.
    std::vector<double> m_reflectsHere;
    // The light whose shadows the kernel tests, or null.
    CLight* m_light = nullptr;
    SKernelScene m_kernelScene;
    // The columns' fractions of the last region rendered, for the columns, scale and samples
    // of the key; and a row's.
    struct SColumnsKey {
        unsigned m_left = 0;
        unsigned m_right = 0;
        unsigned m_nScale = 0;
        unsigned m_nSamples = 0;
        bool operator==(const SColumnsKey&) const = default;
    };
    SColumnsKey m_columnsKey;
    std::vector<double> m_columns;
    std::vector<double> m_rows;
    // The SIMD kernels of the target chosen when it was made (see UseChosenKernels).
    void (*m_findHits)(const SKernelScene&, SKernelBatch*) = nullptr;
    void (*m_shadeHits)(const SKernelScene&, SKernelBatch*) = nullptr;
    void (*m_toColours)(const SKernelScene&, SKernelBatch*) = nullptr;
    void (*m_findReflectionHits)(const SKernelScene&, SKernelBatch*) = nullptr;
};
