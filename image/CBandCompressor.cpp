#include "image/CBandCompressor.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <utility>

#include "parallel/CParallelChunks.h"

namespace {

// About this much of the scanlines goes into one band. The last band is compressed after the
// render's last rows, so it is kept small: at 64 KiB a whole run at --scale 8 on all cores takes
// 4-6 % less time than at 256 KiB, for a file 4.5 % larger (smaller bands gain nothing more and
// lose more of deflate's window).
constexpr std::uint64_t kBandBytes = 64 * 1024;
// The window deflate keeps: the largest there is, as zlib's own default.
constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 8;

class CDeflater {
public:
    explicit CDeflater(std::vector<std::uint8_t>* pOut) : m_pOut(pOut) {}
    CDeflater(const CDeflater&) = delete;
    CDeflater& operator=(const CDeflater&) = delete;
    ~CDeflater() {
        if (m_started) {
            deflateEnd(&m_stream);
        }
    }

    // A raw deflate stream: the zlib header and checksum are the whole stream's, not a band's.
    bool Start(int level) {
        m_started = deflateInit2(&m_stream, level, Z_DEFLATED, -kWindowBits, kMemoryLevel,
                                 Z_DEFAULT_STRATEGY) == Z_OK;
        return m_started;
    }

    bool Feed(const std::uint8_t* data, std::size_t size) {
        while (size > 0) {
            // avail_in is only an unsigned int wide.
            const auto step = static_cast<uInt>(std::min<std::size_t>(size, UINT_MAX / 2));
            m_stream.next_in = const_cast<Bytef*>(data);
            m_stream.avail_in = step;
            if (!Pump(Z_NO_FLUSH)) {
                return false;
            }
            data += step;
            size -= step;
        }
        return true;
    }

    // Ends the band on a byte boundary without ending the stream, or ends the stream.
    bool Finish(bool last) { return Pump(last ? Z_FINISH : Z_SYNC_FLUSH); }

private:
    bool Pump(int flush) {
        do {
            m_stream.next_out = m_buffer;
            m_stream.avail_out = sizeof m_buffer;
            if (deflate(&m_stream, flush) == Z_STREAM_ERROR) {
                return false;
            }
            m_pOut->insert(m_pOut->end(), m_buffer,
                           m_buffer + (sizeof m_buffer - m_stream.avail_out));
        } while (m_stream.avail_out == 0);
        return true;
    }

    std::vector<std::uint8_t>* m_pOut;
    z_stream m_stream{};
    bool m_started = false;
    Bytef m_buffer[16 * 1024];
};

// The zlib stream's header: deflate with a 32K window; the level is recorded for information
// only.
void AppendStreamHeader(int level, std::vector<std::uint8_t>* pOut) {
    const std::uint8_t method = 0x78;
    const int levelCode = level == 1 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    auto flags = static_cast<unsigned>(levelCode << 6);
    flags += (31 - (method * 256u + flags) % 31) % 31;
    pOut->push_back(method);
    pOut->push_back(static_cast<std::uint8_t>(flags));
}

void AppendBigEndian(std::uint32_t value, std::vector<std::uint8_t>* pOut) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        pOut->push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

}  // namespace

// One band's rows, the rows not yet drawn, the checksum of its scanlines, and whether they were
// compressed. Whoever brings the rows left to zero compresses the band.
struct CBandCompressor::SBand {
    unsigned m_nTop = 0;
    unsigned m_nBottom = 0;
    std::atomic<unsigned> m_nRowsLeft = 0;
    uLong m_adler = 0;
    bool m_done = false;
};

CBandCompressor::CBandCompressor(unsigned nThreads, int level)
    : m_nThreads(std::max(nThreads, 1u)), m_nLevel(std::clamp(level, 1, 9)) {}

CBandCompressor::~CBandCompressor() = default;

unsigned CBandCompressor::RowsPerBand(std::uint64_t rowBytes) {
    return static_cast<unsigned>(
        std::clamp<std::uint64_t>(kBandBytes / std::max<std::uint64_t>(rowBytes, 1), 1, UINT_MAX));
}

unsigned CBandCompressor::BandCount(unsigned width, unsigned height) {
    const unsigned rows = RowsPerBand(static_cast<std::uint64_t>(width) * 3 + 1);
    return height / rows + (height % rows != 0 ? 1 : 0);
}

void CBandCompressor::AppendChecksum(const std::vector<std::uint32_t>& bandChecksums,
                                     unsigned width, unsigned height,
                                     std::vector<std::uint8_t>* lastPiece) {
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(width) * 3 + 1;
    const unsigned rowsPerBand = RowsPerBand(rowBytes);
    uLong adler = adler32(0, nullptr, 0);
    for (std::size_t i = 0; i < bandChecksums.size(); ++i) {
        const std::uint64_t top = std::uint64_t{rowsPerBand} * i;
        const std::uint64_t rows = std::min<std::uint64_t>(height - top, rowsPerBand);
        adler = adler32_combine64(adler, bandChecksums[i], static_cast<z_off64_t>(rowBytes * rows));
    }
    AppendBigEndian(static_cast<std::uint32_t>(adler), lastPiece);
}

void CBandCompressor::FailOutOfMemory() {
    m_error = std::strerror(ENOMEM);
    m_bOutOfMemory = true;
}

bool CBandCompressor::IsPieceDone(unsigned i) const {
    return i < m_bands.size() && m_bands[i].m_done;
}

std::uint32_t CBandCompressor::GetPieceChecksum(unsigned i) const {
    return static_cast<std::uint32_t>(m_bands[i].m_adler);
}

