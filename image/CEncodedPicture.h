#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image/CImageWriter.h"

/** \brief A picture held as its compressed PNG bands (CBandCompressor's pieces), gathered from
 * wherever they were compressed, and written from them as the file a single render writes.
 *
 * Each piece comes with the checksum of its band's scanlines; the stream's checksum is made
 * from those once all are in. The file is the PNG itself, or for PPM the pixels the stream
 * holds, inflated: so the bands can travel compressed whatever file they end in.
 */
class CEncodedPicture {
public:
    /// A `width` × `height` picture (at least one pixel), no piece in yet.
    CEncodedPicture(unsigned width, unsigned height);

    unsigned GetWidth() const { return m_nWidth; }
    unsigned GetHeight() const { return m_nHeight; }
    /// The number of pieces the picture's stream has.
    unsigned GetPieceCount() const { return static_cast<unsigned>(m_pieces.size()); }

    /// Puts in piece `i` (below GetPieceCount()) with its band's scanline checksum.
    void SetPiece(unsigned i, std::vector<std::uint8_t> bytes, std::uint32_t checksum);
    /// Whether piece `i` is in.
    bool HasPiece(unsigned i) const { return m_has[i] != 0; }
    /// Whether every piece is in.
    bool IsComplete() const;

    /// Writes the whole picture in `format` to `stream` and flushes it; every piece must be in.
    /// False with GetError() set when a write fails or, for PPM, when the pieces do not
    /// inflate to exactly the picture's scanlines.
    bool Write(CImageWriter::Format format, std::FILE* stream);
    /// Why the last Write failed.
    const std::string& GetError() const { return m_error; }
    /// Whether the last Write failed because memory ran out.
    bool IsOutOfMemory() const { return m_nErrorNumber == ENOMEM; }

private:
    bool WritePpm(std::FILE* stream);
    // Keeps the system's reason for a failure.
    void RecordFailure(int errorNumber);

    unsigned m_nWidth;
    unsigned m_nHeight;
    std::vector<std::vector<std::uint8_t>> m_pieces;
    std::vector<std::uint32_t> m_checksums;
    std::vector<char> m_has;
    std::string m_error;
    int m_nErrorNumber = 0;
};
