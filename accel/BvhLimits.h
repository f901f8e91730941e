#pragma once

#include <cmath>
#include <cstdint>

// What every part of the hierarchy, its build, its ray setup and its search, takes for granted:
// the numbers the bounds proof (accel/CBvhRaySetup.cpp) rests on.
namespace vemblo_bvh {

// An intersection distance counts only strictly above this, as everywhere in the tracer.
inline constexpr double kHitThreshold = 0.001;
// Coordinates up to this keep every square and product of Intersect far from overflow.
inline constexpr double kMaxCoordinate = 1e30;
// The largest R·|κ| and |κ| the box test takes (see the proof).
inline constexpr double kMaxBound = 1e30;
// No branch of the binary tree is deeper than this: the build splits at the median from half
// this depth on, and a search's stack holds what a path this deep leaves waiting.
inline constexpr unsigned kMaxDepth = 128;
// Set in a leaf's count when its slots hold objects tested by their own Intersect (triangles
// and meshes) rather than spheres: a leaf holds one kind only.
inline constexpr std::uint32_t kObjectLeaf = std::uint32_t{1} << 31;

inline bool IsModest(double x) {
    return std::fabs(x) <= kMaxCoordinate;  // false for NaN
}

}  // namespace vemblo_bvh
