#pragma once

#include "shell/CSceneLoadJob.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QObject;

/** \brief The reads of files asked to be opened, each on a thread of its own: only the newest
 * request hears how its read went, on the window's thread; the reads it overtook end unseen.
 *
 * Nothing waits for a read that is no longer wanted (a large model may take a while): it goes
 * once its thread has told it has ended. The destructor waits for every thread.
 */
class COpenReads {
public:
    /// Told, on the window's thread, what the newest read gave.
    using Ended = std::function<void(CSceneLoadJob::SResult result)>;

    COpenReads();
    COpenReads(const COpenReads&) = delete;
    COpenReads& operator=(const COpenReads&) = delete;
    /// Waits for the threads of every read still under way.
    ~COpenReads();

    /// Starts `job` as the newest request; `ended` hears of it once it has ended, unless a newer
    /// Start or a Drop comes first. False, with the reason in `error` and `ended` never called,
    /// when no thread can be started.
    bool Start(std::unique_ptr<CSceneLoadJob> job, Ended ended, std::string* error);
    /// The newest read, if it is still under way, ends unseen.
    void Drop();
    /// Whether the newest request's read is still under way.
    bool IsReading() const { return static_cast<bool>(m_ended); }

private:
    void OnEnded(std::uint64_t number);

    struct SRead {
        std::uint64_t m_nNumber = 0;
        std::unique_ptr<CSceneLoadJob> m_pJob;
    };
    // What the threads post to: posts still queued when it goes are dropped with it, and it
    // goes only after every thread has ended.
    std::unique_ptr<QObject> m_pContext;
    std::vector<SRead> m_reads;
    std::uint64_t m_nNewest = 0;
    Ended m_ended;
};
