#pragma once

#include "render/CCamera.h"
#include "render/CScene.h"

/** \brief The scene Vemblo draws when it is given none: four spheres, a tiled floor, a light. */
class CBuiltInScene {
public:
    /// Fills the empty `scene` with the built-in scene laid out for a width × height picture.
    static void Build(CScene& scene, unsigned width, unsigned height);
    /// The built-in camera for a width × height picture.
    static CCamera Camera(unsigned width, unsigned height);
};
