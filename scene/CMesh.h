#pragma once

#include <memory>
#include <string>

#include "scene/CMeshGeometry.h"
#include "scene/CMeshSearch.h"
#include "scene/CSceneObject.h"
#include "scene/CTransform.h"

/** \brief A triangle mesh read from a model file: one object of the scene's list.
 *
 * Its faces and their search are shared and never change, so copies (a worker's) cost little.
 * Intersect remembers the face it found and the test's weights there, which NormalAt, called
 * for the nearest hit straight after the search that found it, reads: so each render worker
 * needs a copy of its own (KeepsTraceState).
 */
class CMesh : public CSceneObject {
public:
    /// The mesh of `geometry`, searched by `search` (built over the same geometry), read from
    /// `file` (as the scene names it) and mapped by `transform` when it is given.
    CMesh(std::shared_ptr<const CMeshGeometry> geometry, std::shared_ptr<const CMeshSearch> search,
          std::string file, const CTransform* transform, int pattern);
    /// The same, read from the model at `path`, where `file` led.
    CMesh(std::shared_ptr<const CMeshGeometry> geometry, std::shared_ptr<const CMeshSearch> search,
          std::string file, std::string path, const CTransform* transform, int pattern);
    ~CMesh() override = default;

    CMesh* Clone() const override;

    /// Empties `text`.
    void GetBodyText(CString& text) override;
    /// "Mesh\n{\n".
    void GetHeaderText(CString& text) override;
    /// The normal of the face the last Intersect found: flat, or interpolated when smooth.
    CVector NormalAt(CVector point) override;
    /// The least distance above 0.001 to any face, or 0.0 when the ray meets none.
    double Intersect(const CRay& ray) override;
    bool KeepsTraceState() const override { return true; }
    /// Stops at the first face found between 0.001 and `distance`.
    bool IsBlocking(const CRay& ray, double distance) override;

    const CMeshGeometry& GetGeometry() const { return *m_geometry; }
    const std::string& GetFile() const { return m_file; }
    /// Where the model was read from (`file` from the scene's folder), or empty when not known.
    const std::string& GetPath() const { return m_path; }
    /// Whether a transform was given, and which.
    bool HasTransform() const { return m_bTransformed; }
    const CTransform& GetTransform() const { return m_transform; }

protected:
    CMesh(const CMesh&) = default;

private:
    std::shared_ptr<const CMeshGeometry> m_geometry;
    std::shared_ptr<const CMeshSearch> m_search;
    std::string m_file;
    std::string m_path;
    CTransform m_transform;
    bool m_bTransformed = false;
    // What the last Intersect found.
    CMeshSearch::SHit m_last{};
};
