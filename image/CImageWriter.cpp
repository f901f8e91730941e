#include "image/CImageWriter.h"

#include <cerrno>
#include <cstring>

#include "image/CPngWriter.h"
#include "image/CPpmWriter.h"

namespace {

bool EndsWithIgnoringCase(std::string_view name, std::string_view suffix) {
    if (name.size() < suffix.size()) {
        return false;
    }
    const std::string_view tail = name.substr(name.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const char c =
            tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] - 'A' + 'a') : tail[i];
        if (c != suffix[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

void CImageWriter::Prepare(const CImageDC& /*image*/, std::FILE* /*stream*/) {}

void CImageWriter::RowsDrawn(unsigned /*top*/, unsigned /*bottom*/) {}

std::unique_ptr<CImageWriter> CImageWriter::ForFormat(Format format, unsigned nThreads) {
    switch (format) {
        case Format::Png:
            return std::make_unique<CPngWriter>(nThreads);
        case Format::Ppm:
            return std::make_unique<CPpmWriter>();
    }
    return nullptr;
}

std::optional<CImageWriter::Format> CImageWriter::FormatOfName(std::string_view name) {
    if (EndsWithIgnoringCase(name, ".png")) {
        return Format::Png;
    }
    if (EndsWithIgnoringCase(name, ".ppm")) {
        return Format::Ppm;
    }
    return std::nullopt;
}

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
