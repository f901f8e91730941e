/*
 * Checks that a picture drawn in bands comes out the same however the work is shared: on one
 * thread or many, watched or not, by plain scan or through a hierarchy. Most tests draw an
 * expected image first, with a single CTracer pass or a plainly set up renderer, then draw the
 * same view another way and compare pixels and often ray counts too. Settings such as the stop
 * flag, the acceleration mode and the band list are given before Render, and the counts and
 * threads used are read after it. Two small subclasses bring about failures through virtual calls:
 * one refuses to start threads, the other refuses to copy a sphere.
 */
#include "bands/CBandRenderer.h"
#include "tests/support/CachedModels.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "render/CBuiltInScene.h"
#include "render/CTracer.h"
#include "scene/CSphere.h"
#include "scenefile/CSceneReader.h"
#include "tests/support/ImagePixels.h"
#include "tests/support/SphereField.h"

namespace {

// The height is also the largest number of threads that can each have a row, which is where the
// 320 in the thread-count checks comes from.
constexpr int kWidth = 200;
constexpr int kHeight = 320;

// The picture as one render context draws it, in one pass over the whole region.
const CImageDC& Reference() {
    // Drawn on the first call and kept for the whole run. Initialising a local static is
    // thread-safe, which matters because the row callback below calls this from the drawing
    // threads.
    static const CImageDC image = [] {
        CImageDC full(kWidth, kHeight);
        CTracer tracer;
        tracer.Render(kWidth, kHeight, CRect{0, 0, kWidth, kHeight}, &full);
        return full;
    }();
    return image;
}

}  // namespace

// Walks the bands from the top, expecting each to start where the one before it ended, so a gap,
// an overlap or a wrong order fails at the band where it occurs.
TEST(CBandRenderer, BandsCoverEveryRowOnceInOrder) {
    struct Case {
        unsigned height;
        unsigned bands;
    };
    // The cases take in uneven splits, more bands than rows, and no rows at all. 320 rows in 7
    // bands must be five of 46 and two of 45; 5 rows in 3 must be two of 2 and one of 1; 320 in
    // 1000 must leave 680 bands empty.
    for (const Case c : {Case{320, 1}, Case{320, 2}, Case{320, 3}, Case{320, 7}, Case{320, 320},
                         Case{320, 1000}, Case{5, 3}, Case{0, 4}}) {
        const std::vector<CRect> bands = CBandRenderer::SplitBands(kWidth, c.height, c.bands);
        // The list keeps the length asked for even when there are too few rows, so the surplus
        // bands are present but empty.
        ASSERT_EQ(bands.size(), c.bands);
        std::int32_t next = 0;
        std::int32_t shortest = INT32_MAX;
        std::int32_t tallest = 0;
        for (const CRect& band : bands) {
            EXPECT_EQ(band.left, 0);
            EXPECT_EQ(band.right, kWidth);
            EXPECT_EQ(band.top, next) << c.height << " rows in " << c.bands;
            // Equality is allowed: an empty band has its bottom at its top.
            EXPECT_GE(band.bottom, band.top);
            next = band.bottom;
            shortest = std::min(shortest, band.bottom - band.top);
            tallest = std::max(tallest, band.bottom - band.top);
        }
        // Together with the check on each top, this proves that the bands reach the last row and
        // stop there.
        EXPECT_EQ(next, static_cast<std::int32_t>(c.height));
        // Rows are shared out evenly, so a remainder is spread one row at a time and not left to a
        // single band.
        EXPECT_LE(tallest - shortest, 1) << c.height << " rows in " << c.bands;
    }
}

TEST(CBandRenderer, PictureAndRayCountsDoNotDependOnTheThreads) {
    CBandRenderer single(1);
    CImageDC first(kWidth, kHeight);
    single.Render(first);
    // Stops the test here on a mismatch, since the ray counts taken next serve as the expected
    // values only if this picture is right.
    ASSERT_EQ(Pixels(first), Pixels(Reference()));
    const CRayCounts expected = single.GetRayCounts();
    // One primary ray a pixel at scale 1 with one sample: 200 × 320 = 64000.
    EXPECT_EQ(expected.m_nPrimary, static_cast<std::uint64_t>(kWidth) * kHeight);

    // 3 and 7 do not divide 320 rows, 320 gives one row a thread, and 1000 asks for more threads
    // than there are rows.
    for (const unsigned threads : {2u, 3u, 7u, 16u, 320u, 1000u}) {
        CBandRenderer renderer(threads);
        CImageDC image(kWidth, kHeight);
        renderer.Render(image);
        EXPECT_EQ(Pixels(image), Pixels(Reference())) << threads << " threads";
        // Threads beyond the number of rows are not used: 1000 asked for gives 320.
        EXPECT_EQ(renderer.GetThreadsUsed(), std::min(threads, 320u));
        const CRayCounts counts = renderer.GetRayCounts();
        // Equal counts show that no row was traced twice or skipped, which equal pixels alone
        // would not: a row drawn twice looks the same.
        EXPECT_EQ(counts.m_nPrimary, expected.m_nPrimary) << threads << " threads";
        EXPECT_EQ(counts.m_nShadow, expected.m_nShadow) << threads << " threads";
        EXPECT_EQ(counts.m_nReflection, expected.m_nReflection) << threads << " threads";
    }
}

