#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "kernel/CVector.h"

class CTransform;

/** \brief The shared, unchanging part of a mesh: its corners after the transform, its faces in
 * the file's order, and the vertex normals of smooth shading.
 *
 * Faces whose (B − A) × (C − A) is exactly zero have no area and no normal: they are left
 * out, and the others keep their order. Once made it is only read (but for the box it keeps
 * once worked out), so any number of mesh objects and threads may share it.
 */
class CMeshGeometry {
public:
    /// The mesh of `positions` (x, y, z a vertex) and `triangles` (three position indices a
    /// face), mapped by `transform` when it is given. With `smooth`, corner normals: `normals`
    /// by `normalIndices` (three a face) mapped by the transform's cofactor matrix when the file
    /// gives them, else the sums of the cross products of the faces at each exact position.
    /// Null, with `*error` set, for an index out of range or a coordinate that is not finite.
    static std::shared_ptr<const CMeshGeometry> Make(std::span<const double> positions,
                                                     std::span<const std::uint32_t> triangles,
                                                     std::span<const double> normals,
                                                     std::span<const std::uint32_t> normalIndices,
                                                     const CTransform* transform, bool smooth,
                                                     std::string* error);

    std::size_t GetFaceCount() const { return m_faces.size() / 3; }
    bool IsSmooth() const { return m_bSmooth; }
    /// The corner `corner` (0, 1, 2) of `face`: x, y, z.
    const double* GetCorner(std::size_t face, int corner) const {
        return &m_positions[3 * static_cast<std::size_t>(m_faces[3 * face + corner])];
    }
    /// (B − A) × (C − A) normalised.
    CVector FlatNormal(std::size_t face) const;
    /// (U·nA + V·nB) + W·nC normalised, from the corner normals; the flat normal where that sum
    /// is exactly zero. The flat normal when the mesh is not smooth.
    CVector SmoothNormal(std::size_t face, double u, double v, double w) const;
    /// The bytes it holds.
    std::size_t GetMemoryUse() const;

    /// Works out a box over the faces: low x, y, z in `low`, high in `high`; false for none.
    using BoxFinder = bool (*)(const CMeshGeometry& geometry, double* low, double* high);
    /// The box `find` gives for these faces, worked out by the first caller on any thread and
    /// kept for every later one (each mesh object over this geometry, each hierarchy build);
    /// every caller passes the same `find`.
    bool GetBox(BoxFinder find, double* low, double* high) const;

    /// What the model gave, as held: the corners (x, y, z each, after the transform), the faces
    /// (three corner indices each), the corner normals of a smooth mesh (x, y, z each; empty
    /// when flat) and, when the file indexed them apart, their faces (else empty).
    std::span<const double> GetPositions() const { return m_positions; }
    std::span<const std::uint32_t> GetFaces() const { return m_faces; }
    std::span<const double> GetNormals() const { return m_normals; }
    std::span<const std::uint32_t> GetNormalFaces() const { return m_normalFaces; }

private:
    CMeshGeometry() = default;
    bool Build(std::span<const double> positions, std::span<const std::uint32_t> triangles,
               const CTransform* transform, std::string* error);
    bool BuildFileNormals(std::span<const double> normals,
                          std::span<const std::uint32_t> normalIndices,
                          std::span<const std::uint32_t> triangles, const CTransform* transform,
                          std::string* error);
    void BuildSummedNormals();
    CVector CornerNormal(std::size_t face, int corner) const;

    std::vector<double> m_positions;
    std::vector<std::uint32_t> m_faces;
    // Corner normals: x, y, z each, by m_normalFaces (three a face), or by m_faces when empty.
    std::vector<double> m_normals;
    std::vector<std::uint32_t> m_normalFaces;
    bool m_bSmooth = false;
    // The box GetBox keeps; written once, under m_boxOnce, and only read after.
    mutable std::once_flag m_boxOnce;
    mutable double m_boxLow[3] = {};
    mutable double m_boxHigh[3] = {};
    mutable bool m_bBoxFound = false;
};
