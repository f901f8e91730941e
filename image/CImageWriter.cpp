#include "image/CImageWriter.h"

#include <cerrno>
#include <cstring>

void CImageWriter::Prepare(const CImageDC& /*image*/, std::FILE* /*stream*/) {}

void CImageWriter::RowsDrawn(unsigned /*top*/, unsigned /*bottom*/) {}

bool CImageWriter::FailWith(int errorNumber) {
    m_error = std::strerror(errorNumber != 0 ? errorNumber : EIO);
    return false;
}

bool CImageWriter::Flush(std::FILE* stream) {
    errno = 0;
    if (std::fflush(stream) != 0 || std::ferror(stream) != 0) {
        return FailWith(errno);
    }
    return true;
}
