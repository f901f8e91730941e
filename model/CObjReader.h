#pragma once

#include <string>
#include <string_view>

#include "model/CMeshData.h"

/** \brief Reads Wavefront OBJ text: its vertices, normals and faces.
 *
 * `v` gives a position (further numbers, a weight or a colour, are passed over), `vn` a normal,
 * and `f` (or the old `fo`) a polygon of corners `v`, `v/vt`, `v//vn` or `v/vt/vn`, indices from 1
 * or, when negative, counted back from the latest vertex or normal so far. Polygons are fanned from
 * their first corner. Normal indices are kept only when every corner of every face has one:
 * a mesh that names normals for some faces only is shaded as if it named none. Every other
 * statement is passed over; a backslash at the end of a line continues it. Coordinates are
 * single precision, correctly rounded.
 */
class CObjReader {
public:
    /// Whether `text` looks like OBJ: its first statement (past blank and comment lines) is
    /// one of the format's keywords.
    static bool Recognises(std::string_view text);
    /// Reads `text` into `mesh` (which it clears first). False with `error` set, naming the
    /// line, on the first fault.
    static bool Read(std::string_view text, SMeshData& mesh, std::string& error);
};
