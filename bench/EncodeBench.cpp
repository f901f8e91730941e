/*
 * Times the writing of a finished picture as a PNG at several picture sizes and thread counts. The
 * picture is rendered before the timed loop and kept for later runs at the same scale, so
 * rendering stays out of the figures. One writer and one open stream serve all the iterations of a
 * run.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <thread>

#include "bands/CBandRenderer.h"
#include "image/CPngWriter.h"
#include "platform/CImageDC.h"

namespace {

// The built-in picture at `scale`, rendered once on every core and kept for all the runs.
const CImageDC& Picture(unsigned scale) {
    static std::map<unsigned, std::unique_ptr<CImageDC>> pictures;
    std::unique_ptr<CImageDC>& picture = pictures[scale];
    if (picture == nullptr) {
        picture = std::make_unique<CImageDC>(static_cast<int>(200 * scale),
                                             static_cast<int>(320 * scale));
        // hardware_concurrency returns 0 when the count is unknown; the renderer then gets one
        // thread.
        CBandRenderer(std::max(1u, std::thread::hardware_concurrency()), scale).Render(*picture);
    }
    return *picture;
}

// The whole PNG file written to a stream that keeps nothing: compression and libpng's framing.
void BM_WritePng(benchmark::State& state) {
    const CImageDC& picture = Picture(static_cast<unsigned>(state.range(0)));
    const auto nThreads = static_cast<unsigned>(state.range(1));
    std::FILE* sink = std::fopen("/dev/null", "wb");
    if (sink == nullptr) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    CPngWriter writer(nThreads);
    long bytes = 0;
    for (auto _ : state) {
        if (!writer.Write(picture, sink)) {
            state.SkipWithError(writer.GetError().c_str());
            // Leaves by break, not return, so that the stream is still closed below.
            break;
        }
        bytes = std::ftell(sink);
    }
    std::fclose(sink);
    // The total over all iterations, which kIsRate divides by the elapsed time: scale 8 adds 1600
    // × 2560 = 4,096,000 an iteration.
    state.counters["pixels"] =
        benchmark::Counter(static_cast<double>(picture.GetWidth()) * picture.GetHeight() *
                               static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_WritePng)
    ->ArgNames({"scale", "threads"})
    ->Args({1, 1})
    ->Args({8, 1})
    ->Args({8, 4})
    ->Args({8, 15})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