// Each row is told once, by the thread that drew it, and is already the finished picture's when
// it is told.
TEST(CBandRenderer, RowsAreToldOnceWhenDrawn) {
    for (const unsigned threads : {1u, 3u, 8u}) {
        CBandRenderer renderer(threads);
        CImageDC image(kWidth, kHeight);
        // One counter a row, starting at zero. They are atomic because the callback runs on the
        // drawing threads, several of which may be in it at once.
        std::vector<std::atomic<int>> told(kHeight);
        std::atomic<int> unfinished = 0;
        // Three bytes a pixel, so 600 bytes a row, and row y starts at byte 600 × y.
        const std::size_t rowBytes = std::size_t{kWidth} * 3;
        // The range is half open: `bottom` is the first row not told. Failures are counted here
        // and checked after Render, when the callbacks are over.
        renderer.SetOnRowsDrawn([&](unsigned top, unsigned bottom) {
            for (unsigned y = top; y < bottom; ++y) {
                ++told[y];
                // Looks at the told rows and no others, because other threads may still be writing
                // theirs.
                const auto drawn =
                    image.GetRgb().begin() + static_cast<std::ptrdiff_t>(y * rowBytes);
                const auto finished =
                    Reference().GetRgb().begin() + static_cast<std::ptrdiff_t>(y * rowBytes);
                if (!std::equal(drawn, drawn + static_cast<std::ptrdiff_t>(rowBytes), finished)) {
                    ++unfinished;
                }
            }
        });
        renderer.Render(image);
        EXPECT_EQ(unfinished.load(), 0) << threads << " threads";
        // Exactly one: a row left out shows as 0 and a row told twice as 2.
        EXPECT_TRUE(std::all_of(told.begin(), told.end(), [](const auto& n) { return n == 1; }))
            << threads << " threads";
    }
}

TEST(CBandRenderer, ZeroThreadsMeansOne) {
    CBandRenderer renderer(0);
    CImageDC image(kWidth, kHeight);
    renderer.Render(image);
    EXPECT_EQ(renderer.GetThreadsUsed(), 1u);
    EXPECT_EQ(Pixels(image), Pixels(Reference()));
}

TEST(CBandRenderer, ScaledPictureAndRayCountsDoNotDependOnTheThreads) {
    constexpr int kScale = 2;
    constexpr unsigned kSamples = 2;
    CBandRenderer single(1, kScale, kSamples);
    CImageDC first(kWidth * kScale, kHeight * kScale);
    single.Render(first);
    const CRayCounts expected = single.GetRayCounts();
    // Every output pixel takes kSamples × kSamples rays: 400 × 640 pixels × 4 = 1024000.
    EXPECT_EQ(expected.m_nPrimary,
              static_cast<std::uint64_t>(kWidth) * kHeight * kScale * kScale * kSamples * kSamples);
    // Each pixel of a 2 × 2 block samples the scene between the plain pixels, so the picture
    // is not the plain one blown up.
    int differing = 0;
    for (int y = 0; y < kHeight * kScale; ++y) {
        for (int x = 0; x < kWidth * kScale; ++x) {
            // Dividing by the scale maps each 2 × 2 block to its plain pixel: (6, 9) and (7, 8)
            // are both compared with (3, 4). The comparison adds 1 where the colours differ.
            differing += first.GetPixel(x, y) != Reference().GetPixel(x / kScale, y / kScale);
        }
    }
    // Out of 256000 pixels. A mere enlargement of the plain picture would give 0.
    EXPECT_GT(differing, 1000);

    for (const unsigned threads : {3u, 8u}) {
        CBandRenderer renderer(threads, kScale, kSamples);
        CImageDC image(kWidth * kScale, kHeight * kScale);
        renderer.Render(image);
        // The scaled picture has no independent reference, so the single-threaded one stands for
        // it.
        EXPECT_EQ(Pixels(image), Pixels(first)) << threads << " threads";
        EXPECT_EQ(renderer.GetThreadsUsed(), threads);
        const CRayCounts counts = renderer.GetRayCounts();
        EXPECT_EQ(counts.m_nPrimary, expected.m_nPrimary) << threads << " threads";
        EXPECT_EQ(counts.m_nShadow, expected.m_nShadow) << threads << " threads";
        EXPECT_EQ(counts.m_nReflection, expected.m_nReflection) << threads << " threads";
    }
}

