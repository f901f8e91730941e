#include "cluster/CClusterRender.h"

#include <climits>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#include "bands/CStripRenderer.h"
#include "cluster/CBandMessage.h"
#include "cluster/CWorkDealer.h"
#include "image/CEncodedPicture.h"
#include "platform/CAtomicFile.h"

namespace {

enum ETag : int { kTagRequest = 1, kTagWork = 2, kTagBands = 3, kTagFailed = 4 };
// A run whose frame is this tells a rank that no more work will come.
constexpr std::uint32_t kStop = ~0u;
// How long rank 0's main thread waits between looks for messages when none came: short
// beside a run, long enough that it takes nothing from the render threads.
constexpr std::chrono::microseconds kPollInterval(200);
constexpr std::chrono::milliseconds kProgressInterval(100);

// A rank's renderer for the frame it was last given, kept while it is given more of it.
struct SFrameRenderer {
    std::uint32_t m_nFrame = kStop;
    std::unique_ptr<CScene> m_ownScene;
    std::unique_ptr<CStripRenderer> m_renderer;
};

// Small messages of whole numbers go little-endian, whatever the ranks' machines.
void SendWords(const CMpiSession& session, std::initializer_list<std::uint32_t> words,
               int destination, int tag) {
    std::vector<std::uint8_t> bytes;
    for (const std::uint32_t word : words) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<std::uint8_t>(word >> shift));
        }
    }
    session.Send(bytes.data(), static_cast<int>(bytes.size()), destination, tag);
}

std::vector<std::uint32_t> ReceiveWords(const CMpiSession& session, std::size_t count, int source,
                                        int tag) {
    std::vector<std::uint8_t> bytes(4 * count);
    session.Receive(bytes.data(), static_cast<int>(bytes.size()), source, tag);
    std::vector<std::uint32_t> words(count);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        words[i / 4] |= std::uint32_t{bytes[i]} << (8 * (i % 4));
    }
    return words;
}

int BroadcastInt(const CMpiSession& session, int value, int root) {
    std::int32_t word = value;
    session.Broadcast(&word, sizeof word, root);
    return word;
}

// `text` on rank `root` made every rank's.
std::string BroadcastText(const CMpiSession& session, std::string text, int root) {
    const int size = BroadcastInt(session, static_cast<int>(text.size()), root);
    if (session.GetRank() != root) {
        text.assign(static_cast<std::size_t>(size), '\0');
    }
    session.Broadcast(text.data(), size, root);
    return text;
}

}  // namespace

CClusterRender::CClusterRender(const CMpiSession& session, unsigned nThreads, unsigned scale,
                               unsigned samples, SceneLoader loader)
    : m_session(session),
      m_nThreads(nThreads),
      m_nScale(scale),
      m_nSamples(samples),
      m_loader(std::move(loader)) {}

int CClusterRender::ShareStatus(const CMpiSession& session, int status) {
    return BroadcastInt(session, status, 0);
}

int CClusterRender::CheckScenes(const std::vector<SFrame>& frames, std::ostream& err) {
    m_nRows = 0;
    int status = 0;
    std::string message;
    for (const SFrame& frame : frames) {
        std::unique_ptr<CScene> scene = m_loader(frame.m_scene, &message);
        if (scene == nullptr) {
            status = 1;
            break;
        }
        const std::uint64_t width = std::uint64_t{scene->GetWidth()} * m_nScale;
        const std::uint64_t height = std::uint64_t{scene->GetHeight()} * m_nScale;
        if (width > INT_MAX || height > INT_MAX || width * height > (std::uint64_t{1} << 40)) {
            status = 2;
            message = "vemblo-render: the picture is too large to hold in memory";
            break;
        }
        m_nRows += height;
        if (frames.size() == 1) {
            m_scene = std::move(scene);
        }
    }
    // The lowest rank that failed speaks for all.
    const int first = m_session.Minimum(status != 0 ? m_session.GetRank() : m_session.GetSize());
    if (first == m_session.GetSize()) {
        return 0;
    }
    status = BroadcastInt(m_session, status, first);
    message = BroadcastText(m_session, message, first);
    if (m_session.GetRank() == 0) {
        err << message;
        if (first != 0) {
            err << " (on rank " << first << ")";
        }
        err << '\n';
    }
    return status;
}

