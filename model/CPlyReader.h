#pragma once

#include <string>
#include <string_view>

#include "model/CMeshData.h"

/** \brief Reads PLY files, ASCII or binary in either byte order.
 *
 * The element "vertex" gives the positions (its x, y and z, of any type, as typed) and, when
 * it has all three of nx, ny and nz, a normal a vertex; the element "face" gives polygons by
 * its list "vertex_indices" (or "vertex_index") of any integer type, fanned from the first
 * corner. Every other element and property is passed over by its declared size. Bytes after
 * the last element of a binary file are ignored (writers pad); text after the last element of
 * an ASCII file is a fault.
 */
class CPlyReader {
public:
    /// Whether `bytes` begin like a PLY file.
    static bool Recognises(std::string_view bytes);
    /// Reads `bytes` into `mesh` (which it clears first). False with `error` set on the first
    /// fault: for ASCII data it names the line, for binary data the element.
    static bool Read(std::string_view bytes, SMeshData& mesh, std::string& error);
};
