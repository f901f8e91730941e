/*
 * Asks rank 0 for runs, draws them and sends the bands back, ending with a message of figures.
 * With several frames one thread does this in a plain loop. With a single frame a second thread
 * drives the renderer while the main thread talks to rank 0, and the two meet in a queue of dealt
 * runs and a list of drawn ones, both under one mutex. Each request gets one answer, a run or a
 * stop, and that answer must be received before the worker leaves.
 */
#include "cluster/CClusterWorker.h"

#include <chrono>
#include <climits>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <utility>

#include "cluster/ClusterTags.h"

namespace {

// How long the main thread waits between looks for messages when nothing happened: short
// beside a run, long enough that it takes nothing from the render threads.
constexpr std::chrono::microseconds kPollInterval(200);

}  // namespace

// The job's m_session is followed here, so it must be set before a worker is made.
CClusterWorker::CClusterWorker(const SClusterJob& job, const std::vector<SClusterFrame>& frames)
    : m_job(job), m_session(*job.m_session), m_frames(frames), m_renderer(job) {}

void CClusterWorker::Run() {
    if (m_frames.size() == 1) {
        RunStream();
    } else {
        RunFrames();
    }
}

void CClusterWorker::Request() const {
    m_session.SendWords({m_job.m_nThreads}, 0, kTagRequest);
}

void CClusterWorker::SendBands(const CBandMessage& message) const {
    const std::vector<std::uint8_t> bytes = message.Encode();
    // The size is passed on as an int, so a longer message is replaced by a failure that rank 0
    // can report.
    if (bytes.size() > INT_MAX) {
        SendFailure("vemblo-render: a run of bands is too large to send");
        return;
    }
    m_session.Send(bytes.data(), static_cast<int>(bytes.size()), 0, kTagBands);
}

void CClusterWorker::SendFailure(std::string failure) const {
    failure += " (on rank " + std::to_string(m_session.GetRank()) + ")";
    m_session.Send(failure.data(), static_cast<int>(failure.size()), 0, kTagFailed);
}

void CClusterWorker::SendDone(const CBandMessage& figures) const {
    const std::vector<std::uint8_t> bytes = figures.Encode();
    m_session.Send(bytes.data(), static_cast<int>(bytes.size()), 0, kTagDone);
}

void CClusterWorker::RunFrames() {
    CBandMessage figures;
    for (;;) {
        Request();
        const std::vector<std::uint32_t> work = m_session.ReceiveWords(3, 0, kTagWork);
        if (work[0] == kClusterStop) {
            break;
        }
        try {
            const CBandMessage message =
                m_renderer.Render(m_frames, CWorkDealer::SWork{work[0], work[1], work[2]});
            // The figure kept is the most threads used in one run: 8 for one frame and 6 for the
            // next give 8.
            figures.m_nThreads = std::max(figures.m_nThreads, message.m_nThreads);
            SendBands(message);
        } catch (const std::bad_alloc&) {
            // A failure does not leave the loop: the rank reports it, asks again and goes on until
            // the answer is a stop.
            SendFailure("vemblo-render: not enough memory to render the scene");
        } catch (const std::runtime_error& error) {
            SendFailure(error.what());
        }
    }
    SendDone(figures);
}

void CClusterWorker::RunStream() {
    // What the main thread and the render's threads share.
    std::mutex mutex;
    std::condition_variable dealt;
    std::deque<CWorkDealer::SWork> runs;
    bool bStopped = false;
    bool bRendered = false;
    std::vector<CBandMessage> drawn;
    std::string failure;

    const auto next = [&](CWorkDealer::SWork* work) {
        std::unique_lock<std::mutex> lock(mutex);
        dealt.wait(lock, [&] { return !runs.empty() || bStopped; });
        // The queue is looked at before the stop, so a run dealt earlier is still drawn; false
        // tells the renderer that no more will come.
        if (runs.empty()) {
            return false;
        }
        *work = runs.front();
        runs.pop_front();
        return true;
    };
    const auto onRun = [&](CBandMessage message) {
        // Called by the renderer, so it only queues the bands; sending them is left to the main
        // thread.
        const std::lock_guard<std::mutex> lock(mutex);
        drawn.push_back(std::move(message));
    };
    std::thread render([&] {
        std::string error;
        try {
            m_renderer.RenderStream(next, onRun);
        } catch (const std::bad_alloc&) {
            error = "vemblo-render: not enough memory to render the scene";
        }
        const std::lock_guard<std::mutex> lock(mutex);
        failure = std::move(error);
        bRendered = true;
    });

    Request();
    bool bRequested = true;
    for (;;) {
        bool bActed = false;
        int source = 0;
        int tag = 0;
        int nBytes = 0;
        // Looked for only while an answer is due. The message has then arrived, so the receive
        // below does not hold up the sending of bands.
        if (bRequested && m_session.Probe(&source, &tag, &nBytes)) {
            const std::vector<std::uint32_t> work = m_session.ReceiveWords(3, 0, kTagWork);
            bRequested = false;
            bActed = true;
            const std::lock_guard<std::mutex> lock(mutex);
            if (work[0] == kClusterStop) {
                bStopped = true;
            } else {
                runs.push_back(CWorkDealer::SWork{work[0], work[1], work[2]});
            }
            dealt.notify_all();
        }
        std::vector<CBandMessage> toSend;
        bool bAsk = false;
        bool bOver = false;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            // Swapped out under the lock and sent after it, so the render threads are not held up
            // by MPI. Reading bRendered under the same lock means that when it is set, the last
            // bands are in this batch.
            toSend.swap(drawn);
            // The next run is asked for once the threads have taken all those this rank holds.
            bAsk = !bRequested && !bStopped && !bRendered && runs.empty();
            // With a request still open the loop goes on after the render has ended, so that the
            // answer does not stay unreceived.
            bOver = bRendered && !bRequested;
        }
        for (const CBandMessage& message : toSend) {
            SendBands(message);
            bActed = true;
        }
        if (bAsk) {
            Request();
            bRequested = true;
            bActed = true;
        }
        if (bOver) {
            break;
        }
        if (!bActed) {
            // Slept only after a pass that did nothing; a pass that received or sent something
            // looks again at once.
            std::this_thread::sleep_for(kPollInterval);
        }
    }
    // Once the thread is joined, the shared variables can be read without the lock.
    render.join();
    // A render that failed ends before it was told to stop: the threads wait for no more.
    for (const CBandMessage& message : drawn) {
        SendBands(message);
    }
    // The failure goes out before the figures, which mark this rank as done.
    if (!failure.empty()) {
        SendFailure(failure);
    }
    SendDone(m_renderer.GetStreamFigures());
}
