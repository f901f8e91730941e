#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "image/CBandCompressor.h"
#include "image/CImageWriter.h"

/** \brief Writes PNG images: 8-bit RGB, no interlacing, the pixels compressed on several threads.
 *
 * libpng checks and writes the header; the pixel data is compressed apart, in bands of rows on
 * the writer's threads (CBandCompressor), at a fast zlib level chosen by measurement on these
 * pictures, and goes out as one image data chunk a band. A prepared image's bands are
 * compressed as they are drawn, on the threads that draw them, and when the stream is known
 * then, each chunk is written as soon as those before it are, so that at the end little is left
 * to write. The file's bytes do not depend on the number of threads or on what was prepared.
 * libpng's own errors and failed writes alike end the image and are reported by Write; the
 * library's structures are released on every path.
 */
class CPngWriter : public CImageWriter {
public:
    /// The zlib level the pixels are compressed at.
    static constexpr int kCompressionLevel = 3;

    /// Compresses on at most `nThreads` threads (at least one).
    explicit CPngWriter(unsigned nThreads = 1);

    bool Write(const CImageDC& image, std::FILE* stream) override;
    void Prepare(const CImageDC& image, std::FILE* stream) override;
    void RowsDrawn(unsigned top, unsigned bottom) override;

    /// Writes a `width` × `height` picture whose pixels were compressed elsewhere, the stream's
    /// pieces in order (CBandCompressor's, its checksum closing the last), as Write writes the
    /// same picture; false with GetError() set when that fails.
    bool WritePieces(unsigned width, unsigned height,
                     const std::vector<std::vector<std::uint8_t>>& pieces, std::FILE* stream);

private:
    // Checks and writes the header, signature first; false with the reason recorded.
    bool WriteHeader(unsigned width, unsigned height, std::FILE* stream);
    // Writes pieces from `first` on, a chunk each, then the end chunk, and flushes.
    bool WriteChunks(const std::vector<std::vector<std::uint8_t>>& pieces, std::size_t first,
                     std::FILE* stream);
    // Writes piece `i`'s chunk when every one before it is written, and the waiting ones after
    // it; on the thread that finished it.
    void PieceDone(unsigned i);

    unsigned m_nThreads;
    // The prepared image's compression, begun; null when none is.
    std::unique_ptr<CBandCompressor> m_pEarly;
    const CImageDC* m_pPrepared = nullptr;
    // The prepared stream, the header written to it; null when there is none. Why writing the
    // header failed, for Write to report; empty when it did not.
    std::FILE* m_pStream = nullptr;
    std::string m_headerError;
    int m_nHeaderErrorNumber = 0;

    // The chunks written early: which pieces are done, the first not yet written, whether a
    // thread is writing (the others leave their pieces to it), and the first write's failure.
    std::mutex m_mutex;
    std::vector<char> m_pieceDone;
    unsigned m_nWritten = 0;
    bool m_bWriting = false;
    int m_nWriteError = 0;
};
