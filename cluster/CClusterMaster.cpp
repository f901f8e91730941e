/*
 * Runs rank 0's side of a clustered render: it deals out work, gathers encoded bands and writes
 * each picture once it is complete. Run's loop answers messages and writes output on the calling
 * thread, while RenderLocally works on a thread of its own. The two share the dealer, pictures,
 * figures and status under m_mutex; Fail, Store and DealLocked expect the caller to hold it. The
 * first failure stops further dealing and writing, yet the loop still waits for every other rank
 * to report that it is done.
 */
#include "cluster/CClusterMaster.h"

#include <chrono>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <thread>
#include <utility>

#include "bands/CStripLayout.h"
#include "cluster/CRunRenderer.h"
#include "cluster/ClusterTags.h"

namespace {

// How long rank 0's main thread waits between looks for messages when none came: short
// beside a run, long enough that it takes nothing from the render threads.
constexpr std::chrono::microseconds kPollInterval(200);
// The least time between progress calls in the loop; one more call after it gives the final count.
constexpr std::chrono::milliseconds kProgressInterval(100);

}  // namespace

// The job's session and `figures` are dereferenced here, so neither may be null. The dealer starts
// with no frames, and Run replaces it before any work is asked for.
CClusterMaster::CClusterMaster(const SClusterJob& job, const std::vector<SFrame>& frames,
                               std::ostream& err, SClusterFigures* figures)
    : m_job(job),
      m_session(*job.m_session),
      m_figures(*figures),
      m_frames(frames),
      m_err(err),
      m_dealer(CWorkDealer::ForFrames(0)),
      m_threads(static_cast<std::size_t>(job.m_session->GetSize()), 0) {}

bool CClusterMaster::OpenSingle() {
    const SFrame& frame = m_frames.front();
    if (frame.m_output == "-") {
        return true;
    }
    // Made and let go again: a rank's death ends rank 0 by a signal that may come too late
    // for it to clean up (mpirun follows its SIGTERM with a SIGKILL), so the temporary file
    // exists only while the frame is written, once all its bands are in.
    CAtomicFile file(frame.m_output);
    if (!file.Open()) {
        m_err << "vemblo-render: " << file.GetError() << '\n';
        return false;
    }
    return true;
}

int CClusterMaster::Run() {
    const int nRanks = m_job.m_session->GetSize();
    if (m_frames.size() == 1) {
        const CScene& scene = *m_job.m_onlyScene;
        const CStripLayout layout(scene.GetWidth() * m_job.m_nScale,
                                  scene.GetHeight() * m_job.m_nScale, m_job.m_nScale);
        // A single frame is shared out in strips between the ranks; several frames are dealt as
        // frames. The dealer must be in place before the local thread starts, as that thread takes
        // work at once.
        m_dealer = CWorkDealer::ForStrips(layout.GetStripCount(), layout.GetRenderBandsPerStrip(),
                                          static_cast<unsigned>(nRanks));
    } else {
        m_dealer = CWorkDealer::ForFrames(static_cast<unsigned>(m_frames.size()));
    }
    m_nRows = m_job.m_nRows;
    const auto start = std::chrono::steady_clock::now();
    std::thread local([this] { RenderLocally(); });
    int nDone = 0;
    auto lastProgress = start;
    for (;;) {
        int source = 0;
        int tag = 0;
        int nBytes = 0;
        const bool arrived = m_session.Probe(&source, &tag, &nBytes);
        if (arrived) {
            // Counts the ranks that have finished, not the messages: only a done message makes
            // Handle return true.
            nDone += Handle(source, tag, nBytes) ? 1 : 0;
        }
        WriteFinished();
        const auto now = std::chrono::steady_clock::now();
        if (m_job.m_progress && now - lastProgress >= kProgressInterval) {
            // The callback runs with the mutex held, so a slow one holds up the local thread when
            // it takes or stores work.
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_job.m_progress(m_nRowsDone, m_nRows);
            lastProgress = now;
        }
        bool localDone = false;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            localDone = m_bLocalDone;
        }
        // Rank 0 sends itself no done message, so of 4 ranks 3 must report; with 1 rank only the
        // local thread counts.
        if (nDone == nRanks - 1 && localDone) {
            break;
        }
        // Sleeps only when nothing came, so that waiting messages are handled one after another
        // without delay.
        if (!arrived) {
            std::this_thread::sleep_for(kPollInterval);
        }
    }
    local.join();
    // The local thread may have completed a picture after the loop's last look, so the finished
    // ones are written once more. With the thread joined, the reads below need no lock.
    WriteFinished();
    if (m_job.m_progress) {
        m_job.m_progress(m_nRowsDone, m_nRows);
    }
    m_figures.m_wallTime = std::chrono::steady_clock::now() - start;
    m_figures.m_threads = m_threads;
    if (!m_failure.empty()) {
        m_err << m_failure << '\n';
    }
    return m_nStatus;
}

