#pragma once

#include <memory>

#include "scene/CMeshGeometry.h"
#include "scene/CTransform.h"

// A closed ball of triangles for the tests of meshes: latitude and longitude bands around the
// unit sphere, mapped by a transform that makes every corner round.
namespace banded_ball {

/// The ball of `bands` bands of 2 × `bands` squares, two faces each, mapped by `place`, with
/// smooth or flat shading; with `copies`, the first tenth of its faces again after the others
/// (ties that the later face must win).
std::shared_ptr<const CMeshGeometry> Make(unsigned bands, bool smooth, const CTransform& place,
                                          bool copies);

}  // namespace banded_ball
