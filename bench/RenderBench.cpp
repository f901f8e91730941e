#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/CBandRenderer.h"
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