TEST(CBandRenderer, ProgressIsReportedWhileTheOtherThreadsRender) {
    constexpr int kScale = 2;
    // Drawn without a progress callback, so the comparison also shows that being watched does not
    // change the picture.
    CBandRenderer quiet(8, kScale, 1);
    CImageDC expected(kWidth * kScale, kHeight * kScale);
    quiet.Render(expected);

    for (const unsigned threads : {1u, 2u}) {
        CBandRenderer renderer(threads, kScale, 1);
        CImageDC image(kWidth * kScale, kHeight * kScale);
        // A plain vector is enough, since the reports are made on the calling thread, which reads
        // it after Render has returned.
        std::vector<unsigned> reports;
        renderer.Render(
            image, [&reports](unsigned nRowsDone) { reports.push_back(nRowsDone); },
            std::chrono::milliseconds(1));
        EXPECT_EQ(Pixels(image), Pixels(expected)) << threads << " threads";
        // The calling thread only watches: all the tracing is on the others.
        EXPECT_EQ(renderer.GetThreadsUsed(), threads);
        EXPECT_EQ(renderer.GetRayCounts().m_nPrimary, quiet.GetRayCounts().m_nPrimary);
        ASSERT_FALSE(reports.empty()) << "a render this long is watched at least once";
        for (std::size_t i = 0; i < reports.size(); ++i) {
            EXPECT_LE(reports[i], static_cast<unsigned>(kHeight * kScale));
            if (i > 0) {
                // The number of rows done may stand still between two reports but may not go back.
                EXPECT_GE(reports[i], reports[i - 1]);
            }
        }
    }
}

TEST(CBandRenderer, StopFlagEndsTheRenderBetweenBands) {
    // Raised before the render: no band is traced, on either way of rendering.
    std::atomic<bool> stop = true;
    // Rendering with a progress callback and without one take different ways through the renderer,
    // so the flag is tried on both.
    for (const bool watched : {false, true}) {
        CBandRenderer renderer(4);
        renderer.SetStopFlag(&stop);
        CImageDC image(kWidth, kHeight);
        if (watched) {
            renderer.Render(
                image, [](unsigned) {}, std::chrono::milliseconds(1));
        } else {
            renderer.Render(image);
        }
        EXPECT_EQ(renderer.GetRayCounts().m_nPrimary, 0u) << (watched ? "watched" : "plain");
        // Compared with a newly made image: a render stopped before its first band leaves the
        // pixels as they were.
        EXPECT_EQ(Pixels(image), Pixels(CImageDC(kWidth, kHeight)));
    }

    // Raised while it runs (from the watching thread): the render ends with rows left undone;
    // lowered again, the same renderer draws the whole picture.
    constexpr int kScale = 2;
    stop = false;
    CBandRenderer renderer(2, kScale, 1);
    renderer.SetStopFlag(&stop);
    CImageDC image(kWidth * kScale, kHeight * kScale);
    unsigned lastReport = 0;
    // The first report raises the flag while bands are still being drawn. Scale 2 makes the render
    // long enough for a report to come before the last band.
    renderer.Render(
        image,
        [&](unsigned nRowsDone) {
            lastReport = nRowsDone;
            stop = true;
        },
        std::chrono::milliseconds(1));
    // A full picture takes 400 × 640 = 256000 primary rays, so fewer means that some bands were
    // left untraced.
    EXPECT_LT(renderer.GetRayCounts().m_nPrimary,
              static_cast<std::uint64_t>(kWidth * kScale) * kHeight * kScale);
    EXPECT_LT(lastReport, static_cast<unsigned>(kHeight * kScale));
    stop = false;
    // Draws into the same half-finished image, so the rows from the stopped render must be covered
    // and the bands must start again from the first.
    renderer.Render(image);
    CBandRenderer plain(2, kScale, 1);
    CImageDC expected(kWidth * kScale, kHeight * kScale);
    plain.Render(expected);
    EXPECT_EQ(Pixels(image), Pixels(expected));
}

