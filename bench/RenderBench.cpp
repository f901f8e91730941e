#include <benchmark/benchmark.h>

#include "kernel/CColour.h"
#include "kernel/CRay.h"
#include "platform/CDC.h"
#include "platform/CImageDC.h"
#include "platform/CRect.h"
#include "render/CCamera.h"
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

}  // namespace
