#pragma once

#include "render/CScene.h"

// A random field of spheres for the tests of the accelerated search, built with deliberate
// ties: exact duplicates at other places of the list (in other colours, so that the wrong one
// would show), spheres touching along an axis, spheres inside others, a wood sphere that
// workers copy, a reflective floor and one light.
namespace sphere_field {

/// Fills the empty `scene` with `count` random spheres from `seed` and the ties above, for a
/// width × height picture seen by the built-in camera.
void Build(CScene& scene, unsigned count, unsigned seed, unsigned width, unsigned height);

}  // namespace sphere_field
