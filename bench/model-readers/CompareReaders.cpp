// Reads the dragon with Assimp (its PLY), with tinyobjloader (an OBJ copy of it) and with
// model/, in alternated rounds, and prints the median CPU time of each, whether each keeps
// the file's faces and indices, and how many coordinates differ from the correctly rounded
// single-precision value. Built and run by compare.sh, not by the project's build: the two
// libraries are for this comparison only.

#include <assimp/scene.h>
#include <tiny_obj_loader.h>
#include <assimp/Importer.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "model/CModelReader.h"

namespace {

// Processor time summed over all threads of the process: time spent waiting for the disk is not in
// it, and work spread over several threads counts in full.
double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Takes a copy, so sorting leaves the caller's list in its order. For an even count it gives the
// upper of the two middle values: of 4 values, the third smallest.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool SameBits(float a, double b) {
    const float narrowed = static_cast<float>(b);
    return std::memcmp(&a, &narrowed, sizeof a) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s DRAGON.ply DRAGON.ply.gz DRAGON.obj ROUNDS HARD.obj\n",
                     argv[0]);
        return 2;
    }
    const char* ply = argv[1];
    const char* gz = argv[2];
    const char* obj = argv[3];
    const int rounds = std::atoi(argv[4]);
    std::vector<double> assimpTimes, tinyTimes, ownPly, ownGz, ownObj;
    SMeshData mesh;
    std::string error;
    // The importer owns the scene that ReadFile returns. It stays alive after the loop because the
    // last round's scene is examined below.
    Assimp::Importer importer;
    tinyobj::ObjReader tiny;
    const aiScene* scene = nullptr;
    for (int round = 0; round < rounds; ++round) {
        double start = CpuSeconds();
        // Inside the timed stretch, so from the second round on Assimp's time includes releasing
        // the previous round's scene.
        importer.FreeScene();
        scene = importer.ReadFile(ply, 0);  // no post-processing: the file's own faces
        assimpTimes.push_back(CpuSeconds() - start);
        if (scene == nullptr) {
            std::fprintf(stderr, "assimp: %s\n", importer.GetErrorString());
            return 1;
        }
        start = CpuSeconds();
        tinyobj::ObjReaderConfig config;
        // Keeps faces as the OBJ file has them, so that the corners can be compared one by one
        // below.
        config.triangulate = false;
        if (!tiny.ParseFromFile(obj, config)) {
            std::fprintf(stderr, "tinyobjloader: %s\n", tiny.Error().c_str());
            return 1;
        }
        tinyTimes.push_back(CpuSeconds() - start);
        // One mesh object serves all three reads. The gzip file comes last, so the comparisons
        // after the loop use the mesh from the final read of it.
        for (auto [path, times] :
             {std::pair{obj, &ownObj}, std::pair{ply, &ownPly}, std::pair{gz, &ownGz}}) {
            start = CpuSeconds();
            if (!CModelReader::Read(path, mesh, error)) {
                std::fprintf(stderr, "model/: %s\n", error.c_str());
                return 1;
            }
            times->push_back(CpuSeconds() - start);
        }
    }
    std::printf("median CPU seconds of %d alternated rounds:\n", rounds);
    std::printf("  Assimp, PLY           %.3f\n  tinyobjloader, OBJ    %.3f\n", Median(assimpTimes),
                Median(tinyTimes));
    std::printf("  model/, PLY           %.3f\n  model/, PLY gzip      %.3f\n", Median(ownPly),
                Median(ownGz));
    std::printf("  model/, OBJ           %.3f\n", Median(ownObj));

    const std::size_t vertices = mesh.m_positions.size() / 3;
    const std::size_t triangles = mesh.m_triangles.size() / 3;
    // Only the first mesh is compared, face by face and vertex by vertex in file order; a reader
    // that reorders or merges vertices would show up as mismatches.
    const aiMesh* assimp = scene->mMeshes[0];
    std::size_t assimpOrder = 0;
    // Stops at the shorter list, so differing face counts cannot run past either end. A face
    // counts only if it is a triangle with the same three indices in the same order.
    for (std::size_t f = 0; f < std::min<std::size_t>(assimp->mNumFaces, triangles); ++f) {
        const aiFace& face = assimp->mFaces[f];
        assimpOrder += face.mNumIndices == 3 && face.mIndices[0] == mesh.m_triangles[3 * f] &&
                       face.mIndices[1] == mesh.m_triangles[3 * f + 1] &&
                       face.mIndices[2] == mesh.m_triangles[3 * f + 2];
    }
    std::size_t assimpWrong = 0;
    for (std::size_t v = 0; v < std::min<std::size_t>(assimp->mNumVertices, vertices); ++v) {
        const aiVector3D& p = assimp->mVertices[v];
        // Each negated test adds 0 or 1, so a vertex adds from 0 to 3: coordinates are counted,
        // not vertices. The values from model/ serve as the reference.
        assimpWrong += !SameBits(p.x, mesh.m_positions[3 * v]) +
                       !SameBits(p.y, mesh.m_positions[3 * v + 1]) +
                       !SameBits(p.z, mesh.m_positions[3 * v + 2]);
    }
    const std::vector<tinyobj::real_t>& tinyVertices = tiny.GetAttrib().vertices;
    const std::vector<tinyobj::index_t>& tinyIndices = tiny.GetShapes().at(0).mesh.indices;
    std::size_t tinyOrder = 0;
    for (std::size_t i = 0; i < std::min(tinyIndices.size(), mesh.m_triangles.size()); ++i) {
        // Counts single corners, not whole faces as for Assimp: a triangle with one differing
        // index still adds 2.
        tinyOrder += static_cast<std::uint32_t>(tinyIndices[i].vertex_index) == mesh.m_triangles[i];
    }
    std::size_t tinyWrong = 0;
    for (std::size_t i = 0; i < std::min(tinyVertices.size(), mesh.m_positions.size()); ++i) {
        tinyWrong += !SameBits(tinyVertices[i], mesh.m_positions[i]);
    }
    std::printf("model/: %zu vertices, %zu triangles\n", vertices, triangles);
    std::printf(
        "Assimp: %u vertices, %u faces, %zu faces as in the file, %zu of %zu coordinates "
        "not correctly rounded\n",
        assimp->mNumVertices, assimp->mNumFaces, assimpOrder, assimpWrong, 3 * vertices);
    std::printf(
        "tinyobjloader: %zu vertices, %zu corners as in the file, %zu of %zu "
        "coordinates not correctly rounded\n",
        tinyVertices.size() / 3, tinyOrder, tinyWrong, tinyVertices.size());

    // Decimals next to a halfway point between two floats, where rounding twice or a fast
    // parser goes wrong.
    tinyobj::ObjReader hard;
    // A fresh mesh, so that the dragon's counts and positions above are not touched by the hard
    // decimals.
    SMeshData hardMesh;
    if (!hard.ParseFromFile(argv[5]) || !CModelReader::Read(argv[5], hardMesh, error)) {
        std::fprintf(stderr, "cannot read %s\n", argv[5]);
        return 1;
    }
    const std::vector<tinyobj::real_t>& hardVertices = hard.GetAttrib().vertices;
    for (std::size_t i = 0; i < hardVertices.size() && i < hardMesh.m_positions.size(); ++i) {
        // %a prints the value in hexadecimal, which shows a difference in the last bit that a
        // short decimal would hide. The number counts coordinates from 1, so 4 is the x of the
        // second vertex.
        std::printf("hard decimal %zu: tinyobjloader %a, model/ %a%s\n", i + 1,
                    static_cast<double>(hardVertices[i]), hardMesh.m_positions[i],
                    SameBits(hardVertices[i], hardMesh.m_positions[i]) ? "" : "  (differs)");
    }
    return 0;
}
