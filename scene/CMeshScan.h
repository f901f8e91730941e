#pragma once

#include <memory>

#include "scene/CMeshGeometry.h"
#include "scene/CMeshSearch.h"

/** \brief The plain search of a mesh: every face in turn, in the file's order.
 *
 * The reference the hierarchy is tested against, and the search of small meshes.
 */
class CMeshScan : public CMeshSearch {
public:
    explicit CMeshScan(std::shared_ptr<const CMeshGeometry> geometry);

    bool FindNearest(const CRay& ray, SHit* hit) const override;

private:
    std::shared_ptr<const CMeshGeometry> m_geometry;
};
