#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "kernel/CColour.h"
#include "kernel/CRay.h"
#include "platform/CDC.h"
#include "platform/CImageDC.h"
#include "platform/CRect.h"
#include "render/CBuiltInScene.h"
#include "render/CBvh.h"
#include "render/CCamera.h"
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
        const CBvh bvh(*scene);
        benchmark::DoNotOptimize(bvh.GetNodeCount());
    }
}
BENCHMARK(BM_BuildBvh)
    ->ArgName("spheres")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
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
            bvh = std::make_unique<CBvh>(*scene);
            tracer.SetBvh(bvh.get());
        }
        tracer.RenderRegion(1, 1, CRect{0, 0, kFieldWidth, kFieldHeight}, &dc);
    }
    SetPixelRate(state, kFieldWidth * kFieldHeight);
}
BENCHMARK(BM_RenderField)
    ->ArgNames({"spheres", "bvh"})
    ->ArgsProduct({{1, 2, 4, 8, 12, 16, 20, 24, 32, 64, 1000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
