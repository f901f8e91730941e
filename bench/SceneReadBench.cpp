#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <thread>

#include "scenefile/CSceneReader.h"
#include "scenefile/CSceneWriter.h"

namespace {

// A light and `count` spheres with every property, laid out as the field scene's generator
// does, with varied numbers so that each one is parsed in full.
std::string SphereField(unsigned count) {
    std::string text =
        "picture { width 200  height 320 }\nlight { position -400 -600 -200  "
        "colour 255 255 255 }\n";
    char line[320];
    for (unsigned i = 0; i < count; ++i) {
        const unsigned radius = 4 + i % 13;
        std::snprintf(line, sizeof line,
                      "sphere { centre %d %u %u.%u  radius %u.5  colour %u %u %u  ambient 0.3  "
                      "diffuse 0.7  diffuse_exponent 2  specular 0.9  specular_exponent 50  "
                      "reflectance 0.%u }\n",
                      static_cast<int>(i % 1201) - 600, 50 - radius, i % 2500, i % 97, radius,
                      30 + i % 226, 30 + (i * 7) % 226, 30 + (i * 13) % 226, i % 10);
        text += line;
    }
    return text;
}

void SetRates(benchmark::State& state, std::size_t bytes, unsigned count) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes));
    state.counters["spheres"] =
        benchmark::Counter(static_cast<double>(count) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

// Reading a scene file of state.range(0) spheres into a scene; releasing the scene is not timed.
void BM_ReadSphereField(benchmark::State& state) {
    const auto count = static_cast<unsigned>(state.range(0));
    const std::string text = SphereField(count);
    for (auto _ : state) {
        std::string error;
        auto scene = CSceneReader::Read(text, "field.vsc", &error);
        if (scene == nullptr) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(scene.get());
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    SetRates(state, text.size(), count);
}
BENCHMARK(BM_ReadSphereField)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A field of `count` spheres written once to a file in the system's temporary folder, which
// goes when the benchmark ends.
class CFieldFile {
public:
    explicit CFieldFile(unsigned count)
        : m_path(std::filesystem::temp_directory_path() /
                 ("vemblo-read-bench-" + std::to_string(count) + ".vsc")) {
        const std::string text = SphereField(count);
        m_size = text.size();
        std::FILE* file = std::fopen(m_path.c_str(), "wb");
        m_bWritten =
            file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
        m_bWritten = file != nullptr && std::fclose(file) == 0 && m_bWritten;
    }
    CFieldFile(const CFieldFile&) = delete;
    CFieldFile& operator=(const CFieldFile&) = delete;
    ~CFieldFile() {
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
    }
    const std::filesystem::path& GetPath() const { return m_path; }
    std::size_t GetSize() const { return m_size; }
    bool IsWritten() const { return m_bWritten; }

private:
    std::filesystem::path m_path;
    std::size_t m_size = 0;
    bool m_bWritten = false;
};

// Reading the file of state.range(0) spheres on state.range(1) threads (0: every core), as
// vemblo-render reads it: a large file in pieces, several at once. Wall time.
void BM_ReadSphereFieldFile(benchmark::State& state) {
    const auto count = static_cast<unsigned>(state.range(0));
    const unsigned threads = state.range(1) > 0 ? static_cast<unsigned>(state.range(1))
                                                : std::max(1u, std::thread::hardware_concurrency());
    static std::map<unsigned, std::unique_ptr<CFieldFile>> files;
    std::unique_ptr<CFieldFile>& file = files[count];
    if (file == nullptr) {
        file = std::make_unique<CFieldFile>(count);
    }
    if (!file->IsWritten()) {
        state.SkipWithError("cannot write the field's file");
        return;
    }
    for (auto _ : state) {
        std::string error;
        auto scene = CSceneReader::ReadFile(file->GetPath().string(), &error, nullptr, threads);
        if (scene == nullptr) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(scene.get());
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    state.counters["threads"] = threads;
    SetRates(state, file->GetSize(), count);
}
BENCHMARK(BM_ReadSphereFieldFile)
    ->ArgsProduct({{100000, 1000000}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same, with the release of the scene timed too: reading a file and dropping it again.
void BM_ReadAndReleaseSphereField(benchmark::State& state) {
    const auto count = static_cast<unsigned>(state.range(0));
    const std::string text = SphereField(count);
    for (auto _ : state) {
        std::string error;
        auto scene = CSceneReader::Read(text, "field.vsc", &error);
        if (scene == nullptr) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(scene.get());
    }
    SetRates(state, text.size(), count);
}
BENCHMARK(BM_ReadAndReleaseSphereField)->Arg(100000)->Unit(benchmark::kMillisecond);

// A yardstick for the machine at hand: one plain pass over the same text, looking at every
// byte, as any reader must at least.
void BM_ScanSphereFieldText(benchmark::State& state) {
    const auto count = static_cast<unsigned>(state.range(0));
    const std::string text = SphereField(count);
    for (auto _ : state) {
        std::size_t separators = 0;
        for (const char c : text) {
            separators += c == ' ' || c == '\n' ? 1 : 0;
        }
        benchmark::DoNotOptimize(separators);
    }
    SetRates(state, text.size(), count);
}
BENCHMARK(BM_ScanSphereFieldText)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same scene in the writer's canonical form, a property a line: more bytes to read.
void BM_ReadCanonicalSphereField(benchmark::State& state) {
    const auto count = static_cast<unsigned>(state.range(0));
    std::string error;
    const auto scene = CSceneReader::Read(SphereField(count), "field.vsc", &error);
    const std::string text = scene != nullptr ? CSceneWriter::Write(*scene) : std::string();
    for (auto _ : state) {
        auto read = CSceneReader::Read(text, "canonical.vsc", &error);
        if (read == nullptr) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(read.get());
        state.PauseTiming();
        read.reset();
        state.ResumeTiming();
    }
    SetRates(state, text.size(), count);
}
BENCHMARK(BM_ReadCanonicalSphereField)->Arg(100000)->Unit(benchmark::kMillisecond);

// Writing that scene out.
void BM_WriteSphereField(benchmark::State& state) {
    const auto count = static_cast<unsigned>(state.range(0));
    std::string error;
    const auto scene = CSceneReader::Read(SphereField(count), "field.vsc", &error);
    if (scene == nullptr) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = CSceneWriter::Write(*scene);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    SetRates(state, bytes, count);
}
BENCHMARK(BM_WriteSphereField)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
