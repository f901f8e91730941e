#pragma once

#include <string>
#include <string_view>

#include "model/CMeshData.h"

/** \brief Reads STL files, binary or ASCII.
 *
 * Binary: an 80-byte header, a 32-bit little-endian triangle count and 50 bytes a triangle
 * (a facet normal, three corners in single precision, two attribute bytes); the size must be
 * exactly what the count says, which is how a binary file is told from text even when its
 * header begins with "solid", as many do. ASCII: "solid NAME", facets of "facet normal N N N",
 * "outer loop", "vertex X Y Z" lines and "endloop", "endfacet", and "endsolid"; keywords in any
 * letter case, several solids one after another. The facet normals are ignored. Every
 * triangle gets three vertices of its own, as the file gives them: corners at the same
 * position are not merged, since those that share a position exactly are found by position
 * wherever it matters, and merging would change nothing else a mesh is used for.
 */
class CStlReader {
public:
    /// Whether `bytes` have exactly the size of a binary STL file of the count they give.
    static bool RecognisesBinary(std::string_view bytes);
    /// Whether `bytes` look like a binary STL file cut short: longer than the header, shorter
    /// than the count asks, and not text.
    static bool RecognisesTruncatedBinary(std::string_view bytes);
    /// Whether `bytes` begin like an ASCII STL file: "solid", then a facet or the end.
    static bool RecognisesAscii(std::string_view bytes);
    /// Reads `bytes` as a binary file into `mesh` (which it clears first). False with `error`
    /// set on the first fault: a size short of the count, a coordinate that is not finite.
    static bool ReadBinary(std::string_view bytes, SMeshData& mesh, std::string& error);
    /// Reads `text` as an ASCII file into `mesh` (which it clears first). False with `error`
    /// set, naming the line, on the first fault.
    static bool ReadAscii(std::string_view text, SMeshData& mesh, std::string& error);
};