namespace {

// The built-in scene at 40 by 60 pixels with a noise floor, a noise sphere and a second wood
// sphere: the patterns that change their object or draw random numbers. Noise shows only far
// out on the floor, where its coordinates are large.
void BuildPatternScene(CScene& scene) {
    CBuiltInScene::Build(scene, 40, 60);
    for (CSceneObject* object : scene.GetObjects()) {
        // The floor is found by its tile pattern. The noise bit is added to that pattern and does
        // not replace it, so the floor keeps its tiles.
        if ((object->GetPattern() & CSceneObject::PATTERN_TILES) != 0) {
            object->SetPattern(object->GetPattern() | CSceneObject::PATTERN_NOISE);
        }
    }
    auto* noise = new CSphere(-20.0, 0.0, -40.0, 20.0, CSceneObject::PATTERN_NOISE);
    noise->SetMaterial(0.3, 0.7, 2.0, 0.9, 50.0, 0.3);
    auto* wood = new CSphere(25.0, 10.0, -40.0, 15.0, CSceneObject::PATTERN_WOOD);
    wood->SetColour(CColour(200, 120, 40));
    wood->SetMaterial(0.3, 0.7, 2.0, 0.9, 50.0, 0.3);
    scene.GetObjects().AddHead(noise);
    scene.GetObjects().AddHead(wood);
}

}  // namespace

TEST(CBandRenderer, NoiseAndWoodScenesDoNotDependOnTheThreadsOrTheRun) {
    CScene scene;
    BuildPatternScene(scene);
    CBandRenderer single(1, 1, 1, &scene);
    CImageDC first(40, 60);
    single.Render(first);

    // The noise really is in view: without its pattern the sphere looks different.
    CScene plain;
    // A scene of its own, because the loop below changes the objects in place and the first scene
    // is drawn again further down.
    BuildPatternScene(plain);
    for (CSceneObject* object : plain.GetObjects()) {
        // Clears the noise bit alone; tiles and wood stay, so that noise is the one thing the two
        // pictures can differ by.
        object->SetPattern(object->GetPattern() & ~CSceneObject::PATTERN_NOISE);
    }
    CBandRenderer plainRenderer(1, 1, 1, &plain);
    CImageDC withoutNoise(40, 60);
    plainRenderer.Render(withoutNoise);
    int differing = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 40; ++x) {
            differing += first.GetPixel(x, y) != withoutNoise.GetPixel(x, y);
        }
    }
    // Out of 2400 pixels. If the noise were out of view, the comparisons below would pass without
    // testing it.
    EXPECT_GT(differing, 100);

    // One thread is here again to compare two runs over the same scene: random numbers carried
    // over from the first, or a pattern left changed in the shared objects, would show. 60 threads
    // have one row each.
    for (const unsigned threads : {1u, 2u, 7u, 60u}) {
        CBandRenderer renderer(threads, 1, 1, &scene);
        CImageDC image(40, 60);
        renderer.Render(image);
        EXPECT_EQ(Pixels(image), Pixels(first)) << threads << " threads";
    }
}

TEST(CBandRenderer, AcceleratedPicturesAreTheScansAtAnyThreadCount) {
    using EAcceleration = CBandRenderer::EAcceleration;
    // A field with duplicate, touching and nested spheres, and the built-in scene.
    CScene field;
    // The last two numbers are the picture's width and height, which fieldImage below has to
    // match.
    sphere_field::Build(field, 300, 2, 120, 192);
    CScene builtIn;
    CBuiltInScene::Build(builtIn, kWidth, kHeight);
    for (const CScene* scene : {&field, &builtIn}) {
        const auto width = static_cast<int>(scene->GetWidth());
        const auto height = static_cast<int>(scene->GetHeight());
        CBandRenderer plain(1, 1, 1, scene);
        // Forces the plain scan over the objects, which gives the picture the hierarchy has to
        // reproduce.
        plain.SetAcceleration(EAcceleration::kNever);
        CImageDC expected(width, height);
        plain.Render(expected);
        EXPECT_FALSE(plain.GetAccelerated());

        for (const unsigned threads : {1u, 3u, 8u}) {
            CBandRenderer renderer(threads, 1, 1, scene);
            renderer.SetAcceleration(EAcceleration::kAlways);
            CImageDC image(width, height);
            renderer.Render(image);
            EXPECT_TRUE(renderer.GetAccelerated());
            EXPECT_EQ(Pixels(image), Pixels(expected))
                << width << " wide, " << threads << " threads";
            const CRayCounts counts = renderer.GetRayCounts();
            // Shadow and reflection rays start from the hits, so equal counts show that the
            // hierarchy finds hits that lead to the same further rays.
            EXPECT_EQ(counts.m_nShadow, plain.GetRayCounts().m_nShadow);
            EXPECT_EQ(counts.m_nReflection, plain.GetRayCounts().m_nReflection);
        }
    }
    // Left to choose, the renderer searches a hierarchy only where there are spheres enough.
    CBandRenderer automatic(2, 1, 1, &builtIn);
    CImageDC image(kWidth, kHeight);
    automatic.Render(image);
    EXPECT_FALSE(automatic.GetAccelerated());
    CBandRenderer automaticField(2, 1, 1, &field);
    CImageDC fieldImage(120, 192);
    // No SetAcceleration call here or for `automatic`, so both go by the renderer's default
    // choice.
    automaticField.Render(fieldImage);
    EXPECT_TRUE(automaticField.GetAccelerated());
}

