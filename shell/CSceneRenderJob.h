#pragma once

#include "render/CRayCounts.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class CImageDC;
class CScene;

/** \brief One render of a scene at its picture size, on worker threads away from the caller.
 *
 * The bands, the threads and so the bytes are those of the headless renderer. A thread of the
 * job's own watches the workers and calls back from there; Stop asks the workers to end after
 * the band each is on, and the destructor stops the render and waits for its threads, so a job
 * never outlives its owner's interest.
 */
class CSceneRenderJob {
public:
    /// Called on the job's thread, now and then, with the rows done so far.
    using ProgressCallback = std::function<void(unsigned nRowsDone)>;
    /// Called on the job's thread once the render has ended, done or stopped; it is the last
    /// thing that thread does.
    using FinishedCallback = std::function<void()>;
    /// Called on a worker thread as soon as rows [top, bottom) of the picture are drawn; from
    /// then on they may be read from GetCanvas().
    using RowsCallback = std::function<void(unsigned top, unsigned bottom)>;

    /// A render of `scene` on `nThreads` workers (at least one); nothing runs before Start.
    CSceneRenderJob(std::shared_ptr<const CScene> scene, unsigned nThreads);
    CSceneRenderJob(const CSceneRenderJob&) = delete;
    CSceneRenderJob& operator=(const CSceneRenderJob&) = delete;
    /// Stops the render and waits for its threads.
    ~CSceneRenderJob();

    /// Starts the render, with `onProgress` every `interval`; false with GetError() set when
    /// the picture cannot be held in memory or no thread can be started.
    bool Start(ProgressCallback onProgress, FinishedCallback onFinished,
               std::chrono::milliseconds interval);
    /// Tells `onRowsDrawn` of each band as it is done; before Start only.
    void SetOnRowsDrawn(RowsCallback onRowsDrawn) { m_onRowsDrawn = std::move(onRowsDrawn); }
    /// Asks the render to end soon; returns at once.
    void Stop();
    /// Waits until the job's thread has ended.
    void Wait();

    /// After the finished callback: true when the whole picture was drawn.
    bool IsComplete();
    /// After the finished callback: the whole picture, or null when the render did not
    /// complete; the job gives it up.
    std::unique_ptr<CImageDC> TakePicture();
    /// Why the render could not start or run; empty when nothing failed.
    std::string GetError();
    /// The picture's height in rows.
    unsigned GetRows() const;
    /// The picture being drawn, null before Start and once taken: the rows the rows callback
    /// named are drawn, the others may be changing.
    const CImageDC* GetCanvas() const { return m_pPicture.get(); }

    /// After the finished callback: the rays traced, the threads traced on and the wall time.
    CRayCounts GetRayCounts();
    unsigned GetThreadsUsed();
    std::chrono::nanoseconds GetWallTime();

private:
    void Run(const ProgressCallback& onProgress, const FinishedCallback& onFinished,
             std::chrono::milliseconds interval);

    std::shared_ptr<const CScene> m_pScene;
    unsigned m_nThreads;
    std::unique_ptr<CImageDC> m_pPicture;
    std::atomic<bool> m_stop = false;
    // Written by the job's thread, read after it has been joined.
    bool m_bComplete = false;
    CRayCounts m_rayCounts;
    unsigned m_nThreadsUsed = 0;
    std::chrono::nanoseconds m_wallTime{0};
    RowsCallback m_onRowsDrawn;
    std::string m_error;
    std::thread m_thread;
};
