#include "scenefile/CMeshLoader.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "accel/CTriangleBvh.h"
#include "model/CMeshData.h"
#include "model/CModelReader.h"
#include "scene/CMeshScan.h"
#include "scene/CTransform.h"

CMeshLoader::CMeshLoader(std::filesystem::path folder) : m_folder(std::move(folder)) {}

std::filesystem::path CMeshLoader::Resolve(const std::string& file) const {
    const std::filesystem::path named(file);
    return named.is_absolute() ? named : m_folder / named;
}

bool CMeshLoader::Load(const std::string& file, const CTransform* transform, bool smooth,
                       SParts* parts, std::string* error) {
    const std::filesystem::path path = Resolve(file);
    std::vector<double> numbers;
    if (transform != nullptr) {
        numbers.assign(transform->GetMatrix(), transform->GetMatrix() + 12);
    }
    Key key(path.lexically_normal().string(), std::move(numbers), smooth);
    const auto found = m_loaded.find(key);
    if (found != m_loaded.end()) {
        *parts = found->second;
        return true;
    }

    // A device or a pipe could be read without end: models are regular files.
    std::error_code status;
    if (std::filesystem::exists(path, status) && !std::filesystem::is_regular_file(path, status)) {
        *error = std::filesystem::is_directory(path, status) ? "cannot open: Is a directory"
                                                             : "cannot open: not a regular file";
        return false;
    }
    SMeshData data;
    if (!CModelReader::Read(path, data, *error)) {
        return false;
    }
    std::shared_ptr<const CMeshGeometry> geometry =
        CMeshGeometry::Make(data.m_positions, data.m_triangles, data.m_normals,
                            data.m_normalIndices, transform, smooth, error);
    if (geometry == nullptr) {
        return false;
    }
    // What the file held is not needed once the faces are made: free it before the hierarchy
    // takes its room.
    data = SMeshData();
    SParts made;
    made.m_geometry = geometry;
    if (geometry->GetFaceCount() < kMinHierarchyFaces) {
        made.m_search = std::make_shared<const CMeshScan>(geometry);
    } else {
        // The tree is the same on any number of threads, so all of them may build it.
        made.m_search = std::make_shared<const CTriangleBvh>(
            geometry, std::max(1u, std::thread::hardware_concurrency()));
    }
    m_loaded.emplace(std::move(key), made);
    *parts = std::move(made);
    return true;
}
