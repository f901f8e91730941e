#pragma once

#include <cstdint>
#include <functional>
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

    /// Where the runs of the one picture come from while it is drawn: false when no more will
    /// come. It may wait for more.
    using RunSource = std::function<bool(CWorkDealer::SWork* work)>;
    /// Told of each run's bands once they are all drawn, on the thread that finished the run.
    using RunCallback = std::function<void(CBandMessage message)>;

    /// Draws `work` of `frames` and returns its bands. Throws std::bad_alloc, or
    /// std::runtime_error when a frame's scene can no longer be read.
    CBandMessage Render(const std::vector<SClusterFrame>& frames, const CWorkDealer::SWork& work);
    /// Draws the runs of the one picture (the job's one scene) that `next` gives, on all the
    /// threads at once, so that none waits between a run and the next, and hands each run's
    /// bands to `onRun`. The messages hold neither rays nor threads: GetStreamFigures has them
    /// once it returns. Throws std::bad_alloc.
    void RenderStream(const RunSource& next, const RunCallback& onRun);
    /// The threads and rays of the last RenderStream, as a message without bands.
    CBandMessage GetStreamFigures() const { return m_figures; }

private:
    const SClusterJob& m_job;
    std::uint32_t m_nFrame = ~0u;
    std::unique_ptr<CScene> m_ownScene;
    std::unique_ptr<CStripRenderer> m_renderer;
    CBandMessage m_figures;
};
