#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>

#include "scene/CSceneObject.h"
#include "tests/scene/CObjectProbe.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// With a material colour of (200, 100, 40) the rings are these two.
constexpr COLORREF kDark = RGB(100, 50, 20);
constexpr COLORREF kBright = RGB(255, 200, 80);

struct Point {
    double x, y, z;
};

// The second random draw of the sequence that starts at `seed`: the one NoiseColour uses for
// its intensity (the first perturbs the bands).
int SecondDraw(unsigned seed) {
    std::srand(seed);
    std::rand();
    return std::rand() % 40;
}

}  // namespace

TEST(Pattern, NoPatternGivesTheMaterialColour) {
    CObjectProbe probe;
    probe.SetColour(CColour(12, 34, 56));
    for (int bits : {0, 8, 16}) {
        probe.m_pattern = bits;
        for (const Point& p : {Point{10.5, 0, 10.5}, Point{0, 0, 0}, Point{-1e5, 3, 7}}) {
            const CColour c = probe.ColourAt(p.x, p.y, p.z);
            EXPECT_EQ(c.GetColorRef(), RGB(12, 34, 56));
            EXPECT_EQ(c.GetRedLevel(), CColour::LevelOf(12));
        }
    }
}

TEST(Pattern, TileGrid) {
    struct Case {
        Point p;
        COLORREF expected;
    };
    const Case cases[] = {
        {{10.5, 0, 10.5}, kRed},      {{1.0, 0, 50.0}, kWhite},  {{-2.9, 0, 50.0}, kWhite},
        {{2.999, 0, 50.0}, kWhite},   {{3.0, 0, 50.0}, kRed},    {{-3.0, 0, 50.0}, kRed},
        {{31.0, 0, 10.0}, kWhite},    {{33.0, 0, 10.0}, kRed},   {{59.9, 0, 10.0}, kRed},
        {{60.0, 0, 10.0}, kWhite},    {{10.0, 0, 2.5}, kWhite},  {{10.0, 0, -32.9}, kWhite},
        {{10.0, 0, -33.0}, kRed},     {{-0.0, 0, 10.0}, kWhite}, {{10.5, 1e6, 10.5}, kRed},
        {{10.5, -123.0, 10.5}, kRed},
    };
    CObjectProbe probe;
    probe.SetColour(CColour(1, 2, 3));
    probe.m_pattern = CSceneObject::PATTERN_TILES;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << ", " << c.p.y << ", " << c.p.z);
        const CColour direct = probe.TileColour(c.p.x, c.p.y, c.p.z);
        EXPECT_EQ(direct.GetColorRef(), c.expected);
        EXPECT_EQ(direct.GetGreenLevel(), c.expected == kWhite ? 1.0f : 0.0f);
        EXPECT_EQ(probe.ColourAt(c.p.x, c.p.y, c.p.z).GetColorRef(), c.expected);
    }
}

TEST(Pattern, TileGridFollowsItsParameters) {
    CObjectProbe probe;
    probe.Own().m_tileSpacing = 10;
    probe.Own().m_tileColour = CColour(0, 0, 255);
    probe.Own().m_lineColour = CColour(0, 255, 0);
    EXPECT_EQ(probe.TileColour(5.0, 0, 15.0).GetColorRef(), RGB(0, 0, 255));
    EXPECT_EQ(probe.TileColour(12.0, 0, 15.0).GetColorRef(), RGB(0, 255, 0));
    EXPECT_EQ(probe.TileColour(5.0, 0, 21.0).GetColorRef(), RGB(0, 255, 0));

    probe.Own().m_tilesEnabled = false;
    for (const Point& p : {Point{5.0, 0, 15.0}, Point{12.0, 0, 15.0}}) {
        const CColour c = probe.TileColour(p.x, p.y, p.z);
        EXPECT_EQ(c.GetColorRef(), kBlack);
        EXPECT_EQ(c.GetRedLevel(), 0.0f);
    }
}

TEST(Pattern, WoodRecomputesTheDarkAndBrightColours) {
    struct Case {
        CColour material;
        COLORREF dark, bright;
    };
    const Case cases[] = {
        {CColour(200, 100, 40), kDark, kBright},
        {CColour(255, 128, 127), RGB(127, 64, 63), RGB(255, 255, 254)},
        {CColour(1, 0, 3), RGB(0, 0, 1), RGB(2, 0, 6)},
    };
    CObjectProbe probe;
    for (const Case& c : cases) {
        probe.SetColour(c.material);
        const CColour ring = probe.WoodColour(150.0, 0.0, 0.0);
        EXPECT_EQ(probe.State().m_darkColour.GetColorRef(), c.dark);
        EXPECT_EQ(probe.State().m_brightColour.GetColorRef(), c.bright);
        EXPECT_EQ(probe.State().m_brightColour.GetRedLevel(),
                  CColour::LevelOf(probe.State().m_brightColour.GetRed()));
        EXPECT_EQ(ring.GetColorRef(), c.bright);
    }
}

