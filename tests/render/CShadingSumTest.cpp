#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "accel/CBvh.h"
#include "platform/CImageDC.h"
#include "render/CBuiltInScene.h"
#include "render/CPowerBound.h"
#include "render/CScene.h"
#include "render/CShadingSum.h"
#include "render/CTracer.h"
#include "scene/CLight.h"
#include "tests/render/TracerTestScene.h"
#include "tests/support/ImagePixels.h"
#include "tests/support/SphereField.h"

// A power left open must never change a picture: its bound holds, the sums with it open narrow
// to exactly the singles of the full sums, near every rounding boundary too, and whole pictures
// are the same with and without bounds on every path.
namespace {

using SPowerTerm = CShadingSum::SPowerTerm;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Restores the bounds when a test ends, whatever it switched.
class CShadingSumTest : public testing::Test {
protected:
    void TearDown() override { CShadingSum::SetBoundsUsed(true); }
};

std::uint32_t SingleBits(double level) {
    return std::bit_cast<std::uint32_t>(static_cast<float>(level));
}

SPowerTerm Term(double factor, double cosine, double exponent, double red, double green,
                double blue) {
    SPowerTerm term;
    term.m_bAdded = true;
    term.m_factor = factor;
    term.m_cosine = cosine;
    term.m_exponent = exponent;
    term.m_weight[0] = red;
    term.m_weight[1] = green;
    term.m_weight[2] = blue;
    return term;
}

// The term left open with `upper` as its bound.
SPowerTerm Opened(SPowerTerm term, double upper) {
    term.m_bOpen = true;
    term.m_upper = upper;
    return term;
}

struct SSums {
    double m_levels[3];
};

SSums Added(const double levels[3], const SPowerTerm& diffuse, const SPowerTerm& specular,
            const double* mirror) {
    SSums sums{{levels[0], levels[1], levels[2]}};
    CShadingSum::Add(sums.m_levels, diffuse, specular, mirror);
    return sums;
}

// The sums as shading made them before terms could be left open, step for step.
SSums Reference(const double levels[3], const SPowerTerm& diffuse, const SPowerTerm& specular,
                const double* mirror) {
    SSums sums{{levels[0], levels[1], levels[2]}};
    if (diffuse.m_bAdded) {
        const double f = diffuse.m_factor * std::pow(diffuse.m_cosine, diffuse.m_exponent);
        for (int c = 0; c < 3; ++c) {
            sums.m_levels[c] += diffuse.m_weight[c] * f;
        }
    }
    if (specular.m_bAdded) {
        const double f = specular.m_factor * std::pow(specular.m_cosine, specular.m_exponent);
        for (int c = 0; c < 3; ++c) {
            sums.m_levels[c] += specular.m_weight[c] * f;
        }
    }
    if (mirror != nullptr) {
        for (int c = 0; c < 3; ++c) {
            sums.m_levels[c] += mirror[c];
        }
    }
    return sums;
}

bool SameSingles(const SSums& a, const SSums& b) {
    for (int c = 0; c < 3; ++c) {
        if (SingleBits(a.m_levels[c]) != SingleBits(b.m_levels[c])) {
            return false;
        }
    }
    return true;
}

// The double halfway between the single `level` and the next one up: the sums round up from
// anything above it.
double HalfwayAbove(float level) {
    const float next = std::nextafter(level, 2.0f);
    return (static_cast<double>(level) + static_cast<double>(next)) * 0.5;
}

}  // namespace

TEST(CPowerBound, BoundsThePowerOfEveryCosineItAnswersFor) {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const double exponent : {0.85, 2.0, 20.0, 50.0, 100.0, 1000.0, 1e6}) {
        SCOPED_TRACE(exponent);
        CPowerBound bound(exponent);
        EXPECT_EQ(bound.GetExponent(), exponent);
        std::vector<double> cosines;
        // Each cell's ends, just inside and just outside, and random cosines.
        for (std::size_t cell = 0; cell <= CPowerBound::kCells; ++cell) {
            const double edge =
                static_cast<double>(cell) / static_cast<double>(CPowerBound::kCells);
            cosines.push_back(edge);
            cosines.push_back(std::nextafter(edge, 0.0));
            cosines.push_back(std::nextafter(edge, 2.0));
        }
        for (int i = 0; i < 20000; ++i) {
            cosines.push_back(unit(random));
        }
        cosines.push_back(1e-300);
        cosines.push_back(std::numeric_limits<double>::denorm_min());
        std::size_t answered = 0;
        for (const double cosine : cosines) {
            double upper = -1.0;
            if (bound.Bound(cosine, &upper)) {
                ++answered;
                EXPECT_GE(upper, std::pow(cosine, exponent)) << cosine;
                // Small enough to be of use, and no looser than two cells up.
                EXPECT_LE(upper, 1e-6) << cosine;
            }
        }
        // Exponents whose powers get small quickly answer for small cosines; for 0.85 and 2
        // the cosines would have to lie within the first cell.
        if (exponent >= 20.0) {
            EXPECT_GT(answered, 0u);
        }
    }
}

