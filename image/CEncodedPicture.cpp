#include "image/CEncodedPicture.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "image/CBandCompressor.h"
#include "image/CPngWriter.h"

namespace {

// Scanlines are inflated this many bytes at a time into one buffer, from which the rows go out
// without their filter bytes.
constexpr std::size_t kInflateBuffer = 256 * 1024;

}  // namespace

CEncodedPicture::CEncodedPicture(unsigned width, unsigned height)
    : m_nWidth(width),
      m_nHeight(height),
      m_pieces(CBandCompressor::BandCount(width, height)),
      m_checksums(m_pieces.size()),
      m_has(m_pieces.size()) {}

void CEncodedPicture::SetPiece(unsigned i, std::vector<std::uint8_t> bytes,
                               std::uint32_t checksum) {
    m_pieces[i] = std::move(bytes);
    m_checksums[i] = checksum;
    m_has[i] = 1;
}

bool CEncodedPicture::IsComplete() const {
    return std::all_of(m_has.begin(), m_has.end(), [](char has) { return has != 0; });
}

bool CEncodedPicture::Write(CImageWriter::Format format, std::FILE* stream) {
    m_error.clear();
    m_nErrorNumber = 0;
    if (m_pieces.empty() || !IsComplete()) {
        m_error = "the picture is incomplete";
        return false;
    }
    // The stream's checksum closes the last piece for as long as it is written.
    std::vector<std::uint8_t>& last = m_pieces.back();
    const std::size_t lastSize = last.size();
    try {
        CBandCompressor::AppendChecksum(m_checksums, m_nWidth, m_nHeight, &last);
    } catch (const std::bad_alloc&) {
        RecordFailure(ENOMEM);
        return false;
    }
    bool written = false;
    if (format == CImageWriter::Format::Png) {
        CPngWriter writer;
        written = writer.WritePieces(m_nWidth, m_nHeight, m_pieces, stream);
        m_error = writer.GetError();
        m_nErrorNumber = writer.IsOutOfMemory() ? ENOMEM : 0;
    } else {
        written = WritePpm(stream);
    }
    last.resize(lastSize);
    return written;
}

void CEncodedPicture::RecordFailure(int errorNumber) {
    m_nErrorNumber = errorNumber;
    m_error = std::strerror(errorNumber);
}

bool CEncodedPicture::WritePpm(std::FILE* stream) {
    errno = 0;
    if (std::fprintf(stream, "P6\n%u %u\n255\n", m_nWidth, m_nHeight) < 0) {
        RecordFailure(errno != 0 ? errno : EIO);
        return false;
    }
    const std::size_t lineBytes = std::size_t{m_nWidth} * 3 + 1;
    std::vector<std::uint8_t> buffer;
    try {
        buffer.resize(std::max(kInflateBuffer, lineBytes));
    } catch (const std::bad_alloc&) {
        RecordFailure(ENOMEM);
        return false;
    }
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        RecordFailure(ENOMEM);
        return false;
    }
    // The buffer holds `filled` bytes of scanlines; whole rows go out without their filter
    // byte, and a row cut at the buffer's end moves to its front.
    int status = Z_OK;
    int writeError = 0;
    bool broken = false;
    std::size_t filled = 0;
    std::uint64_t nRows = 0;
    std::size_t k = 0;
    for (; k < m_pieces.size() && status == Z_OK && !broken; ++k) {
        z.next_in = const_cast<Bytef*>(m_pieces[k].data());
        // A piece is far below 4 GB: its band is 64 KiB of scanlines.
        z.avail_in = static_cast<uInt>(m_pieces[k].size());
        while (status == Z_OK && z.avail_in > 0 && !broken) {
            z.next_out = buffer.data() + filled;
            z.avail_out = static_cast<uInt>(buffer.size() - filled);
            status = inflate(&z, Z_NO_FLUSH);
            filled = buffer.size() - z.avail_out;
            std::size_t at = 0;
            for (; at + lineBytes <= filled && !broken; at += lineBytes, ++nRows) {
                errno = 0;
                if (buffer[at] != 0 || nRows == m_nHeight) {
                    broken = true;
                } else if (std::fwrite(buffer.data() + at + 1, 1, lineBytes - 1, stream) !=
                           lineBytes - 1) {
                    writeError = errno != 0 ? errno : EIO;
                    broken = true;
                }
            }
            std::memmove(buffer.data(), buffer.data() + at, filled - at);
            filled -= at;
        }
    }
    // The stream must end with the last piece's last byte.
    broken = broken || k != m_pieces.size() || z.avail_in != 0;
    inflateEnd(&z);
    if (writeError != 0 || status == Z_MEM_ERROR) {
        RecordFailure(writeError != 0 ? writeError : ENOMEM);
        return false;
    }
    if (broken || status != Z_STREAM_END || filled != 0 || nRows != m_nHeight) {
        m_error = "the compressed bands do not hold the picture's rows";
        return false;
    }
    errno = 0;
    if (std::fflush(stream) != 0 || std::ferror(stream) != 0) {
        RecordFailure(errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}
