/*
 * Renders a scene into a picture it owns, on a thread that drives the band renderer and its
 * workers. Start checks the size, allocates the picture and launches the thread; Run records the
 * outcome and calls the finished callback last. The getters for the outcome join that thread
 * first, so they need no lock, but they block while it runs and must not be called from its
 * callbacks. Only the stop flag is shared while rendering, and it is atomic.
 */
#include "shell/CSceneRenderJob.h"

#include "bands/CBandRenderer.h"
#include "platform/CImageDC.h"
#include "render/CScene.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <system_error>
#include <vector>

CSceneRenderJob::CSceneRenderJob(std::shared_ptr<const CScene> scene, unsigned nThreads)
    : m_pScene(std::move(scene)), m_nThreads(std::max(nThreads, 1u)) {}

CSceneRenderJob::~CSceneRenderJob() {
    // Without the stop, the wait would last for the rest of the render.
    Stop();
    Wait();
}

bool CSceneRenderJob::Start(ProgressCallback onProgress, FinishedCallback onFinished,
                            std::chrono::milliseconds interval) {
    const std::uint64_t width = m_pScene->GetWidth();
    const std::uint64_t height = m_pScene->GetHeight();
    const auto limit = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    const std::uint64_t maxBytes = std::vector<std::uint8_t>().max_size();
    const std::string size = std::to_string(width) + " by " + std::to_string(height) + " pixels";
    // Dividing avoids the overflow that width * height * 3 could meet. With a limit of 100 bytes
    // and width 5, 100 / 3 / 5 is 6: six rows (90 bytes) pass, seven (105) do not. Zero width is
    // kept from the division.
    if (width > limit || height > limit || (width != 0 && height > maxBytes / 3 / width)) {
        m_error = "the picture is too large to hold in memory (" + size + ")";
        return false;
    }
    try {
        // Allocated before the thread starts, so the caller can use GetCanvas() as soon as Start
        // returns true.
        m_pPicture = std::make_unique<CImageDC>(static_cast<int>(width), static_cast<int>(height));
    } catch (const std::bad_alloc&) {
        m_error = "the picture is too large to hold in memory (" + size + ")";
        return false;
    }
    try {
        m_thread = std::thread([this, onProgress = std::move(onProgress),
                                onFinished = std::move(onFinished),
                                interval] { Run(onProgress, onFinished, interval); });
    } catch (const std::system_error& error) {
        m_error = std::string("cannot start the render threads: ") + error.what();
        return false;
    }
    return true;
}

void CSceneRenderJob::Run(const ProgressCallback& onProgress, const FinishedCallback& onFinished,
                          std::chrono::milliseconds interval) {
    CBandRenderer renderer(m_nThreads, 1, 1, m_pScene.get());
    renderer.SetStopFlag(&m_stop);
    renderer.SetOnRowsDrawn(m_onRowsDrawn);
    const auto started = std::chrono::steady_clock::now();
    // An exception leaving the thread would end the program, so these two failures become messages
    // for GetError().
    try {
        renderer.Render(*m_pPicture, onProgress, interval);
        m_wallTime = std::chrono::steady_clock::now() - started;
        m_rayCounts = renderer.GetRayCounts();
        m_nThreadsUsed = renderer.GetThreadsUsed();
        // A stop requested after the last band but before this line still counts as incomplete.
        m_bComplete = !m_stop.load();
    } catch (const std::bad_alloc&) {
        m_error = "not enough memory to render the scene";
    } catch (const std::system_error& error) {
        m_error = std::string("cannot start the render threads: ") + error.what();
    }
    // Reached after a caught failure too, so the owner hears of the end and can ask for the error.
    onFinished();
}

void CSceneRenderJob::Stop() {
    m_stop.store(true);
}

void CSceneRenderJob::Wait() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

bool CSceneRenderJob::IsComplete() {
    Wait();
    return m_bComplete;
}

std::unique_ptr<CImageDC> CSceneRenderJob::TakePicture() {
    Wait();
    if (!m_bComplete) {
        return nullptr;
    }
    // The picture can be taken once: a second call returns null, and IsComplete() is false from
    // here on.
    m_bComplete = false;
    return std::move(m_pPicture);
}

std::string CSceneRenderJob::GetError() {
    Wait();
    return m_error;
}

unsigned CSceneRenderJob::GetRows() const {
    return m_pScene->GetHeight();
}

CRayCounts CSceneRenderJob::GetRayCounts() {
    Wait();
    return m_rayCounts;
}

unsigned CSceneRenderJob::GetThreadsUsed() {
    Wait();
    return m_nThreadsUsed;
}

std::chrono::nanoseconds CSceneRenderJob::GetWallTime() {
    Wait();
    return m_wallTime;
}
