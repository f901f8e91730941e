// vemblo-render: renders a scene file, or the built-in scene, without a window and writes it as
// an image.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bands/CBandRenderer.h"
#ifdef VEMBLO_WITH_MPI
#include "cli/CClusterCommand.h"
#include "cluster/CMpiSession.h"
#endif
#include "cli/CPartJoin.h"
#include "cli/CPartRender.h"
#include "cli/CProgressMeter.h"
#include "cli/CRenderOptions.h"
#include "cli/CRenderStats.h"
#include "cli/CSceneLoader.h"
#include "cli/CSignalCleanup.h"
#include "image/CImageWriter.h"
#include "image/CImageWriterFactory.h"
#include "platform/CAtomicFile.h"
#include "platform/CImageDC.h"
#include "platform/CMemoryLimit.h"
#include "render/CRayBound.h"
#include "scenefile/CSceneWriter.h"

namespace {

// How often the progress line is redrawn, and how long a render runs before it first appears.
constexpr std::chrono::milliseconds kProgressInterval(100);
constexpr std::chrono::milliseconds kProgressDelay(500);

// The exit statuses: a scene that cannot be read or a picture that cannot be written; a usage
// error, and a render that could trace more rays than --max-rays; memory running out, wherever
// it does (reading the scene or its models, rendering, encoding, writing or joining the
// picture), and a picture too large for the memory there is (the same status as a usage error,
// as both are the user's to change).
constexpr int kStatusFailure = 1;
constexpr int kStatusUsage = 2;
constexpr int kStatusOutOfMemory = 2;

// The status of a failure that ran out of memory, or of one that did not.
int FailureStatus(bool outOfMemory) {
    return outOfMemory ? kStatusOutOfMemory : kStatusFailure;
}

int Fail(const std::string& message, int status = kStatusFailure) {
    std::cerr << "vemblo-render: " << message << '\n';
    return status;
}

// The scene as scene file text on standard output.
int PrintScene(const CScene& scene) {
    std::string text;
    try {
        text = CSceneWriter::Write(scene);
    } catch (const std::bad_alloc&) {
        return Fail("not enough memory to write the scene", kStatusOutOfMemory);
    }
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
        const int error = errno != 0 ? errno : EIO;
        return Fail(std::string("cannot write to standard output: ") + std::strerror(error),
                    FailureStatus(error == ENOMEM));
    }
    return 0;
}

