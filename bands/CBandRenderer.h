#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "bands/CCostEstimate.h"
#include "parallel/CWorkerThread.h"
#include "platform/CImageDC.h"
#include "platform/CRect.h"
#include "render/CRayCounts.h"
#include "render/CScene.h"

class CBvh;

/** \brief Renders a scene's picture on several threads, band by band.
 *
 * The picture may be drawn larger than the scene's size and with several rays a pixel. It is
 * cut into bands of whole rows, more of them than threads for balance, and each thread takes
 * the next band that is left. When fewer threads can be started than asked for, the picture is
 * drawn on those that did start (at least the calling one). Every thread traces its own
 * worker's copy of what the patterns change, every band restarts the noise sequence from its
 * own number, and the bands' pixels are disjoint, so the threads share nothing they change but
 * the count of rows done, and the picture does not depend on how many threads there are. A
 * scene with spheres enough is searched through a bounding volume hierarchy, built once a
 * render and only read by the threads, which gives the same picture as testing every object.
 */
class CBandRenderer {
public:
    /// Where the bands to draw come from when they are not known before the render: called on
    /// the render's threads (several at once) for the next band, in any order; false when none
    /// is left, which ends the calling thread's share. It may wait for more.
    using BandSource = std::function<bool(unsigned* band)>;

    /// How the nearest object along a ray is sought: with a bounding volume hierarchy over the
    /// spheres when the scene has enough of them (kAuto), always, or never (the plain scan).
    /// The picture is the same whichever is used.
    enum class EAcceleration { kAuto, kAlways, kNever };

    /// Called now and then on the thread that called Render, with the rows done so far.
    using ProgressCallback = std::function<void(unsigned nRowsDone)>;
    /// Called on the thread that drew them as soon as rows [top, bottom) of the picture are
    /// drawn, once for each band; several threads may call it at once.
    using RowsCallback = std::function<void(unsigned top, unsigned bottom)>;

    /// At most `nThreads` threads (at least one), never more than there are bands; the picture
    /// drawn `scale` times larger than the scene's, each pixel the mean of samples × samples
    /// rays (both at least 1). Without a scene, the built-in one at its built-in size; a given
    /// scene must outlive the renderer.
    explicit CBandRenderer(unsigned nThreads, unsigned scale = 1, unsigned samples = 1,
                           const CScene* scene = nullptr);
    virtual ~CBandRenderer() = default;

    /// The seed of band `band`'s noise sequence: band 0 draws what rand() draws unseeded.
    static unsigned NoiseSeed(std::size_t band) { return static_cast<unsigned>(band + 1); }

    /// Renders the whole of `image`, whose size must be the scaled picture's; returns when
    /// every band is done. What a thread throws (std::bad_alloc when a worker's copy of the
    /// scene does not fit) ends every thread's work and is thrown again here.
    void Render(CImageDC& image);
    /// As Render, but the calling thread leaves the tracing to the others and only watches,
    /// calling `onProgress` every `interval` until the picture is done.
    void Render(CImageDC& image, const ProgressCallback& onProgress,
                std::chrono::milliseconds interval);

    /// Makes Render end early once `*stop` is true: no thread starts another band after it sees
    /// the flag, so the picture is then incomplete. Null (the default) renders to the end. The
    /// flag must outlive the renders.
    void SetStopFlag(const std::atomic<bool>* stop) { m_stop = stop; }

    /// Makes Render draw only bands [first, end) of the picture's (one band for each row of the
    /// scene's own picture, `scale` rows each), leaving the other rows as they are: for a
    /// picture shared between processes, each drawing some of the bands exactly as a whole
    /// render does. By default, and after ClearBandRange, every band.
    void SetBandRange(unsigned first, unsigned end) {
        m_nFirstBand = first;
        m_nEndBand = end;
        m_bandList.clear();
        m_bListed = false;
    }
    void ClearBandRange() { SetBandRange(0, kAllBands); }
    /// As SetBandRange, but the bands `bands` lists, in increasing order (those past the
    /// picture's are left out): a share of the picture need not be one run of rows.
    void SetBandList(std::vector<unsigned> bands) {
        m_bandList = std::move(bands);
        m_bListed = true;
    }
    /// Makes Render draw the bands `source` gives, on all the threads asked for, until it has
    /// none left for any of them, instead of a range or a list: for a share of the picture that
    /// is dealt out while it is drawn, with no thread left idle between one run of bands and
    /// the next. Empty (the default): the range or the list. Not with a Render that watches.
    void SetBandSource(BandSource source) { m_source = std::move(source); }

