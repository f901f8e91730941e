#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "model/CMeshData.h"

/** \brief Reads a triangle model from a file, whatever its format.
 *
 * The format is told by content, never by name: a gzip stream (by its magic bytes) is inflated
 * first, then PLY by its "ply" line, binary STL by its size (84 bytes and 50 a triangle, which
 * many files beginning with "solid" are), ASCII STL by "solid" and a facet, and OBJ by its
 * first statement; OBJ and ASCII STL text may begin with a UTF-8 byte order mark. Coordinates
 * keep the precision the format gives them.
 */
class CModelReader {
public:
    /// Reads the model at `path` (format by content: OBJ, PLY ascii/binary little/big endian,
    /// STL ascii/binary, each optionally gzip-compressed, detected by magic bytes). False with
    /// `error` set to a message without the path, such as "cannot open: No such file or
    /// directory", "not a model in OBJ, PLY or STL form", "line 12: face index 40 is out of
    /// range (30 vertices)", "truncated: 120 of 300 triangles", "a face of fewer than three
    /// corners", "a coordinate that is not finite", "no triangles". `mesh` is left empty then.
    /// Memory running out, here or in the system's calls, throws std::bad_alloc.
    static bool Read(const std::filesystem::path& path, SMeshData& mesh, std::string& error);
    /// The same from bytes already in memory (for the fuzz target and tests).
    static bool ReadBytes(std::string_view bytes, SMeshData& mesh, std::string& error);
};
