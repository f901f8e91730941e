#include "bands/CBandRenderer.h"

#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <future>
#include <mutex>
#include <new>
#include <system_error>

#include "accel/CBvh.h"
#include "parallel/CProcessorAssignment.h"
#include "render/CBuiltInScene.h"
#include "render/CTracer.h"

namespace {

// The built-in picture's size.
constexpr unsigned kBuiltInWidth = 200;
constexpr unsigned kBuiltInHeight = 320;

}  // namespace

// The work the threads share: which band comes next, how many threads have run out, and the
// first failure on any of them (after which no thread takes another band).
struct CBandRenderer::SBandQueue {
    std::atomic<std::size_t> m_next = 0;
    std::atomic<bool> m_bFailed = false;
    std::mutex m_mutex;
    std::condition_variable m_finished;
    unsigned m_nFinished = 0;
    std::exception_ptr m_failure;
};

CBandRenderer::CBandRenderer(unsigned nThreads, unsigned scale, unsigned samples,
                             const CScene* scene)
    : m_scene(scene),
      m_nThreads(std::max(nThreads, 1u)),
      m_nScale(std::max(scale, 1u)),
      m_nSamples(std::max(samples, 1u)) {
    if (m_scene == nullptr) {
        m_builtIn = std::make_unique<CScene>();
        CBuiltInScene::Build(*m_builtIn, kBuiltInWidth, kBuiltInHeight);
        m_scene = m_builtIn.get();
    }
}

void CBandRenderer::Render(CImageDC& image) {
    RenderBands(image, nullptr, std::chrono::milliseconds(0));
}

void CBandRenderer::Render(CImageDC& image, const ProgressCallback& onProgress,
                           std::chrono::milliseconds interval) {
    RenderBands(image, &onProgress, interval);
}

