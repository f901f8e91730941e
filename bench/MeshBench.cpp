/*
 * Times three stages of a large mesh's use: making its faces from model data, building the
 * hierarchy over them, and searching that hierarchy with rays. The file's data is read once and
 * shared by all three, while each successful call for the mesh makes new geometry from it. Each
 * benchmark therefore asks for the mesh before its loop, which keeps the reading out of the times
 * and skips the run when there is none.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "accel/CTriangleBvh.h"
#include "model/CModelReader.h"
#include "scene/CMeshGeometry.h"
#include "scene/CTransform.h"

namespace {

// The dragon's faces as the shipped scene places them, read once; null without the cache
// (see scripts/fetch-models.sh).
std::shared_ptr<const CMeshGeometry> Dragon(bool smooth) {
    // Stays empty when neither variable is set, and the path below is then relative to the working
    // directory.
    std::filesystem::path base;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && *cache != '\0') {
        base = cache;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        base = std::filesystem::path(home) / ".cache";
    }
    static SMeshData data;
    // Stays false after a failed read, so the next call tries again; once true, the parsed data is
    // reused for the rest of the process.
    static bool read = false;
    if (!read) {
        std::string error;
        read = CModelReader::Read(
            base / "vemblo" / "models" / "stanford-dragon" / "models" / "dragon_vrip.ply.gz", data,
            error);
        if (!read) {
            return nullptr;
        }
    }
    const CTransform place = CTransform::Scale(500, -500, 500)
                                 .Then(CTransform::Rotate(1, -20))
                                 .Then(CTransform::Translate(-5, 76.4, 30));
    std::string error;
    return CMeshGeometry::Make(data.m_positions, data.m_triangles, data.m_normals,
                               data.m_normalIndices, &place, smooth, &error);
}

unsigned AllCores() {
    return std::max(1u, std::thread::hardware_concurrency());
}

// The faces from the model's data: the transform, and with `smooth` the vertex normals.
void BM_MakeDragonFaces(benchmark::State& state) {
    if (Dragon(false) == nullptr) {
        state.SkipWithError("not in the model cache: run scripts/fetch-models.sh");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(Dragon(state.range(0) != 0));
    }
}
BENCHMARK(BM_MakeDragonFaces)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The hierarchy over the dragon's 871,414 faces, on all cores or on one.
void BM_BuildDragonHierarchy(benchmark::State& state) {
    const auto dragon = Dragon(false);
    if (dragon == nullptr) {
        state.SkipWithError("not in the model cache: run scripts/fetch-models.sh");
        return;
    }
    const unsigned threads =
        state.range(0) == 0 ? AllCores() : static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        // The hierarchy is local to the loop, so its release is timed along with its build.
        const CTriangleBvh bvh(dragon, threads);
        benchmark::DoNotOptimize(bvh.GetNodeCount());
    }
    state.counters["threads"] = threads;
}
BENCHMARK(BM_BuildDragonHierarchy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// The nearest faces along 100,000 rays from the shipped scene's eye across the dragon, on one
// thread: the hierarchy's search alone.
void BM_SearchDragon(benchmark::State& state) {
    const auto dragon = Dragon(false);
    if (dragon == nullptr) {
        state.SkipWithError("not in the model cache: run scripts/fetch-models.sh");
        return;
    }
    const CTriangleBvh bvh(dragon, AllCores());
    std::vector<CRay> rays;
    // A grid of 400 columns by 250 rows; i / 400 is an integer division, so it gives the row. For
    // i = 40,200 the column is 200 and the row 100: u = 0, v = -0.1, and the direction before
    // normalising is (-0.03, 0.25, 1).
    for (int i = 0; i < 100000; ++i) {
        const double u = (i % 400) / 400.0 - 0.5;
        const double v = (i / 400) / 250.0 - 0.5;
        CVector direction(-0.03 + 0.7 * u, 0.3 + 0.5 * v, 1.0);
        direction.Normalise();
        rays.emplace_back(CVector(0, -40, -150), direction);
    }
    std::size_t hits = 0;
    for (auto _ : state) {
        for (const CRay& ray : rays) {
            CMeshSearch::SHit hit;
            hits += bvh.FindNearest(ray, &hit) ? 1 : 0;
        }
    }
    // The count grows through all the iterations, so dividing gives the hits of one pass over the
    // rays.
    state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    state.counters["rays"] = benchmark::Counter(
        static_cast<double>(rays.size()) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SearchDragon)->Unit(benchmark::kMillisecond);

}  // namespace
