/*
 * Presents shared faces and their search as one scene object. Intersect keeps the nearest hit the
 * search reports, and NormalAt builds the normal from that hit, ignoring the point it is passed.
 * IsBlocking leaves the kept hit alone, so shadow queries on the same copy do not disturb a later
 * NormalAt.
 */
#include "scene/CMesh.h"

#include <utility>

CMesh::CMesh(std::shared_ptr<const CMeshGeometry> geometry,
             std::shared_ptr<const CMeshSearch> search, std::string file,
             const CTransform* transform, int pattern)
    : m_geometry(std::move(geometry)),
      m_search(std::move(search)),
      m_file(std::move(file)),
      m_transform(transform != nullptr ? *transform : CTransform()),
      m_bTransformed(transform != nullptr) {
    // Inherited, so it cannot stand in the initialiser list.
    m_pattern = pattern;
}

CMesh::CMesh(std::shared_ptr<const CMeshGeometry> geometry,
             std::shared_ptr<const CMeshSearch> search, std::string file, std::string path,
             const CTransform* transform, int pattern)
    : CMesh(std::move(geometry), std::move(search), std::move(file), transform, pattern) {
    m_path = std::move(path);
}

CMesh* CMesh::Clone() const {
    return new CMesh(*this);
}

void CMesh::GetBodyText(CString& text) {
    text.clear();
}

void CMesh::GetHeaderText(CString& text) {
    text = u"Mesh\n{\n";
}

CVector CMesh::NormalAt(CVector /*point*/) {
    return m_geometry->SmoothNormal(m_last.m_face, m_last.m_u, m_last.m_v, m_last.m_w);
}

bool CMesh::IsBlocking(const CRay& ray, double distance) {
    return m_search->FindAny(ray, distance);
}

double CMesh::Intersect(const CRay& ray) {
    CMeshSearch::SHit hit;
    if (!m_search->FindNearest(ray, &hit)) {
        return 0.0;
    }
    // Reached only on a hit: a miss leaves the previous face in place.
    m_last = hit;
    return hit.m_t;
}
