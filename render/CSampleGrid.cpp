/*
 * Centres each sample in its sub-cell: pixel 3 at scale 2, one sample, gives 1.25.
 */
#include "render/CSampleGrid.h"

double CSampleGrid::Coordinate(unsigned pixel, unsigned sub, unsigned samples, unsigned scale) {
    const double offset = (static_cast<double>(sub) + 0.5) / static_cast<double>(samples);
    return (static_cast<double>(pixel) + offset) / static_cast<double>(scale) - 0.5;
}
