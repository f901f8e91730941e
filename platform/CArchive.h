#pragma once

#include <string>

#include "platform/CFile.h"
#include "platform/CString.h"

/** \brief An archive over a file, for loading or for storing a document.
 *
 * It does not own the file. The first failure met while serialising is kept, with its reason,
 * so that the caller can report it; later writes after a failure do nothing.
 */
class CArchive {
public:
    enum class Mode { Load, Store };

    CArchive(CFile* file, Mode mode) : m_file(file), m_mode(mode) {}
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;
    virtual ~CArchive() = default;

    bool IsLoading() const { return m_mode == Mode::Load; }
    bool IsStoring() const { return m_mode == Mode::Store; }

    /// The file under the archive.
    CFile* GetFile() const { return m_file; }

    /// Writes each 16-bit character as two bytes, low byte first: no terminator, no length,
    /// no byte-order mark.
    void WriteString(const CString& text);

    /// Records a failure; only the first reason is kept.
    void Fail(std::string reason);
    bool HasFailed() const { return !m_failure.empty(); }
    const std::string& GetFailure() const { return m_failure; }

private:
    CFile* m_file;
    Mode m_mode;
    std::string m_failure;
};