// With a thread for each processor, each has its own while it renders; the caller gets back
// every processor it had, also after a hierarchy was built on threads of its own.
TEST(CBandRenderer, OneThreadForEachProcessorDrawsTheSamePictureAndFreesTheCaller) {
    // Process id 0 means the calling thread, so this records the processors the caller may run on
    // before any render.
    cpu_set_t before{};
    ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
    // Counts the processors this thread is allowed, which can be fewer than the machine has, as in
    // a container.
    const auto nProcessors = static_cast<unsigned>(CPU_COUNT(&before));
    CScene field;
    sphere_field::Build(field, 300, 2, 120, 192);
    const CScene* const scenes[] = {nullptr, &field};  // null: the built-in scene
    for (const CScene* scene : scenes) {
        const int width = scene == nullptr ? kWidth : 120;
        const int height = scene == nullptr ? kHeight : 192;
        CBandRenderer plain(1, 1, 1, scene);
        CImageDC expected(width, height);
        plain.Render(expected);
        for (const bool progress : {false, true}) {
            CBandRenderer renderer(nProcessors, 1, 1, scene);
            CImageDC image(width, height);
            if (progress) {
                renderer.Render(
                    image, [](unsigned) {}, std::chrono::milliseconds(1));
            } else {
                renderer.Render(image);
            }
            EXPECT_EQ(Pixels(image), Pixels(expected)) << width << " wide, progress " << progress;
            cpu_set_t after{};
            ASSERT_EQ(::sched_getaffinity(0, sizeof after, &after), 0);
            // A renderer that ties the calling thread to one processor has to restore the full
            // mask before Render returns, or later work in this thread would stay confined to it.
            EXPECT_TRUE(CPU_EQUAL(&before, &after));
        }
    }
}

TEST(CBandRenderer, ShippedScenesAreTheSameAccelerated) {
    using EAcceleration = CBandRenderer::EAcceleration;
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(VEMBLO_SCENES_DIR)) {
        if (entry.path().extension() == ".vsc" && !NamesCachedModels(entry.path())) {
            paths.push_back(entry.path());
        }
    }
    // A directory is listed in no particular order; sorting makes the order the same from run to
    // run.
    std::sort(paths.begin(), paths.end());
    // With no scenes found, the loop would have nothing to check and the test would pass.
    ASSERT_FALSE(paths.empty());
    for (const auto& path : paths) {
        std::string error;
        const std::unique_ptr<CScene> scene = CSceneReader::ReadFile(path.string(), &error);
        ASSERT_NE(scene, nullptr) << error;
        // The same view at half the size keeps the scan quick under the sanitizers.
        scene->SetSize(std::max(1u, scene->GetWidth() / 2), std::max(1u, scene->GetHeight() / 2));
        // Read after SetSize, so that the images have the reduced size the renderer will draw.
        const auto width = static_cast<int>(scene->GetWidth());
        const auto height = static_cast<int>(scene->GetHeight());
        CBandRenderer plain(1, 1, 1, scene.get());
        plain.SetAcceleration(EAcceleration::kNever);
        CImageDC expected(width, height);
        plain.Render(expected);
        for (const unsigned threads : {1u, 4u}) {
            CBandRenderer renderer(threads, 1, 1, scene.get());
            renderer.SetAcceleration(EAcceleration::kAlways);
            CImageDC image(width, height);
            renderer.Render(image);
            EXPECT_EQ(Pixels(image), Pixels(expected))
                << path.filename() << " on " << threads << " threads";
        }
    }
}

