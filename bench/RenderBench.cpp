#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "accel/CBvh.h"
#include "bands/CBandRenderer.h"
#include "kernel/CColour.h"
#include "kernel/CRay.h"
#include "platform/CDC.h"
#include "platform/CImageDC.h"
#include "platform/CRect.h"
#include "render/CBuiltInScene.h"
#include "render/CCamera.h"
#include "render/CPacketTracer.h"
#include "render/CScene.h"
#include "render/CTracer.h"
#include "scene/CLight.h"
#include "scene/CPlane.h"
#include "scene/CSphere.h"

namespace {

constexpr unsigned kWidth = 200;
constexpr unsigned kHeight = 320;
constexpr CRect kFullRegion{0, 0, static_cast<int>(kWidth), static_cast<int>(kHeight)};

/** \brief A device context that keeps nothing, so only the tracing is timed. */
class CDiscardDC : public CDC {
public:
    COLORREF SetPixel(int /*x*/, int /*y*/, COLORREF colour) override {
        benchmark::DoNotOptimize(colour);
        return colour;
    }
};

void SetPixelRate(benchmark::State& state, double pixelsPerIteration) {
    state.counters["pixels"] = benchmark::Counter(
        pixelsPerIteration * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// A whole paint: the scene is built, every pixel traced, and the render context released.
void BM_RenderDiscarded(benchmark::State& state) {
    CDiscardDC dc;
    for (auto _ : state) {
        CTracer tracer;
        tracer.Render(kWidth, kHeight, kFullRegion, &dc);
    }
    SetPixelRate(state, kWidth * kHeight);
}
BENCHMARK(BM_RenderDiscarded)->Unit(benchmark::kMillisecond);

// The same paint with every ray on the scalar path, for comparison with the packet kernel.
void BM_RenderDiscardedScalar(benchmark::State& state) {
    CDiscardDC dc;
    for (auto _ : state) {
        CTracer tracer;
        tracer.SetPacketTracing(false);
        tracer.Render(kWidth, kHeight, kFullRegion, &dc);
    }
    SetPixelRate(state, kWidth * kHeight);
}
BENCHMARK(BM_RenderDiscardedScalar)->Unit(benchmark::kMillisecond);

void BM_RenderIntoImage(benchmark::State& state) {
    CImageDC image(static_cast<int>(kWidth), static_cast<int>(kHeight));
    for (auto _ : state) {
        CTracer tracer;
        tracer.Render(kWidth, kHeight, kFullRegion, &image);
        benchmark::DoNotOptimize(image.GetRgb().data());
    }
    SetPixelRate(state, kWidth * kHeight);
}
BENCHMARK(BM_RenderIntoImage)->Unit(benchmark::kMillisecond);

// The same view at twice the size with 2 × 2 rays a pixel: sixteen times the primary rays.
void BM_RenderScaled(benchmark::State& state) {
    const auto scale = static_cast<unsigned>(state.range(0));
    const auto samples = static_cast<unsigned>(state.range(1));
    const int width = static_cast<int>(kWidth * scale);
    const int height = static_cast<int>(kHeight * scale);
    CImageDC image(width, height);
    for (auto _ : state) {
        CTracer tracer;
        tracer.RenderScaled(kWidth, kHeight, scale, samples, CRect{0, 0, width, height}, &image);
        benchmark::DoNotOptimize(image.GetRgb().data());
    }
    SetPixelRate(state, static_cast<double>(width) * height);
}
BENCHMARK(BM_RenderScaled)
    ->ArgNames({"scale", "samples"})
    ->Args({1, 1})
    ->Args({2, 2})
    ->Unit(benchmark::kMillisecond);

// One primary ray (column, row): the reference ray escapes to the sky, (100, 300) meets the
// lit floor and one reflection, (182, 133) goes two reflections deep.
void BM_TracePrimaryRay(benchmark::State& state) {
    CTracer tracer;
    tracer.Render(kWidth, kHeight, CRect{0, 0, 0, 0}, nullptr);
    const CCamera camera = CTracer::BuiltInCamera(kWidth, kHeight);
    CRay ray;
    tracer.MakePrimaryRay(static_cast<int>(state.range(1)), static_cast<int>(state.range(0)), &ray,
                          camera);
    for (auto _ : state) {
        CColour colour;
        tracer.Trace(ray, &colour);
        benchmark::DoNotOptimize(colour);
    }
    SetPixelRate(state, 1.0);
}
BENCHMARK(BM_TracePrimaryRay)
    ->ArgNames({"x", "y"})
    ->Args({160, 100})
    ->Args({100, 300})
    ->Args({182, 133});

// A field of `count` random spheres in front of the built-in camera, over a mirror floor.
std::unique_ptr<CScene> MakeField(unsigned count, unsigned width, unsigned height) {
    auto scene = std::make_unique<CScene>();
    std::mt19937 random(1);
    auto uniform = [&random](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    // The same density of spheres whatever their number.
    const double side = 120.0 * std::cbrt(static_cast<double>(count) / 1000.0);
    for (unsigned i = 0; i < count; ++i) {
        auto* sphere = new CSphere(uniform(-side, side), uniform(-side, 45.0),
                                   uniform(0.0, 2.0 * side), uniform(1.0, 4.0), 0);
        sphere->SetColour(CColour(200, 120, 80));
        sphere->SetMaterial(0.2, 0.7, 1.0, 0.8, 40.0, 0.3);
        scene->GetObjects().AddHead(sphere);
    }
    auto* floor = new CPlane(0.0f, 1.0f, 0.0f, -50.0f, CSceneObject::PATTERN_TILES);
    floor->SetColour(CColour(150, 175, 150));
    floor->SetMaterial(0.3, 0.7, 20.0, 0.9, 100.0, 0.5);
    scene->GetObjects().AddHead(floor);
    auto* light = new CLight(CVector(-65.0, -200.0, -100.0));
    light->SetColour(CColour(1.0f, 1.0f, 1.0f));
    scene->GetLights() = {light, light};
    scene->SetBackground(CColour(175, 200, 255));
    scene->SetSize(width, height);
    scene->SetCamera(CBuiltInScene::Camera(width, height));
    return scene;
}

// Building the hierarchy over `count` spheres, on one core.
void BM_BuildBvh(benchmark::State& state) {
    const std::unique_ptr<CScene> scene = MakeField(static_cast<unsigned>(state.range(0)), 1, 1);
    for (auto _ : state) {
        const CBvh bvh(scene->GetObjects());
        benchmark::DoNotOptimize(bvh.GetNodeCount());
    }
}

BENCHMARK(BM_BuildBvh)
    ->ArgName("spheres")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// The same on up to 15 threads, as vemblo-render builds it on a machine of 15 cores, and a
// million spheres on one thread and on 15: wall time, and the processor time of all threads,
// whose ratio is how many threads the build kept busy.
void BM_BuildBvhThreaded(benchmark::State& state) {
    const std::unique_ptr<CScene> scene = MakeField(static_cast<unsigned>(state.range(0)), 1, 1);
    for (auto _ : state) {
        const CBvh bvh(scene->GetObjects(), static_cast<unsigned>(state.range(1)));
        benchmark::DoNotOptimize(bvh.GetNodeCount());
    }
}
BENCHMARK(BM_BuildBvhThreaded)
    ->ArgNames({"spheres", "threads"})
    ->Args({100000, 15})
    ->Args({1000000, 1})
    ->Args({1000000, 15})
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// The picture of a field at 100 × 160 on one core, by the plain scan (bvh 0) or the hierarchy
// (bvh 1, built each time): where the two cross is where the hierarchy starts to pay.
void BM_RenderField(benchmark::State& state) {
    constexpr unsigned kFieldWidth = 100;
    constexpr unsigned kFieldHeight = 160;
    const std::unique_ptr<CScene> scene =
        MakeField(static_cast<unsigned>(state.range(0)), kFieldWidth, kFieldHeight);
    CDiscardDC dc;
    for (auto _ : state) {
        std::unique_ptr<CBvh> bvh;
        CTracer tracer(*scene);
        if (state.range(1) != 0) {
            bvh = std::make_unique<CBvh>(scene->GetObjects());
            tracer.SetBvh(bvh.get());
        }
        tracer.RenderRegion(1, 1, CRect{0, 0, kFieldWidth, kFieldHeight}, &dc);
    }
    SetPixelRate(state, kFieldWidth * kFieldHeight);
}
BENCHMARK(BM_RenderField)
    ->ArgNames({"spheres", "bvh"})
    ->ArgsProduct({{1, 4, 16, 32, 64, 96, 128, 160, 192, 256, 1000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
// Large fields by the hierarchy only: how its time grows with the scene.
BENCHMARK(BM_RenderField)
    ->ArgNames({"spheres", "bvh"})
    ->ArgsProduct({{10000, 100000}, {1}})
    ->Unit(benchmark::kMillisecond);
// The packet kernel alone on one SIMD target: camera rays, nearest hits and shadow tests of
// every pixel of the built-in picture, without the shading.
void BM_PacketKernel(benchmark::State& state, std::int64_t target) {
    CPacketTracer::ForceTarget(target);
    CScene scene;
    CBuiltInScene::Build(scene, kWidth, kHeight);
    const CPacketTracer packets(scene);
    CPacketTracer::SKernelBatch batch;
    for (auto _ : state) {
        std::size_t nQueued = 0;
        for (unsigned y = 0; y < kHeight; ++y) {
            for (unsigned x = 0; x < kWidth; ++x) {
                batch.m_rowFraction[nQueued] = packets.RowFraction(static_cast<double>(y));
                batch.m_columnFraction[nQueued] = packets.ColumnFraction(static_cast<double>(x));
                if (++nQueued == CPacketTracer::kBatchRays) {
                    packets.FindHits(batch);
                    benchmark::DoNotOptimize(batch.m_nearest[0]);
                    nQueued = 0;
                }
            }
        }
    }
    SetPixelRate(state, kWidth * kHeight);
    CPacketTracer::ForceTarget(0);
}

// A whole paint with the packet kernel on one SIMD target.
void BM_RenderDiscardedOnTarget(benchmark::State& state, std::int64_t target) {
    CPacketTracer::ForceTarget(target);
    CDiscardDC dc;
    for (auto _ : state) {
        CTracer tracer;
        tracer.Render(kWidth, kHeight, kFullRegion, &dc);
    }
    SetPixelRate(state, kWidth * kHeight);
    CPacketTracer::ForceTarget(0);
}

// The built-in picture at --scale 8 on every core, against as many single-thread renders of it
// at once, each into its own image: the first should come within reach of the second.
constexpr unsigned kScale = 8;

unsigned CoreCount() {
    return std::max(1u, std::thread::hardware_concurrency());
}

void BM_ScaledOnAllCores(benchmark::State& state) {
    CImageDC image(static_cast<int>(kWidth * kScale), static_cast<int>(kHeight * kScale));
    CBandRenderer renderer(CoreCount(), kScale);
    for (auto _ : state) {
        renderer.Render(image);
    }
    SetPixelRate(state, static_cast<double>(kWidth * kScale) * (kHeight * kScale));
}
BENCHMARK(BM_ScaledOnAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScaledSingleThreadRunsAtOnce(benchmark::State& state) {
    const unsigned nRuns = CoreCount();
    std::vector<std::unique_ptr<CImageDC>> images;
    std::vector<std::unique_ptr<CBandRenderer>> renderers;
    for (unsigned i = 0; i < nRuns; ++i) {
        images.push_back(std::make_unique<CImageDC>(static_cast<int>(kWidth * kScale),
                                                    static_cast<int>(kHeight * kScale)));
        renderers.push_back(std::make_unique<CBandRenderer>(1, kScale));
    }
    for (auto _ : state) {
        std::vector<std::jthread> runs;
        for (unsigned i = 0; i < nRuns; ++i) {
            runs.emplace_back([&, i] { renderers[i]->Render(*images[i]); });
        }
    }
    SetPixelRate(state, static_cast<double>(kWidth * kScale) * (kHeight * kScale) * nRuns);
}
BENCHMARK(BM_ScaledSingleThreadRunsAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

// One of each for every target this machine runs.
const bool g_bTargetBenchmarks = [] {
    for (const std::int64_t target : CPacketTracer::GetTargets()) {
        const std::string name = CPacketTracer::GetTargetName(target);
        benchmark::RegisterBenchmark(("BM_PacketKernel/" + name).c_str(), BM_PacketKernel, target)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_RenderDiscarded/" + name).c_str(),
                                     BM_RenderDiscardedOnTarget, target)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
