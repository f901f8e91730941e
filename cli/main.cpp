// vemblo-render: renders the built-in scene without a window and writes it as an image.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <system_error>

#include "cli/CAtomicFile.h"
#include "cli/CBandRenderer.h"
#include "cli/CImageWriter.h"
#include "cli/CRenderOptions.h"
#include "cli/CRenderStats.h"
#include "platform/CImageDC.h"

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 320;

int Fail(const std::string& message) {
    std::cerr << "vemblo-render: " << message << '\n';
    return 1;
}

// Writes to a temporary file that replaces the target only once it is complete.
int WriteFile(const CImageDC& image, const CRenderOptions& options) {
    CAtomicFile file(options.GetOutput());
    if (!file.Open()) {
        return Fail(file.GetError());
    }
    const auto writer = CImageWriter::ForFormat(options.GetFormat());
    if (!writer->Write(image, file.GetStream())) {
        return Fail("cannot write '" + options.GetOutput() + "': " + writer->GetError());
    }
    if (!file.Commit()) {
        return Fail(file.GetError());
    }
    return 0;
}

int WriteStandardOutput(const CImageDC& image, const CRenderOptions& options) {
    const auto writer = CImageWriter::ForFormat(options.GetFormat());
    if (!writer->Write(image, stdout)) {
        return Fail("cannot write to standard output: " + writer->GetError());
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    CRenderOptions options;
    if (const auto status = options.Parse(argc, argv, std::cout, std::cerr)) {
        return *status;
    }

    CImageDC image(kWidth, kHeight);
    CBandRenderer renderer(options.GetThreads());
    const auto start = std::chrono::steady_clock::now();
    try {
        renderer.Render(image);
    } catch (const std::system_error& error) {
        return Fail(std::string("cannot start the render threads: ") + error.what());
    }
    const auto wallTime = std::chrono::steady_clock::now() - start;

    if (options.GetStats()) {
        CRenderStats(renderer.GetRayCounts(), static_cast<std::uint64_t>(kWidth) * kHeight,
                     renderer.GetThreadsUsed(), wallTime)
            .Print(std::cerr);
    }
    return options.IsStandardOutput() ? WriteStandardOutput(image, options)
                                      : WriteFile(image, options);
}