TEST(CPowerBound, AnswersNothingWhereNoBoundIsKnown) {
    struct SCase {
        const char* m_name;
        double m_exponent;
        double m_cosine;
    };
    const SCase cases[] = {
        {"exponent 0", 0.0, 0.001},
        {"negative exponent", -2.0, 0.001},
        {"infinite exponent", kInfinity, 0.001},
        {"NaN exponent", kNaN, 0.001},
        {"cosine 0", 100.0, 0.0},
        {"cosine -0", 100.0, -0.0},
        {"negative cosine", 100.0, -0.5},
        {"NaN cosine", 100.0, kNaN},
        {"cosine 1", 100.0, 1.0},
        {"cosine above 1", 100.0, 1.0000001},
        {"power too large to be of use", 100.0, 0.95},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        CPowerBound bound(c.m_exponent);
        double upper = 42.0;
        EXPECT_FALSE(bound.Bound(c.m_cosine, &upper));
        EXPECT_EQ(upper, 42.0);
    }
    double upper = 42.0;
    EXPECT_FALSE(CPowerBound().Bound(0.001, &upper));
}

// Where a power pushes a level across a rounding boundary, the power must be computed: here
// the level starts just below the boundary, by less than the power adds.
TEST_F(CShadingSumTest, PowersThatCrossARoundingBoundaryAreComputed) {
    const double exponent = 100.0;
    const double cosine = 0.8;
    const double power = std::pow(cosine, exponent);
    CPowerBound table(exponent);
    double upper = 0.0;
    ASSERT_TRUE(table.Bound(cosine, &upper));
    const double mirror[3] = {0.25, 0.0625, 0.125};
    struct SCase {
        const char* m_name;
        // Which channel starts near the boundary, and by what share of the power below it.
        int m_channel;
        double m_share;
        bool m_diffuseOpen;
        bool m_specularOpen;
        const double* m_mirror;
    };
    const SCase cases[] = {
        {"red, specular open", 0, 0.5, false, true, nullptr},
        {"green, specular open", 1, 0.5, false, true, nullptr},
        {"blue, specular open", 2, 0.5, false, true, nullptr},
        {"blue, diffuse open", 2, 0.5, true, false, nullptr},
        {"green, both open", 1, 0.5, true, true, nullptr},
        {"red, both open, mirror after", 0, 0.5, true, true, mirror},
        {"just within the power's reach", 1, 0.999, false, true, nullptr},
        {"just beyond the power, within the bound's", 1, 1.0001, false, true, nullptr},
        {"both open, beyond the power", 2, 1.5, true, true, nullptr},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        // Only the open terms are added: the level after them and the mirror lands a share of
        // their reach above a halfway point, so it starts that share below it.
        double levels[3] = {0.3, 0.6, 0.7};
        const double mirrorPart = c.m_mirror != nullptr ? c.m_mirror[c.m_channel] : 0.0;
        const double reach =
            (c.m_diffuseOpen ? 0.7 * power : 0.0) + (c.m_specularOpen ? 0.9 * power : 0.0);
        levels[c.m_channel] = HalfwayAbove(static_cast<float>(levels[c.m_channel] + mirrorPart)) -
                              mirrorPart - c.m_share * reach;
        SPowerTerm diffuse = Opened(Term(0.7, cosine, exponent, 1.0, 1.0, 1.0), upper);
        SPowerTerm specular = Opened(Term(0.9, cosine, exponent, 1.0, 1.0, 1.0), upper);
        diffuse.m_bAdded = c.m_diffuseOpen;
        specular.m_bAdded = c.m_specularOpen;
        const SSums expected = Reference(levels, diffuse, specular, c.m_mirror);
        const SSums sums = Added(levels, diffuse, specular, c.m_mirror);
        EXPECT_TRUE(SameSingles(sums, expected))
            << sums.m_levels[c.m_channel] << " " << expected.m_levels[c.m_channel];
        // The case is one the bound cannot settle: at 0 the level rounds the other way.
        SPowerTerm zeroDiffuse = diffuse;
        SPowerTerm zeroSpecular = specular;
        zeroDiffuse.m_factor = 0.0;
        zeroSpecular.m_factor = 0.0;
        const SSums atZero = Reference(levels, zeroDiffuse, zeroSpecular, c.m_mirror);
        if (c.m_share < 1.0) {
            EXPECT_FALSE(SameSingles(atZero, expected));
        }
    }
}

