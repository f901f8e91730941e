/*
 * Compresses an image's scanlines into one zlib stream, in pieces made in parallel. Compress cuts
 * the rows into bands, worker threads and the calling thread take them from a shared counter, and
 * CompressBand turns each into raw deflate data that refers to nothing outside its band. The
 * bands' checksums are then combined, and the header and checksum go onto the first and last
 * pieces, so that the pieces joined in order make the stream. One failed band fails the whole,
 * leaving m_pieces empty and a message in m_error.
 */
#include "cli/CBandCompressor.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

namespace {

// About this much of the scanlines goes into one band.
constexpr std::uint64_t kBandBytes = 256 * 1024;
// The window deflate keeps: the largest there is, as zlib's own default.
constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 8;

// One band's rows, the checksum of its scanlines, and whether they were compressed.
struct SBand {
    unsigned m_nTop = 0;
    unsigned m_nBottom = 0;
    uLong m_adler = 0;
    bool m_done = false;
};

// Owns one deflate state and appends its output to a vector the caller keeps alive. The order is
// Start, Feed as often as needed, then Finish once; after a false result the output is incomplete.
class CDeflater {
public:
    explicit CDeflater(std::vector<std::uint8_t>* pOut) : m_pOut(pOut) {}
    // A copy would end the same zlib state twice.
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
            // zlib's pointer is not const, but deflate only reads through it.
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
            // Z_BUF_ERROR is no failure here: it can come when the last round filled the buffer
            // exactly and nothing was left to write. A buffer not filled means that all the input
            // was taken, so Feed may set the next.
            if (deflate(&m_stream, flush) == Z_STREAM_ERROR) {
                return false;
            }
            m_pOut->insert(m_pOut->end(), m_buffer,
                           m_buffer + (sizeof m_buffer - m_stream.avail_out));
        } while (m_stream.avail_out == 0);
        return true;
    }

    std::vector<std::uint8_t>* m_pOut;
    // Zeroed, so that zlib uses its own allocator.
    z_stream m_stream{};
    bool m_started = false;
    Bytef m_buffer[16 * 1024];
};

bool CompressBand(const CImageDC& image, int level, bool last, SBand* pBand,
                  std::vector<std::uint8_t>* pOut) {
    static constexpr std::uint8_t kFilterNone = 0;
    const std::size_t rowBytes = static_cast<std::size_t>(image.GetWidth()) * 3;
    const std::uint8_t* row = image.GetRgb().data() + rowBytes * pBand->m_nTop;
    CDeflater deflater(pOut);
    if (!deflater.Start(level)) {
        return false;
    }
    uLong adler = adler32(0, nullptr, 0);
    for (unsigned y = pBand->m_nTop; y < pBand->m_nBottom; ++y, row += rowBytes) {
        // A scanline is a zero byte and then the row's RGB bytes; the checksum below must take the
        // same bytes in the same order.
        if (!deflater.Feed(&kFilterNone, 1) || !deflater.Feed(row, rowBytes)) {
            return false;
        }
        adler = adler32_z(adler, &kFilterNone, 1);
        adler = adler32_z(adler, row, rowBytes);
    }
    pBand->m_adler = adler;
    return deflater.Finish(last);
}

void AppendBigEndian(std::uint32_t value, std::vector<std::uint8_t>* pOut) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        pOut->push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

}  // namespace

// Level 0 and zlib's -1 for its default become 1, so the level code in Compress has only 1 to 9 to
// deal with.
CBandCompressor::CBandCompressor(unsigned nThreads, int level)
    : m_nThreads(std::max(nThreads, 1u)), m_nLevel(std::clamp(level, 1, 9)) {}

// With 1000 pixels a scanline is 3001 bytes, and 262144 / 3001 gives 87 rows. A scanline longer
// than kBandBytes still gets a band to itself.
unsigned CBandCompressor::RowsPerBand(std::uint64_t rowBytes) {
    return static_cast<unsigned>(
        std::clamp<std::uint64_t>(kBandBytes / std::max<std::uint64_t>(rowBytes, 1), 1, UINT_MAX));
}

