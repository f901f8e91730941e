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
    // Each face's centre as (A + B + C), in single precision: only the order of the centres
    // matters.
    std::vector<float> m_centres;
    // The inner nodes of a subtree of n faces, which the median split makes a function of n
    // alone: so each subtree's place in m_nodes is known before it is built.
    std::mutex m_mutex;
    std::unordered_map<std::size_t, std::size_t> m_innerCounts;
    std::size_t InnerCount(std::size_t n) {
        if (n <= kLeafFaces) {
            return 0;
        }
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            const auto found = m_innerCounts.find(n);
            if (found != m_innerCounts.end()) {
                return found->second;
            }
        }
        const std::size_t count = 1 + InnerCount(n / 2) + InnerCount(n - n / 2);
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_innerCounts.emplace(n, count);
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

// Makes [low, high] the union of the two boxes.
void Join(const float (&lows)[2][3], const float (&highs)[2][3], float* low, float* high) {
    for (int k = 0; k < 3; ++k) {
        low[k] = std::min(lows[0][k], lows[1][k]);
        high[k] = std::max(highs[0][k], highs[1][k]);
    }
}

}  // namespace

CTriangleBvh::CTriangleBvh(std::shared_ptr<const CMeshGeometry> geometry, unsigned nThreads)
    : m_geometry(std::move(geometry)) {
    const CMeshGeometry& mesh = *m_geometry;
    const std::size_t nFaces = mesh.GetFaceCount();
    if (nFaces == 0) {
        return;
    }
    m_faces.resize(nFaces);
    std::iota(m_faces.begin(), m_faces.end(), 0u);
    m_root = SChild{0, static_cast<std::uint32_t>(std::min(nFaces, kLeafFaces))};
    if (nFaces <= kLeafFaces) {
        LeafBox(0, nFaces, m_rootLow, m_rootHigh);
        return;
    }
    SBuild build(std::max(1u, nThreads));
    build.m_centres.resize(3 * nFaces);
    for (std::size_t f = 0; f < nFaces; ++f) {
        const double* a = mesh.GetCorner(f, 0);
        const double* b = mesh.GetCorner(f, 1);
        const double* c = mesh.GetCorner(f, 2);
        for (int k = 0; k < 3; ++k) {
            build.m_centres[3 * f + static_cast<std::size_t>(k)] =
                static_cast<float>((a[k] + b[k]) + c[k]);
        }
    }
    m_nodes.resize(build.InnerCount(nFaces));
    build.m_pool.Run([&] { Build(build, 0, 0, nFaces); });
    // An inner child's box holds its own children's; every child comes after its parent.
    for (std::size_t i = m_nodes.size(); i-- > 0;) {
        SNode& node = m_nodes[i];
        for (int c = 0; c < 2; ++c) {
            if (node.m_children[c].m_nCount == 0) {
                const SNode& child = m_nodes[node.m_children[c].m_first];
                Join(child.m_low, child.m_high, node.m_low[c], node.m_high[c]);
            }
        }
    }
    Join(m_nodes[0].m_low, m_nodes[0].m_high, m_rootLow, m_rootHigh);
    m_root = SChild{0, 0};
}

std::size_t CTriangleBvh::GetMemoryUse() const {
    return sizeof(*this) + m_nodes.capacity() * sizeof(SNode) +
           m_faces.capacity() * sizeof(std::uint32_t);
}

void CTriangleBvh::LeafBox(std::size_t begin, std::size_t end, float* low, float* high) const {
    double lowest[3] = {std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::infinity()};
    double highest[3] = {-lowest[0], -lowest[1], -lowest[2]};
    for (std::size_t i = begin; i < end; ++i) {
        for (int corner = 0; corner < 3; ++corner) {
            const double* p = m_geometry->GetCorner(m_faces[i], corner);
            for (int k = 0; k < 3; ++k) {
                lowest[k] = std::min(lowest[k], p[k]);
                highest[k] = std::max(highest[k], p[k]);
            }
        }
    }
    for (int k = 0; k < 3; ++k) {
        low[k] = RoundDown(lowest[k]);
        high[k] = RoundUp(highest[k]);
    }
}

void CTriangleBvh::Build(SBuild& build, std::size_t index, std::size_t begin, std::size_t end) {
    // Down the first children here; each second child of a large subtree goes to the pool.
    for (;;) {
        const std::size_t count = end - begin;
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
        // A half of few faces is a leaf, finished here; an inner child's box is filled in once
        // the whole tree is built.
        SNode& node = m_nodes[index];
        const std::size_t starts[2] = {begin, middle};
        const std::size_t ends[2] = {middle, end};
        const std::size_t inner[2] = {index + 1, index + 1 + build.InnerCount(middle - begin)};
        for (int c = 0; c < 2; ++c) {
            const std::size_t faces = ends[c] - starts[c];
            if (faces <= kLeafFaces) {
                LeafBox(starts[c], ends[c], node.m_low[c], node.m_high[c]);
                node.m_children[c] = SChild{static_cast<std::uint32_t>(starts[c]),
                                            static_cast<std::uint32_t>(faces)};
            } else {
                node.m_children[c] = SChild{static_cast<std::uint32_t>(inner[c]), 0};
            }
        }
        if (end - middle > kLeafFaces) {
            if (end - middle > kTaskFaces) {
                const std::size_t second = inner[1];
                build.m_pool.Add(
                    [this, &build, second, middle, end] { Build(build, second, middle, end); });
            } else {
                Build(build, inner[1], middle, end);
            }
        }
        if (middle - begin <= kLeafFaces) {
            return;
        }
        index = inner[0];
        end = middle;
    }
}
