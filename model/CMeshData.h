#pragma once

#include <cstdint>
#include <vector>

/** \brief What a model file holds, as read: positions, the file's normals and the triangles.
 *
 * A plain aggregate, with no invariants beyond the comments. Polygons are already split into a
 * fan from their first corner, in file order; nothing is merged, reordered or transformed.
 */
struct SMeshData {
    /// x, y, z of each vertex, as the file types them, widened to double.
    std::vector<double> m_positions;
    /// x, y, z of each normal the file gives (may be empty).
    std::vector<double> m_normals;
    /// Three position indices a triangle, polygons split into a fan from their first corner, in
    /// file order.
    std::vector<std::uint32_t> m_triangles;
    /// Empty, or three indices into m_normals a triangle (same length as m_triangles).
    std::vector<std::uint32_t> m_normalIndices;
};