bool CClusterMaster::Handle(int source, int tag, int nBytes) {
    if (tag == kTagRequest) {
        // A request carries one word, the sender's thread count, which the dealer takes into
        // account when it chooses the work.
        const std::uint32_t threads = m_session.ReceiveWords(1, source, tag)[0];
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_threads[static_cast<std::size_t>(source)] = threads;
        DealLocked(source);
        return false;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(nBytes));
    m_session.Receive(bytes.data(), nBytes, source, tag);
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (tag == kTagFailed) {
        // The bytes are the error text itself. The rank is not counted as done yet; its done
        // message must still follow.
        Fail(std::string(bytes.begin(), bytes.end()), 1);
        return false;
    }
    CBandMessage message;
    if (!message.Decode(bytes)) {
        Fail("vemblo-render: a damaged message came from rank " + std::to_string(source), 1);
        // A damaged done message still counts as done, or the loop would wait for that rank for
        // ever.
        return tag == kTagDone;
    }
    if (tag == kTagDone) {
        m_figures.m_rayCounts += message.m_rayCounts;
        unsigned& threads = m_threads[static_cast<std::size_t>(source)];
        threads = std::max(threads, message.m_nThreads);
        return true;
    }
    m_figures.m_nBytesGathered += bytes.size();
    ++m_figures.m_nMessages;
    Store(std::move(message), source);
    return false;
}

void CClusterMaster::DealLocked(int rank) {
    CWorkDealer::SWork work;
    // After a failure the dealer is not asked at all, so each rank is told to stop at its next
    // request.
    const bool more =
        m_nStatus == 0 && m_dealer.Next(m_threads[static_cast<std::size_t>(rank)], &work);
    m_session.SendWords({more ? work.m_nFrame : kClusterStop, work.m_nFirst, work.m_nEnd}, rank,
                        kTagWork);
}

void CClusterMaster::RenderLocally() {
    CRunRenderer renderer(m_job);
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_threads[0] = m_job.m_nThreads;
    }
    try {
        if (m_frames.size() == 1) {
            RenderStreamLocally(renderer);
        } else {
            RenderFramesLocally(renderer);
        }
    } catch (const std::bad_alloc&) {
        // Unwinding has already released any lock taken inside the try block, so locking again
        // here cannot deadlock.
        const std::lock_guard<std::mutex> lock(m_mutex);
        Fail("vemblo-render: not enough memory to render the scene", 2);
    } catch (const std::runtime_error& error) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        Fail(error.what(), 1);
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Set after a caught failure too, as Run's loop does not end without it.
    m_bLocalDone = true;
}

void CClusterMaster::RenderFramesLocally(CRunRenderer& renderer) {
    for (;;) {
        CWorkDealer::SWork work;
        {
            // Held only while taking work, so that the main thread can deal and store during the
            // render.
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_nStatus != 0 || !m_dealer.Next(m_job.m_nThreads, &work)) {
                return;
            }
        }
        CBandMessage message = renderer.Render(m_frames, work);
        const std::lock_guard<std::mutex> lock(m_mutex);
        Store(std::move(message), 0);
    }
}

void CClusterMaster::RenderStreamLocally(CRunRenderer& renderer) {
    renderer.RenderStream(
        [this](CWorkDealer::SWork* work) {
            const std::lock_guard<std::mutex> lock(m_mutex);
            return m_nStatus == 0 && m_dealer.Next(m_job.m_nThreads, work);
        },
        [this](CBandMessage message) {
            const std::lock_guard<std::mutex> lock(m_mutex);
            Store(std::move(message), 0);
        });
    const CBandMessage figures = renderer.GetStreamFigures();
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Store adds the counts that each message carries; those the renderer keeps for the stream as
    // a whole are added here, after its end.
    m_figures.m_rayCounts += figures.m_rayCounts;
}

