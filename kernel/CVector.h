#pragma once

#include <cmath>

/** \brief A three-component vector of doubles: every point, direction and normal.
 *
 * The compound operators, unary minus, Cross and Normalise change this vector and return a
 * copy of its new value (not a reference): other code negates or normalises in place and
 * discards the result.
 */
class CVector {
public:
    CVector() = default;
    CVector(double x, double y, double z) : m_x(x), m_y(y), m_z(z) {}
    CVector(const CVector& v) = default;
    virtual ~CVector() = default;

    double GetX() const { return m_x; }
    double GetY() const { return m_y; }
    double GetZ() const { return m_z; }

    /// Copies v into this vector; returns a copy of the new value.
    CVector operator=(const CVector& v) {
        m_x = v.m_x;
        m_y = v.m_y;
        m_z = v.m_z;
        return *this;
    }

    CVector operator+=(const CVector& v) {
        m_x += v.m_x;
        m_y += v.m_y;
        m_z += v.m_z;
        return *this;
    }

    CVector operator-=(const CVector& v) {
        m_x -= v.m_x;
        m_y -= v.m_y;
        m_z -= v.m_z;
        return *this;
    }

    /// Negates this vector in place.
    CVector operator-() {
        m_x = -m_x;
        m_y = -m_y;
        m_z = -m_z;
        return *this;
    }

    /// Component-by-component product.
    CVector operator*=(const CVector& v) {
        m_x = v.m_x * m_x;
        m_y = v.m_y * m_y;
        m_z = v.m_z * m_z;
        return *this;
    }

    CVector operator*=(double s) {
        m_x *= s;
        m_y *= s;
        m_z *= s;
        return *this;
    }

    CVector operator*=(float s) { return *this *= static_cast<double>(s); }

    /// Multiplies by the reciprocal of s, as Normalise does.
    CVector operator/=(float s) {
        const double k = 1.0 / static_cast<double>(s);
        m_x *= k;
        m_y *= k;
        m_z *= k;
        return *this;
    }

    /// This vector becomes this × v.
    CVector Cross(CVector v);

    /// Divides by the length rounded to single precision; a zero vector becomes NaN.
    CVector Normalise() {
        // The length is deliberately rounded to single precision before the division.
        return *this /= static_cast<float>(std::sqrt(Dot(*this)));
    }

    /// Scalar product, summed z, y, then x.
    double Dot(const CVector& v) const { return (v.m_z * m_z + v.m_y * m_y) + v.m_x * m_x; }

    /// Euclidean length, summed x, y, then z.
    double Length() const { return std::sqrt((m_x * m_x + m_y * m_y) + m_z * m_z); }

    /// Component-wise minimum; ties take v's component.
    CVector Min(const CVector& v) const;
    /// Component-wise maximum; ties take v's component.
    CVector Max(const CVector& v) const;
    /// A rotated copy: with Z = a·z + b·x, (a·x − b·z, d·Z − c·y, −d·y − c·Z).
    CVector Rotate(float a, float b, float c, float d) const;

private:
    double m_x = 0.0;
    double m_y = 0.0;
    double m_z = 0.0;
};
