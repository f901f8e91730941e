/*
 * Supplies the do-nothing drawing hooks and the error record and final flush that format writers
 * share.
 */
#include "image/CImageWriter.h"

#include <cerrno>
#include <cstring>

void CImageWriter::Prepare(const CImageDC& /*image*/, std::FILE* /*stream*/) {}

void CImageWriter::RowsDrawn(unsigned /*top*/, unsigned /*bottom*/) {}

bool CImageWriter::FailWith(int errorNumber) {
    m_nErrorNumber = errorNumber != 0 ? errorNumber : EIO;
    m_error = std::strerror(m_nErrorNumber);
    return false;
}

void CImageWriter::ClearError() {
    m_error.clear();
    m_nErrorNumber = 0;
}

bool CImageWriter::Flush(std::FILE* stream) {
    // Cleared so that a failure which sets no errno is told as EIO, not by a stale number.
    errno = 0;
    if (std::fflush(stream) != 0 || std::ferror(stream) != 0) {
        return FailWith(errno);
    }
    return true;
}
