#include "accel/CTriangleBvh.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <numeric>
#include <unordered_map>
#include <utility>

#include "parallel/CTaskPool.h"
#include "scene/CWatertightTest.h"

// Why skipping a box never changes the answer.
//
// The triangle test (CWatertightTest) works in the ray's sheared frame: for a corner P it
// computes a = fl(P − O) on each axis, the lateral coordinates x = fl(a[kx] − fl(Sx·a[kz])) and
// y = fl(a[ky] − fl(Sy·a[kz])), and the depth τ = fl(Sz·a[kz]). Rounding to nearest is
// monotone, so each of these is a monotone function of the corner's coordinates: over the
// corners inside a box [L, H] (the box holds them, in single precision rounded outward), x
// lies between the same formula at the box's corners, with a[kz] at its high end where Sx ≥ 0
// pulls x down and at its low end elsewhere. MayHold computes exactly those bounds, with the
// very operations of the test.
//
// Lateral: the test reports no crossing when all three corners have x > 0, or all x < 0 (the
// same for y). So a face it reports has some corner with x ≤ 0 and some with x ≥ 0, and its
// box's bounds on x hold 0; a box whose bounds leave out 0, in x or in y, holds no such face.
//
// Depth: let the computed weights be U, V, W ≥ 0 (a crossing from behind negates all three,
// which changes nothing below), S their exact sum, τ* the largest |τ| of the three corners and
// u = 2^-53. The test reports a crossing only when det = fl(fl(U + V) + W) is at least 2^-1022.
// Each product fl(U·τ) is U·τ·(1 + δ) with |δ| ≤ u, or, where it underflows, U·τ + η with
// |η| ≤ 2^-1075; sums carry only the relative error. So T = Σ w·τ·(1 + ε) + H with |ε| ≤ 3.01u
// and |H| ≤ 3.01·2^-1075, and det = Σ w·(1 + ζ) with |ζ| ≤ 2.01u. With m = Σ w·τ / S, a mean
// of the three τ and so between the least and the greatest,
//     |T / det − m| ≤ (3.01u + 2.01u)·S·τ* / det + |H| / det ≤ 5.03u·τ* + 3.01u,
// and the division's rounding adds at most u·|T / det| + 2^-1075. The distance t lies within
// 2^-50·(τ* + 1) of the range of the corners' τ. MayHold widens the box's τ range by
// 2^-48·(τ* + 1), which its own two roundings cannot eat into, and skips the box when all of
// it is at or below 0.001 or beyond the nearest distance found (equal distances are kept,
// since the later face wins a tie).

struct CTriangleBvh::SBuild {
    explicit SBuild(unsigned nThreads) : m_pool(nThreads) {}
    CTaskPool m_pool;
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
// The tree is at most this deep: each split halves, and there are fewer than 2^32 faces.
constexpr int kMaxDepth = 64;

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
    m_nodes.resize(build.NodeCount(nFaces));
    build.m_pool.Run([&] { Build(build, 0, 0, nFaces); });
    // An inner node's box holds its children's; every child comes after its parent.
    for (std::size_t i = m_nodes.size(); i-- > 0;) {
        SNode& node = m_nodes[i];
        if (node.m_nCount == 0) {
            const SNode& first = m_nodes[i + 1];
            const SNode& second = m_nodes[node.m_first];
            for (int k = 0; k < 3; ++k) {
                node.m_low[k] = std::min(first.m_low[k], second.m_low[k]);
                node.m_high[k] = std::max(first.m_high[k], second.m_high[k]);
            }
        }
    }
}

std::size_t CTriangleBvh::GetMemoryUse() const {
    return sizeof(*this) + m_nodes.capacity() * sizeof(SNode) +
           m_faces.capacity() * sizeof(std::uint32_t);
}

namespace {

// What the search reads of the ray, in the test's own terms.
struct SFrame {
    double m_origin[3];
    int m_kx;
    int m_ky;
    int m_kz;
    double m_sx;
    double m_sy;
    double m_sz;
};

// Whether the box [low, high] may hold a face the test finds strictly above 0.001 and not
// beyond `nearest`; then `*key` is the least distance one may have there. See the bound above.
bool MayHold(const SFrame& frame, const float* low, const float* high, double nearest,
             double* key) {
    const int kx = frame.m_kx;
    const int ky = frame.m_ky;
    const int kz = frame.m_kz;
    const double xLow = static_cast<double>(low[kx]) - frame.m_origin[kx];
    const double xHigh = static_cast<double>(high[kx]) - frame.m_origin[kx];
    const double yLow = static_cast<double>(low[ky]) - frame.m_origin[ky];
    const double yHigh = static_cast<double>(high[ky]) - frame.m_origin[ky];
    const double zLow = static_cast<double>(low[kz]) - frame.m_origin[kz];
    const double zHigh = static_cast<double>(high[kz]) - frame.m_origin[kz];
    const double sx = frame.m_sx;
    const double sy = frame.m_sy;
    // x = a[kx] − Sx·a[kz] is least where a[kz] makes Sx·a[kz] largest.
    const double shearedXLow = xLow - (sx >= 0.0 ? sx * zHigh : sx * zLow);
    const double shearedXHigh = xHigh - (sx >= 0.0 ? sx * zLow : sx * zHigh);
    const double shearedYLow = yLow - (sy >= 0.0 ? sy * zHigh : sy * zLow);
    const double shearedYHigh = yHigh - (sy >= 0.0 ? sy * zLow : sy * zHigh);
    if (shearedXLow > 0.0 || shearedXHigh < 0.0 || shearedYLow > 0.0 || shearedYHigh < 0.0) {
        return false;
    }
    const double depth1 = frame.m_sz * zLow;
    const double depth2 = frame.m_sz * zHigh;
    const double depthLow = std::min(depth1, depth2);
    const double depthHigh = std::max(depth1, depth2);
    const double slack = (std::max(std::fabs(depthLow), std::fabs(depthHigh)) + 1.0) * 0x1p-48;
    if (depthHigh + slack <= 0.001 || depthLow - slack > nearest) {
        return false;
    }
    *key = depthLow - slack;
    return true;
}

SFrame MakeFrame(const CWatertightTest& test) {
    SFrame frame{};
    for (int k = 0; k < 3; ++k) {
        frame.m_origin[k] = test.GetOrigin()[k];
    }
    frame.m_kx = test.GetAxisX();
    frame.m_ky = test.GetAxisY();
    frame.m_kz = test.GetAxisZ();
    frame.m_sx = test.GetShearX();
    frame.m_sy = test.GetShearY();
    frame.m_sz = test.GetShearZ();
    return frame;
}

}  // namespace

