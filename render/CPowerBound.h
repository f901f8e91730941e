#pragma once

#include <array>
#include <cstddef>

/** \brief Upper bounds of what pow(c, n) returns, for one exponent n, by cells of c.
 *
 * For a positive exponent, c^n grows with c, so the power at the top of the cell that holds c
 * bounds it: cell j holds pow(j / kCells, n) × (1 + 1e-9) + 1e-300, which is above what any pow
 * within a million units in the last place of the exact power returns for every c of the cell,
 * subnormal results included (the one used, CCorrectMaths::Pow, is within half). Only the cells
 * whose bound is small enough to be of use (kUseful) are given out, and each is computed when first
 * asked for, so a table costs only the cells a picture needs.
 */
class CPowerBound {
public:
    /// The number of cells across (0, 1]: a power of two, so that c × kCells and the cells' tops
    /// are exact.
    static constexpr std::size_t kCells = 1024;
    /// About the largest bound given out: a power this small adds less than a unit in the last
    /// place of a single-precision level near 1, so that it seldom changes one; where the
    /// power is larger, trying would cost more than it saves.
    static constexpr double kUseful = 1e-7;

    /// A table with no bounds.
    CPowerBound() = default;
    /// Bounds for pow(c, exponent); only a positive finite exponent has any.
    explicit CPowerBound(double exponent);

    double GetExponent() const { return m_exponent; }
    /// A number that pow(cosine, exponent) does not exceed, in `*bound`, when the cosine is
    /// positive and small enough that the bound is of use; false, and nothing set, otherwise.
    bool Bound(double cosine, double* bound) {
        if (!(cosine > 0.0 && cosine < m_useful)) {
            return false;
        }
        // The truncated product plus one is a cell whose top is above the cosine.
        const auto cell = static_cast<std::size_t>(cosine * static_cast<double>(kCells)) + 1;
        const double top = m_cells[cell];
        *bound = top == top ? top : Fill(cell);
        return true;
    }

private:
    // Computes cell `cell`'s bound.
    double Fill(std::size_t cell);

    double m_exponent = 0.0;
    // The cosines below this have bounds of use; 0 when none do. At most 1.
    double m_useful = 0.0;
    // Cell j covers [(j − 1) / kCells, j / kCells); NaN until first asked for. Left unset in a
    // table without bounds, since render contexts hold several tables unused.
    std::array<double, kCells + 1> m_cells;
};
