/*
 * Builds byte strings for the model tests and finds the folder of fetched models. Floating-point
 * values are copied bit for bit into an unsigned integer of the same size, and one function then
 * puts the bytes of every number in order. Compression is done in a single zlib call on a buffer
 * sized beforehand, and a failure there is thrown.
 */
#include "tests/model/ModelBytes.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace ModelBytes {

std::string Gzip(const std::string& text) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    if (deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    // There is no loop to supply more output space, so the buffer must hold the worst case from
    // the start; it is cut to the real length at the end.
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    // Releases the stream before the status is looked at, so the throw below does not leak it.
    deflateEnd(&stream);
    if (status != Z_STREAM_END) {
        throw std::runtime_error("deflate");
    }
    out.resize(stream.total_out);
    return out;
}

std::string Integer(std::uint64_t value, int bytes, bool big) {
    std::string out(static_cast<std::size_t>(bytes), '\0');
    for (int i = 0; i < bytes; ++i) {
        // Here i counts from the least significant byte: 0x1234 in two bytes becomes 34 12, or 12
        // 34 with `big`. Higher bytes that do not fit are dropped, and `bytes` must not exceed 8,
        // the width of the value.
        const int at = big ? bytes - 1 - i : i;
        out[static_cast<std::size_t>(at)] = static_cast<char>((value >> (8 * i)) & 0xff);
    }
    return out;
}

std::string Float(float value, bool big) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return Integer(bits, 4, big);
}

std::string Double(double value, bool big) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return Integer(bits, 8, big);
}

std::string ModelCache() {
    std::filesystem::path base;
    // A variable that is set but empty counts as unset, so the search moves on to HOME.
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && *cache != '\0') {
        base = cache;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        base = std::filesystem::path(home) / ".cache";
    } else {
        return {};
    }
    const std::filesystem::path folder = base / "vemblo" / "models";
    std::error_code error;
    // The error_code overload reports a missing or unreadable folder as false instead of throwing.
    return std::filesystem::is_directory(folder, error) ? folder.string() : std::string();
}

}  // namespace ModelBytes
