#include "render/CPowerBound.h"

#include <cmath>
#include <limits>

#include "maths/CCorrectMaths.h"

CPowerBound::CPowerBound(double exponent) : m_exponent(exponent) {
    if (!(exponent > 0.0 && std::isfinite(exponent))) {
        return;
    }
    m_cells.fill(std::numeric_limits<double>::quiet_NaN());
    // Where c^n reaches kUseful, roughly: only which bounds are worth giving out depends on it,
    // not whether they hold.
    const double cells =
        std::floor(CCorrectMaths::Pow(kUseful, 1.0 / exponent) * static_cast<double>(kCells));
    m_useful = std::fmin(cells, static_cast<double>(kCells)) / static_cast<double>(kCells);
}

double CPowerBound::Fill(std::size_t cell) {
    const double top = static_cast<double>(cell) / static_cast<double>(kCells);
    m_cells[cell] = CCorrectMaths::Pow(top, m_exponent) * (1.0 + 1e-9) + 1e-300;
    return m_cells[cell];
}
