#include "image/CPngWriter.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

namespace {

// What libpng's callbacks share with WriteHeader. The first reason recorded is the one reported.
struct SPngSink {
    std::FILE* m_stream = nullptr;
    int m_errorNumber = 0;
    // libpng may format its message on a stack that the long jump unwinds: keep a copy.
    char m_libraryError[128] = {};
};

[[noreturn]] void OnError(png_structp png, png_const_charp message) {
    auto* sink = static_cast<SPngSink*>(png_get_error_ptr(png));
    if (sink->m_errorNumber == 0 && sink->m_libraryError[0] == '\0') {
        std::snprintf(sink->m_libraryError, sizeof sink->m_libraryError, "%s", message);
    }
    png_longjmp(png, 1);
}

void OnWarning(png_structp /*png*/, png_const_charp /*message*/) {}

// libpng's own allocations, so that running out of memory inside it is told as such.
png_voidp OnAllocate(png_structp png, png_alloc_size_t size) {
    void* memory = std::malloc(size);
    if (memory == nullptr) {
        auto* sink = static_cast<SPngSink*>(png_get_mem_ptr(png));
        if (sink->m_errorNumber == 0) {
            sink->m_errorNumber = ENOMEM;
        }
    }
    return memory;
}

void OnFree(png_structp /*png*/, png_voidp memory) {
    std::free(memory);
}

void OnWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<SPngSink*>(png_get_io_ptr(png));
    errno = 0;
    if (std::fwrite(data, 1, length, sink->m_stream) != length) {
        sink->m_errorNumber = errno != 0 ? errno : EIO;
        png_error(png, "write failed");
    }
}

void OnFlush(png_structp png) {
    auto* sink = static_cast<SPngSink*>(png_get_io_ptr(png));
    errno = 0;
    if (std::fflush(sink->m_stream) != 0) {
        sink->m_errorNumber = errno != 0 ? errno : EIO;
        png_error(png, "write failed");
    }
}

// Kept apart and free of objects with destructors, since libpng leaves it by longjmp on any
// error.
bool WriteInfo(png_structp png, png_infop info, png_uint_32 width, png_uint_32 height) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    return true;
}

void PutBigEndian(std::uint32_t value, std::uint8_t* out) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
}

// One chunk of `type` holding `data`, split where it exceeds the largest chunk PNG allows;
// 0 or the reason for the failure.
int WriteChunk(std::FILE* stream, const char (&type)[5], const std::vector<std::uint8_t>& data) {
    constexpr std::size_t kMaxChunk = 0x7FFFFFFF;
    std::size_t at = 0;
    do {
        const std::size_t size = std::min(data.size() - at, kMaxChunk);
        std::uint8_t head[8];
        PutBigEndian(static_cast<std::uint32_t>(size), head);
        std::copy(type, type + 4, head + 4);
        // The checksum covers the type and the data, not the length.
        uLong crc = crc32_z(0, head + 4, 4);
        if (size > 0) {
            // Not with no data: a null buffer would restart the checksum.
            crc = crc32_z(crc, data.data() + at, size);
        }
        std::uint8_t tail[4];
        PutBigEndian(static_cast<std::uint32_t>(crc), tail);
        errno = 0;
        if (std::fwrite(head, 1, sizeof head, stream) != sizeof head ||
            (size > 0 && std::fwrite(data.data() + at, 1, size, stream) != size) ||
            std::fwrite(tail, 1, sizeof tail, stream) != sizeof tail) {
            return errno != 0 ? errno : EIO;
        }
        at += size;
    } while (at < data.size());
    return 0;
}

unsigned Width(const CImageDC& image) {
    return static_cast<unsigned>(image.GetWidth());
}
unsigned Height(const CImageDC& image) {
    return static_cast<unsigned>(image.GetHeight());
}

}  // namespace

CPngWriter::CPngWriter(unsigned nThreads) : m_nThreads(nThreads) {}

bool CPngWriter::WriteHeader(unsigned width, unsigned height, std::FILE* stream) {
    SPngSink sink;
    sink.m_stream = stream;
    png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, &sink, OnError, OnWarning,
                                                &sink, OnAllocate, OnFree);
    if (png == nullptr) {
        return FailWith(ENOMEM);
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return FailWith(ENOMEM);
    }
    png_set_write_fn(png, &sink, OnWrite, OnFlush);
    // libpng's own default refuses pictures over a million pixels across or down; PNG itself,
    // like the scene files, allows 2^31 - 1.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    const bool written = WriteInfo(png, info, width, height);
    png_destroy_write_struct(&png, &info);
    if (!written) {
        if (sink.m_errorNumber != 0) {
            return FailWith(sink.m_errorNumber);
        }
        m_error = sink.m_libraryError[0] != '\0' ? sink.m_libraryError : "PNG encoding failed";
    }
    return written;
}

