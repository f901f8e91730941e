// The scene file writer: its canonical form, its numbers, and the round trip through the reader.

#include "scenefile/CSceneWriter.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "render/CBuiltInScene.h"
#include "scene/CLight.h"
#include "scene/CPlane.h"
#include "scene/CSphere.h"
#include "scenefile/CSceneReader.h"
#include "tests/scenefile/SceneExpect.h"
#include "tests/support/CScratchDirectory.h"

namespace {

// The value the reader keeps for `text`: read as a double, narrowed when `single`.
double ReadBack(const std::string& text, bool single) {
    // from_chars leaves its argument unchanged on failure, so the starting 0 gives a defined
    // result even then.
    double value = 0.0;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end must be reached as well as the status be good: from_chars stops quietly at the first
    // character it cannot use, and "1.5x" would otherwise pass as 1.5.
    EXPECT_TRUE(status == std::errc() && end == text.data() + text.size()) << text;
    // Rounding twice, to double and then to single, is what the reader does. Parsing straight to
    // float could give another result for some texts.
    return single ? static_cast<double>(static_cast<float>(value)) : value;
}

// Compares the stored bytes, so 0 and -0 count as different although == calls them equal.
template <typename T>
bool SameBits(T a, T b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

// Fixed examples for both formats, with signed zeros, the smallest subnormals and the largest
// single.
TEST(CSceneWriter, NumbersAreTheShortestThatReadBack) {
    struct SCase {
        double m_value;
        const char* m_text;
    };
    // The -0.05000000074505806 needs all its digits here, because the shorter -0.05 names a
    // different double.
    for (const SCase& c :
         {SCase{0.0, "0"}, SCase{-0.0, "-0"}, SCase{25.0, "25"}, SCase{0.1, "0.1"},
          SCase{-0.05000000074505806, "-0.05000000074505806"}, SCase{1e300, "1e+300"},
          SCase{5e-324, "5e-324"}, SCase{9007199254740992.0, "9007199254740992"}}) {
        EXPECT_EQ(CSceneWriter::FormatDouble(c.m_value), c.m_text);
    }
    struct SSingleCase {
        float m_value;
        const char* m_text;
    };
    // Here 0.1f gives "0.1", not the 0.10000000149011612 that the same value would need as a
    // double. That is why singles have a format of their own.
    for (const SSingleCase& c :
         {SSingleCase{0.1f, "0.1"}, SSingleCase{-50.3f, "-50.3"}, SSingleCase{17.5f, "17.5"},
          SSingleCase{-0.0f, "-0"}, SSingleCase{1e-45f, "1e-45"},
          SSingleCase{std::numeric_limits<float>::max(), "3.4028235e+38"}}) {
        EXPECT_EQ(CSceneWriter::FormatSingle(c.m_value), c.m_text);
    }
}

TEST(CSceneWriter, SingleNumbersReadBackThroughDoubleToTheSameBits) {
    // The reader rounds to double and then to single: a form that only a float parser reads
    // back exactly would drift. Random bit patterns over every exponent.
    std::mt19937 generator(12345);
    for (int i = 0; i < 200000; ++i) {
        const std::uint32_t bits = generator();
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof value);
        // Patterns with all exponent bits set are infinities or NaNs, which a scene file cannot
        // hold. About 1 in 256 is skipped.
        if (!std::isfinite(value)) {
            continue;
        }
        const std::string text = CSceneWriter::FormatSingle(value);
        // The narrowing has already happened in ReadBack, so this cast loses nothing.
        const auto back = static_cast<float>(ReadBack(text, true));
        ASSERT_TRUE(SameBits(back, value)) << text;
    }
}

// Compares the written built-in scene with the file byte for byte, spaces and line feeds included.
// A change to the built-in scene or to the writer's layout needs the file written anew.
TEST(CSceneWriter, BuiltInSceneIsTheShippedFile) {
    CScene scene;
    CBuiltInScene::Build(scene, 200, 320);
    EXPECT_EQ(CSceneWriter::Write(scene),
              CScratchDirectory::ReadFile(VEMBLO_SCENES_DIR "/builtin.vsc"));
}

// Writes a scene of extreme values, reads it back and writes it again. The values must all be ones
// the reader can produce, or a correct round trip would still show differences.
TEST(CSceneWriter, AwkwardValuesSurviveTheRoundTrip) {
    CScene scene;
    // The smallest and the largest size the reader accepts.
    scene.SetSize(1, 2147483647);
    scene.SetBackground(CColour(0, 1, 255));
    // Holds a negative zero, the smallest subnormal and the largest finite double, then fractions
    // such as 1/3 that need many digits.
    scene.SetCamera(CCamera(CVector(-0.0, 5e-324, 1.7976931348623157e308),
                            CVector(0.1, 1.0 / 3.0, -2.5e-8), CVector(1e22, -1e-22, 123456789.125),
                            CVector(0.0, static_cast<double>(200.0f / 320.0f), 0.0)));
    auto* first = new CLight(CVector(1.0, 2.0, 3.0));
    first->SetColour(CColour(255, 255, 255));
    auto* second = new CLight(CVector(-0.0, 0.3, 1e-310));
    second->SetColour(CColour(0, 0, 0));
    // The first light must stand at the end again, as the reader adds it there. Without it the
    // scene read back would have one entry more than this one.
    scene.GetLights() = {first, second, first};

    // The radius is a widened float, because the reader narrows it; a plain 0.1 would come back
    // changed. The z value is the double just above 0.3, so one lost digit shows.
    auto* sphere = new CSphere(0.1, 0.2, 0.30000000000000004, static_cast<double>(0.1f), 7);
    sphere->SetColour(CColour(12, 34, 56));
    // Negative values and -0 are accepted for the material, unlike for the radius.
    sphere->SetMaterial(0.3, -0.7, 1e-300, 0.0, -0.0, 2.0 / 3.0);
    auto* flat = new CPlane(0.1f, -1.0f, 1e-45f, -0.0f, CSceneObject::PATTERN_WOOD);
    flat->SetMaterial(1.0, 1.0, 1.0, 1.0, 1.0, 1.0);
    auto* zero = new CPlane();
    // The radius is the largest finite single, just inside the reader's limit.
    auto* big = new CSphere(-1e300, 1e300, 0.0, static_cast<double>(3.4028235e38f), 0);
    scene.GetObjects().AddHead(sphere);
    scene.GetObjects().AddHead(flat);
    scene.GetObjects().AddHead(zero);
    scene.GetObjects().AddHead(big);

    const std::string text = CSceneWriter::Write(scene);
    std::string error;
    const auto read = CSceneReader::Read(text, "written.vsc", &error);
    ASSERT_NE(read, nullptr) << error << "\n" << text;
    ExpectSameScene(*read, scene);
    // Writing what was read must give the same text, so saving a scene repeatedly does not make it
    // drift.
    EXPECT_EQ(CSceneWriter::Write(*read), text);
}

TEST(CSceneWriter, CanonicalFormOfOneOfEach) {
    // The text is untidy on purpose: mixed case, a comment, glued braces, the plane before the
    // light, and properties out of the writer's order.
    const char* text =
        "// not kept\nPlane{equation 0 1 0 -50 Noise tiles}sphere{radius 2.50 centre 1 2 3 "
        "colour 1 2 3 wood}light{colour 255 0 0}";
    std::string error;
    const auto scene = CSceneReader::Read(text, "one.vsc", &error);
    ASSERT_NE(scene, nullptr) << error;
    // Fixed order, whatever the source had: picture, camera, lights, then objects in file order
    // although each was added at the head of the list. Defaults are written out, tiles comes
    // before noise, 2.50 becomes 2.5, and the light appears once despite its second table entry.
    EXPECT_EQ(CSceneWriter::Write(*scene),
              "picture {\n"
              "    width 200\n"
              "    height 320\n"
              "    background 175 200 255\n"
              "}\n"
              "\n"
              "camera {\n"
              "    direction 0 -0.05000000074505806 1\n"
              "    eye 0 -5 -110\n"
              "    horizontal 1 0 0\n"
              "    vertical 0 0.625 0\n"
              "}\n"
              "\n"
              "light {\n"
              "    position 0 0 0\n"
              "    colour 255 0 0\n"
              "}\n"
              "\n"
              "plane {\n"
              "    equation 0 1 0 -50\n"
              "    tiles\n"
              "    noise\n"
              "    colour 0 0 0\n"
              "    ambient 1\n"
              "    diffuse 1\n"
              "    diffuse_exponent 1\n"
              "    specular 1\n"
              "    specular_exponent 1\n"
              "    reflectance 1\n"
              "}\n"
              "\n"
              "sphere {\n"
              "    centre 1 2 3\n"
              "    radius 2.5\n"
              "    wood\n"
              "    colour 1 2 3\n"
              "    ambient 1\n"
              "    diffuse 1\n"
              "    diffuse_exponent 1\n"
              "    specular 1\n"
              "    specular_exponent 1\n"
              "    reflectance 1\n"
              "}\n");
}