namespace {

// Draws `work` of `frames` on `cache`'s renderer, made anew for another frame. Throws
// std::bad_alloc, or std::runtime_error when a frame's scene can no longer be read.
CBandMessage RenderWork(const std::vector<CClusterRender::SFrame>& frames,
                        const CWorkDealer::SWork& work, const CScene* onlyScene,
                        const CClusterRender::SceneLoader& loader, unsigned nThreads,
                        unsigned scale, unsigned samples, SFrameRenderer* cache) {
    if (cache->m_nFrame != work.m_nFrame) {
        cache->m_renderer.reset();
        cache->m_ownScene.reset();
        const CScene* scene = onlyScene;
        if (scene == nullptr) {
            std::string error;
            cache->m_ownScene = loader(frames.at(work.m_nFrame).m_scene, &error);
            if (cache->m_ownScene == nullptr) {
                throw std::runtime_error(error);
            }
            scene = cache->m_ownScene.get();
        }
        cache->m_renderer = std::make_unique<CStripRenderer>(nThreads, scale, samples, *scene);
        cache->m_nFrame = work.m_nFrame;
    }
    CStripRenderer& renderer = *cache->m_renderer;
    const unsigned end =
        work.m_nEnd == CWorkDealer::kWholeFrame ? renderer.GetStripCount() : work.m_nEnd;
    CBandMessage message;
    message.m_nFrame = work.m_nFrame;
    message.m_nWidth = renderer.GetWidth();
    message.m_nHeight = renderer.GetHeight();
    message.m_nFirstBand = renderer.GetFirstBand(work.m_nFirst);
    const auto [top, bottom] = renderer.GetStripRows(work.m_nFirst, end);
    message.m_nRows = bottom - top;
    renderer.Render(work.m_nFirst, end,
                    [&message](unsigned, std::vector<std::uint8_t> bytes, std::uint32_t sum) {
                        message.m_bands.push_back(CBandMessage::SBand{std::move(bytes), sum});
                    });
    message.m_nThreads = renderer.GetRenderer().GetThreadsUsed();
    message.m_rayCounts = renderer.GetRenderer().GetRayCounts();
    return message;
}

}  // namespace

void CClusterRender::Serve(const std::vector<SFrame>& frames) {
    SendWords(m_session, {m_nThreads}, 0, kTagRequest);
    SFrameRenderer cache;
    for (;;) {
        const std::vector<std::uint32_t> work = ReceiveWords(m_session, 3, 0, kTagWork);
        if (work[0] == kStop) {
            return;
        }
        std::string failure;
        try {
            const CBandMessage message =
                RenderWork(frames, CWorkDealer::SWork{work[0], work[1], work[2]}, m_scene.get(),
                           m_loader, m_nThreads, m_nScale, m_nSamples, &cache);
            const std::vector<std::uint8_t> bytes = message.Encode();
            if (bytes.size() <= INT_MAX) {
                m_session.Send(bytes.data(), static_cast<int>(bytes.size()), 0, kTagBands);
                continue;
            }
            failure = "vemblo-render: a run of bands is too large to send";
        } catch (const std::bad_alloc&) {
            failure = "vemblo-render: not enough memory to render the scene";
        } catch (const std::runtime_error& error) {
            failure = error.what();
        }
        failure += " (on rank " + std::to_string(m_session.GetRank()) + ")";
        m_session.Send(failure.data(), static_cast<int>(failure.size()), 0, kTagFailed);
    }
}

// Rank 0's side: deals, renders on a thread of its own, gathers and writes.
class CClusterRender::CMaster {
public:
    CMaster(CClusterRender& owner, const std::vector<SFrame>& frames, std::ostream& err)
        : m_owner(owner),
          m_frames(frames),
          m_err(err),
          m_dealer(CWorkDealer::ForFrames(0)),
          m_threads(static_cast<std::size_t>(owner.m_session.GetSize()), 0) {}