bool CBandCompressor::Compress(const CImageDC& image) {
    m_error.clear();
    m_pieces.clear();
    if (image.GetWidth() == 0 || image.GetHeight() == 0) {
        m_error = "the image has no pixels";
        return false;
    }
    const auto height = static_cast<unsigned>(image.GetHeight());
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(image.GetWidth()) * 3 + 1;
    const unsigned rowsPerBand = RowsPerBand(rowBytes);
    // Rounded up: 1000 rows at 87 a band make 12 bands, the last with 43.
    const unsigned nBands = height / rowsPerBand + (height % rowsPerBand != 0 ? 1 : 0);
    std::vector<SBand> bands(nBands);
    try {
        m_pieces.resize(nBands);
    } catch (const std::bad_alloc&) {
        m_error = std::strerror(ENOMEM);
        return false;
    }
    for (unsigned i = 0; i < nBands; ++i) {
        bands[i].m_nTop = i * rowsPerBand;
        bands[i].m_nBottom = std::min(height, bands[i].m_nTop + rowsPerBand);
    }

    std::atomic<unsigned> next = 0;
    auto work = [&] {
        // fetch_add hands each index to one thread, so no two write the same band or piece and no
        // lock is needed.
        for (unsigned i = next.fetch_add(1); i < nBands; i = next.fetch_add(1)) {
            try {
                bands[i].m_done =
                    CompressBand(image, m_nLevel, i + 1 == nBands, &bands[i], &m_pieces[i]);
            } catch (const std::exception&) {
                // Out of memory: the band stays undone.
                bands[i].m_done = false;
            }
        }
    };
    {
        std::vector<std::jthread> workers;
        const unsigned nThreads = std::min(m_nThreads, nBands);
        try {
            workers.reserve(nThreads);
            for (unsigned i = 1; i < nThreads; ++i) {
                workers.emplace_back(work);
            }
        } catch (const std::exception&) {
            // Fewer threads only take longer: this one does whatever the others do not.
        }
        // The workers are joined where this block ends, so the results below are read only when
        // they have finished.
        work();
    }
    if (!std::all_of(bands.begin(), bands.end(), [](const SBand& band) { return band.m_done; })) {
        m_error = std::strerror(ENOMEM);
        m_pieces.clear();
        return false;
    }

    // The stream's checksum is that of all the scanlines in order, put together from the
    // bands' own.
    uLong adler = adler32(0, nullptr, 0);
    for (const SBand& band : bands) {
        // The combination needs the length of the part being added, filter bytes included; the
        // last band may be shorter.
        const std::uint64_t length = rowBytes * (band.m_nBottom - band.m_nTop);
        adler = adler32_combine64(adler, band.m_adler, static_cast<z_off64_t>(length));
    }
    try {
        // Deflate with a 32K window; the level recorded for information only.
        const std::uint8_t method = 0x78;
        const int levelCode = m_nLevel == 1 ? 0 : m_nLevel < 6 ? 1 : m_nLevel == 6 ? 2 : 3;
        auto flags = static_cast<unsigned>(levelCode << 6);
        // Makes the two bytes, read as one big-endian number, a multiple of 31 as zlib requires:
        // level 6 gives flags 128, 30848 leaves 3, and 28 more make 156 (0x9C). The outer
        // remainder turns 31 into 0.
        flags += (31 - (method * 256u + flags) % 31) % 31;
        std::vector<std::uint8_t>& first = m_pieces.front();
        // With a single band, front and back are the same piece, and it gets both ends.
        first.insert(first.begin(), {method, static_cast<std::uint8_t>(flags)});
        AppendBigEndian(static_cast<std::uint32_t>(adler), &m_pieces.back());
    } catch (const std::bad_alloc&) {
        m_error = std::strerror(ENOMEM);
        m_pieces.clear();
        return false;
    }
    return true;
}
