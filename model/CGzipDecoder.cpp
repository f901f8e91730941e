#include "model/CGzipDecoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

namespace {

// Deflate expands at most about 1032 to 1: a size from the trailer beyond that is not believed.
constexpr std::size_t kLargestRatio = 1032;

// The size the trailer of the last member gives (modulo 2^32), bounded by what the data could
// inflate to: only a first guess at the room to make.
std::size_t GuessSize(std::string_view bytes) {
    const std::size_t n = bytes.size();
    const auto byte = [&](std::size_t i) {
        return static_cast<std::size_t>(static_cast<unsigned char>(bytes[n - 4 + i]));
    };
    const std::size_t trailer = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
    return std::min(trailer, n * kLargestRatio);
}

// Frees the stream whichever way Decode leaves.
struct SInflater {
    z_stream m_stream{};
    bool m_open = false;
    ~SInflater() {
        if (m_open) {
            inflateEnd(&m_stream);
        }
    }
};

}  // namespace

bool CGzipDecoder::IsGzip(std::string_view bytes) {
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
           static_cast<unsigned char>(bytes[1]) == 0x8b;
}

bool CGzipDecoder::Decode(std::string_view bytes, std::string& text, std::string& error) {
    text.clear();
    if (bytes.size() < 18) {
        error = "truncated gzip data";
        return false;
    }
    SInflater inflater;
    z_stream& stream = inflater.m_stream;
    // 16 + the largest window: a gzip wrapper, not zlib's own.
    if (const int status = inflateInit2(&stream, 16 + MAX_WBITS); status != Z_OK) {
        if (status == Z_MEM_ERROR) {
            throw std::bad_alloc();
        }
        error = "cannot inflate gzip data";
        return false;
    }
    inflater.m_open = true;
    text.resize(std::max<std::size_t>(GuessSize(bytes), 4096));
    std::size_t used = 0;
    std::size_t read = 0;
    constexpr std::size_t kChunk = std::numeric_limits<uInt>::max();
    for (;;) {
        if (used == text.size()) {
            text.resize(text.size() * 2);
        }
        const std::size_t inputChunk = std::min(bytes.size() - read, kChunk);
        const std::size_t outputChunk = std::min(text.size() - used, kChunk);
        // zlib reads through a non-const pointer but does not write through it.
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + read));
        stream.avail_in = static_cast<uInt>(inputChunk);
        stream.next_out = reinterpret_cast<Bytef*>(text.data() + used);
        stream.avail_out = static_cast<uInt>(outputChunk);
        const int status = inflate(&stream, Z_NO_FLUSH);
        read += inputChunk - stream.avail_in;
        used += outputChunk - stream.avail_out;
        if (status == Z_STREAM_END) {
            // Another member may follow, as `cat a.gz b.gz` makes; anything else is a fault.
            if (read == bytes.size()) {
                break;
            }
            if (!IsGzip(bytes.substr(read))) {
                error = "malformed gzip data: bytes after the compressed stream";
                return false;
            }
            inflateReset(&stream);
            continue;
        }
        if (status == Z_BUF_ERROR && read == bytes.size()) {
            error = "truncated gzip data";
            return false;
        }
        if (status == Z_BUF_ERROR && used < text.size()) {
            // Neither input nor room was short, yet nothing moved: never loop on it.
            error = "malformed gzip data: inflate made no progress";
            return false;
        }
        if (status == Z_MEM_ERROR) {
            throw std::bad_alloc();
        }
        if (status != Z_OK && status != Z_BUF_ERROR) {
            error = std::string("malformed gzip data: ") +
                    (stream.msg != nullptr ? stream.msg : "inflate failed");
            return false;
        }
    }
    text.resize(used);
    return true;
}
