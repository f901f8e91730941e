// Reads arbitrary bytes as a model file. A failure must leave a message and an empty mesh; a
// model must hold only finite coordinates, whole triangles and indices in range; and the same
// bytes gzip-compressed must read to the same model or the same message.

#include <zlib.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "model/CModelReader.h"

namespace {

// Each input is read by CModelReader::ReadBytes as it stands, and a mesh that results goes through
// Check. Input that does not already begin as gzip is then packed by Gzip and read again, and Same
// compares the two meshes. A broken rule ends in Broken, which aborts the process, so code after a
// call to it can rely on the tested condition having held.
[[noreturn]] void Broken(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "model fuzz: %s\n%s\n", what, detail.c_str());
    std::abort();
}

// An empty list passes whatever the count, while a count of 0 rejects any index.
bool IndicesWithin(const std::vector<std::uint32_t>& indices, std::size_t count) {
    for (const std::uint32_t index : indices) {
        if (index >= count) {
            return false;
        }
    }
    return true;
}

void Check(const SMeshData& mesh) {
    // Three numbers make a vertex and three indices a triangle. Empty normals pass, since 0 % 3 is
    // 0, but an empty triangle list needs its own test.
    if (mesh.m_positions.size() % 3 != 0 || mesh.m_normals.size() % 3 != 0 ||
        mesh.m_triangles.empty() || mesh.m_triangles.size() % 3 != 0) {
        Broken("a model of partial vertices or triangles, or none");
    }
    for (const double value : mesh.m_positions) {
        if (!std::isfinite(value)) {
            Broken("a coordinate that is not finite");
        }
    }
    // The division is exact after the first test: 9 numbers are 3 vertices, so index 2 passes and
    // 3 does not.
    if (!IndicesWithin(mesh.m_triangles, mesh.m_positions.size() / 3)) {
        Broken("a position index out of range");
    }
    // Normal indices are optional; when present they run parallel to m_triangles, one for each
    // corner.
    if (!mesh.m_normalIndices.empty() &&
        (mesh.m_normalIndices.size() != mesh.m_triangles.size() ||
         !IndicesWithin(mesh.m_normalIndices, mesh.m_normals.size() / 3))) {
        Broken("normal indices that do not match the triangles or the normals");
    }
}

std::string Gzip(std::string_view bytes) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    if (deflateInit2(&stream, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        Broken("deflateInit2 failed");
    }
    // deflateBound gives room for the whole result, so a single deflate call with Z_FINISH must
    // reach Z_STREAM_END.
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    // The stream is ended before the status is tested; total_out stays readable afterwards.
    deflateEnd(&stream);
    if (status != Z_STREAM_END) {
        Broken("deflate failed");
    }
    out.resize(stream.total_out);
    return out;
}

bool Same(const SMeshData& a, const SMeshData& b) {
    return a.m_positions == b.m_positions && a.m_normals == b.m_normals &&
           a.m_triangles == b.m_triangles && a.m_normalIndices == b.m_normalIndices;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    SMeshData mesh;
    std::string error;
    const bool read = CModelReader::ReadBytes(bytes, mesh, error);
    if (read) {
        Check(mesh);
    } else if (error.empty() || !mesh.m_positions.empty() || !mesh.m_triangles.empty() ||
               !mesh.m_normals.empty() || !mesh.m_normalIndices.empty()) {
        Broken("a failure without a message, or with a mesh left behind");
    }

    // Bytes that are gzip already would only be wrapped twice.
    if (size >= 2 && data[0] == 0x1f && data[1] == 0x8b) {
        return 0;
    }
    SMeshData inflated;
    std::string inflatedError;
    const bool readInflated = CModelReader::ReadBytes(Gzip(bytes), inflated, inflatedError);
    // After a success the second message must be empty; after a failure it must equal the first
    // one word for word.
    if (readInflated != read || inflatedError != (read ? std::string() : error) ||
        (read && !Same(mesh, inflated))) {
        Broken("the gzip-compressed bytes read differently", error + " / " + inflatedError);
    }
    return 0;
}
