#pragma once

/** \brief An affine map of space: a 3 × 4 matrix, row-major, applied to points as
 * p' = M · (x, y, z, 1).
 *
 * Every product and sum is one rounded double operation in a fixed order (see the README's
 * scene section), so that a transform written out as its twelve numbers and read back maps
 * every point to the very same bits.
 */
class CTransform {
public:
    /// The identity.
    CTransform();
    /// The twelve numbers, row by row.
    explicit CTransform(const double (&matrix)[12]);

    static CTransform Scale(double x, double y, double z);
    static CTransform Translate(double x, double y, double z);
    /// About x, y or z (`axis` 0, 1, 2) by `degrees`, right-handed: a positive angle turns y
    /// towards z about x, z towards x about y, x towards y about z. Whole multiples of 90
    /// degrees give exactly 0 and ±1; other angles the sine and cosine of the angle in radians.
    static CTransform Rotate(int axis, double degrees);

    /// `after` applied to what this transform gives: after · this, each entry summed left to
    /// right.
    CTransform Then(const CTransform& after) const;

    /// The image of the point `p` (x, y, z) in `out`: ((m0 x + m1 y) + m2 z) + m3 a row.
    void ApplyToPoint(const double* p, double* out) const;
    /// The image of the normal `n` under the cofactor matrix of the 3 × 3 part, which keeps
    /// normals perpendicular to transformed surfaces under any scale, without a division.
    void ApplyToNormal(const double* n, double* out) const;

    /// The twelve numbers, row by row.
    const double* GetMatrix() const { return m_matrix; }

private:
    double m_matrix[12];
    // The cofactor matrix of the 3 × 3 part, row-major.
    double m_cofactors[9];

    void UpdateCofactors();
};
