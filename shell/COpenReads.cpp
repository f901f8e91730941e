#include "shell/COpenReads.h"

#include "render/CScene.h"

#include <QObject>

#include <algorithm>
#include <utility>

COpenReads::COpenReads() : m_pContext(std::make_unique<QObject>()) {}

COpenReads::~COpenReads() {
    // Each job waits for its thread as it goes; only then may the context go.
    m_reads.clear();
}

bool COpenReads::Start(std::unique_ptr<CSceneLoadJob> job, Ended ended, std::string* error) {
    Drop();
    const std::uint64_t number = ++m_nNewest;
    QObject* context = m_pContext.get();
    if (!job->Start([this, context, number] {
            QMetaObject::invokeMethod(
                context, [this, number] { OnEnded(number); }, Qt::QueuedConnection);
        })) {
        *error = job->TakeResult().m_error;
        return false;
    }
    m_reads.push_back(SRead{number, std::move(job)});
    m_ended = std::move(ended);
    return true;
}

void COpenReads::Drop() {
    m_ended = nullptr;
    ++m_nNewest;
}

void COpenReads::OnEnded(std::uint64_t number) {
    const auto found = std::find_if(m_reads.begin(), m_reads.end(), [number](const SRead& read) {
        return read.m_nNumber == number;
    });
    if (found == m_reads.end()) {
        return;
    }
    // Its thread has ended, or is about to: taking the result waits no longer than that.
    CSceneLoadJob::SResult result = found->m_pJob->TakeResult();
    m_reads.erase(found);
    if (number != m_nNewest || !m_ended) {
        return;
    }
    // Taken first: what it does (a message box's own event loop, another open) may come back
    // here.
    Ended ended = std::move(m_ended);
    m_ended = nullptr;
    ended(std::move(result));
}