void CBandRenderer::RenderBands(CImageDC& image, const ProgressCallback* onProgress,
                                std::chrono::milliseconds interval) {
    const auto width = static_cast<unsigned>(image.GetWidth());
    const auto height = static_cast<unsigned>(image.GetHeight());
    // The camera keeps the scene's size; the picture only samples it more finely.
    const unsigned cameraHeight = m_scene->GetHeight();
    assert(width == m_scene->GetWidth() * m_nScale && height == cameraHeight * m_nScale);

    // One band for each row of the scene's picture: the bands grow with the scale, and there
    // are enough of them that no thread is left with much more than the others.
    // Each band is worked out when it is taken, and each thread sums its own counts: what the
    // render holds beside the picture does not grow with its height.
    const unsigned nBands = std::max(1u, cameraHeight);
    CRayCounts counts;
    // The bands to draw are the range's or the list's; the threads take them by their place.
    const unsigned endBand = std::min(m_nEndBand, nBands);
    const unsigned firstBand = std::min(m_nFirstBand, endBand);
    const std::size_t nDrawn =
        m_bListed ? static_cast<std::size_t>(
                        std::lower_bound(m_bandList.begin(), m_bandList.end(), nBands) -
                        m_bandList.begin())
                  : endBand - firstBand;
    const auto bandAt = [&](std::size_t place) {
        return m_bListed ? m_bandList[place] : firstBand + static_cast<unsigned>(place);
    };
    // Bands that come as they are dealt may be many: every thread is started for them.
    const auto nThreads = static_cast<unsigned>(std::max<std::size_t>(
        1, m_source ? m_nThreads : std::min<std::size_t>(m_nThreads, nDrawn)));
    assert(!m_source || onProgress == nullptr);
    m_nRowsDone.store(0);

    // One hierarchy over the master scene, read by every worker: their lists keep its order.
    // It is built once the workers have started, while they make their scenes, and they wait
    // for it (or for the reason there is none) before their first band; without one they need
    // not wait at all.
    const bool accelerated =
        m_acceleration == EAcceleration::kAlways ||
        (m_acceleration == EAcceleration::kAuto && CBvh::IsWorthwhile(m_scene->GetObjects()));
    std::unique_ptr<const CBvh> bvh;
    std::promise<const CBvh*> bvhBuilt;
    const std::shared_future<const CBvh*> bvhReady = bvhBuilt.get_future().share();
    if (!accelerated) {
        bvhBuilt.set_value(nullptr);
    }
    auto buildBvh = [&] {
        if (!accelerated) {
            return;
        }
        try {
            bvh = std::make_unique<const CBvh>(m_scene->GetObjects(), m_nThreads);
            bvhBuilt.set_value(bvh.get());
        } catch (...) {
            bvhBuilt.set_exception(std::current_exception());
        }
    };

    SBandQueue queue;
    queue.m_next.store(0);
    const auto nextBand = [&](unsigned* band) {
        if (m_source) {
            return m_source(band);
        }
        const std::size_t place = queue.m_next.fetch_add(1);
        if (place >= nDrawn) {
            return false;
        }
        *band = bandAt(place);
        return true;
    };
    auto work = [&] {
        // An exception must not leave a thread (that ends the program): the first one is kept
        // for the caller, and the others stop at their next band.
        try {
            const std::unique_ptr<CScene> scene = m_scene->MakeWorkerScene();
            // One render context a thread for all its bands, so that what it prepares for the
            // scene is made once; nothing changes the scene while it renders.
            CTracer tracer(*scene);
            tracer.SetBvh(bvhReady.get());
            tracer.SetSceneFixed(true);
            tracer.ClearRayCounts();
            for (unsigned i = 0; nextBand(&i);) {
                if ((m_stop != nullptr && m_stop->load(std::memory_order_relaxed)) ||
                    queue.m_bFailed.load(std::memory_order_relaxed)) {
                    break;
                }
                const CRect band = BandOf(width, height, nBands, i);
                scene->SeedNoise(NoiseSeed(i));
                tracer.RenderRegion(m_nScale, m_nSamples, band, &image, &m_nRowsDone);
                if (m_onRowsDrawn && band.bottom > band.top) {
                    m_onRowsDrawn(static_cast<unsigned>(band.top),
                                  static_cast<unsigned>(band.bottom));
                }
            }
            const std::lock_guard<std::mutex> lock(queue.m_mutex);
            counts += tracer.GetRayCounts();
        } catch (...) {
            const std::lock_guard<std::mutex> lock(queue.m_mutex);
            if (queue.m_failure == nullptr) {
                queue.m_failure = std::current_exception();
            }
            queue.m_bFailed.store(true);
        }
        const std::lock_guard<std::mutex> lock(queue.m_mutex);
        ++queue.m_nFinished;
        queue.m_finished.notify_all();
    };
    // The calling thread traces too, unless it shows the progress while others trace.
    const bool callerTraces = onProgress == nullptr;
    const unsigned nWorkers = callerTraces ? nThreads - 1 : nThreads;
    unsigned nStarted = 0;
    {
        // Declared after what the workers use, so that they are joined first whatever happens;
        // and before them the processors, so that the caller has all of its own back only then.
        CProcessorAssignment processors(nWorkers, callerTraces);
        std::vector<CWorkerThread> workers;
        workers.reserve(nWorkers);
        const std::function<void()> task = work;
        try {
            for (; nStarted < nWorkers; ++nStarted) {
                workers.push_back(StartThread(task, processors.GetWorkerProcessor(nStarted)));
            }
        } catch (const std::system_error&) {
            // Too few threads or too little memory for another: the bands go to those running.
        } catch (const std::bad_alloc&) {
            // The same (and nothing may leave here before the hierarchy is handed to those
            // running, which wait for it).
        }
        // The hierarchy's own threads start from the caller: before it is kept to one processor.
        buildBvh();
        if (callerTraces || nStarted == 0) {
            processors.KeepCaller();
            work();
        } else {
            Watch(queue, nStarted, *onProgress, interval, bvh.get(), nDrawn, bandAt);
        }
    }
    m_bAccelerated = bvh != nullptr;
    if (queue.m_failure != nullptr) {
        std::rethrow_exception(queue.m_failure);
    }
    m_nThreadsWanted = nThreads;
    m_nThreadsUsed = callerTraces || nStarted == 0 ? nStarted + 1 : nStarted;
    m_rayCounts = counts;
}