// The pixels of a width × height picture, or null when they cannot be held in memory.
std::unique_ptr<CImageDC> AllocatePicture(std::uint64_t width, std::uint64_t height) {
    const auto limit = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    const std::uint64_t maxBytes = std::vector<std::uint8_t>().max_size();
    // The image's sizes are ints; its bytes must be countable before they are asked for.
    if (width > limit || height > limit || (width != 0 && height > maxBytes / 3 / width)) {
        return nullptr;
    }
    try {
        return std::make_unique<CImageDC>(static_cast<int>(width), static_cast<int>(height));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::string Megabytes(double bytes) {
    char size[32];
    std::snprintf(size, sizeof size, "%.1f MB", bytes / 1e6);
    return size;
}

std::string DescribeSize(std::uint64_t width, std::uint64_t height) {
    return std::to_string(width) + " by " + std::to_string(height) + " pixels, " +
           Megabytes(static_cast<double>(width) * static_cast<double>(height) * 3);
}

// Why a width × height picture cannot be held, when the memory this process may still have is
// known to be less than its pixels; empty when it may fit. The rest of a render is small
// beside its pixels whatever the picture's shape.
std::string MemoryShortfall(std::uint64_t width, std::uint64_t height) {
    const auto limit = CMemoryLimit::Find();
    const double bytes = static_cast<double>(width) * static_cast<double>(height) * 3;
    if (!limit.has_value() || bytes <= static_cast<double>(limit->m_nBytes)) {
        return std::string();
    }
    return "; " + limit->m_source + " leaves " + Megabytes(static_cast<double>(limit->m_nBytes));
}

// The scene file, quoted, for a message about the scene; nothing for standard input or the
// built-in scene.
std::string NamedScene(const CRenderOptions& options) {
    const std::string& scene = options.GetScene();
    return scene.empty() || scene == CRenderOptions::kStandardInput ? std::string()
                                                                    : " '" + scene + "'";
}

// Renders on the given threads; on a terminal the main thread keeps a progress line going.
void RenderPicture(CBandRenderer& renderer, CImageDC& image, bool showProgress) {
    if (!showProgress) {
        renderer.Render(image);
        return;
    }
    CProgressMeter meter(std::cerr, static_cast<unsigned>(image.GetHeight()),
                         CProgressMeter::Clock::now(), kProgressDelay);
    renderer.Render(
        image,
        [&meter, &renderer](unsigned nRowsDone) {
            meter.Update(nRowsDone, CProgressMeter::Clock::now(), renderer.GetShareDone(nRowsDone));
            CSignalCleanup::SetLineOpen(meter.HasDrawn());
        },
        kProgressInterval);
    meter.Finish(CProgressMeter::Clock::now());
    CSignalCleanup::SetLineOpen(false);
}

// Ends the picture's writing to `file` (standard output when null) and puts the file in place
// of the target. The picture is not needed after the writing, and goes then.
int FinishOutput(CImageWriter& writer, std::unique_ptr<CImageDC> image, CAtomicFile* file,
                 const CRenderOptions& options) {
    if (!writer.Write(*image, file != nullptr ? file->GetStream() : stdout)) {
        return Fail((file != nullptr ? "cannot write '" + options.GetOutput() + "': "
                                     : std::string("cannot write to standard output: ")) +
                        writer.GetError(),
                    FailureStatus(writer.IsOutOfMemory()));
    }
    if (file == nullptr) {
        return 0;
    }
    // The disk gets going on the file while a large picture's memory is given back.
    file->StartWriteback();
    image.reset();
    if (!file->Commit()) {
        return Fail(file->GetError(), FailureStatus(file->IsOutOfMemory()));
    }
    return 0;
}

// How long the scene file at `path` took to read, and at what rate where its size is known.
void PrintReadTime(const std::string& path, std::chrono::nanoseconds time) {
    const double seconds = std::chrono::duration<double>(time).count();
    char line[96];
    struct stat status {};
    if (path != CRenderOptions::kStandardInput && ::stat(path.c_str(), &status) == 0 &&
        S_ISREG(status.st_mode) && seconds > 0) {
        std::snprintf(line, sizeof line, "read time: %.3f s, %.0f MB/s\n", seconds,
                      static_cast<double>(status.st_size) / seconds / 1e6);
    } else {
        std::snprintf(line, sizeof line, "read time: %.3f s\n", seconds);
    }
    std::cerr << line;
}

// Renders the one picture `options` ask for, start to end, as a single process.
int RenderSingle(const CRenderOptions& options) {
    // Scene errors name the file and the place themselves, in the GNU form.
    std::string sceneError;
    bool outOfMemory = false;
    const auto readStart = std::chrono::steady_clock::now();
    const std::unique_ptr<CScene> scene = CSceneLoader::Load(options.GetScene(), stdin, &sceneError,
                                                             &outOfMemory, options.GetThreads());
    const auto readTime = std::chrono::steady_clock::now() - readStart;
    if (scene == nullptr) {
        std::cerr << sceneError << '\n';
        return outOfMemory ? kStatusOutOfMemory : kStatusFailure;
    }
    if (options.GetPrintScene()) {
        return PrintScene(*scene);
    }

    const std::uint64_t width = static_cast<std::uint64_t>(scene->GetWidth()) * options.GetScale();
    const std::uint64_t height =
        static_cast<std::uint64_t>(scene->GetHeight()) * options.GetScale();
    // Refused before anything is allocated where the memory there is cannot hold the pixels,
    // and before anything is done where the rays could be more than the user allows.
    const std::string shortfall = MemoryShortfall(width, height);
    const auto tooLarge = [&] {
        // At scale 1 it is the scene's own size that is too large.
        return Fail("the picture is too large to hold in memory (" + DescribeSize(width, height) +
                        shortfall +
                        (options.GetScale() > 1 ? "): choose a smaller --scale"
                                                : "): choose a smaller picture size"),
                    kStatusOutOfMemory);
    };
    if (!shortfall.empty()) {
        return tooLarge();
    }
    if (const std::uint64_t bound =
            CRayBound::ForRender(*scene, options.GetScale(), options.GetSamples());
        bound > options.GetMaxRays()) {
        return Fail("the render could trace up to " + std::to_string(bound) +
                        " rays, more than --max-rays " + std::to_string(options.GetMaxRays()) +
                        " (" + std::to_string(CRayBound::PerCameraRay(*scene)) +
                        " for each camera ray): choose a smaller picture, fewer --samples, or a "
                        "larger --max-rays",
                    kStatusUsage);
    }
    std::unique_ptr<CImageDC> image = AllocatePicture(width, height);
    if (image == nullptr) {
        return tooLarge();
    }

    CBandRenderer renderer(options.GetThreads(), options.GetScale(), options.GetSamples(),
                           scene.get());
    // The file is made before the render, so that no render is spent on a file that cannot be
    // written, and so that the picture can go into it while it is drawn. The cleanup outlives
    // the file: an interruption removes the temporary one.
    // To standard output, the cleanup only ends the progress line.
    std::optional<CSignalCleanup> cleanup;
    std::optional<CAtomicFile> file;
    cleanup.emplace();
    if (options.IsStandardOutput()) {
        cleanup->Watch("");
    } else {
        file.emplace(options.GetOutput());
        const bool opened = file->Open();
        cleanup->Watch(file->GetTemporaryPath());
        if (!opened) {
            return Fail(file->GetError(), FailureStatus(file->IsOutOfMemory()));
        }
    }
    // The writer encodes each band as soon as it is drawn, on the thread that drew it.
    const auto writer = CImageWriterFactory::ForFormat(options.GetFormat(), options.GetThreads());
    writer->Prepare(*image, file.has_value() ? file->GetStream() : stdout);
    renderer.SetOnRowsDrawn(
        [&writer](unsigned top, unsigned bottom) { writer->RowsDrawn(top, bottom); });
    const bool showProgress = !options.GetQuiet() && ::isatty(STDERR_FILENO) == 1;
    const auto start = std::chrono::steady_clock::now();
    try {
        RenderPicture(renderer, *image, showProgress);
    } catch (const std::bad_alloc&) {
        // The search structure over a large scene is built before any ray, and may not fit.
        return Fail("not enough memory to render the scene" + NamedScene(options),
                    kStatusOutOfMemory);
    }
    const auto wallTime = std::chrono::steady_clock::now() - start;

    if (options.GetStats()) {
        if (!options.GetScene().empty()) {
            PrintReadTime(options.GetScene(), readTime);
        }
        CRenderStats(renderer.GetRayCounts(), width * height, renderer.GetThreadsUsed(), wallTime,
                     renderer.GetThreadsWanted())
            .Print(std::cerr);
    }
    const auto writeStart = std::chrono::steady_clock::now();
    const int status = FinishOutput(*writer, std::move(image), file ? &*file : nullptr, options);
    if (options.GetStats() && status == 0) {
        // Apart from the render's figures: encoding and storing the file is a cost of its own.
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - writeStart).count();
        char line[64];
        std::snprintf(line, sizeof line, "write time: %.3f s\n", seconds);
        std::cerr << line;
    }
    return status;
}

// Renders every frame in turn, once every scene has been read: a scene with an error renders
// no frame.
int RenderFrames(const CRenderOptions& options) {
    for (const std::string& path : options.GetScenes()) {
        std::string sceneError;
        bool outOfMemory = false;
        if (CSceneLoader::Load(path, stdin, &sceneError, &outOfMemory) == nullptr) {
            std::cerr << sceneError << '\n';
            return FailureStatus(outOfMemory);
        }
    }
    for (unsigned frame = 0; frame < options.GetScenes().size(); ++frame) {
        if (const int status = RenderSingle(options.ForFrame(frame)); status != 0) {
            return status;
        }
    }
    return 0;
}

// A part of the picture into a part file.
int RenderPart(const CRenderOptions& options) {
    std::string sceneError;
    bool outOfMemory = false;
    const std::unique_ptr<CScene> scene =
        CSceneLoader::Load(options.GetScene(), stdin, &sceneError, &outOfMemory);
    if (scene == nullptr) {
        std::cerr << sceneError << '\n';
        return FailureStatus(outOfMemory);
    }
    return CPartRender::Run(options, *scene, std::cerr);
}

// What one process does with the options once they are parsed, step by step.
int RenderAloneSteps(const CRenderOptions& options) {
    if (options.GetJoin()) {
        return CPartJoin::Run(options, std::cerr);
    }
    if (options.GetPart()) {
        return RenderPart(options);
    }
    if (options.HasFrames()) {
        return RenderFrames(options);
    }
    return RenderSingle(options);
}

// RenderAloneSteps, where memory that runs out in a step that does not say so itself still
// ends the program with its status; the files being written are removed on the way out.
int RenderAlone(const CRenderOptions& options) {
    try {
        return RenderAloneSteps(options);
    } catch (const std::bad_alloc&) {
        std::fputs("vemblo-render: not enough memory\n", stderr);
        return kStatusOutOfMemory;
    }
}

}  // namespace

int main(int argc, char* argv[]) {
#ifdef VEMBLO_WITH_MPI
    // Only a launcher's processes start MPI: run by hand, the program is as without it.
    if (CMpiSession::IsLaunched()) {
        return CClusterCommand::Run(argc, argv, RenderAlone);
    }
#endif
    CRenderOptions options;
    if (const auto status = options.Parse(argc, argv, std::cout, std::cerr)) {
        return *status;
    }
    return RenderAlone(options);
}