TEST(CBandRenderer, ReadSpheresOfEveryMaterialAreTheSameAccelerated) {
    using EAcceleration = CBandRenderer::EAcceleration;
    // Spheres that differ in every field shading reads, colour, the six coefficients and the
    // patterns, read from text as a scene file is, so that they live side by side in the
    // scene's arena; the workers copy the wood and noise ones.
    std::string text =
        "picture { width 60 height 96 }\n"
        "camera { direction 0 0 1 eye 0 0 -200 horizontal 1 0 0 vertical 0 0.625 0 }\n"
        "light { position -100 -150 -120 }\n"
        "plane { equation 0 1 0 -40 tiles colour 150 175 150 reflectance 0.4 }\n";
    // Each entry carries its own leading space, so it can be appended as it is; the empty one
    // leaves the sphere without a pattern.
    static constexpr const char* kPatterns[] = {"",       " tiles",      " wood",
                                                " noise", " wood noise", " tiles wood noise"};
    // A fixed seed gives the same 300 spheres on each run and platform, so a failure can be
    // repeated.
    unsigned state = 12345u;
    auto next = [&state](unsigned range) {
        // The unsigned product wraps by definition. The upper 16 bits are taken because the low
        // bits of such a generator repeat after short periods; the result runs from 0 to range -
        // 1.
        state = state * 1103515245u + 12345u;
        return (state >> 16) % range;
    };
    // Each number drawn in its own statement, so that the order of the draws is fixed.
    auto add = [&text](const std::string& word, long value) {
        text += " " + word + " " + std::to_string(value);
    };
    // Takes a single digit: 7 is written as 0.7, while 10 would become 0.10, so callers draw from
    // 0 to 9.
    auto addTenths = [&text](const std::string& word, unsigned tenths) {
        text += " " + word + " 0." + std::to_string(tenths);
    };
    // Appends a further number to the word before it, for fields with three values such as centre
    // and colour.
    auto addMore = [&text](long value) {
        text += ' ';
        text += std::to_string(value);
    };
    for (int i = 0; i < 300; ++i) {
        text += "sphere {";
        // Centres run from -60 to 59 across, -40 to 39 the other way and 0 to 119 in depth. With
        // radii of 2 to 9, 300 spheres crowd and overlap, so many rays meet several of them.
        add("centre", static_cast<long>(next(120)) - 60);
        addMore(static_cast<long>(next(80)) - 40);
        addMore(next(120));
        add("radius", 2 + next(8));
        add("colour", next(256));
        addMore(next(256));
        addMore(next(256));
        addTenths("ambient", next(10));
        addTenths("diffuse", next(10));
        // Exponents start at 1, so zero is not among the values drawn.
        add("diffuse_exponent", 1 + next(4));
        addTenths("specular", next(10));
        add("specular_exponent", 1 + next(60));
        addTenths("reflectance", next(10));
        text += kPatterns[next(6)];
        text += " }\n";
    }
    std::string error;
    const std::unique_ptr<CScene> scene = CSceneReader::Read(text, "field.vsc", &error);
    ASSERT_NE(scene, nullptr) << error;
    // The 300 spheres and the plane. A different count would mean that the text was not read as
    // intended.
    ASSERT_EQ(scene->GetArena().GetCount(), 301u);
    CBandRenderer plain(1, 1, 1, scene.get());
    plain.SetAcceleration(EAcceleration::kNever);
    CImageDC expected(60, 96);
    plain.Render(expected);
    for (const unsigned threads : {1u, 3u}) {
        CBandRenderer renderer(threads, 1, 1, scene.get());
        renderer.SetAcceleration(EAcceleration::kAlways);
        CImageDC image(60, 96);
        renderer.Render(image);
        EXPECT_EQ(Pixels(image), Pixels(expected)) << threads << " threads";
    }
}

namespace {

// A renderer that can start only so many threads, as under a low process limit.
class CLimitedBandRenderer : public CBandRenderer {
public:
    CLimitedBandRenderer(unsigned nThreads, unsigned nCanStart)
        : CBandRenderer(nThreads), m_nCanStart(nCanStart) {}

