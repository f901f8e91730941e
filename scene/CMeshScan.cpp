/*
 * Finds the nearest face by testing all of them against the ray, with nothing built beforehand, so
 * the time grows with the face count. One test object, made from the ray, serves every face.
 */
#include "scene/CMeshScan.h"

#include <limits>
#include <utility>

#include "scene/CWatertightTest.h"

CMeshScan::CMeshScan(std::shared_ptr<const CMeshGeometry> geometry)
    : m_geometry(std::move(geometry)) {}

bool CMeshScan::FindNearest(const CRay& ray, SHit* hit) const {
    const CWatertightTest test(ray);
    const CMeshGeometry& geometry = *m_geometry;
    const std::size_t nFaces = geometry.GetFaceCount();
    // Infinity lets the first crossing beyond 0.001 be accepted.
    double nearest = std::numeric_limits<double>::infinity();
    bool found = false;
    for (std::size_t face = 0; face < nFaces; ++face) {
        CWatertightTest::SHit crossing;
        // Crossings at 5, 2 and 2 on faces 0, 1 and 2 are each accepted in turn, leaving face 2.
        if (test.Intersect(geometry.GetCorner(face, 0), geometry.GetCorner(face, 1),
                           geometry.GetCorner(face, 2), &crossing) &&
            crossing.m_t > 0.001 && crossing.m_t <= nearest) {
            // Not strict: of equal distances the later face wins.
            nearest = crossing.m_t;
            *hit = SHit{static_cast<std::uint32_t>(face), crossing.m_t, crossing.m_u, crossing.m_v,
                        crossing.m_w};
            found = true;
        }
    }
    return found;
}