    // Opens the one frame's file before the render, so that no render is spent on a file that
    // cannot be written. False when it cannot be opened.
    bool OpenSingle() {
        const SFrame& frame = m_frames.front();
        if (frame.m_output == "-") {
            return true;
        }
        m_file.emplace(frame.m_output);
        const bool opened = m_file->Open();
        if (m_owner.m_watcher) {
            m_owner.m_watcher(m_file->GetTemporaryPath());
        }
        if (!opened) {
            m_err << "vemblo-render: " << m_file->GetError() << '\n';
        }
        return opened;
    }

    int Run() {
        const int nRanks = m_owner.m_session.GetSize();
        if (m_frames.size() == 1) {
            const CStripRenderer plan(1, m_owner.m_nScale, m_owner.m_nSamples, *m_owner.m_scene);
            m_dealer = CWorkDealer::ForStrips(plan.GetStripCount(),
                                              plan.GetStripRows(0, 1).second / m_owner.m_nScale,
                                              static_cast<unsigned>(nRanks));
        } else {
            m_dealer = CWorkDealer::ForFrames(static_cast<unsigned>(m_frames.size()));
        }
        m_nRows = m_owner.m_nRows;
        const auto start = std::chrono::steady_clock::now();
        std::thread local([this] { RenderLocally(); });
        int nStopped = 0;
        auto lastProgress = start;
        for (;;) {
            int source = 0;
            int tag = 0;
            int nBytes = 0;
            const bool arrived = m_owner.m_session.Probe(&source, &tag, &nBytes);
            if (arrived) {
                nStopped += Handle(source, tag, nBytes) ? 1 : 0;
            }
            WriteFinished();
            const auto now = std::chrono::steady_clock::now();
            if (m_owner.m_progress && now - lastProgress >= kProgressInterval) {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_owner.m_progress(m_nRowsDone, m_nRows);
                lastProgress = now;
            }
            bool localDone = false;
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                localDone = m_bLocalDone;
            }
            if (nStopped == nRanks - 1 && localDone) {
                break;
            }
            if (!arrived) {
                std::this_thread::sleep_for(kPollInterval);
            }
        }
        local.join();
        WriteFinished();
        if (m_owner.m_progress) {
            m_owner.m_progress(m_nRowsDone, m_nRows);
        }
        m_owner.m_figures.m_wallTime = std::chrono::steady_clock::now() - start;
        m_owner.m_figures.m_threads = m_threads;
        if (!m_failure.empty()) {
            m_err << m_failure << '\n';
        }
        return m_nStatus;
    }