    void SetAcceleration(EAcceleration acceleration) { m_acceleration = acceleration; }
    /// Tells `onRowsDrawn` of every band drawn from now on (empty: nobody). What it throws ends
    /// the render as a thread's failure does.
    void SetOnRowsDrawn(RowsCallback onRowsDrawn) { m_onRowsDrawn = std::move(onRowsDrawn); }
    /// Whether the last Render searched a hierarchy.
    bool GetAccelerated() const { return m_bAccelerated; }

    /// The share of the render's work done once `nRowsDone` rows are, from 0 to 1, weighed by
    /// what rays sampled in its bands cost; negative while nothing is known of their cost. For
    /// the progress callback of a Render that watches, on its thread.
    double GetShareDone(unsigned nRowsDone) const;

    /// The rays the last Render traced, summed over the bands.
    const CRayCounts& GetRayCounts() const { return m_rayCounts; }
    /// The number of threads the last Render traced on.
    unsigned GetThreadsUsed() const { return m_nThreadsUsed; }
    /// The number of threads the last Render would have traced on had they all started.
    unsigned GetThreadsWanted() const { return m_nThreadsWanted; }

    /// `nBands` bands of whole rows covering width × height from the top: heights differ by at
    /// most one, so with more bands than rows some are empty.
    static std::vector<CRect> SplitBands(unsigned width, unsigned height, unsigned nBands);
    /// Band `i` of those SplitBands gives.
    static CRect BandOf(unsigned width, unsigned height, unsigned nBands, unsigned i);

protected:
    /// Starts a thread running `work` on `processor` (CWorkerThread::kAnyProcessor: where the
    /// system likes); throws std::system_error when it cannot.
    virtual CWorkerThread StartThread(const std::function<void()>& work, int processor);

private:
    struct SBandQueue;
    // At most one ray in this many of the render's is traced to sample the bands' cost.
    static constexpr std::uint64_t kProbeShare = 32;

    // Calls `onProgress` every `interval` until the `nStarted` workers are done, sampling the
    // cost of the `nDrawn` bands to draw in between; `bandAt` gives the band at each place, in
    // the order they are drawn (a range's, or a list's for a part dealt round the picture).
    void Watch(SBandQueue& queue, unsigned nStarted, const ProgressCallback& onProgress,
               std::chrono::milliseconds interval, const CBvh* bvh, std::size_t nDrawn,
               const std::function<unsigned(std::size_t)>& bandAt);
    void RenderBands(CImageDC& image, const ProgressCallback* onProgress,
                     std::chrono::milliseconds interval);

    static constexpr unsigned kAllBands = ~0u;

    const CScene* m_scene;
    // The built-in scene, built once, when no scene is given.
    std::unique_ptr<CScene> m_builtIn;
    unsigned m_nThreads;
    unsigned m_nScale;
    unsigned m_nSamples;
    unsigned m_nThreadsUsed = 0;
    unsigned m_nThreadsWanted = 0;
    unsigned m_nFirstBand = 0;
    unsigned m_nEndBand = kAllBands;
    std::vector<unsigned> m_bandList;
    bool m_bListed = false;
    BandSource m_source;
    EAcceleration m_acceleration = EAcceleration::kAuto;
    bool m_bAccelerated = false;
    CRayCounts m_rayCounts;
    std::atomic<unsigned> m_nRowsDone = 0;
    // What the watching thread has learnt of the bands' cost, for the progress callback.
    std::optional<CCostEstimate> m_costEstimate;
    const std::atomic<bool>* m_stop = nullptr;
    RowsCallback m_onRowsDrawn;
};