TEST(Pattern, WoodRings) {
    struct Case {
        Point p;
        COLORREF expected;
    };
    const Case cases[] = {
        // v lies within 2 of the distance from the y axis; residues from 30 up are bright.
        {{150.0, 0, 0}, kBright},
        {{110.0, 0, 0}, kDark},
        {{129.0, 0, 0}, kDark},
        {{131.0, 0, 0}, kBright},
        {{230.0, 0, 0}, kBright},
        {{0.0, 0, 150.0}, kBright},
        // At the axis the sine term makes v about −2; the residue keeps the sign: dark.
        {{0.0, -2000.0, 0.0}, kDark},
    };
    CObjectProbe probe;
    probe.SetColour(CColour(200, 100, 40));
    probe.m_pattern = CSceneObject::PATTERN_WOOD;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << ", " << c.p.y << ", " << c.p.z);
        EXPECT_EQ(probe.WoodColour(c.p.x, c.p.y, c.p.z).GetColorRef(), c.expected);
        EXPECT_EQ(probe.ColourAt(c.p.x, c.p.y, c.p.z).GetColorRef(), c.expected);
    }
}

TEST(Pattern, WoodFixesTheAngleOnlyStrictlyInsideTheAxisSlab) {
    // At these x the fixed angle 1.5705 and atan2(x, z) land on opposite sides of a ring edge.
    const double eps = static_cast<double>(0.01f);
    const double inside = std::nextafter(eps, 0.0);
    struct Case {
        Point p;
        COLORREF expected;
    };
    const Case cases[] = {
        // x = 29.75: fixed angle bright; atan2 with z ≥ 0.01f dark.
        {{29.75, 0, 0.0}, kBright},
        {{29.75, 0, -0.0}, kBright},
        {{29.75, 0, 0.0099}, kBright},
        {{29.75, 0, inside}, kBright},
        {{29.75, 0, eps}, kDark},
        {{29.75, 0, 0.0099999999}, kDark},
        {{29.75, 0, 0.01}, kDark},
        // x = 29.25: fixed angle dark; atan2 with z ≤ −0.01f bright.
        {{29.25, 0, -0.0099}, kDark},
        {{29.25, 0, -inside}, kDark},
        {{29.25, 0, -eps}, kBright},
        {{29.25, 0, -0.01}, kBright},
    };
    CObjectProbe probe;
    probe.SetColour(CColour(200, 100, 40));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << ", z " << c.p.z);
        EXPECT_EQ(probe.WoodColour(c.p.x, c.p.y, c.p.z).GetColorRef(), c.expected);
    }
}

TEST(Pattern, NoiseIsADrawTimesTheOrderedSum) {
    unsigned seed = 1;
    std::srand(seed);
    while (std::rand() % 40 == 0) {
        std::srand(++seed);
    }
    std::srand(seed);
    const int n = std::rand() % 40;

    CObjectProbe probe;
    std::srand(seed);
    // (p + q) + w keeps the 1; p + (q + w) would lose it.
    EXPECT_EQ(probe.Noise(1e16, -1e16, 1.0), static_cast<double>(n));

    std::set<double> seen;
    for (int i = 0; i < 400; ++i) {
        const double value = probe.Noise(0.25, 0.5, 0.25);
        EXPECT_GE(value, 0.0);
        EXPECT_LE(value, 39.0);
        EXPECT_EQ(value, std::floor(value));
        seen.insert(value);
    }
    EXPECT_GT(seen.size(), 10u);
}

