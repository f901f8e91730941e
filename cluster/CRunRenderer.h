#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "bands/CStripRenderer.h"
#include "cluster/CBandMessage.h"
#include "cluster/CWorkDealer.h"
#include "cluster/SClusterJob.h"
#include "render/CScene.h"

/** \brief A rank's renderer of the runs it is dealt: the strip renderer of the frame it was last
 * given, kept while it is given more of that frame and made anew for another.
 */
class CRunRenderer {
public:
    /// Renders as `job` says, on its one scene or each frame's read with its loader; the job
    /// must outlive this renderer.
    explicit CRunRenderer(const SClusterJob& job);

    /// Draws `work` of `frames` and returns its bands. Throws std::bad_alloc, or
    /// std::runtime_error when a frame's scene can no longer be read.
    CBandMessage Render(const std::vector<SClusterFrame>& frames, const CWorkDealer::SWork& work);

private:
    const SClusterJob& m_job;
    std::uint32_t m_nFrame = ~0u;
    std::unique_ptr<CScene> m_ownScene;
    std::unique_ptr<CStripRenderer> m_renderer;
};