    // Counts the attempts that were refused as well as those that succeeded.
    unsigned m_nAttempts = 0;

protected:
    // Fails with the error std::thread gives when the system has no thread to spare. With
    // m_nCanStart at 2, attempts 1 and 2 go through to the base class and the third throws.
    CWorkerThread StartThread(const std::function<void()>& work, int processor) override {
        if (++m_nAttempts > m_nCanStart) {
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        return CBandRenderer::StartThread(work, processor);
    }

private:
    unsigned m_nCanStart;
};

}  // namespace

TEST(CBandRenderer, RendersOnTheThreadsThatCouldBeStarted) {
    struct Case {
        unsigned threads;
        unsigned canStart;
        bool progress;
        unsigned used;  // the calling thread traces unless it watches others do it
    };
    // Unwatched, the caller draws too, so 2 started threads make 3 in use. Watched, it stands
    // aside and 2 stay 2, but with none started it has to draw the picture itself, which makes 1.
    for (const Case c : {Case{4, 0, false, 1}, Case{4, 2, false, 3}, Case{4, 0, true, 1},
                         Case{4, 2, true, 2}, Case{1, 0, false, 1}}) {
        CLimitedBandRenderer renderer(c.threads, c.canStart);
        CImageDC image(kWidth, kHeight);
        if (c.progress) {
            renderer.Render(
                image, [](unsigned) {}, std::chrono::milliseconds(1));
        } else {
            renderer.Render(image);
        }
        const std::string label = std::to_string(c.canStart) + " of " + std::to_string(c.threads) +
                                  (c.progress ? " watched" : "");
        EXPECT_EQ(Pixels(image), Pixels(Reference())) << label;
        EXPECT_EQ(renderer.GetThreadsUsed(), c.used) << label;
        // The number wanted stays as asked for, so a caller can tell from the two figures that
        // threads were missing.
        EXPECT_EQ(renderer.GetThreadsWanted(), c.threads) << label;
        // The bands of threads that did not start are drawn by the others, once each.
        EXPECT_EQ(renderer.GetRayCounts().m_nPrimary, static_cast<std::uint64_t>(kWidth) * kHeight)
            << label;
    }
}

namespace {

// A wood sphere whose copies for the workers run out of memory after the first `budget`.
class CUncopyableSphere : public CSphere {
public:
    // The budget is shared by pointer, so all copies of the sphere count down the same number. The
    // wood pattern matters: a sphere without wood or noise would not be copied for the workers.
    CUncopyableSphere(std::shared_ptr<std::atomic<int>> budget)
        : CSphere(0.0, 0.0, 60.0, 20.0, CSceneObject::PATTERN_WOOD), m_budget(std::move(budget)) {}

