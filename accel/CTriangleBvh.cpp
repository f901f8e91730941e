#include "accel/CTriangleBvh.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <numeric>
#include <unordered_map>
#include <utility>

#include "parallel/CTaskPool.h"

struct CTriangleBvh::SBuild {
    explicit SBuild(unsigned nThreads) : m_pool(nThreads) {}
    CTaskPool m_pool;
    // The binary tree: an inner node (m_nCount 0) has its first child next to it and its
    // second at m_first; a leaf holds the m_nCount faces of m_faces from m_first.
    struct SNode {
        float m_low[3];
        float m_high[3];
        std::uint32_t m_first;
        std::uint32_t m_nCount;
    };
    std::vector<SNode> m_nodes;
    // Each face's centre as (A + B + C), in single precision: only the order of the centres
    // matters.
    std::vector<float> m_centres;
    // The nodes of a subtree of n faces, which the median split makes a function of n alone.
    std::mutex m_mutex;
    std::unordered_map<std::size_t, std::size_t> m_nodeCounts;
    std::size_t NodeCount(std::size_t n) {
        if (n <= kLeafFaces) {
            return 1;
        }
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            const auto found = m_nodeCounts.find(n);
            if (found != m_nodeCounts.end()) {
                return found->second;
            }
        }
        const std::size_t count = 1 + NodeCount(n / 2) + NodeCount(n - n / 2);
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_nodeCounts.emplace(n, count);
        return count;
    }
};

namespace {

// Subtrees of more faces than this are built as tasks of their own.
constexpr std::size_t kTaskFaces = 16384;

float RoundDown(double value) {
    float f = static_cast<float>(value);
    if (static_cast<double>(f) > value) {
        f = std::nextafter(f, -std::numeric_limits<float>::infinity());
    }
    return f;
}

float RoundUp(double value) {
    float f = static_cast<float>(value);
    if (static_cast<double>(f) < value) {
        f = std::nextafter(f, std::numeric_limits<float>::infinity());
    }
    return f;
}

}  // namespace

CTriangleBvh::CTriangleBvh(std::shared_ptr<const CMeshGeometry> geometry, unsigned nThreads)
    : m_geometry(std::move(geometry)) {
    const CMeshGeometry& mesh = *m_geometry;
    const std::size_t nFaces = mesh.GetFaceCount();
    if (nFaces == 0) {
        return;
    }
    SBuild build(std::max(1u, nThreads));
    build.m_centres.resize(3 * nFaces);
    m_faces.resize(nFaces);
    std::iota(m_faces.begin(), m_faces.end(), 0u);
    for (std::size_t f = 0; f < nFaces; ++f) {
        const double* a = mesh.GetCorner(f, 0);
        const double* b = mesh.GetCorner(f, 1);
        const double* c = mesh.GetCorner(f, 2);
        for (int k = 0; k < 3; ++k) {
            build.m_centres[3 * f + static_cast<std::size_t>(k)] =
                static_cast<float>((a[k] + b[k]) + c[k]);
        }
    }
    build.m_nodes.resize(build.NodeCount(nFaces));
    build.m_pool.Run([&] { Build(build, 0, 0, nFaces); });
    // An inner node's box holds its children's; every child comes after its parent.
    for (std::size_t i = build.m_nodes.size(); i-- > 0;) {
        SBuild::SNode& node = build.m_nodes[i];
        if (node.m_nCount == 0) {
            const SBuild::SNode& first = build.m_nodes[i + 1];
            const SBuild::SNode& second = build.m_nodes[node.m_first];
            for (int k = 0; k < 3; ++k) {
                node.m_low[k] = std::min(first.m_low[k], second.m_low[k]);
                node.m_high[k] = std::max(first.m_high[k], second.m_high[k]);
            }
        }
    }
    Pack(build);
}

