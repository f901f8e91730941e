/*
 * Writes the header text, the pixel buffer and a flush, stopping at the first failure.
 */
#include "image/CPpmWriter.h"

#include <cerrno>

bool CPpmWriter::Write(const CImageDC& image, std::FILE* stream) {
    ClearError();
    // Without this, a failure could report an earlier call's errno.
    errno = 0;
    if (std::fprintf(stream, "P6\n%d %d\n255\n", image.GetWidth(), image.GetHeight()) < 0) {
        return FailWith(errno);
    }
    const auto& rgb = image.GetRgb();
    if (!rgb.empty() && std::fwrite(rgb.data(), 1, rgb.size(), stream) != rgb.size()) {
        return FailWith(errno);
    }
    return Flush(stream);
}
