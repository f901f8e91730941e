/*
 * Reads a scene file in chunks on a worker thread, parses it unless its text is unchanged, and
 * leaves the outcome in one result object. Start launches the thread, the callback announces the
 * end, and TakeResult joins before handing the result over. That join is the only synchronisation
 * the result has, so it must not be touched earlier.
 */
#include "shell/CSceneLoadJob.h"

#include "platform/CDiskFile.h"
#include "render/CScene.h"
#include "scenefile/CSceneReader.h"

#include <array>
#include <new>
#include <system_error>
#include <utility>

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

}  // namespace

CSceneLoadJob::CSceneLoadJob(std::string path, std::string currentText, bool force, Reader reader)
    : m_path(std::move(path)),
      m_currentText(std::move(currentText)),
      m_bForce(force),
      m_reader(std::move(reader)) {
    if (!m_reader) {
        m_reader = [](const std::string& text, const std::string& name, std::string* error) {
            return CSceneReader::Read(text, name, error);
        };
    }
}

// The thread uses this object's members, so they must outlive it. Destroying the job inside its
// own finished callback would make the thread join itself.
CSceneLoadJob::~CSceneLoadJob() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

bool CSceneLoadJob::Start(FinishedCallback onFinished) {
    try {
        m_thread = std::thread([this, onFinished = std::move(onFinished)] {
            Run();
            onFinished();
        });
    } catch (const std::system_error& error) {
        // No thread runs here, so the caller's thread may write the result.
        m_result.m_error = m_path + ": cannot start the thread that reads it: " + error.what();
        return false;
    }
    return true;
}

CSceneLoadJob::SResult CSceneLoadJob::TakeResult() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
    return std::move(m_result);
}

void CSceneLoadJob::Run() {
    // Nothing may leave the thread: memory running out is a failure to read like another.
    try {
        CDiskFile file;
        if (!file.Open(m_path, CDiskFile::Mode::Read)) {
            m_result.m_error = file.GetError();
            return;
        }
        std::string text;
        std::array<char, kReadChunk> chunk{};
        for (std::size_t n = file.Read(chunk.data(), chunk.size()); n > 0;
             n = file.Read(chunk.data(), chunk.size())) {
            text.append(chunk.data(), n);
        }
        if (!file.GetError().empty()) {
            m_result.m_error = file.GetError();
            return;
        }
        // Force skips this shortcut: the same text may name a model file whose contents have
        // changed.
        if (text == m_currentText && !m_bForce) {
            m_result.m_text = std::move(text);
            m_result.m_bUnchanged = true;
            return;
        }
        std::string error;
        m_result.m_pScene = m_reader(text, file.GetFilePath(), &error);
        if (m_result.m_pScene == nullptr) {
            m_result.m_error = error.empty() ? file.GetFilePath() + ": not a scene" : error;
            m_result.m_bTextFailed = true;
        }
        // Kept after a parse error too, as the document shows the failing line from it; moved only
        // now because the reader needed it.
        m_result.m_text = std::move(text);
    } catch (const std::bad_alloc&) {
        // Drops a half-filled result, flags included, and frees its memory before the message
        // needs some.
        m_result = SResult();
        try {
            m_result.m_error = m_path + ": not enough memory to read the scene";
        } catch (const std::bad_alloc&) {
            // The view shows a read that failed without a reason as one that ran out.
        }
    }
}
