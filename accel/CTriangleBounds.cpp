#include "accel/CTriangleBounds.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <typeinfo>

#include "accel/BvhLimits.h"
#include "scene/CMesh.h"
#include "scene/CTriangle.h"

// Where the triangle test can report a crossing
// ---------------------------------------------
// Let a face have corners P₀, P₁, P₂ with the box [L, H] and widths W_k = H_k − L_k, and let the
// test (CWatertightTest) report t for the ray O + s·D, with the axes kx, ky, kz and the shear
// Sx, Sy, Sz of the ray. Write Q = O + t·D (exact), a_i = P_i − O, and x_i, y_i, τ_i for the
// sheared coordinates the test computes for corner i (τ_i = Sz·a_i[kz]); their exact values
// X_i = a_i[kx] − Sx·a_i[kz] and so on differ from them by a few roundings of terms no larger
// than |a_i|, with |Sx|, |Sy| ≤ 1 since kz is the largest axis of D.
//  - A crossing is reported when the computed weights U, V, W share a sign and their sum is
//    not 0; then t is a weighted mean of the τ_i, with the weights w_i = U_i / det in [0, 1],
//    up to about six roundings (as the mesh hierarchy's depth bound says). So Q's coordinate
//    along kz is that of the point P_w = Σ w_i·P_i, which lies in [L, H], up to rounding.
//  - Across: the test misses a face whose computed x_i are all above 0 or all below it, and
//    likewise y_i, so a reported crossing has min x_i ≤ 0 ≤ max x_i; with the w_i in [0, 1]
//    summing to 1, |Σ w_i·x_i| ≤ max x_i − min x_i. Since Q[kx] − P_w[kx] is −Σ w_i·X_i up to
//    rounding, and |X_i − X_j| ≤ W_kx + |Sx|·W_kz, Q lies within W_kx + W_kz of [L, H] along
//    kx, and likewise along ky. This holds for a ray lying in the face's plane too, where the
//    weights' signs say little: the corners' side of the ray is what bounds the crossing.
//  - Every rounding above is a relative error of a few 2⁻⁵³ in terms no larger than
//    |a_i| ≤ |P_i − Q| + |Q − O|, that is than about 3·ΣW + t·|D|.
// So Q lies within E = 1.001·(W_x + W_y + W_z) of [L, H] on every axis, except for a part a·t
// of the error with a below 10⁻¹³, which the cone the hierarchy tests its boxes against (at
// least 2·10⁻⁶·t wider than the ray on every axis, see accel/CBvhRaySetup.cpp) holds. The box
// is widened by E + 2⁻³⁰·m, with m the greatest corner magnitude, which covers the rounding of
// its own sums. A mesh's box holds those of all its faces, each widened by its own E: whatever
// its search reports is one face's crossing as the test reports it.

namespace {

using vemblo_bvh::IsModest;

constexpr double kWidthFactor = 1.001;
constexpr double kMagnitudeFactor = 0x1p-30;

// Grows [low, high] to take in the box of the face a, b, c widened by its E; false when a
// coordinate is out of range.
bool EncloseFace(const double* a, const double* b, const double* c, double* low, double* high) {
    double faceLow[3];
    double faceHigh[3];
    double widths = 0.0;
    double magnitude = 0.0;
    for (int k = 0; k < 3; ++k) {
        if (!IsModest(a[k]) || !IsModest(b[k]) || !IsModest(c[k])) {
            return false;
        }
        faceLow[k] = std::min({a[k], b[k], c[k]});
        faceHigh[k] = std::max({a[k], b[k], c[k]});
        widths += faceHigh[k] - faceLow[k];
        magnitude = std::max({magnitude, std::fabs(faceLow[k]), std::fabs(faceHigh[k])});
    }
    const double widening = kWidthFactor * widths + kMagnitudeFactor * magnitude;
    for (int k = 0; k < 3; ++k) {
        low[k] = std::min(low[k], faceLow[k] - widening);
        high[k] = std::max(high[k], faceHigh[k] + widening);
    }
    return true;
}

// The box of every face of `geometry`, each widened by its own E.
bool EncloseFaces(const CMeshGeometry& geometry, double* low, double* high) {
    for (int k = 0; k < 3; ++k) {
        low[k] = HUGE_VAL;
        high[k] = -HUGE_VAL;
    }
    const std::size_t nFaces = geometry.GetFaceCount();
    for (std::size_t face = 0; face < nFaces; ++face) {
        if (!EncloseFace(geometry.GetCorner(face, 0), geometry.GetCorner(face, 1),
                         geometry.GetCorner(face, 2), low, high)) {
            return false;
        }
    }
    // A mesh of no faces is met by no ray, and an empty box keeps every ray out.
    return nFaces != 0;
}

}  // namespace

bool CTriangleBounds::IsBoundable(const CSceneObject& object) {
    return typeid(object) == typeid(CTriangle) || typeid(object) == typeid(CMesh);
}

bool CTriangleBounds::Find(const CSceneObject& object, double* low, double* high) {
    for (int k = 0; k < 3; ++k) {
        low[k] = HUGE_VAL;
        high[k] = -HUGE_VAL;
    }
    if (typeid(object) == typeid(CTriangle)) {
        const auto& triangle = static_cast<const CTriangle&>(object);
        const CVector corners[3] = {triangle.GetCorner(0), triangle.GetCorner(1),
                                    triangle.GetCorner(2)};
        double coordinates[3][3];
        for (int i = 0; i < 3; ++i) {
            coordinates[i][0] = corners[i].GetX();
            coordinates[i][1] = corners[i].GetY();
            coordinates[i][2] = corners[i].GetZ();
        }
        return EncloseFace(coordinates[0], coordinates[1], coordinates[2], low, high);
    }
    if (typeid(object) != typeid(CMesh)) {
        return false;
    }
    // The box is the faces' alone: every mesh object over the same geometry shares it.
    return static_cast<const CMesh&>(object).GetGeometry().GetBox(&EncloseFaces, low, high);
}
