#pragma once

#include <memory>

#include "cli/CBandCompressor.h"
#include "cli/CImageWriter.h"

/** \brief Writes PNG images: 8-bit RGB, no interlacing, the pixels compressed on several threads.
 *
 * libpng writes the file's structure; the pixel data is compressed apart, in bands of rows on
 * the writer's threads (CBandCompressor), at a fast zlib level chosen by measurement on these
 * pictures; a prepared image's bands are compressed as they are drawn, on the threads that draw
 * them. The file's bytes do not depend on the number of threads. libpng's own errors and
 * failed writes alike end the image and are reported by Write; the library's structures are
 * released on every path.
 */
class CPngWriter : public CImageWriter {
public:
    /// The zlib level the pixels are compressed at.
    static constexpr int kCompressionLevel = 3;

    /// Compresses on at most `nThreads` threads (at least one).
    explicit CPngWriter(unsigned nThreads = 1);

    bool Write(const CImageDC& image, std::FILE* stream) override;
    void Prepare(const CImageDC& image) override;
    void RowsDrawn(unsigned top, unsigned bottom) override;

private:
    unsigned m_nThreads;
    // The prepared image's compression, begun; null when none is.
    std::unique_ptr<CBandCompressor> m_pEarly;
    const CImageDC* m_pPrepared = nullptr;
};