void CTriangleBvh::Pack(const SBuild& build) {
    const std::vector<SBuild::SNode>& binary = build.m_nodes;
    // The inner nodes keep their order: each one's place among them.
    std::vector<std::uint32_t> place(binary.size(), 0);
    std::uint32_t nInner = 0;
    for (std::size_t i = 0; i < binary.size(); ++i) {
        if (binary[i].m_nCount == 0) {
            place[i] = nInner++;
        }
    }
    const auto child = [&](std::size_t i) {
        return binary[i].m_nCount == 0 ? SChild{place[i], 0}
                                       : SChild{binary[i].m_first, binary[i].m_nCount};
    };
    m_nodes.resize(nInner);
    for (std::size_t i = 0; i < binary.size(); ++i) {
        if (binary[i].m_nCount != 0) {
            continue;
        }
        SNode& node = m_nodes[place[i]];
        const std::size_t children[2] = {i + 1, binary[i].m_first};
        for (int c = 0; c < 2; ++c) {
            const SBuild::SNode& from = binary[children[c]];
            for (int k = 0; k < 3; ++k) {
                node.m_low[c][k] = from.m_low[k];
                node.m_high[c][k] = from.m_high[k];
            }
            node.m_children[c] = child(children[c]);
        }
    }
    for (int k = 0; k < 3; ++k) {
        m_rootLow[k] = binary[0].m_low[k];
        m_rootHigh[k] = binary[0].m_high[k];
    }
    m_root = child(0);
}

std::size_t CTriangleBvh::GetMemoryUse() const {
    return sizeof(*this) + m_nodes.capacity() * sizeof(SNode) +
           m_faces.capacity() * sizeof(std::uint32_t);
}

void CTriangleBvh::Build(SBuild& build, std::size_t index, std::size_t begin, std::size_t end) {
    // Down the first children here; each second child of a large subtree goes to the pool.
    for (;;) {
        SBuild::SNode& node = build.m_nodes[index];
        const std::size_t count = end - begin;
        if (count <= kLeafFaces) {
            double low[3] = {std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::infinity()};
            double high[3] = {-low[0], -low[1], -low[2]};
            for (std::size_t i = begin; i < end; ++i) {
                for (int corner = 0; corner < 3; ++corner) {
                    const double* p = m_geometry->GetCorner(m_faces[i], corner);
                    for (int k = 0; k < 3; ++k) {
                        low[k] = std::min(low[k], p[k]);
                        high[k] = std::max(high[k], p[k]);
                    }
                }
            }
            for (int k = 0; k < 3; ++k) {
                node.m_low[k] = RoundDown(low[k]);
                node.m_high[k] = RoundUp(high[k]);
            }
            node.m_first = static_cast<std::uint32_t>(begin);
            node.m_nCount = static_cast<std::uint32_t>(count);
            return;
        }
        // The widest axis of the centres; a later axis wins only when strictly wider.
        float low[3] = {std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::infinity()};
        float high[3] = {-low[0], -low[1], -low[2]};
        const float* centres = build.m_centres.data();
        for (std::size_t i = begin; i < end; ++i) {
            const float* centre = centres + 3 * static_cast<std::size_t>(m_faces[i]);
            for (int k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], centre[k]);
                high[k] = std::max(high[k], centre[k]);
            }
        }
        int axis = 0;
        for (int k = 1; k < 3; ++k) {
            if (high[k] - low[k] > high[axis] - low[axis]) {
                axis = k;
            }
        }
        // Ties of centres go by face number, so the halves are the same sets on every run.
        const std::size_t middle = begin + count / 2;
        std::nth_element(
            m_faces.begin() + static_cast<std::ptrdiff_t>(begin),
            m_faces.begin() + static_cast<std::ptrdiff_t>(middle),
            m_faces.begin() + static_cast<std::ptrdiff_t>(end),
            [centres, axis](std::uint32_t i, std::uint32_t j) {
                const float ci =
                    centres[3 * static_cast<std::size_t>(i) + static_cast<std::size_t>(axis)];
                const float cj =
                    centres[3 * static_cast<std::size_t>(j) + static_cast<std::size_t>(axis)];
                return ci < cj || (ci == cj && i < j);
            });
        const std::size_t second = index + 1 + build.NodeCount(middle - begin);
        node.m_first = static_cast<std::uint32_t>(second);
        node.m_nCount = 0;
        if (end - middle > kTaskFaces) {
            build.m_pool.Add(
                [this, &build, second, middle, end] { Build(build, second, middle, end); });
        } else {
            Build(build, second, middle, end);
        }
        index = index + 1;
        end = middle;
    }
}