    CSphere* Clone() const override {
        // fetch_sub gives the value before the subtraction: a budget of 2 lets two calls through,
        // seeing 2 and 1, and the third sees 0 and throws. It is atomic so that workers may copy
        // at the same time.
        if (m_budget->fetch_sub(1) <= 0) {
            throw std::bad_alloc();
        }
        return new CUncopyableSphere(*this);
    }

private:
    std::shared_ptr<std::atomic<int>> m_budget;
};

}  // namespace

TEST(CBandRenderer, AWorkersFailureEndsTheRenderAndReachesTheCaller) {
    struct Case {
        int copies;  // how many workers get their copy of the scene
        bool progress;
    };
    // With 0 the first copy fails; with 2 some workers already have their scenes when another
    // fails, so the render has to be wound up with threads at work.
    for (const Case c : {Case{0, false}, Case{2, false}, Case{0, true}, Case{2, true}}) {
        const std::string label =
            std::to_string(c.copies) + " copies" + (c.progress ? ", watched" : "");
        auto budget = std::make_shared<std::atomic<int>>(c.copies);
        CScene scene;
        CBuiltInScene::Build(scene, 40, 64);
        scene.GetObjects().AddHead(new CUncopyableSphere(budget));
        CBandRenderer renderer(4, 1, 1, &scene);
        CImageDC image(40, 64);
        if (c.progress) {
            // An exception that escapes a thread's function ends the process, so the renderer has
            // to catch it there, join its threads and throw it again in the caller.
            EXPECT_THROW(renderer.Render(
                             image, [](unsigned) {}, std::chrono::milliseconds(1)),
                         std::bad_alloc)
                << label;
        } else {
            EXPECT_THROW(renderer.Render(image), std::bad_alloc) << label;
        }
    }
}

// A watched render samples what its bands cost, and the share of the work it reports for the
// rows done follows what those rows really cost: here the lower rows see a mirror floor lit by
// many lights and cost many rays each, the upper ones only the sky. The sampling changes no
// pixel, noise patterns' included.
TEST(CBandRenderer, WatchedRenderWeighsTheRowsByTheirCost) {
    std::string text =
        "picture { width 48 height 64 }\n"
        "plane { equation 0 1 0 -20 colour 90 90 90 reflectance 0.5 }\n"
        "sphere { centre 0 10 60 radius 8 reflectance 0.5 noise }\n";
    // 24 lights in a row, at x from -120 to 110 in steps of 10, multiply the shadow rays wherever
    // a surface is hit.
    for (int i = 0; i < 24; ++i) {
        text += "light { position " + std::to_string(i * 10 - 120) + " -100 -50 }\n";
    }
    std::string error;
    const auto scene = CSceneReader::Read(text, "cost.vsc", &error);
    ASSERT_NE(scene, nullptr) << error;
    const unsigned width = scene->GetWidth();
    const unsigned height = scene->GetHeight();

    // What each camera row truly costs, traced on its own.
    std::vector<std::uint64_t> rowRays;
    {
        const auto worker = scene->MakeWorkerScene();
        CTracer tracer(*worker);
        for (unsigned row = 0; row < height; ++row) {
            // Cleared before each row, so that the total read below belongs to that row alone.
            tracer.ClearRayCounts();
            // A region one row high at scale 1. No image is passed, as the ray counts are all that
            // is wanted.
            tracer.RenderRegion(
                1, 1,
                CRect{0, static_cast<int>(row), static_cast<int>(width), static_cast<int>(row) + 1},
                nullptr);
            rowRays.push_back(tracer.GetRayCounts().GetTotal());
        }
    }
    std::uint64_t total = 0;
    std::uint64_t upper = 0;
    for (unsigned row = 0; row < height; ++row) {
        total += rowRays[row];
        upper += row < height / 2 ? rowRays[row] : 0;
    }
    const double trueShare = static_cast<double>(upper) / static_cast<double>(total);
    // If both halves cost about the same, a share that merely counted rows would pass too: half
    // the rows would be 0.5, well over this limit.
    ASSERT_LT(trueShare, 0.3) << "the fixture's upper half must be the cheap one: "
                              << ::testing::PrintToString(rowRays);

    constexpr unsigned kScale = 3;
    CBandRenderer quiet(2, kScale, 1, scene.get());
    CImageDC expected(static_cast<int>(width * kScale), static_cast<int>(height * kScale));
    quiet.Render(expected);
    CBandRenderer watched(2, kScale, 1, scene.get());
    CImageDC image(static_cast<int>(width * kScale), static_cast<int>(height * kScale));
    std::vector<double> shares;
    // The share is asked for from inside the callback, while the other threads are still drawing
    // and the cost samples may be incomplete.
    watched.Render(
        image, [&](unsigned nRowsDone) { shares.push_back(watched.GetShareDone(nRowsDone)); },
        std::chrono::milliseconds(1));
    EXPECT_EQ(Pixels(image), Pixels(expected));
    // The rays spent on sampling costs must not show in the counts.
    EXPECT_EQ(watched.GetRayCounts().GetTotal(), quiet.GetRayCounts().GetTotal());
    for (const double share : shares) {
        EXPECT_LE(share, 1.0);
    }
    // 64 × 3 / 2 = 96 output rows are the upper 32 camera rows, whose true share was measured
    // above. The tolerance is there because the renderer estimates from samples.
    EXPECT_NEAR(watched.GetShareDone(height * kScale / 2), trueShare, 0.1);
    // With all rows done the share must be 1 however rough the samples were.
    EXPECT_DOUBLE_EQ(watched.GetShareDone(height * kScale), 1.0);

    // A part's list of bands is drawn in its order: the estimate weighs the bands listed, not
    // the run of the picture's bands as many as have been drawn.
    std::vector<unsigned> lower;
    std::uint64_t listedTotal = 0;
    std::uint64_t listedFirstHalf = 0;
    for (unsigned row = height / 2; row < height; ++row) {
        lower.push_back(row);
        listedTotal += rowRays[row];
    }
    // The first 16 of the 32 listed rows, camera rows 32 to 47, are what a half-finished part has
    // drawn.
    for (std::size_t place = 0; place < lower.size() / 2; ++place) {
        listedFirstHalf += rowRays[lower[place]];
    }
    CBandRenderer listed(2, kScale, 1, scene.get());
    // Bands are listed by number, here the camera rows 32 to 63; each covers kScale output rows.
    listed.SetBandList(lower);
    CImageDC part(static_cast<int>(width * kScale), static_cast<int>(height * kScale));
    listed.Render(
        part, [](unsigned) {}, std::chrono::milliseconds(1));
    // 16 bands of 3 rows make 48. Taken as a run from the picture's top, these would be the cheap
    // sky rows 0 to 15, and the estimate would be wrong.
    const auto halfListedRows = static_cast<unsigned>(lower.size() / 2) * kScale;
    EXPECT_NEAR(listed.GetShareDone(halfListedRows),
                static_cast<double>(listedFirstHalf) / static_cast<double>(listedTotal), 0.1);
}
