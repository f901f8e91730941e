// Mirror rays that each light's pass traces again from the same point are traced once where the
// repeat would be the same computation: the pictures stay those of tracing every repeat (files
// made so, in data/), on the scalar path and in packets, and the rays stay within their bound.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/CImageDC.h"
#include "render/CRayBound.h"
#include "render/CScene.h"
#include "render/CTracer.h"
#include "scenefile/CSceneReader.h"
#include "tests/support/CImageReader.h"
#include "tests/support/CScratchDirectory.h"
#include "tests/support/ImagePixels.h"

namespace {

std::unique_ptr<CScene> ReadScene(const std::string& text) {
    std::string error;
    auto scene = CSceneReader::Read(text, "test.vsc", &error);
    EXPECT_NE(scene, nullptr) << error;
    return scene;
}

struct SRendered {
    std::unique_ptr<CImageDC> m_image;
    CRayCounts m_counts;
};

// The scene's picture as vemblo-render draws it on one thread: a band a row, each restarting
// the noise sequence from its own number.
SRendered Render(const CScene& scene, bool packets) {
    SRendered rendered;
    rendered.m_image = std::make_unique<CImageDC>(static_cast<int>(scene.GetWidth()),
                                                  static_cast<int>(scene.GetHeight()));
    const std::unique_ptr<CScene> worker = scene.MakeWorkerScene();
    CTracer tracer(*worker);
    tracer.SetPacketTracing(packets);
    tracer.SetSceneFixed(true);
    const auto width = static_cast<std::int32_t>(scene.GetWidth());
    for (std::int32_t row = 0; row < static_cast<std::int32_t>(scene.GetHeight()); ++row) {
        worker->SeedNoise(static_cast<unsigned>(row + 1));
        tracer.RenderRegion(1, 1, CRect{0, row, width, row + 1}, rendered.m_image.get());
    }
    rendered.m_counts = tracer.GetRayCounts();
    return rendered;
}

const std::string kData = VEMBLO_RENDER_TEST_DATA;

}  // namespace

TEST(CTracerReuse, PicturesAreThoseOfTracingEveryRepeat) {
    // Each file drawn before repeats were reused, when the first took 84 million rays.
    for (const char* name : {"mirrors-two-lights", "balls-three-lights", "noise-mirrors"}) {
        SCOPED_TRACE(name);
        const auto scene = ReadScene(CScratchDirectory::ReadFile(kData + "/" + name + ".vsc"));
        ASSERT_NE(scene, nullptr);
        const auto expected =
            CImageReader::ParsePpm(CScratchDirectory::ReadFile(kData + "/" + name + ".ppm"));
        ASSERT_NE(expected, nullptr);
        for (const bool packets : {false, true}) {
            const SRendered rendered = Render(*scene, packets);
            EXPECT_TRUE(Pixels(*rendered.m_image) == Pixels(*expected)) << "packets " << packets;
            EXPECT_LE(rendered.m_counts.GetTotal(), CRayBound::ForRender(*scene, 1, 1));
        }
    }
}

TEST(CTracerReuse, ManyLightsBetweenMirrorsCostWhatOneDoes) {
    // Two facing mirrors with eight lights: every repeat traced would be 8^16 rays a pixel.
    std::string text =
        "picture { width 20 height 32 }\n"
        "plane { equation 0 0 1 -10 reflectance 0.5 colour 200 100 50 }\n"
        "plane { equation 0 0 -1 -10 reflectance 0.5 colour 50 100 200 }\n";
    for (int i = 0; i < 8; ++i) {
        text += "light { position " + std::to_string(i) + " " + std::to_string(i % 3) +
                " 0 colour 30 60 90 }\n";
    }
    const auto scene = ReadScene(text);
    ASSERT_NE(scene, nullptr);
    const auto start = std::chrono::steady_clock::now();
    const SRendered scalar = Render(*scene, false);
    const SRendered packets = Render(*scene, true);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_TRUE(Pixels(*scalar.m_image) == Pixels(*packets.m_image));
    // At most two distinct mirror rays at a point: within the bound, and the repeats reused.
    EXPECT_LE(scalar.m_counts.GetTotal(), CRayBound::ForRender(*scene, 1, 1));
    EXPECT_GT(scalar.m_counts.m_nReflectionReused, 6 * scalar.m_counts.m_nReflection);
    EXPECT_EQ(scalar.m_counts.m_nReflection, packets.m_counts.m_nReflection);
}

TEST(CRayBound, CountsTheRaysACameraRayCanLeadTo) {
    // 1 + 2 + ... + 2^16 mirror rays below a camera ray, and 1 + 3 + ... + 3^16.
    constexpr std::uint64_t kTwos = (std::uint64_t{1} << 17) - 2;
    constexpr std::uint64_t kThrees = (43046721ull * 3 - 3) / 2;
    struct SCase {
        const char* m_name;
        std::string m_text;
        std::uint64_t m_rays;
    };
    const std::string mirror = "sphere { radius 1 reflectance 0.5 }\n";
    const std::string light = "light { colour 1 1 1 }\n";
    const std::vector<SCase> cases = {
        {"no mirror", "sphere { reflectance 0 }\n" + light + light, 3},
        {"one light", mirror + light, 2 + 16},
        {"three lights", mirror + light + light + light, 4 + kTwos},
        {"black lights add nothing", mirror + light + "light {}\nlight {}\n", 2 + 16},
        {"noise repeats every trace", "sphere { reflectance 0.5 noise }\n" + light + light + light,
         4 + kThrees},
        {"wood too", "plane { wood }\n" + light + light + light, 4 + kThrees},
    };
    for (const SCase& c : cases) {
        const auto scene = ReadScene(c.m_text);
        ASSERT_NE(scene, nullptr) << c.m_name;
        EXPECT_EQ(CRayBound::PerCameraRay(*scene), c.m_rays) << c.m_name;
        EXPECT_EQ(CRayBound::ForRender(*scene, 2, 3), c.m_rays * 200 * 320 * 36) << c.m_name;
    }
    // Beyond 64 bits it stays at the largest number.
    std::string many = "sphere { reflectance 0.5 noise }\n";
    for (int i = 0; i < 20; ++i) {
        many += light;
    }
    const auto scene = ReadScene(many);
    EXPECT_EQ(CRayBound::PerCameraRay(*scene), UINT64_MAX);
    EXPECT_EQ(CRayBound::ForRender(*scene, 32, 16), UINT64_MAX);
}