private:
    // Takes the message that came from `source`; true when the rank was told to stop.
    bool Handle(int source, int tag, int nBytes) {
        if (tag == kTagRequest) {
            const std::uint32_t threads = ReceiveWords(m_owner.m_session, 1, source, tag)[0];
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_threads[static_cast<std::size_t>(source)] = threads;
            return DealLocked(source);
        }
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(nBytes));
        m_owner.m_session.Receive(bytes.data(), nBytes, source, tag);
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (tag == kTagBands) {
            m_owner.m_figures.m_nBytesGathered += bytes.size();
            ++m_owner.m_figures.m_nMessages;
            CBandMessage message;
            if (!message.Decode(bytes)) {
                Fail("vemblo-render: a damaged message came from rank " + std::to_string(source),
                     1);
            } else {
                Store(std::move(message), source);
            }
        } else {
            Fail(std::string(bytes.begin(), bytes.end()), 1);
        }
        return DealLocked(source);
    }

    // Sends `rank` its next run, or tells it to stop; true when it was told to stop.
    bool DealLocked(int rank) {
        CWorkDealer::SWork work;
        const bool more =
            m_nStatus == 0 && m_dealer.Next(m_threads[static_cast<std::size_t>(rank)], &work);
        SendWords(m_owner.m_session, {more ? work.m_nFrame : kStop, work.m_nFirst, work.m_nEnd},
                  rank, kTagWork);
        return !more;
    }

    // Rank 0's own share, on its own threads: no MPI here.
    void RenderLocally() {
        SFrameRenderer cache;
        for (;;) {
            CWorkDealer::SWork work;
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_threads[0] = m_owner.m_nThreads;
                if (m_nStatus != 0 || !m_dealer.Next(m_owner.m_nThreads, &work)) {
                    m_bLocalDone = true;
                    return;
                }
            }
            try {
                CBandMessage message =
                    RenderWork(m_frames, work, m_owner.m_scene.get(), m_owner.m_loader,
                               m_owner.m_nThreads, m_owner.m_nScale, m_owner.m_nSamples, &cache);
                const std::lock_guard<std::mutex> lock(m_mutex);
                Store(std::move(message), 0);
            } catch (const std::bad_alloc&) {
                const std::lock_guard<std::mutex> lock(m_mutex);
                Fail("vemblo-render: not enough memory to render the scene", 2);
            } catch (const std::runtime_error& error) {
                const std::lock_guard<std::mutex> lock(m_mutex);
                Fail(error.what(), 1);
            }
        }
    }

    // The first failure is the one reported; no more work is dealt after it.
    void Fail(const std::string& message, int status) {
        if (m_nStatus == 0) {
            m_nStatus = status;
            m_failure = message;
        }
    }

    void Store(CBandMessage message, int rank) {
        if (message.m_nFrame >= m_frames.size()) {
            Fail("vemblo-render: rank " + std::to_string(rank) + " sent bands of no frame", 1);
            return;
        }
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
            picture.SetPiece(message.m_nFirstBand + static_cast<unsigned>(i),
                             std::move(band.m_bytes), band.m_checksum);
        }
        m_nRowsDone += message.m_nRows;
        m_owner.m_figures.m_rayCounts += message.m_rayCounts;
        m_owner.m_figures.m_nPixels += std::uint64_t{message.m_nRows} * message.m_nWidth;
        unsigned& threads = m_threads[static_cast<std::size_t>(rank)];
        threads = std::max(threads, message.m_nThreads);
        if (picture.IsComplete()) {
            m_finished.push_back(message.m_nFrame);
        }
    }

    // Writes the frames whose bands are all in, on the main thread, and lets them go.
    void WriteFinished() {
        for (;;) {
            std::optional<CEncodedPicture> picture;
            std::uint32_t frame = 0;
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                if (m_finished.empty() || m_nStatus != 0) {
                    return;
                }
                frame = m_finished.back();
                m_finished.pop_back();
                auto at = m_pictures.find(frame);
                picture.emplace(std::move(at->second));
                m_pictures.erase(at);
            }
            if (const std::string error = Write(*picture, m_frames[frame]); !error.empty()) {
                const std::lock_guard<std::mutex> lock(m_mutex);
                Fail(error, 1);
            }
        }
    }

    // Writes one frame into its file (the one opened before the render when there is one
    // frame); the message, or empty.
    std::string Write(CEncodedPicture& picture, const SFrame& frame) {
        if (frame.m_output == "-") {
            return picture.Write(frame.m_format, stdout)
                       ? std::string()
                       : "vemblo-render: cannot write to standard output: " + picture.GetError();
        }
        if (!m_file) {
            m_file.emplace(frame.m_output);
            const bool opened = m_file->Open();
            if (m_owner.m_watcher) {
                m_owner.m_watcher(m_file->GetTemporaryPath());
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
        m_file.reset();
        return error;
    }

    CClusterRender& m_owner;
    const std::vector<SFrame>& m_frames;
    std::ostream& m_err;
    std::optional<CAtomicFile> m_file;

    // What the main thread and the local render thread share.
    std::mutex m_mutex;
    CWorkDealer m_dealer;
    std::vector<unsigned> m_threads;
    std::map<std::uint32_t, CEncodedPicture> m_pictures;
    std::vector<std::uint32_t> m_finished;
    std::uint64_t m_nRows = 0;
    std::uint64_t m_nRowsDone = 0;
    bool m_bLocalDone = false;
    int m_nStatus = 0;
    std::string m_failure;
};

int CClusterRender::Run(const std::vector<SFrame>& frames, std::ostream& err) {
    m_figures = SFigures();
    if (const int status = CheckScenes(frames, err); status != 0) {
        return status;
    }
    if (m_session.GetRank() != 0) {
        if (BroadcastInt(m_session, 0, 0) == 0) {
            return 1;
        }
        Serve(frames);
        return ShareStatus(m_session, 0);
    }
    CMaster master(*this, frames, err);
    const bool opened = frames.size() != 1 || master.OpenSingle();
    if (BroadcastInt(m_session, opened ? 1 : 0, 0) == 0) {
        return 1;
    }
    return ShareStatus(m_session, master.Run());
}
