// Every shipped scene draws the same bytes on any number of threads: the threads share the
// scene, and only what they do not change.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/CachedModels.h"
#include "bands/CBandRenderer.h"
#include "platform/CImageDC.h"
#include "render/CShadingSum.h"
#include "scenefile/CSceneReader.h"
#include "tests/support/ImagePixels.h"

namespace {

std::vector<std::string> ShippedScenes() {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(VEMBLO_SCENES_DIR)) {
        if (entry.path().extension() == ".vsc" && !NamesCachedModels(entry.path())) {
            paths.push_back(entry.path().string());
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

}  // namespace

TEST(CBandRendererScene, ShippedScenesDoNotDependOnTheThreads) {
    const std::vector<std::string> paths = ShippedScenes();
    ASSERT_GE(paths.size(), 5u);
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        std::string error;
        const auto scene = CSceneReader::ReadFile(path, &error);
        ASSERT_NE(scene, nullptr) << error;
        // A quarter of the size each way, so that the sanitizers' runs stay short: the same
        // view, fewer rays.
        scene->SetSize(scene->GetWidth() / 4, scene->GetHeight() / 4);
        const int width = static_cast<int>(scene->GetWidth());
        const int height = static_cast<int>(scene->GetHeight());

        CBandRenderer single(1, 1, 1, scene.get());
        CImageDC expected(width, height);
        single.Render(expected);
        for (const unsigned threads : {2u, 3u, 8u}) {
            CBandRenderer renderer(threads, 1, 1, scene.get());
            CImageDC image(width, height);
            renderer.Render(image);
            EXPECT_EQ(Pixels(image), Pixels(expected)) << threads << " threads";
            EXPECT_EQ(renderer.GetThreadsUsed(), threads);
        }
    }
}

// Whole pictures, at their own size and drawn larger with several rays a pixel, are the same
// whether powers a bound shows to be irrelevant are computed or not.
TEST(CBandRendererScene, ShippedScenesDoNotDependOnPowersLeftOpen) {
    const std::vector<std::string> paths = ShippedScenes();
    ASSERT_GE(paths.size(), 5u);
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        std::string error;
        const auto scene = CSceneReader::ReadFile(path, &error);
        ASSERT_NE(scene, nullptr) << error;
        for (const auto& [scale, samples] : {std::pair{1u, 1u}, std::pair{2u, 2u}}) {
            SCOPED_TRACE(scale);
            const int width = static_cast<int>(scene->GetWidth() * scale);
            const int height = static_cast<int>(scene->GetHeight() * scale);
            CImageDC always(width, height);
            CShadingSum::SetBoundsUsed(false);
            CBandRenderer(2, scale, samples, scene.get()).Render(always);
            CShadingSum::SetBoundsUsed(true);
            CImageDC bounded(width, height);
            CBandRenderer(2, scale, samples, scene.get()).Render(bounded);
            EXPECT_TRUE(Pixels(bounded) == Pixels(always));
        }
    }
}
