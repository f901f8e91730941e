#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

class CScene;

/** \brief One read of a scene file, and of the model files it names, on a thread of its own,
 * so that a large model keeps no window waiting.
 *
 * The job holds copies of all it needs and touches no document or window: a read that is no
 * longer wanted simply ends, and whoever started it drops its result. The destructor waits for
 * the thread.
 */
class CSceneLoadJob {
public:
    /// Makes the scene of `text` read from the file `path`; null with `error` set on failure.
    using Reader = std::function<std::unique_ptr<CScene>(
        const std::string& text, const std::string& path, std::string* error)>;
    /// Called on the job's thread once the read has ended; the last thing that thread does.
    using FinishedCallback = std::function<void()>;

    /// What a read gave.
    struct SResult {
        /// The file's text; empty when it could not be read.
        std::string m_text;
        /// The scene, or null when the file or its text could not be read, or when it was not
        /// read again (m_bUnchanged).
        std::unique_ptr<CScene> m_pScene;
        /// Why it failed, in the reader's or the file's words; empty on success.
        std::string m_error;
        /// True when the text failed to read as a scene (not the file itself).
        bool m_bTextFailed = false;
        /// True when the text is the one given as current and nothing forced a new read.
        bool m_bUnchanged = false;
    };

    /// A read of the file at `path`. Text equal to `currentText` is not read again unless
    /// `force` (a model file it names has changed). Without a `reader`, the scene file reader.
    CSceneLoadJob(std::string path, std::string currentText, bool force, Reader reader = {});
    CSceneLoadJob(const CSceneLoadJob&) = delete;
    CSceneLoadJob& operator=(const CSceneLoadJob&) = delete;
    /// Waits for the thread.
    ~CSceneLoadJob();

    /// Starts the read; false when no thread can be started (the result then says why, and
    /// `onFinished` is not called).
    bool Start(FinishedCallback onFinished);
    /// The read's result, once the finished callback has been called (it waits for the
    /// thread); the job gives it up.
    SResult TakeResult();
    /// The path being read.
    const std::string& GetPath() const { return m_path; }

private:
    void Run();

    std::string m_path;
    std::string m_currentText;
    bool m_bForce;
    Reader m_reader;
    SResult m_result;
    std::thread m_thread;
};