TEST(Pattern, NoiseBytesAreTheWholePartsOfOneIntensity) {
    // Whatever the draws, the bytes are the whole parts of 0.9t, 0.8t and 0.6t for one t,
    // each saturating at 255.
    CObjectProbe probe;
    std::srand(7);
    int lit = 0;
    for (double s = -300.0; s <= 3000.0; s += 13.7) {
        const CColour c = probe.NoiseColour(s, s * 0.5, -s * 0.25);
        const int bytes[] = {c.GetRed(), c.GetGreen(), c.GetBlue()};
        const double factors[] = {0.9, 0.8, 0.6};
        double low = 0.0;
        double high = std::numeric_limits<double>::infinity();
        for (int i = 0; i < 3; ++i) {
            low = std::max(low, bytes[i] / factors[i]);
            if (bytes[i] < 255) {
                high = std::min(high, (bytes[i] + 1) / factors[i]);
            }
        }
        EXPECT_LT(low, high) << "at " << s << ": " << bytes[0] << ", " << bytes[1] << ", "
                             << bytes[2];
        EXPECT_EQ(c.GetRedLevel(), CColour::LevelOf(c.GetRed()));
        lit += c.GetRed() > 0 ? 1 : 0;
    }
    EXPECT_GT(lit, 0);
}

TEST(Pattern, NoiseSaturatesOrGivesBlack) {
    CObjectProbe probe;
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        const int draw = SecondDraw(seed);
        std::srand(seed);
        // Large positive sums: any non-zero draw gives an intensity far above 255 / 0.6.
        const COLORREF high = probe.NoiseColour(1e5, 1e5, 1e5).GetColorRef();
        EXPECT_EQ(high, draw == 0 ? kBlack : kWhite);

        std::srand(seed);
        // Large negative sums: a negative intensity, which gives byte 0.
        EXPECT_EQ(probe.NoiseColour(-1e5, -1e5, -1e5).GetColorRef(), kBlack);
    }
}

TEST(Pattern, HitPointsBeyondTheIntRangeGiveTheProcessorsTruncation) {
    // A scene file can put the camera, and so the hit points, far out. There the whole parts
    // no longer fit an int; they count as INT_MIN, what the processor's conversion gives, so
    // the residues are negative: grid lines, dark rings, and the first noise band.
    CObjectProbe probe;
    probe.SetColour(CColour(200, 100, 50));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const double far : {3e9, -3e9, 1e300, nan}) {
        SCOPED_TRACE(far);
        EXPECT_EQ(probe.TileColour(far, 0.0, 10.5).GetColorRef(), kWhite);
        EXPECT_EQ(probe.TileColour(10.5, 0.0, far).GetColorRef(), kWhite);
        EXPECT_EQ(probe.WoodColour(far, 0.0, 0.0).GetColorRef(), RGB(100, 50, 25));
        std::srand(3);
        const COLORREF noise = probe.NoiseColour(far, 0.0, 0.0).GetColorRef();
        EXPECT_TRUE(noise == kWhite || noise == kBlack) << std::hex << noise;
    }
    // Just inside the range the conversion is the plain one.
    EXPECT_EQ(probe.TileColour(2147483647.0, 0.0, 10.5).GetColorRef(),
              2147483647 % 30 >= 3 ? kRed : kWhite);
}

TEST(Pattern, LastSelectedPatternDecides) {
    using P = CSceneObject;
    struct Case {
        int bits;
        Point p;
        COLORREF expected;
        bool woodEvaluated;
    };
    // At (10.5, 0, 10.5) tiles are red; at (−1e5, −1e5, −1e5) tiles are red and noise is black.
    const Case cases[] = {
        {P::PATTERN_TILES, {10.5, 0, 10.5}, kRed, false},
        {P::PATTERN_WOOD | P::PATTERN_TILES, {10.5, 0, 10.5}, kRed, true},
        {P::PATTERN_WOOD | P::PATTERN_TILES, {150.0, 0, 0.0}, kWhite, true},
        {P::PATTERN_TILES, {-1e5, -1e5, -1e5}, kRed, false},
        {P::PATTERN_TILES | P::PATTERN_NOISE, {-1e5, -1e5, -1e5}, kBlack, false},
        {P::PATTERN_WOOD | P::PATTERN_NOISE, {-1e5, -1e5, -1e5}, kBlack, true},
        {P::PATTERN_WOOD | P::PATTERN_TILES | P::PATTERN_NOISE, {-1e5, -1e5, -1e5}, kBlack, true},
        {P::PATTERN_WOOD | 8, {150.0, 0, 0.0}, kBright, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bits " << c.bits);
        CObjectProbe probe;
        probe.SetColour(CColour(200, 100, 40));
        probe.m_pattern = c.bits;
        EXPECT_EQ(probe.ColourAt(c.p.x, c.p.y, c.p.z).GetColorRef(), c.expected);
        EXPECT_EQ(probe.State().m_darkColour.GetColorRef(), c.woodEvaluated ? kDark : kBlack);
        EXPECT_EQ(probe.State().m_brightColour.GetColorRef(), c.woodEvaluated ? kBright : kBlack);
    }
}
