#pragma once

#include <atomic>

/** \brief The last sums of a hit's shading for a light: the diffuse power term, the specular
 * power term and the mirror term, added in that order to each channel's level in double.
 *
 * Where nothing is added to the sums afterwards and only their single-precision values are
 * read, pow may be left out: with a bound ≥ pow(c, n) ≥ 0 (see CPowerBound), each step after the
 * power is monotone in it (a product with a non-negative constant, a correctly rounded sum with
 * anything, the narrowing to single precision; signed zeros ordered −0 < +0), so when the
 * channels come out with the same single-precision bits for the power at 0 and at its bound,
 * the power itself gives those bits too. With both powers unknown the sums are monotone in
 * each, and their two extreme corners decide. A NaN at either end proves nothing, and so does
 * a negative weight with two unknowns: pow is called then, as it is where no bound is known.
 */
class CShadingSum {
public:
    /// A power term: each channel's weight × (factor × pow(cosine, exponent)).
    struct SPowerTerm {
        /// False: the term is not part of the sum, not even as a zero.
        bool m_bAdded = false;
        double m_factor = 0.0;
        double m_cosine = 0.0;
        double m_exponent = 0.0;
        /// Red, green, blue.
        double m_weight[3] = {0.0, 0.0, 0.0};
        /// True: pow(cosine, exponent) is known to be at most m_upper, and is only computed
        /// where that does not settle the sums.
        bool m_bOpen = false;
        double m_upper = 0.0;
    };

    /// Adds to `levels` (red, green, blue) the diffuse term, the specular term and `mirror`
    /// (null: none), in that order, as shading adds them. Where a term is open, nothing may be
    /// added to the levels afterwards and only their single-precision values may be read: the
    /// levels left then have exactly the single-precision values of the full sums.
    static void Add(double levels[3], const SPowerTerm& diffuse, const SPowerTerm& specular,
                    const double* mirror);

    /// Whether shading may leave terms open (on by default); off, pow is always called, for
    /// tests that compare the two.
    static void SetBoundsUsed(bool used);
    static bool GetBoundsUsed() { return s_bBoundsUsed.load(std::memory_order_relaxed); }

private:
    static std::atomic<bool> s_bBoundsUsed;
};