// Negative or NaN weights, infinite levels: the ends prove nothing there, or the answer must
// still be the full sums'.
TEST_F(CShadingSumTest, UnusualNumbersStillGiveTheFullSums) {
    const double power = std::pow(0.5, 50.0);
    const double upper = power * 1.01;
    struct SCase {
        const char* m_name;
        double m_levels[3];
        double m_diffuseWeight;
        double m_specularWeight;
    };
    const SCase cases[] = {
        {"negative diffuse weight", {0.5, 0.5, 0.5}, -1.0, 1.0},
        {"negative specular weight", {0.5, 0.5, 0.5}, 1.0, -1.0},
        {"NaN weight", {0.5, 0.5, 0.5}, kNaN, 1.0},
        {"infinite weight", {0.5, 0.5, 0.5}, kInfinity, 1.0},
        {"infinite level", {kInfinity, 0.5, 0.5}, 1.0, 1.0},
        {"levels of opposite infinities", {kInfinity, -kInfinity, 0.5}, 1.0, 1.0},
        {"zero levels", {0.0, -0.0, 0.0}, 0.0, 0.0},
        {"negative zero levels", {-0.0, -0.0, -0.0}, -0.0, -0.0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        const SPowerTerm diffuse =
            Opened(Term(0.7, 0.5, 50.0, c.m_diffuseWeight, 0.5, 0.25), upper);
        const SPowerTerm specular =
            Opened(Term(0.9, 0.5, 50.0, c.m_specularWeight, 0.5, 0.25), upper);
        const SSums expected = Reference(c.m_levels, diffuse, specular, nullptr);
        const SSums sums = Added(c.m_levels, diffuse, specular, nullptr);
        EXPECT_TRUE(SameSingles(sums, expected));
    }
}

// Random shading numbers, with the real tables' bounds, against the full sums bit for bit.
TEST_F(CShadingSumTest, RandomSumsNarrowToTheFullSumsSingles) {
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double exponents[] = {0.85, 2.0, 20.0, 50.0, 100.0};
    std::vector<CPowerBound> tables;
    for (const double exponent : exponents) {
        tables.emplace_back(exponent);
    }
    std::size_t settled = 0;
    for (int i = 0; i < 200000; ++i) {
        const double levels[3] = {unit(random) * 1.2, unit(random), unit(random) * 0.3};
        const double mirror[3] = {unit(random) * 0.5, unit(random) * 0.5, unit(random) * 0.5};
        const auto pick = [&] { return random() % std::size(exponents); };
        const std::size_t d = pick();
        const std::size_t s = pick();
        const float lr = static_cast<float>(unit(random));
        SPowerTerm diffuse = Term(unit(random), unit(random), exponents[d],
                                  static_cast<double>(static_cast<float>(unit(random)) * lr),
                                  unit(random), unit(random));
        SPowerTerm specular = Term(unit(random), unit(random), exponents[s],
                                   static_cast<double>(lr), unit(random), unit(random));
        diffuse.m_bAdded = random() % 4 != 0;
        specular.m_bAdded = random() % 4 != 0;
        diffuse.m_bOpen = tables[d].Bound(diffuse.m_cosine, &diffuse.m_upper);
        specular.m_bOpen = tables[s].Bound(specular.m_cosine, &specular.m_upper);
        const double* mirrored = random() % 2 == 0 ? mirror : nullptr;
        const SSums expected = Reference(levels, diffuse, specular, mirrored);
        const SSums sums = Added(levels, diffuse, specular, mirrored);
        ASSERT_TRUE(SameSingles(sums, expected)) << "case " << i;
        // Settled without the power: the doubles left are the sums at 0, not the full ones.
        for (int c = 0; c < 3; ++c) {
            settled += sums.m_levels[c] != expected.m_levels[c] ? 1 : 0;
        }
    }
    // The bounds do settle sums, or this test proves nothing.
    EXPECT_GT(settled, 1000u);
}

namespace {

using tracer_test::AddLightTwice;
using tracer_test::AddPlane;
using tracer_test::AddSphere;
using tracer_test::SMaterial;

using SceneBuilder = void (*)(CScene&);

void BuiltIn(CScene& scene) {
    CBuiltInScene::Build(scene, 200, 320);
}

// Several lights: only the last one visited may leave powers open.
void SeveralLights(CScene& scene) {
    scene.SetSize(72, 96);
    scene.SetBackground(CColour(20, 30, 40));
    scene.SetCamera(CBuiltInScene::Camera(72, 96));
    CTracer tracer(scene);
    constexpr SMaterial kMirror{0.3, 0.7, 20.0, 0.9, 100.0, 0.65};
    constexpr SMaterial kShiny{0.3, 0.7, 2.0, 0.9, 50.0, 0.065};
    AddPlane(tracer, 0.0f, 1.0f, 0.0f, -50.0f, CColour(150, 175, 150), kMirror);
    AddSphere(tracer, CVector(30.0, 0.0, 0.0), 25.0f, CColour(220, 100, 100), kMirror);
    AddSphere(tracer, CVector(-37.5, -15.0, -15.5), 15.0f, CColour(120, 200, 220), kShiny);
    auto* first = new CLight(CVector(-65.0, -50.0, -100.0));
    first->SetColour(CColour(0.8f, 0.8f, 0.8f));
    auto* second = new CLight(CVector(80.0, -20.0, -40.0));
    second->SetColour(CColour(0.2f, 0.5f, 0.2f));
    scene.GetLights() = {first, second, first};
}

// Dim light and high exponents everywhere: many powers near the rounding boundaries.
void DimAndGlossy(CScene& scene) {
    scene.SetSize(90, 120);
    scene.SetBackground(CColour(0, 0, 0));
    scene.SetCamera(CBuiltInScene::Camera(90, 120));
    CTracer tracer(scene);
    constexpr SMaterial kGlossy{0.05, 0.9, 60.0, 0.9, 400.0, 0.3};
    AddPlane(tracer, 0.0f, 1.0f, 0.0f, -50.0f, CColour(150, 175, 150), kGlossy);
    AddSphere(tracer, CVector(30.0, 0.0, 0.0), 25.0f, CColour(220, 100, 100), kGlossy);
    AddSphere(tracer, CVector(-37.5, -15.0, -15.5), 15.0f, CColour(1, 2, 3), kGlossy);
    AddLightTwice(tracer, CVector(-65.0, 50.0, 100.0), CColour(0.02f, 0.03f, 0.5f));
}

void Field(CScene& scene) {
    sphere_field::Build(scene, 300, 3, 100, 160);
}

std::vector<std::uint8_t> Picture(SceneBuilder build, unsigned scale, unsigned samples,
                                  bool packets, bool hierarchy) {
    CScene scene;
    build(scene);
    const int width = static_cast<int>(scene.GetWidth() * scale);
    const int height = static_cast<int>(scene.GetHeight() * scale);
    CImageDC image(width, height);
    const std::unique_ptr<CScene> worker = scene.MakeWorkerScene();
    worker->SeedNoise(1);
    CTracer tracer(*worker);
    tracer.SetPacketTracing(packets);
    std::unique_ptr<CBvh> bvh;
    if (hierarchy) {
        bvh = std::make_unique<CBvh>(scene.GetObjects(), 1);
        tracer.SetBvh(bvh.get());
    }
    tracer.RenderRegion(scale, samples, CRect{0, 0, width, height}, &image);
    return Pixels(image);
}

}  // namespace

TEST_F(CShadingSumTest, PicturesAreTheSameWithPowersLeftOpenOrNot) {
    struct SCase {
        const char* m_name;
        SceneBuilder m_build;
        unsigned m_nScale;
        unsigned m_nSamples;
        bool m_bPackets;
        bool m_bHierarchy;
    };
    const SCase cases[] = {
        {"built-in in packets", &BuiltIn, 1, 1, true, false},
        {"built-in, scalar", &BuiltIn, 1, 1, false, false},
        {"built-in at 2 with 2 × 2", &BuiltIn, 2, 2, true, false},
        {"built-in at 3, scalar", &BuiltIn, 3, 1, false, false},
        {"several lights", &SeveralLights, 1, 2, true, false},
        {"several lights, scalar", &SeveralLights, 2, 1, false, false},
        {"dim and glossy", &DimAndGlossy, 2, 1, true, false},
        {"dim and glossy, scalar", &DimAndGlossy, 1, 3, false, false},
        {"field through the hierarchy", &Field, 1, 1, true, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        CShadingSum::SetBoundsUsed(false);
        const std::vector<std::uint8_t> always =
            Picture(c.m_build, c.m_nScale, c.m_nSamples, c.m_bPackets, c.m_bHierarchy);
        CShadingSum::SetBoundsUsed(true);
        const std::vector<std::uint8_t> bounded =
            Picture(c.m_build, c.m_nScale, c.m_nSamples, c.m_bPackets, c.m_bHierarchy);
        EXPECT_TRUE(always == bounded);
    }
}
