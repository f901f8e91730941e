#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "scene/CMeshGeometry.h"
#include "scene/CMeshSearch.h"

class CTaskPool;

/** \brief A bounding volume hierarchy over a mesh's faces that finds exactly what the plain
 * scan of its faces finds.
 *
 * A binary tree split at the median of the faces' centres along the widest axis, with boxes in
 * single precision rounded outward; each inner node holds both its children's boxes, so that a
 * step down the tree reads one cache line. The tree depends on the faces alone, never on the
 * number of threads that build it; once built it is only read, so any number of threads may
 * search it. The search skips a box only where the triangle test itself could report no
 * crossing nearer than the one found: see the bound in the search's source.
 */
class CTriangleBvh : public CMeshSearch {
public:
    /// Faces a leaf holds at most.
    static constexpr std::size_t kLeafFaces = 4;

    /// Builds the tree over the faces of `geometry` on up to `nThreads` threads (the calling one
    /// among them).
    CTriangleBvh(std::shared_ptr<const CMeshGeometry> geometry, unsigned nThreads);

    bool FindNearest(const CRay& ray, SHit* hit) const override;
    /// Stops at the first face found strictly between 0.001 and `distance`.
    bool FindAny(const CRay& ray, double distance) const override;

    /// The inner nodes.
    std::size_t GetNodeCount() const { return m_nodes.size(); }
    /// The bytes it holds, the geometry not included.
    std::size_t GetMemoryUse() const;

private:
    // A child is an inner node (m_nCount 0, m_first its index in m_nodes) or a leaf of the
    // m_nCount faces of m_faces from m_first.
    struct SChild {
        std::uint32_t m_first;
        std::uint32_t m_nCount;
    };
    // An inner node: its two children and their boxes.
    struct alignas(64) SNode {
        float m_low[2][3];
        float m_high[2][3];
        SChild m_children[2];
    };
    struct SBuild;

    // Builds the subtree of the faces [begin, end) of m_faces, more than a leaf holds, into
    // the inner nodes from `index` on; large subtrees hand their second half to the pool.
    void Build(SBuild& build, std::size_t index, std::size_t begin, std::size_t end);
    // The box of the faces [begin, end) of m_faces, rounded outward.
    void LeafBox(std::size_t begin, std::size_t end, float* low, float* high) const;

    std::shared_ptr<const CMeshGeometry> m_geometry;
    // The whole tree's box and its top: a leaf when the mesh has few faces.
    float m_rootLow[3] = {};
    float m_rootHigh[3] = {};
    SChild m_root{0, 0};
    std::vector<SNode> m_nodes;
    std::vector<std::uint32_t> m_faces;
};
