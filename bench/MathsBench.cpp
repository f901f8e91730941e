// The correctly rounded functions beside the C library's, on the arguments the renderer gives
// them: cosines to the materials' exponents, and the wood pattern's angles and rings. Each pair
// runs over the same arguments in one process, so that their ratio is what a picture feels.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "maths/CCorrectMaths.h"

namespace {

constexpr std::size_t kArguments = 4096;

double Uniform(std::mt19937_64& random, double low, double high) {
    return low + (high - low) * (static_cast<double>(random() >> 11) * 0x1p-53);
}

// Cosines whose power is of a size that shading keeps (the renderer bounds the rest away):
// above 2^-30 for the exponent given.
std::vector<double> Cosines(double exponent) {
    std::mt19937_64 random(1);
    const double lowest = std::exp2(-30.0 / exponent);
    std::vector<double> cosines(kArguments);
    for (double& c : cosines) {
        c = Uniform(random, lowest, 1.0);
    }
    return cosines;
}

template <double (*kPow)(double, double)>
void BM_Pow(benchmark::State& state) {
    const double exponent = static_cast<double>(state.range(0)) / 100.0;
    const std::vector<double> cosines = Cosines(exponent);
    for (auto _ : state) {
        double sum = 0.0;
        for (const double c : cosines) {
            sum += kPow(c, exponent);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kArguments));
}

double LibraryPow(double x, double y) {
    return std::pow(x, y);
}

// The materials' exponents, in hundredths: 0.85, 2, 20, 50, 100, and one that is not whole.
void PowExponents(benchmark::internal::Benchmark* b) {
    for (const int hundredths : {85, 200, 2000, 5000, 10000, 3317}) {
        b->Arg(hundredths);
    }
}
BENCHMARK(BM_Pow<CCorrectMaths::Pow>)->Name("BM_PowCorrect")->Apply(PowExponents);
BENCHMARK(BM_Pow<LibraryPow>)->Name("BM_PowLibrary")->Apply(PowExponents);

// The wood pattern's ring argument: y / 1000 + its angle × 20000.
template <double (*kSin)(double)>
void BM_SinOfRings(benchmark::State& state) {
    std::mt19937_64 random(2);
    std::vector<double> rings(kArguments);
    for (double& r : rings) {
        r = Uniform(random, -50.0, 50.0) * 0.001 + Uniform(random, -3.14159, 3.14159) * 20000.0;
    }
    for (auto _ : state) {
        double sum = 0.0;
        for (const double r : rings) {
            sum += kSin(r);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kArguments));
}

double LibrarySin(double x) {
    return std::sin(x);
}

BENCHMARK(BM_SinOfRings<CCorrectMaths::Sin>)->Name("BM_SinCorrect");
BENCHMARK(BM_SinOfRings<LibrarySin>)->Name("BM_SinLibrary");

// Hit points' x and z about a wooden object's axis.
template <double (*kAtan2)(double, double)>
void BM_Atan2OfHits(benchmark::State& state) {
    std::mt19937_64 random(3);
    std::vector<double> xs(kArguments);
    std::vector<double> zs(kArguments);
    for (std::size_t i = 0; i < kArguments; ++i) {
        xs[i] = Uniform(random, -30.0, 30.0);
        zs[i] = Uniform(random, -30.0, 30.0);
    }
    for (auto _ : state) {
        double sum = 0.0;
        for (std::size_t i = 0; i < kArguments; ++i) {
            sum += kAtan2(xs[i], zs[i]);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kArguments));
}

double LibraryAtan2(double y, double x) {
    return std::atan2(y, x);
}

BENCHMARK(BM_Atan2OfHits<CCorrectMaths::Atan2>)->Name("BM_Atan2Correct");
BENCHMARK(BM_Atan2OfHits<LibraryAtan2>)->Name("BM_Atan2Library");

}  // namespace
