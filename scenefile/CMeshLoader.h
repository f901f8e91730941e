#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "scene/CMeshGeometry.h"
#include "scene/CMeshSearch.h"

class CTransform;

/** \brief Makes the faces of a scene's meshes from their model files, with their search.
 *
 * Meshes that name the same file with the same transform and shading share one geometry and
 * one hierarchy, so a mesh used twice is stored once. Relative names are taken from the
 * scene file's folder.
 */
class CMeshLoader {
public:
    /// The geometry of a mesh and the search over it.
    struct SParts {
        std::shared_ptr<const CMeshGeometry> m_geometry;
        std::shared_ptr<const CMeshSearch> m_search;
    };
    /// Below this many faces a mesh is searched by the plain scan.
    static constexpr std::size_t kMinHierarchyFaces = 16;

    /// Relative model names are taken from `folder` (empty: the current folder).
    explicit CMeshLoader(std::filesystem::path folder);

    /// Where model `file` (as the scene names it) is read from.
    std::filesystem::path Resolve(const std::string& file) const;

    /// The parts of the mesh of model `file` (as the scene names it), mapped by `transform`
    /// when given, with smooth normals when `smooth`. False, with `*error` saying what is wrong
    /// with the model (without its name), when it cannot be used.
    bool Load(const std::string& file, const CTransform* transform, bool smooth, SParts* parts,
              std::string* error);

private:
    // The model's path, the transform's numbers (none without one) and the shading.
    using Key = std::tuple<std::string, std::vector<double>, bool>;
    std::filesystem::path m_folder;
    std::map<Key, SParts> m_loaded;
};
