/*
 * Builds affine maps, chains them, and applies them to points and normals. The factories and Then
 * all end in the constructor from twelve numbers, which also works out the cofactors, so both
 * arrays agree from construction on and the const methods only read them. Points go through the
 * matrix, normals through the cofactors.
 */
#include "scene/CTransform.h"

#include <cmath>
#include <numbers>

#include "maths/CCorrectMaths.h"

namespace {

// The cosine and sine of an angle in degrees; exact at whole multiples of 90.
void CosineSine(double degrees, double* cosine, double* sine) {
    const double quarters = degrees / 90.0;
    // Doubles from 2^52 up are all whole numbers, so a huge quotient proves nothing; the fmod of
    // the angle itself settles whether it is a multiple of 90. An infinite or NaN angle takes the
    // general path.
    if (std::isfinite(quarters) && quarters == std::floor(quarters) &&
        std::fmod(degrees, 90.0) == 0.0) {
        // fmod is exact, so this is the quarter turn count modulo 4 however large it is.
        double turn = std::fmod(quarters, 4.0);
        // fmod keeps the sign of its first argument: -90 degrees gives -1, which becomes 3, so
        // cosine 0 and sine -1.
        if (turn < 0.0) {
            turn += 4.0;
        }
        static constexpr double kCos[4] = {1.0, 0.0, -1.0, 0.0};
        static constexpr double kSin[4] = {0.0, 1.0, 0.0, -1.0};
        const int index = static_cast<int>(turn);
        *cosine = kCos[index];
        *sine = kSin[index];
        return;
    }
    const double radians = degrees * (std::numbers::pi / 180.0);
    // Correctly rounded, as every other non-exact call: a rotation is the same on every machine.
    *cosine = CCorrectMaths::Cos(radians);
    *sine = CCorrectMaths::Sin(radians);
}

}  // namespace

CTransform::CTransform() : m_matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0} {
    UpdateCofactors();
}

CTransform::CTransform(const double (&matrix)[12]) : m_matrix{} {
    for (int i = 0; i < 12; ++i) {
        m_matrix[i] = matrix[i];
    }
    UpdateCofactors();
}

CTransform CTransform::Scale(double x, double y, double z) {
    return CTransform({x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0});
}

CTransform CTransform::Translate(double x, double y, double z) {
    return CTransform({1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z});
}

CTransform CTransform::Rotate(int axis, double degrees) {
    double c = 1.0;
    double s = 0.0;
    CosineSine(degrees, &c, &s);
    if (axis == 0) {
        return CTransform({1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0});
    }
    if (axis == 1) {
        return CTransform({c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0});
    }
    // Any axis other than 0 and 1 ends here, about z. At 90 degrees (1, 0, 0) goes to (0, 1, 0).
    return CTransform({c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0});
}

// The order matters: Translate(1, 0, 0).Then(Scale(2, 2, 2)) takes x to 2x + 2, the other way
// round to 2x + 1.
CTransform CTransform::Then(const CTransform& after) const {
    const double* a = after.m_matrix;
    const double* m = m_matrix;
    double product[12];
    for (int row = 0; row < 3; ++row) {
        const double* r = a + 4 * row;
        for (int column = 0; column < 4; ++column) {
            double sum = (r[0] * m[column] + r[1] * m[4 + column]) + r[2] * m[8 + column];
            // The implied fourth row is (0, 0, 0, 1), so only the last column takes in the
            // translation of `after`.
            if (column == 3) {
                sum = sum + r[3];
            }
            product[4 * row + column] = sum;
        }
    }
    return CTransform(product);
}

void CTransform::ApplyToPoint(const double* p, double* out) const {
    // Read before any write, so `out` may be the same array as `p`.
    const double x = p[0];
    const double y = p[1];
    const double z = p[2];
    for (int row = 0; row < 3; ++row) {
        const double* r = m_matrix + 4 * row;
        out[row] = ((r[0] * x + r[1] * y) + r[2] * z) + r[3];
    }
}

// Length is not kept and translation plays no part. Under Scale(2, 1, 1) the cofactors' diagonal
// is 1, 2, 2, so (1, 1, 0) becomes (1, 2, 0), still perpendicular to the mapped tangent (2, -1,
// 0).
void CTransform::ApplyToNormal(const double* n, double* out) const {
    const double x = n[0];
    const double y = n[1];
    const double z = n[2];
    for (int row = 0; row < 3; ++row) {
        const double* r = m_cofactors + 3 * row;
        out[row] = (r[0] * x + r[1] * y) + r[2] * z;
    }
}

// Needs m_matrix filled first. The cyclic indices already carry the alternating sign, so no sign
// factor appears.
void CTransform::UpdateCofactors() {
    // Cofactor (i, j) = m[i+1][j+1] m[i+2][j+2] − m[i+1][j+2] m[i+2][j+1], indices mod 3.
    const auto at = [this](int row, int column) { return m_matrix[4 * (row % 3) + column % 3]; };
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            m_cofactors[3 * i + j] =
                at(i + 1, j + 1) * at(i + 2, j + 2) - at(i + 1, j + 2) * at(i + 2, j + 1);
        }
    }
}
