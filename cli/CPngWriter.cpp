#include "cli/CPngWriter.h"

#include "cli/CBandCompressor.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

namespace {

// What libpng's callbacks share with Write. The first reason recorded is the one reported.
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

// Kept apart from Write and free of objects with destructors, since libpng leaves them by
// longjmp on any error. The header is checked and written before anything is compressed.
bool WriteHeader(png_structp png, png_infop info, const CImageDC& image) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    const auto width = static_cast<png_uint_32>(image.GetWidth());
    const auto height = static_cast<png_uint_32>(image.GetHeight());
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    return true;
}

// One image data chunk for each compressed band, then the end of the file.
bool WriteData(png_structp png, const std::vector<std::vector<std::uint8_t>>* pPieces) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    static const png_byte kImageData[] = "IDAT";
    static const png_byte kImageEnd[] = "IEND";
    for (const std::vector<std::uint8_t>& piece : *pPieces) {
        png_write_chunk(png, kImageData, piece.data(), piece.size());
    }
    png_write_chunk(png, kImageEnd, nullptr, 0);
    return true;
}

}  // namespace

CPngWriter::CPngWriter(unsigned nThreads) : m_nThreads(nThreads) {}

void CPngWriter::Prepare(const CImageDC& image) {
    m_pEarly.reset();
    m_pPrepared = nullptr;
    try {
        auto early = std::make_unique<CBandCompressor>(m_nThreads, kCompressionLevel);
        if (early->Begin(image)) {
            m_pEarly = std::move(early);
            m_pPrepared = &image;
        }
    } catch (const std::bad_alloc&) {
        // Write compresses it all then.
    }
}

void CPngWriter::RowsDrawn(unsigned top, unsigned bottom) {
    if (m_pEarly != nullptr) {
        m_pEarly->RowsDrawn(top, bottom);
    }
}

bool CPngWriter::Write(const CImageDC& image, std::FILE* stream) {
    m_error.clear();
    SPngSink sink;
    sink.m_stream = stream;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, OnError, OnWarning);
    if (png == nullptr) {
        return FailWith(ENOMEM);
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return FailWith(ENOMEM);
    }
    png_set_write_fn(png, &sink, OnWrite, OnFlush);

    // The prepared image's compression goes on where its drawing left it.
    std::unique_ptr<CBandCompressor> early = std::move(m_pEarly);
    const bool prepared = early != nullptr && m_pPrepared == &image;
    m_pPrepared = nullptr;
    CBandCompressor fresh(m_nThreads, kCompressionLevel);
    CBandCompressor& compressor = prepared ? *early : fresh;
    bool written = WriteHeader(png, info, image);
    if (written && !(prepared ? compressor.Finish() : compressor.Compress(image))) {
        std::snprintf(sink.m_libraryError, sizeof sink.m_libraryError, "%s",
                      compressor.GetError().c_str());
        written = false;
    }
    written = written && WriteData(png, &compressor.GetPieces());
    if (!written && sink.m_errorNumber == 0) {
        m_error = sink.m_libraryError[0] != '\0' ? sink.m_libraryError : "PNG encoding failed";
    }
    png_destroy_write_struct(&png, &info);
    if (!written) {
        return sink.m_errorNumber != 0 ? FailWith(sink.m_errorNumber) : false;
    }
    return Flush(stream);
}