void CBandRenderer::Watch(SBandQueue& queue, unsigned nStarted, const ProgressCallback& onProgress,
                          std::chrono::milliseconds interval, const CBvh* bvh, std::size_t nDrawn,
                          const std::function<unsigned(std::size_t)>& bandAt) {
    // The time between calls samples what the bands cost, one camera ray at a time on a
    // worker's copy of the scene of its own (the render's copies and their noise are not
    // touched), and never more than a small share of the render's own rays.
    const unsigned nColumns = m_scene->GetWidth();
    // The estimate counts places in the drawing order, which the rows done also count.
    const auto nPlaces = static_cast<unsigned>(nDrawn);
    m_costEstimate.emplace(0, nPlaces, nColumns);
    const std::uint64_t renderRays =
        std::uint64_t{nPlaces} * m_nScale * nColumns * m_nScale * m_nSamples * m_nSamples;
    const std::uint64_t nProbes =
        nColumns == 0 || nPlaces == 0
            ? 0
            : std::max<std::uint64_t>(renderRays / kProbeShare, CCostEstimate::kBuckets);
    std::unique_ptr<CScene> probeScene;
    std::unique_ptr<CTracer> probe;
    try {
        if (nProbes > 0) {
            probeScene = m_scene->MakeWorkerScene();
            probe = std::make_unique<CTracer>(*probeScene);
            probe->SetBvh(bvh);
            probe->SetSceneFixed(true);
        }
    } catch (const std::bad_alloc&) {
        // No samples: the rows done stand for the work done.
        probe.reset();
    }
    const auto finished = [&] { return queue.m_nFinished == nStarted; };
    std::unique_lock<std::mutex> lock(queue.m_mutex);
    auto nextCall = std::chrono::steady_clock::now() + interval;
    while (!finished()) {
        if (probe != nullptr && m_costEstimate->GetSampleCount() < nProbes &&
            std::chrono::steady_clock::now() < nextCall) {
            lock.unlock();
            unsigned place = 0;
            unsigned column = 0;
            m_costEstimate->GetProbe(m_costEstimate->GetSampleCount(), &place, &column);
            const std::uint64_t before = probe->GetRayCounts().GetTotal();
            const auto row = static_cast<std::int32_t>(bandAt(place));
            const auto x = static_cast<std::int32_t>(column);
            try {
                probe->RenderRegion(1, 1, CRect{x, row, x + 1, row + 1}, nullptr);
                m_costEstimate->AddSample(place, probe->GetRayCounts().GetTotal() - before);
            } catch (const std::bad_alloc&) {
                // The samples so far stand; the render goes on without more.
                probe.reset();
            }
            lock.lock();
            continue;
        }
        if (!queue.m_finished.wait_until(lock, nextCall, finished)) {
            // The callback may take its time: the workers must not wait for it.
            lock.unlock();
            onProgress(m_nRowsDone.load(std::memory_order_relaxed));
            lock.lock();
            nextCall = std::chrono::steady_clock::now() + interval;
        }
    }
}

double CBandRenderer::GetShareDone(unsigned nRowsDone) const {
    // A band is `scale` rows of the picture.
    const double nBandsDone = static_cast<double>(nRowsDone) / static_cast<double>(m_nScale);
    return m_costEstimate.has_value() ? m_costEstimate->GetShareDone(nBandsDone) : -1.0;
}

CWorkerThread CBandRenderer::StartThread(const std::function<void()>& work, int processor) {
    return CWorkerThread(work, processor);
}

std::vector<CRect> CBandRenderer::SplitBands(unsigned width, unsigned height, unsigned nBands) {
    std::vector<CRect> bands;
    bands.reserve(nBands);
    for (unsigned i = 0; i < nBands; ++i) {
        bands.push_back(BandOf(width, height, nBands, i));
    }
    return bands;
}

CRect CBandRenderer::BandOf(unsigned width, unsigned height, unsigned nBands, unsigned i) {
    // 64-bit products: height × nBands can exceed 32 bits.
    const auto top = static_cast<std::uint64_t>(height) * i / nBands;
    const auto bottom = static_cast<std::uint64_t>(height) * (i + 1) / nBands;
    return CRect{0, static_cast<std::int32_t>(top), static_cast<std::int32_t>(width),
                 static_cast<std::int32_t>(bottom)};
}
