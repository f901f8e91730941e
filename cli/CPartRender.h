#pragma once

#include <array>
#include <cstdint>
#include <ostream>

#include "cli/CRenderOptions.h"
#include "render/CScene.h"

/** \brief vemblo-render --part K/N: draws one share of the picture into a part file, for a batch
 * job array whose tasks each draw one and whose last step joins them (CPartJoin).
 */
class CPartRender {
public:
    /// Renders the part of `scene` that `options` ask for and writes its part file in place of
    /// the output, atomically; returns the exit status, with the messages on `err`.
    static int Run(const CRenderOptions& options, const CScene& scene, std::ostream& err);

    /// The SHA-256 of the scene's canonical text and of its meshes' faces and normals as read,
    /// which tells one scene's parts from another's whatever the files' layout or comments,
    /// and a model file from another of the same name.
    static std::array<std::uint8_t, 32> SceneHash(const CScene& scene);
};
