#pragma once

#include <cstdint>

#include "render/CScene.h"

/** \brief The most rays a render of a scene can trace, worked out before it starts.
 *
 * A camera ray is followed by a shadow ray for each light the shading visits and, on a
 * reflecting surface, by a mirror ray for each light whose pass gets that far, down to the
 * depth bound (CTracer::kMaxDepth). Where the scene has nothing that changes or draws random
 * numbers, the passes at a point trace at most two distinct mirror rays (the direction is
 * normalised afresh on each pass, and a second normalisation may move its last bits, a third
 * never does) and the repeats reuse them; elsewhere every pass traces its own. The bound takes
 * every ray as reaching the depth bound, so it is an upper bound, far above what most scenes
 * trace, and saturates at the largest 64-bit number.
 */
class CRayBound {
public:
    /// The most rays one camera ray can lead to, itself included.
    static std::uint64_t PerCameraRay(const CScene& scene);
    /// The most rays a render of the scene's picture drawn `scale` times larger, with
    /// samples × samples camera rays a pixel, can trace.
    static std::uint64_t ForRender(const CScene& scene, unsigned scale, unsigned samples);
};