bool CTriangleBvh::FindNearest(const CRay& ray, SHit* hit) const {
    if (m_nodes.empty()) {
        return false;
    }
    const CWatertightTest test(ray);
    const SFrame frame = MakeFrame(test);

    const CMeshGeometry& mesh = *m_geometry;
    double nearest = std::numeric_limits<double>::infinity();
    std::uint32_t nearestFace = 0;
    bool found = false;
    // Nodes still to visit, each with the least distance a face in it may have.
    struct SPending {
        std::uint32_t m_node;
        double m_key;
    };
    SPending stack[kMaxDepth + 1];
    int depth = 0;
    double rootKey = 0.0;
    if (!MayHold(frame, m_nodes[0].m_low, m_nodes[0].m_high, nearest, &rootKey)) {
        return false;
    }
    stack[depth++] = SPending{0, rootKey};
    while (depth > 0) {
        const SPending pending = stack[--depth];
        if (pending.m_key > nearest) {
            continue;
        }
        const SNode& node = m_nodes[pending.m_node];
        if (node.m_nCount != 0) {
            for (std::uint32_t i = node.m_first; i < node.m_first + node.m_nCount; ++i) {
                const std::uint32_t face = m_faces[i];
                CWatertightTest::SHit crossing;
                if (test.Intersect(mesh.GetCorner(face, 0), mesh.GetCorner(face, 1),
                                   mesh.GetCorner(face, 2), &crossing) &&
                    crossing.m_t > 0.001 &&
                    (crossing.m_t < nearest || (crossing.m_t == nearest && face > nearestFace))) {
                    nearest = crossing.m_t;
                    nearestFace = face;
                    *hit = SHit{face, crossing.m_t, crossing.m_u, crossing.m_v, crossing.m_w};
                    found = true;
                }
            }
            continue;
        }
        const std::uint32_t children[2] = {pending.m_node + 1, node.m_first};
        double keys[2] = {0.0, 0.0};
        bool open[2];
        for (int c = 0; c < 2; ++c) {
            const SNode& child = m_nodes[children[c]];
            open[c] = MayHold(frame, child.m_low, child.m_high, nearest, &keys[c]);
        }
        // The nearer child is visited first, so the farther is more often skipped.
        const int nearer = (open[0] && open[1] && keys[1] < keys[0]) ? 1 : 0;
        for (int c : {1 - nearer, nearer}) {
            if (open[c]) {
                stack[depth++] = SPending{children[c], keys[c]};
            }
        }
    }
    return found;
}

void CTriangleBvh::Build(SBuild& build, std::size_t index, std::size_t begin, std::size_t end) {
    // Down the first children here; each second child of a large subtree goes to the pool.
    for (;;) {
        SNode& node = m_nodes[index];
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

bool CTriangleBvh::FindAny(const CRay& ray, double distance) const {
    if (m_nodes.empty()) {
        return false;
    }
    const CWatertightTest test(ray);
    const SFrame frame = MakeFrame(test);
    const CMeshGeometry& mesh = *m_geometry;
    std::uint32_t stack[kMaxDepth + 1];
    int depth = 0;
    double key = 0.0;
    if (!MayHold(frame, m_nodes[0].m_low, m_nodes[0].m_high, distance, &key)) {
        return false;
    }
    stack[depth++] = 0;
    while (depth > 0) {
        const std::uint32_t index = stack[--depth];
        const SNode& node = m_nodes[index];
        if (node.m_nCount != 0) {
            for (std::uint32_t i = node.m_first; i < node.m_first + node.m_nCount; ++i) {
                const std::uint32_t face = m_faces[i];
                CWatertightTest::SHit crossing;
                if (test.Intersect(mesh.GetCorner(face, 0), mesh.GetCorner(face, 1),
                                   mesh.GetCorner(face, 2), &crossing) &&
                    crossing.m_t > 0.001 && crossing.m_t < distance) {
                    return true;
                }
            }
            continue;
        }
        // Any order finds a face if there is one; the second child is pushed first.
        for (const std::uint32_t child : {node.m_first, index + 1}) {
            if (MayHold(frame, m_nodes[child].m_low, m_nodes[child].m_high, distance, &key)) {
                stack[depth++] = child;
            }
        }
    }
    return false;
}