std::vector<std::uint8_t> CBandCompressor::TakePiece(unsigned i) {
    return std::move(m_pieces[i]);
}

bool CBandCompressor::Begin(const CImageDC& image) {
    m_error.clear();
    m_bOutOfMemory = false;
    m_pieces.clear();
    m_bands.clear();
    m_pImage = nullptr;
    if (image.GetWidth() == 0 || image.GetHeight() == 0) {
        m_error = "the image has no pixels";
        return false;
    }
    const auto height = static_cast<unsigned>(image.GetHeight());
    m_nRowsPerBand = RowsPerBand(static_cast<std::uint64_t>(image.GetWidth()) * 3 + 1);
    const unsigned nBands = BandCount(static_cast<unsigned>(image.GetWidth()), height);
    try {
        m_bands = std::vector<SBand>(nBands);
        m_pieces.resize(nBands);
    } catch (const std::bad_alloc&) {
        m_bands.clear();
        m_pieces.clear();
        FailOutOfMemory();
        return false;
    }
    for (unsigned i = 0; i < nBands; ++i) {
        m_bands[i].m_nTop = i * m_nRowsPerBand;
        m_bands[i].m_nBottom = std::min(height, m_bands[i].m_nTop + m_nRowsPerBand);
        m_bands[i].m_nRowsLeft.store(m_bands[i].m_nBottom - m_bands[i].m_nTop,
                                     std::memory_order_relaxed);
    }
    m_pImage = &image;
    return true;
}

void CBandCompressor::RowsDrawn(unsigned top, unsigned bottom) {
    if (m_pImage == nullptr || top >= bottom) {
        return;
    }
    bottom = std::min(bottom, static_cast<unsigned>(m_pImage->GetHeight()));
    for (unsigned i = top / m_nRowsPerBand; i < m_bands.size() && m_bands[i].m_nTop < bottom; ++i) {
        SBand& band = m_bands[i];
        const unsigned rows = std::min(bottom, band.m_nBottom) - std::max(top, band.m_nTop);
        // The last rows' writer has seen every other writer's rows through the count.
        if (band.m_nRowsLeft.fetch_sub(rows, std::memory_order_acq_rel) == rows) {
            band.m_done = CompressBand(i);
            TellDone(i);
        }
    }
}

bool CBandCompressor::CompressBand(unsigned i) {
    static constexpr std::uint8_t kFilterNone = 0;
    SBand& band = m_bands[i];
    std::vector<std::uint8_t>& out = m_pieces[i];
    try {
        out.clear();
        if (i == 0) {
            AppendStreamHeader(m_nLevel, &out);
        }
        const std::size_t rowBytes = static_cast<std::size_t>(m_pImage->GetWidth()) * 3;
        const std::uint8_t* row = m_pImage->GetRgb().data() + rowBytes * band.m_nTop;
        CDeflater deflater(&out);
        if (!deflater.Start(m_nLevel)) {
            return false;
        }
        uLong adler = adler32(0, nullptr, 0);
        for (unsigned y = band.m_nTop; y < band.m_nBottom; ++y, row += rowBytes) {
            if (!deflater.Feed(&kFilterNone, 1) || !deflater.Feed(row, rowBytes)) {
                return false;
            }
            adler = adler32_z(adler, &kFilterNone, 1);
            adler = adler32_z(adler, row, rowBytes);
        }
        band.m_adler = adler;
        return deflater.Finish(i + 1 == m_bands.size());
    } catch (const std::exception&) {
        // Out of memory: the band stays undone.
        return false;
    }
}

void CBandCompressor::TellDone(unsigned i) const {
    if (m_bands[i].m_done && i + 1 < m_bands.size() && m_onPieceDone) {
        m_onPieceDone(i);
    }
}

bool CBandCompressor::Finish() {
    if (m_pImage == nullptr) {
        if (m_error.empty()) {
            m_error = "nothing to compress";
        }
        return false;
    }
    const auto nBands = static_cast<unsigned>(m_bands.size());
    const auto width = static_cast<unsigned>(m_pImage->GetWidth());
    // The bands left, and those whose compression ran out of memory: once more.
    std::vector<unsigned> left;
    try {
        for (unsigned i = 0; i < nBands; ++i) {
            if (!m_bands[i].m_done) {
                left.push_back(i);
            }
        }
    } catch (const std::bad_alloc&) {
        m_pImage = nullptr;
        FailOutOfMemory();
        m_pieces.clear();
        return false;
    }
    CParallelChunks::Run(left.size(), m_nThreads, 1,
                         [&](unsigned, std::size_t begin, std::size_t end) {
                             for (std::size_t k = begin; k < end; ++k) {
                                 m_bands[left[k]].m_done = CompressBand(left[k]);
                                 TellDone(left[k]);
                             }
                         });
    m_pImage = nullptr;
    if (!std::all_of(m_bands.begin(), m_bands.end(),
                     [](const SBand& band) { return band.m_done; })) {
        FailOutOfMemory();
        m_pieces.clear();
        return false;
    }

    // The stream's checksum is that of all the scanlines in order, put together from the
    // bands' own.
    try {
        std::vector<std::uint32_t> checksums;
        checksums.reserve(m_bands.size());
        for (const SBand& band : m_bands) {
            checksums.push_back(static_cast<std::uint32_t>(band.m_adler));
        }
        AppendChecksum(checksums, width, m_bands.back().m_nBottom, &m_pieces.back());
    } catch (const std::bad_alloc&) {
        FailOutOfMemory();
        m_pieces.clear();
        return false;
    }
    return true;
}
