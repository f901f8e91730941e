#include "accel/CTriangleBvh.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "scene/CWatertightTest.h"

// Why skipping a box never changes the answer.
//
// The triangle test (CWatertightTest) works in the ray's sheared frame: for a corner P it
// computes a = fl(P − O) on each axis, the lateral coordinates x = fl(a[kx] − fl(Sx·a[kz])) and
// y = fl(a[ky] − fl(Sy·a[kz])), and the depth τ = fl(Sz·a[kz]). Rounding to nearest is
// monotone, so over the corners inside a box [L, H] (the box holds them, in single precision
// rounded outward) each of these lies between its values at the box's bounds: fl(P − O) lies
// between fl(L − O) and fl(H − O) on each axis, fl(Sx·a[kz]) between the two products of Sx
// with those bounds on kz (whichever is the larger), and so x at or above
// fl(fl(L[kx] − O[kx]) − the larger product) and at or below fl(fl(H[kx] − O[kx]) − the
// smaller one). MayHold computes exactly those bounds, with the very operations of the test.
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

namespace {

// The tree is at most this deep: each split halves, and there are fewer than 2^32 faces.
constexpr int kMaxDepth = 64;

// What the search reads of the ray, in the test's own terms.
struct SFrame {
    int m_kx;
    int m_ky;
    int m_kz;
    double m_ox;
    double m_oy;
    double m_oz;
    double m_sx;
    double m_sy;
    double m_sz;
};

SFrame MakeFrame(const CWatertightTest& test) {
    SFrame frame{};
    frame.m_kx = test.GetAxisX();
    frame.m_ky = test.GetAxisY();
    frame.m_kz = test.GetAxisZ();
    frame.m_ox = test.GetOrigin()[frame.m_kx];
    frame.m_oy = test.GetOrigin()[frame.m_ky];
    frame.m_oz = test.GetOrigin()[frame.m_kz];
    frame.m_sx = test.GetShearX();
    frame.m_sy = test.GetShearY();
    frame.m_sz = test.GetShearZ();
    return frame;
}

// Whether the box [low, high] may hold a face the test finds strictly above 0.001 and not
// beyond `nearest`; then `*key` is the least distance one may have there. See the bound above.
inline bool MayHold(const SFrame& frame, const float* low, const float* high, double nearest,
                    double* key) {
    const double zLow = static_cast<double>(low[frame.m_kz]) - frame.m_oz;
    const double zHigh = static_cast<double>(high[frame.m_kz]) - frame.m_oz;
    const double xLow = static_cast<double>(low[frame.m_kx]) - frame.m_ox;
    const double xHigh = static_cast<double>(high[frame.m_kx]) - frame.m_ox;
    const double yLow = static_cast<double>(low[frame.m_ky]) - frame.m_oy;
    const double yHigh = static_cast<double>(high[frame.m_ky]) - frame.m_oy;
    const double x1 = frame.m_sx * zLow;
    const double x2 = frame.m_sx * zHigh;
    const double y1 = frame.m_sy * zLow;
    const double y2 = frame.m_sy * zHigh;
    const double depth1 = frame.m_sz * zLow;
    const double depth2 = frame.m_sz * zHigh;
    const double depthLow = std::min(depth1, depth2);
    const double depthHigh = std::max(depth1, depth2);
    const double slack = (std::max(std::fabs(depth1), std::fabs(depth2)) + 1.0) * 0x1p-48;
    // One test of all six bounds: which of them fails is of no use here, and the answer is
    // rarely foreseeable. Summed as numbers, so that no compiler makes it a chain of branches.
    const int nOutside = static_cast<int>(xLow - std::max(x1, x2) > 0.0) +
                         static_cast<int>(xHigh - std::min(x1, x2) < 0.0) +
                         static_cast<int>(yLow - std::max(y1, y2) > 0.0) +
                         static_cast<int>(yHigh - std::min(y1, y2) < 0.0) +
                         static_cast<int>(depthHigh + slack <= 0.001) +
                         static_cast<int>(depthLow - slack > nearest);
    const bool outside = nOutside != 0;
    *key = depthLow - slack;
    return !outside;
}

}  // namespace

bool CTriangleBvh::FindNearest(const CRay& ray, SHit* hit) const {
    if (m_faces.empty()) {
        return false;
    }
    const CWatertightTest test(ray);
    const SFrame frame = MakeFrame(test);
    const CMeshGeometry& mesh = *m_geometry;
    double nearest = std::numeric_limits<double>::infinity();
    std::uint32_t nearestFace = 0;
    bool found = false;
    // Children still to visit, each with the least distance a face in it may have.
    struct SPending {
        SChild m_child;
        double m_key;
    };
    SPending stack[kMaxDepth + 1];
    int depth = 0;
    double rootKey = 0.0;
    if (!MayHold(frame, m_rootLow, m_rootHigh, nearest, &rootKey)) {
        return false;
    }
    stack[depth++] = SPending{m_root, rootKey};
    while (depth > 0) {
        const SPending pending = stack[--depth];
        if (pending.m_key > nearest) {
            continue;
        }
        const SChild child = pending.m_child;
        if (child.m_nCount != 0) {
            for (std::uint32_t i = child.m_first; i < child.m_first + child.m_nCount; ++i) {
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
        const SNode& node = m_nodes[child.m_first];
        double keys[2];
        const bool open[2] = {MayHold(frame, node.m_low[0], node.m_high[0], nearest, &keys[0]),
                              MayHold(frame, node.m_low[1], node.m_high[1], nearest, &keys[1])};
        // The nearer child is visited first, so the farther is more often skipped.
        const int nearer = (open[0] && open[1] && keys[1] < keys[0]) ? 1 : 0;
        for (const int c : {1 - nearer, nearer}) {
            if (open[c]) {
                stack[depth++] = SPending{node.m_children[c], keys[c]};
            }
        }
    }
    return found;
}

bool CTriangleBvh::FindAny(const CRay& ray, double distance) const {
    if (m_faces.empty()) {
        return false;
    }
    const CWatertightTest test(ray);
    const SFrame frame = MakeFrame(test);
    const CMeshGeometry& mesh = *m_geometry;
    SChild stack[kMaxDepth + 1];
    int depth = 0;
    double key = 0.0;
    if (!MayHold(frame, m_rootLow, m_rootHigh, distance, &key)) {
        return false;
    }
    stack[depth++] = m_root;
    while (depth > 0) {
        const SChild child = stack[--depth];
        if (child.m_nCount != 0) {
            for (std::uint32_t i = child.m_first; i < child.m_first + child.m_nCount; ++i) {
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
        const SNode& node = m_nodes[child.m_first];
        for (const int c : {1, 0}) {
            if (MayHold(frame, node.m_low[c], node.m_high[c], distance, &key)) {
                stack[depth++] = node.m_children[c];
            }
        }
    }
    return false;
}
