/*
 * Places rings of corners on the unit sphere from pole to pole along y, joins neighbouring rings
 * with triangles by index, and leaves the transform and shading to CMeshGeometry::Make.
 */
#include "tests/support/BandedBall.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace banded_ball {

std::shared_ptr<const CMeshGeometry> Make(unsigned bands, bool smooth, const CTransform& place,
                                          bool copies) {
    std::vector<double> positions;
    std::vector<std::uint32_t> faces;
    const double pi = 3.141592653589793;
    for (unsigned i = 0; i <= bands; ++i) {
        for (unsigned j = 0; j < 2 * bands; ++j) {
            const double theta = pi * i / bands;
            const double phi = pi * j / bands;
            positions.insert(positions.end(), {std::sin(theta) * std::cos(phi), std::cos(theta),
                                               std::sin(theta) * std::sin(phi)});
        }
    }
    // The modulo closes a ring without repeating its first corner: with 4 bands, at(1, 8) is 8 + 0
    // = 8, the same as at(1, 0).
    const auto at = [bands](unsigned i, unsigned j) { return i * 2 * bands + j % (2 * bands); };
    for (unsigned i = 0; i < bands; ++i) {
        for (unsigned j = 0; j < 2 * bands; ++j) {
            faces.insert(faces.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            // In ring 0 the corners all coincide at the pole, so there this triangle has no area.
            faces.insert(faces.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    }
    if (copies) {
        const std::size_t count = faces.size() / 10;
        for (std::size_t k = 0; k < count; ++k) {
            faces.push_back(faces[k]);
        }
    }
    std::string error;
    return CMeshGeometry::Make(positions, faces, {}, {}, &place, smooth, &error);
}

}  // namespace banded_ball
