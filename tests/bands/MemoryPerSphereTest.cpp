// What a large field of spheres costs at its peak: the scene, the hierarchy's build and the
// render workers, measured by the process that holds them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "bands/CBandRenderer.h"
#include "platform/CImageDC.h"
#include "render/CScene.h"
#include "scene/CLight.h"
#include "scene/CSphere.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// A field value of /proc/self/status in bytes ("VmRSS", "VmHWM"); -1 when it is not there.
long StatusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, field.size() + 1, field + ":") == 0) {
            return std::stol(line.substr(field.size() + 1)) * 1024;
        }
    }
    return -1;
}

// The field as the scene reader makes it: in the scene's arena, each with its own colour and
// the material of its block.
void BuildField(CScene& scene, unsigned count) {
    unsigned state = 12345;
    auto next = [&state](unsigned range) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % range;
    };
    for (unsigned i = 0; i < count; ++i) {
        CSphere* sphere = scene.GetArena().Make<CSphere>(
            static_cast<double>(next(2000)) * 0.1 - 100.0, static_cast<double>(next(900)) * 0.1,
            static_cast<double>(next(2000)) * 0.1, 0.2 + static_cast<double>(next(10)) * 0.05, 0);
        sphere->SetColour(CColour(static_cast<int>(next(256)), static_cast<int>(next(256)),
                                  static_cast<int>(next(256))));
        sphere->SetMaterial(0.2, 0.7, 1.0, 0.6, 40.0, 0.3);
        scene.GetObjects().AddHead(sphere);
    }
    auto* light = new CLight(CVector(-100.0, -300.0, -100.0));
    light->SetColour(CColour(255, 255, 255));
    scene.GetLights() = {light};
    scene.SetSize(40, 64);
}

// The peak growth of this process's resident memory a sphere, over making the field and
// rendering it on several threads with the hierarchy; measured in a child, which starts with
// a peak of what it holds then.
double PeakBytesPerSphere(unsigned count) {
    int results[2];
    if (::pipe(results) != 0) {
        return -1.0;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(results[0]);
        const long before = StatusBytes("VmRSS");
        {
            CScene scene;
            BuildField(scene, count);
            CBandRenderer renderer(4, 1, 1, &scene);
            renderer.SetAcceleration(CBandRenderer::EAcceleration::kAlways);
            CImageDC image(40, 64);
            renderer.Render(image);
        }
        const double perSphere =
            static_cast<double>(StatusBytes("VmHWM") - before) / static_cast<double>(count);
        const bool written = ::write(results[1], &perSphere, sizeof perSphere) ==
                             static_cast<ssize_t>(sizeof perSphere);
        ::_exit(written && before > 0 ? 0 : 1);
    }
    ::close(results[1]);
    double perSphere = -1.0;
    if (::read(results[0], &perSphere, sizeof perSphere) !=
        static_cast<ssize_t>(sizeof perSphere)) {
        perSphere = -1.0;
    }
    ::close(results[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? perSphere : -1.0;
}

}  // namespace

TEST(MemoryPerSphere, AFieldOfPlainSpheresStaysFarBelowItsOldCost) {
    if (kSanitized) {
        GTEST_SKIP() << "the sanitizers' shadow memory is no measure of the scene's";
    }
    // About 160 bytes a sphere at this size: the object 72 and its list place 8, the
    // hierarchy's spheres and places 36 and its nodes about 11, and while the tree is built,
    // the build's items 40 and its binary nodes about 16 (freed before the spheres are
    // copied). It was about 270 when objects took 128 bytes and the items were held to the
    // end, and 500 when they took 320 and each of the four workers copied the list. Under an
    // emulator the process's memory also holds the emulator's own (203-205 measured for arm64
    // under qemu), so the bound sits between that and the old cost.
    const double perSphere = PeakBytesPerSphere(200000);
    ASSERT_GT(perSphere, 0.0) << "the measuring child failed";
    std::printf("peak growth: %.0f bytes a sphere\n", perSphere);
    EXPECT_LT(perSphere, 240.0);
}
