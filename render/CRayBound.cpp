/*
 * Works out a ceiling on the rays of a render from the scene's lights and objects alone, without
 * tracing any. The bound for one camera ray is built first, then multiplied by the number of
 * camera rays, with helpers that stick at the largest value instead of wrapping to a small one.
 */
#include "render/CRayBound.h"

#include <algorithm>
#include <limits>
#include <typeinfo>

#include "render/CTracer.h"
#include "scene/CPlane.h"
#include "scene/CSphere.h"

namespace {

constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();

std::uint64_t Add(std::uint64_t a, std::uint64_t b) {
    // Compared by subtraction, since a + b itself could wrap before the test.
    return a > kMost - b ? kMost : a + b;
}

std::uint64_t Multiply(std::uint64_t a, std::uint64_t b) {
    // The test for zero also guards the division.
    return a != 0 && b > kMost / a ? kMost : a * b;
}

}  // namespace

std::uint64_t CRayBound::PerCameraRay(const CScene& scene) {
    // The passes of the shading: every entry but the last, unless empty or black.
    const std::vector<CLight*>& lights = scene.GetLights();
    std::uint64_t passes = 0;
    // Written as i + 1 < size because size() - 1 would wrap on an empty table.
    for (std::size_t i = 0; i + 1 < lights.size(); ++i) {
        CLight* light = lights[i];
        if (light != nullptr) {
            const CColour& colour = light->GetColour();
            passes += colour.GetRedLevel() != 0.0f || colour.GetGreenLevel() != 0.0f ||
                              colour.GetBlueLevel() != 0.0f
                          ? 1
                          : 0;
        }
    }
    bool reflecting = false;
    bool changing = false;
    for (CSceneObject* object : scene.GetObjects()) {
        if (object == nullptr) {
            continue;
        }
        reflecting = reflecting || object->GetReflectance() > 0.0;
        // The exact type is compared, so even a class derived from CSphere or CPlane counts as
        // changing and gets the larger bound.
        const std::type_info& type = typeid(*object);
        changing = changing || (type != typeid(CSphere) && type != typeid(CPlane)) ||
                   (object->GetPattern() &
                    (CSceneObject::PATTERN_WOOD | CSceneObject::PATTERN_NOISE)) != 0;
    }
    // The camera ray and its shadow rays; shadows are tested only for what the camera sees.
    std::uint64_t rays = 1 + passes;
    if (!reflecting) {
        return rays;
    }
    // The mirror rays, level by level below the camera ray.
    const std::uint64_t branching = changing ? passes : std::min<std::uint64_t>(passes, 2);
    std::uint64_t level = 1;
    for (int depth = 1; depth <= CTracer::kMaxDepth; ++depth) {
        level = Multiply(level, branching);
        rays = Add(rays, level);
    }
    return rays;
}

std::uint64_t CRayBound::ForRender(const CScene& scene, unsigned scale, unsigned samples) {
    // Samples and scale both count along each side: 640 × 480 at scale 1 with 2 samples gives
    // 1,228,800 camera rays.
    const std::uint64_t side = static_cast<std::uint64_t>(scale) * samples;
    const std::uint64_t cameraRays =
        Multiply(Multiply(static_cast<std::uint64_t>(scene.GetWidth()) * side,
                          static_cast<std::uint64_t>(scene.GetHeight())),
                 side);
    return Multiply(cameraRays, PerCameraRay(scene));
}
