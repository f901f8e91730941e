/*
 * Turns raw model arrays into checked, transformed triangles with optional corner normals, and
 * answers normal queries on them. Make runs the steps in a fixed order: Build fills the corners
 * and the kept faces, then either the file's normals are matched to those faces or normals are
 * summed from them. Face numbers in later queries therefore count kept faces, not the file's.
 * After Make only the box is still written, once, under its own flag.
 */
#include "scene/CMeshGeometry.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "scene/CTransform.h"

namespace {

// (B − A) × (C − A), as CVector::Cross computes it.
CVector CrossOfEdges(const double* a, const double* b, const double* c) {
    // The result's length is twice the triangle's area: (0, 0, 0), (1, 0, 0), (0, 1, 0) give (0,
    // 0, 1) for an area of one half. Swapping two corners flips its direction.
    CVector edge(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
    edge.Cross(CVector(c[0] - a[0], c[1] - a[1], c[2] - a[2]));
    return edge;
}

bool IsZero(const CVector& v) {
    return v.GetX() == 0.0 && v.GetY() == 0.0 && v.GetZ() == 0.0;
}

}  // namespace

std::shared_ptr<const CMeshGeometry> CMeshGeometry::Make(
    std::span<const double> positions, std::span<const std::uint32_t> triangles,
    std::span<const double> normals, std::span<const std::uint32_t> normalIndices,
    const CTransform* transform, bool smooth, std::string* error) {
    std::shared_ptr<CMeshGeometry> geometry(new CMeshGeometry());
    geometry->m_bSmooth = smooth;
    // The file's normals are used where there is one for every corner.
    const bool fileNormals = smooth && !normalIndices.empty();
    // BuildFileNormals reads three normal indices at each file face's own offset, so a shorter
    // list would be read past its end.
    if (fileNormals && normalIndices.size() != triangles.size()) {
        *error = "the normal indices do not cover every corner";
        return nullptr;
    }
    // Comes before either kind of normals, since both read the faces and corners it fills.
    if (!geometry->Build(positions, triangles, transform, error)) {
        return nullptr;
    }
    if (fileNormals) {
        if (!geometry->BuildFileNormals(normals, normalIndices, triangles, transform, error)) {
            return nullptr;
        }
    } else if (smooth) {
        geometry->BuildSummedNormals();
    }
    return geometry;
}

bool CMeshGeometry::Build(std::span<const double> positions,
                          std::span<const std::uint32_t> triangles, const CTransform* transform,
                          std::string* error) {
    // The division drops an incomplete vertex at the end: 7 numbers make 2 vertices.
    const std::size_t nVertices = positions.size() / 3;
    m_positions.resize(nVertices * 3);
    for (std::size_t i = 0; i < nVertices; ++i) {
        const double* p = &positions[3 * i];
        double* out = &m_positions[3 * i];
        if (transform != nullptr) {
            transform->ApplyToPoint(p, out);
        } else {
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
        }
        // Tested on the result, so a finite coordinate that overflows in the transform is refused
        // too. BuildSummedNormals relies on this, as a NaN would break the ordering of its sort.
        if (!std::isfinite(out[0]) || !std::isfinite(out[1]) || !std::isfinite(out[2])) {
            *error = "vertex " + std::to_string(i + 1) +
                     (transform != nullptr ? " is not finite after the transform"
                                           : " has a coordinate that is not finite");
            return false;
        }
    }
    const std::size_t nFaces = triangles.size() / 3;
    m_faces.reserve(nFaces * 3);
    for (std::size_t f = 0; f < nFaces; ++f) {
        const std::uint32_t* corners = &triangles[3 * f];
        for (int k = 0; k < 3; ++k) {
            // Indices count from 0 and the messages from 1. The test has to precede the corner
            // pointers below, and it also covers faces that are then left out for having no area.
            if (corners[k] >= nVertices) {
                *error = "face " + std::to_string(f + 1) + " names vertex " +
                         std::to_string(static_cast<unsigned long long>(corners[k]) + 1) + " of " +
                         std::to_string(nVertices);
                return false;
            }
        }
        const double* a = &m_positions[3 * static_cast<std::size_t>(corners[0])];
        const double* b = &m_positions[3 * static_cast<std::size_t>(corners[1])];
        const double* c = &m_positions[3 * static_cast<std::size_t>(corners[2])];
        if (!IsZero(CrossOfEdges(a, b, c))) {
            m_faces.insert(m_faces.end(), corners, corners + 3);
        }
    }
    m_faces.shrink_to_fit();
    return true;
}

bool CMeshGeometry::BuildFileNormals(std::span<const double> normals,
                                     std::span<const std::uint32_t> normalIndices,
                                     std::span<const std::uint32_t> triangles,
                                     const CTransform* transform, std::string* error) {
    const std::size_t nNormals = normals.size() / 3;
    m_normals.resize(nNormals * 3);
    for (std::size_t i = 0; i < nNormals; ++i) {
        if (transform != nullptr) {
            // Every normal is mapped, used or not, so the file's indices stay valid without
            // renumbering.
            transform->ApplyToNormal(&normals[3 * i], &m_normals[3 * i]);
        } else {
            std::copy_n(&normals[3 * i], 3, &m_normals[3 * i]);
        }
    }
    // The normal indices of the faces kept, in the same order: walk the file's faces again.
    m_normalFaces.reserve(m_faces.size());
    // An offset into m_faces, not a face count, hence the steps of 3. The loop stops once it
    // reaches the end, before the comparison could read beyond the last kept face.
    std::size_t kept = 0;
    const std::size_t nFaces = triangles.size() / 3;
    for (std::size_t f = 0; f < nFaces && kept < m_faces.size(); ++f) {
        // Equal corner indices give equal cross products, so a face that was left out never
        // matches a kept one. With file faces 0, 1, 2 and face 1 dropped, face 1 fails against
        // kept face 1, which is then matched by file face 2. Repeated faces match one after
        // another.
        if (!std::equal(&triangles[3 * f], &triangles[3 * f] + 3, &m_faces[kept])) {
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t index = normalIndices[3 * f + static_cast<std::size_t>(k)];
            // Only kept faces get this far, so a bad normal index on a dropped face is not
            // reported.
            if (index >= nNormals) {
                *error = "face " + std::to_string(f + 1) + " names normal " +
                         std::to_string(static_cast<unsigned long long>(index) + 1) + " of " +
                         std::to_string(nNormals);
                return false;
            }
            m_normalFaces.push_back(index);
        }
        kept += 3;
    }
    return true;
}

void CMeshGeometry::BuildSummedNormals() {
    // Vertices at exactly the same position share one normal: number the distinct positions.
    const std::size_t nVertices = m_positions.size() / 3;
    std::vector<std::uint32_t> order(nVertices);
    std::iota(order.begin(), order.end(), 0u);
    const double* p = m_positions.data();
    // Orders vertices by x, then y, then z, which brings equal positions side by side. The index
    // settles ties, so no two entries compare equal and the order is fully determined.
    const auto less = [p](std::uint32_t i, std::uint32_t j) {
        const double* a = p + 3 * static_cast<std::size_t>(i);
        const double* b = p + 3 * static_cast<std::size_t>(j);
        if (a[0] != b[0]) {
            return a[0] < b[0];
        }
        if (a[1] != b[1]) {
            return a[1] < b[1];
        }
        if (a[2] != b[2]) {
            return a[2] < b[2];
        }
        return i < j;
    };
    std::sort(order.begin(), order.end(), less);
    std::vector<std::uint32_t> group(nVertices);
    std::uint32_t nGroups = 0;
    for (std::size_t k = 0; k < nVertices; ++k) {
        if (k > 0) {
            const double* a = p + 3 * static_cast<std::size_t>(order[k - 1]);
            const double* b = p + 3 * static_cast<std::size_t>(order[k]);
            // Compared by value, so 0.0 and -0.0 share a group. If vertices 0 and 2 coincide and
            // sort before vertex 1, the order is 0, 2, 1 and the groups of vertices 0, 1, 2 are 0,
            // 1, 0.
            if (!(a[0] == b[0] && a[1] == b[1] && a[2] == b[2])) {
                ++nGroups;
            }
        }
        group[order[k]] = nGroups;
    }
    // Until here it held the last group's number; now it is the count, with no vertices giving 0
    // rather than 1.
    nGroups = nVertices > 0 ? nGroups + 1 : 0;

    // The sums, from zero, face by face in the file's order.
    std::vector<double> sums(3 * static_cast<std::size_t>(nGroups), 0.0);
    const std::size_t nFaces = GetFaceCount();
    for (std::size_t f = 0; f < nFaces; ++f) {
        const CVector cross = CrossOfEdges(GetCorner(f, 0), GetCorner(f, 1), GetCorner(f, 2));
        for (int k = 0; k < 3; ++k) {
            // The cross product is added unnormalised, so a face with twice the area pulls the
            // shared normal twice as hard.
            double* sum = &sums[3 * static_cast<std::size_t>(group[m_faces[3 * f + k]])];
            sum[0] += cross.GetX();
            sum[1] += cross.GetY();
            sum[2] += cross.GetZ();
        }
    }
    // Indexed like the positions, so the faces' own indices find them.
    m_normals.resize(3 * nVertices);
    for (std::size_t i = 0; i < nVertices; ++i) {
        std::copy_n(&sums[3 * static_cast<std::size_t>(group[i])], 3, &m_normals[3 * i]);
    }
}

CVector CMeshGeometry::FlatNormal(std::size_t face) const {
    CVector normal = CrossOfEdges(GetCorner(face, 0), GetCorner(face, 1), GetCorner(face, 2));
    normal.Normalise();
    return normal;
}

CVector CMeshGeometry::CornerNormal(std::size_t face, int corner) const {
    // Summed normals are stored one per vertex, so the faces' corner indices serve for them; the
    // file's normals have their own indices.
    const std::vector<std::uint32_t>& indices = m_normalFaces.empty() ? m_faces : m_normalFaces;
    const double* n = &m_normals[3 * static_cast<std::size_t>(indices[3 * face + corner])];
    return CVector(n[0], n[1], n[2]);
}

CVector CMeshGeometry::SmoothNormal(std::size_t face, double u, double v, double w) const {
    if (!m_bSmooth) {
        return FlatNormal(face);
    }
    CVector normal = CornerNormal(face, 0);
    normal *= u;
    CVector second = CornerNormal(face, 1);
    second *= v;
    CVector third = CornerNormal(face, 2);
    third *= w;
    normal += second;
    normal += third;
    // Weighted normals can cancel, as (0, 0, 1) and (0, 0, -1) at 0.5 each do, leaving no
    // direction to normalise.
    if (IsZero(normal)) {
        return FlatNormal(face);
    }
    normal.Normalise();
    return normal;
}

std::size_t CMeshGeometry::GetMemoryUse() const {
    // Capacities rather than sizes, because reserved room takes memory even when unfilled.
    return sizeof(*this) + m_positions.capacity() * sizeof(double) +
           m_faces.capacity() * sizeof(std::uint32_t) + m_normals.capacity() * sizeof(double) +
           m_normalFaces.capacity() * sizeof(std::uint32_t);
}

bool CMeshGeometry::GetBox(BoxFinder find, double* low, double* high) const {
    // A mesh used many times is one geometry: its faces are walked once, whichever object or
    // build thread asks first, and the others wait for that walk rather than repeat it.
    std::call_once(m_boxOnce, [this, find] { m_bBoxFound = find(*this, m_boxLow, m_boxHigh); });
    // Once call_once returns, the finished walk is visible to this thread, so the copies need no
    // lock. They are made even when no box was found, so the result must be checked before the
    // bounds are used.
    std::copy(m_boxLow, m_boxLow + 3, low);
    std::copy(m_boxHigh, m_boxHigh + 3, high);
    return m_bBoxFound;
}