void CPngWriter::Prepare(const CImageDC& image, std::FILE* stream) {
    m_pEarly.reset();
    m_pPrepared = nullptr;
    m_pStream = nullptr;
    m_headerError.clear();
    m_nHeaderErrorNumber = 0;
    m_nWritten = 0;
    m_nWriteError = 0;
    try {
        auto early = std::make_unique<CBandCompressor>(m_nThreads, kCompressionLevel);
        early->SetOnPieceDone([this](unsigned i) { PieceDone(i); });
        if (!early->Begin(image)) {
            return;
        }
        m_pieceDone.assign(early->GetPieces().size(), 0);
        m_pEarly = std::move(early);
        m_pPrepared = &image;
    } catch (const std::bad_alloc&) {
        // Write compresses it all then.
        return;
    }
    if (stream != nullptr) {
        // What fails here is Write's failure, on that stream: the stream may hold part of it.
        if (!WriteHeader(Width(image), Height(image), stream)) {
            m_headerError = m_error.empty() ? "PNG encoding failed" : m_error;
            m_nHeaderErrorNumber = m_nErrorNumber;
        }
        m_pStream = stream;
    }
}

void CPngWriter::RowsDrawn(unsigned top, unsigned bottom) {
    if (m_pEarly != nullptr) {
        m_pEarly->RowsDrawn(top, bottom);
    }
}

void CPngWriter::PieceDone(unsigned i) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_pieceDone[i] = 1;
    if (m_bWriting || m_pStream == nullptr || !m_headerError.empty()) {
        return;
    }
    m_bWriting = true;
    for (;;) {
        auto end = m_nWritten;
        while (end < m_pieceDone.size() && m_pieceDone[end] != 0) {
            ++end;
        }
        if (end == m_nWritten || m_nWriteError != 0) {
            break;
        }
        // The others may finish pieces meanwhile: they find this thread writing, and it takes
        // their pieces on its next round.
        const unsigned begin = m_nWritten;
        std::FILE* const stream = m_pStream;
        lock.unlock();
        int error = 0;
        for (unsigned k = begin; k < end && error == 0; ++k) {
            error = WriteChunk(stream, "IDAT", m_pEarly->GetPieces()[k]);
            // Written: a picture's compressed data is not held beside it to the end.
            m_pEarly->ReleasePiece(k);
        }
        if (error == 0) {
            // Into the system's hands now, not at the end. Not on to the disk yet: a file
            // written back piece by piece took about a millisecond longer to replace later.
            errno = 0;
            error = std::fflush(stream) == 0 ? 0 : errno != 0 ? errno : EIO;
        }
        lock.lock();
        m_nWritten = end;
        m_nWriteError = error;
    }
    m_bWriting = false;
}

bool CPngWriter::Write(const CImageDC& image, std::FILE* stream) {
    ClearError();
    // The prepared image's compression goes on where its drawing left it; it stays in place
    // until Finish has told of the last pieces.
    bool prepared = m_pEarly != nullptr && m_pPrepared == &image;
    m_pPrepared = nullptr;
    {
        // Another stream than the prepared one: nothing more goes to that one, and the pieces
        // written to it are gone, so the image is compressed afresh.
        const std::lock_guard<std::mutex> lock(m_mutex);
        const bool sameStream = prepared && m_pStream == stream;
        prepared = prepared && (sameStream || m_nWritten == 0);
        m_pStream = sameStream ? stream : nullptr;
    }
    if (!prepared) {
        m_pEarly.reset();
    }
    const bool started = m_pStream != nullptr;
    if ((started && !m_headerError.empty()) ||
        (!started && !WriteHeader(Width(image), Height(image), stream))) {
        if (started) {
            m_error = m_headerError;
            m_nErrorNumber = m_nHeaderErrorNumber;
        }
        m_pStream = nullptr;
        m_pEarly.reset();
        return false;
    }
    CBandCompressor fresh(m_nThreads, kCompressionLevel);
    CBandCompressor& compressor = prepared ? *m_pEarly : fresh;
    const bool compressed = prepared ? compressor.Finish() : compressor.Compress(image);
    // Every piece told has been written by now, or its failure kept.
    m_pStream = nullptr;
    const std::unique_ptr<CBandCompressor> early = std::move(m_pEarly);
    if (!compressed) {
        if (compressor.IsOutOfMemory()) {
            return FailWith(ENOMEM);
        }
        m_error = compressor.GetError();
        return false;
    }
    if (started && m_nWriteError != 0) {
        return FailWith(m_nWriteError);
    }
    return WriteChunks(compressor.GetPieces(), started ? m_nWritten : 0, stream);
}

bool CPngWriter::WritePieces(unsigned width, unsigned height,
                             const std::vector<std::vector<std::uint8_t>>& pieces,
                             std::FILE* stream) {
    ClearError();
    return WriteHeader(width, height, stream) && WriteChunks(pieces, 0, stream);
}

bool CPngWriter::WriteChunks(const std::vector<std::vector<std::uint8_t>>& pieces,
                             std::size_t first, std::FILE* stream) {
    for (auto k = first; k < pieces.size(); ++k) {
        if (const int error = WriteChunk(stream, "IDAT", pieces[k]); error != 0) {
            return FailWith(error);
        }
    }
    if (const int error = WriteChunk(stream, "IEND", {}); error != 0) {
        return FailWith(error);
    }
    return Flush(stream);
}
