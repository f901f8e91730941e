#pragma once

#include "scene/CSceneObject.h"

/** \brief Boxes, for the scene's hierarchy, that hold every point at which the triangle test
 * reports a crossing of a triangle object or of a face of a mesh.
 *
 * Not the box of the corners: a ray that meets a face at a shallow angle may be reported a
 * little beside it. The bound and its proof are in the source.
 */
class CTriangleBounds {
public:
    /// Whether `object` is of a kind the box is worked out for: exactly a CTriangle or a CMesh.
    static bool IsBoundable(const CSceneObject& object);
    /// The box of `object` (low x, y, z in `low`, high in `high`), or false when it is not
    /// boundable or a coordinate lies outside what the hierarchy's proofs take (not finite, or
    /// beyond ±10³⁰), which leaves it to the plain scan.
    static bool Find(const CSceneObject& object, double* low, double* high);
};