void CClusterMaster::Fail(const std::string& message, int status) {
    // Only the first failure is kept, since later ones are often its consequences.
    if (m_nStatus == 0) {
        m_nStatus = status;
        m_failure = message;
    }
}

void CClusterMaster::Store(CBandMessage message, int rank) {
    // The frame number later indexes m_frames, so one out of range must be stopped here.
    if (message.m_nFrame >= m_frames.size()) {
        Fail("vemblo-render: rank " + std::to_string(rank) + " sent bands of no frame", 1);
        return;
    }
    // The first message of a frame creates its picture at the size it states; later ones find that
    // picture and must agree with it.
    auto [at, added] =
        m_pictures.try_emplace(message.m_nFrame, message.m_nWidth, message.m_nHeight);
    CEncodedPicture& picture = at->second;
    if (picture.GetWidth() != message.m_nWidth || picture.GetHeight() != message.m_nHeight ||
        message.m_nFirstBand + message.m_bands.size() > picture.GetPieceCount()) {
        Fail("vemblo-render: rank " + std::to_string(rank) + " drew another picture", 1);
        return;
    }
    for (std::size_t i = 0; i < message.m_bands.size(); ++i) {
        CBandMessage::SBand& band = message.m_bands[i];
        // Pieces are placed by band number, so messages may arrive in any order: with a first band
        // of 6, the third band becomes piece 8.
        picture.SetPiece(message.m_nFirstBand + static_cast<unsigned>(i), std::move(band.m_bytes),
                         band.m_checksum);
    }
    m_nRowsDone += message.m_nRows;
    m_figures.m_rayCounts += message.m_rayCounts;
    // Widened before multiplying: 70000 rows of 70000 pixels are 4.9 billion, more than 32 bits
    // hold.
    m_figures.m_nPixels += std::uint64_t{message.m_nRows} * message.m_nWidth;
    unsigned& threads = m_threads[static_cast<std::size_t>(rank)];
    threads = std::max(threads, message.m_nThreads);
    if (picture.IsComplete()) {
        // Only noted here, because Store may run on the local thread while the writing belongs to
        // Run's.
        m_finished.push_back(message.m_nFrame);
    }
}

void CClusterMaster::WriteFinished() {
    for (;;) {
        std::optional<CEncodedPicture> picture;
        std::uint32_t frame = 0;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_finished.empty() || m_nStatus != 0) {
                return;
            }
            // The latest completed frame goes first, so frames are not written in their numbered
            // order.
            frame = m_finished.back();
            m_finished.pop_back();
            auto at = m_pictures.find(frame);
            // Moved out under the lock and written after its release, so that a slow disk does not
            // hold up rendering.
            picture.emplace(std::move(at->second));
            m_pictures.erase(at);
        }
        if (const std::string error = Write(*picture, m_frames[frame]); !error.empty()) {
            const std::lock_guard<std::mutex> lock(m_mutex);
            // The next round sees the status and returns, leaving any other finished frames
            // unwritten.
            Fail(error, 1);
        }
    }
}

std::string CClusterMaster::Write(CEncodedPicture& picture, const SFrame& frame) {
    if (frame.m_output == "-") {
        return picture.Write(frame.m_format, stdout)
                   ? std::string()
                   : "vemblo-render: cannot write to standard output: " + picture.GetError();
    }
    if (!m_file) {
        m_file.emplace(frame.m_output);
        const bool opened = m_file->Open();
        // The watcher learns the temporary path before the result of Open is looked at, and so
        // before any picture data is written.
        if (m_job.m_watcher) {
            m_job.m_watcher(m_file->GetTemporaryPath());
        }
        if (!opened) {
            return "vemblo-render: " + m_file->GetError();
        }
    }
    std::string error;
    if (!picture.Write(frame.m_format, m_file->GetStream())) {
        error = "vemblo-render: cannot write '" + frame.m_output + "': " + picture.GetError();
    } else if (!m_file->Commit()) {
        error = "vemblo-render: " + m_file->GetError();
    }
    // Let go after each frame, so that the next one opens a file for its own output.
    m_file.reset();
    return error;
}
