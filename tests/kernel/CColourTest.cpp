/*
 * Pins down how CColour keeps two views of a colour in step: a byte and a float level per channel.
 * Bytes become levels by multiplying with the step, and levels become bytes by scaling to 255 and
 * truncating. The constructors bring their input into range first, while the float setters keep
 * the level as given and saturate just the byte. The helpers compare three channels at once, and
 * the Channel table runs the same setter checks on red, green and blue.
 */
#include "kernel/CColour.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace {

// The single-precision value nearest 1/255.
constexpr float kStep = 0.0039215689f;

void ExpectBytes(const CColour& c, int red, int green, int blue) {
    EXPECT_EQ(c.GetRed(), red);
    EXPECT_EQ(c.GetGreen(), green);
    EXPECT_EQ(c.GetBlue(), blue);
}

// Compares exactly, without a tolerance, so a level that comes from another formula and differs in
// its last bit fails. NaN never equals itself and so needs isnan instead, and -0.0f passes for
// 0.0f.
void ExpectLevels(const CColour& c, float red, float green, float blue) {
    EXPECT_EQ(c.GetRedLevel(), red);
    EXPECT_EQ(c.GetGreenLevel(), green);
    EXPECT_EQ(c.GetBlueLevel(), blue);
}

// One channel's float setter and readers, so that each channel can be checked alike.
struct Channel {
    std::string name;
    std::function<void(CColour&, float)> setLevel;
    // The parameter type picks the overload: a std::uint8_t reaches the byte setter and a float
    // the level setter.
    std::function<void(CColour&, std::uint8_t)> setByte;
    std::function<int(const CColour&)> byte;
    std::function<float(const CColour&)> level;
};

// The tests tell a channel from its neighbours by its index here, so each channel must appear
// once.
std::vector<Channel> Channels() {
    return {
        {"red", [](CColour& c, float l) { c.SetRed(l); },
         [](CColour& c, std::uint8_t b) { c.SetRed(b); },
         [](const CColour& c) { return static_cast<int>(c.GetRed()); },
         [](const CColour& c) { return c.GetRedLevel(); }},
        {"green", [](CColour& c, float l) { c.SetGreen(l); },
         [](CColour& c, std::uint8_t b) { c.SetGreen(b); },
         [](const CColour& c) { return static_cast<int>(c.GetGreen()); },
         [](const CColour& c) { return c.GetGreenLevel(); }},
        {"blue", [](CColour& c, float l) { c.SetBlue(l); },
         [](CColour& c, std::uint8_t b) { c.SetBlue(b); },
         [](const CColour& c) { return static_cast<int>(c.GetBlue()); },
         [](const CColour& c) { return c.GetBlueLevel(); }},
    };
}

}  // namespace

TEST(CColour, DefaultIsBlack) {
    const CColour c;
    ExpectBytes(c, 0, 0, 0);
    ExpectLevels(c, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(c.GetColorRef(), RGB(0, 0, 0));
}

// Truncation would turn a level that is a hair too low into b - 1, so the loop tries all 256
// values instead of a few samples.
TEST(CColour, EveryByteRoundTripsThroughItsLevel) {
    for (int b = 0; b <= 255; ++b) {
        SCOPED_TRACE(b);
        // Green runs against red and blue (0, 255, 0 at the start), so a green value taken from a
        // neighbour shows.
        const CColour c(b, 255 - b, b);
        ExpectBytes(c, b, 255 - b, b);
        // A product with the rounded step, not a division by 255.
        const float level = static_cast<float>(b) * kStep;
        EXPECT_EQ(c.GetRedLevel(), level);
        EXPECT_EQ(c.GetGreenLevel(), static_cast<float>(255 - b) * kStep);
        EXPECT_EQ(CColour::LevelOf(static_cast<std::uint8_t>(b)), level);

        EXPECT_EQ(CColour::ByteOf(level), b);
        // Three floats select the level constructor, which takes the trip byte, level, byte
        // through both constructors.
        const CColour back(c.GetRedLevel(), c.GetGreenLevel(), c.GetBlueLevel());
        ExpectBytes(back, b, 255 - b, b);
    }
    // 255 × step is about 1.00000006, which rounds to exactly 1.0f in single precision, so a full
    // byte gives a full level.
    EXPECT_EQ(CColour::LevelOf(255), 1.0f);
    EXPECT_EQ(CColour::LevelOf(0), 0.0f);
    // 51 × step lies above 0.2f, which 51 / 255 would give.
    EXPECT_GT(CColour::LevelOf(51), 0.2f);
}

// Out-of-range ints must saturate, not wrap. Keeping the low eight bits would turn 300 into 44,
// 256 into 0 and 510 into 254, where 255 is expected.
TEST(CColour, ByteConstructorSaturates) {
    struct Case {
        int red, green, blue;
        int expectedRed, expectedGreen, expectedBlue;
    };
    const Case cases[] = {
        {175, 200, 255, 175, 200, 255},      {300, 128, 0, 255, 128, 0},
        {256, 1000, INT_MAX, 255, 255, 255}, {-1, -300, INT_MIN, 0, 0, 0},
        {510, 254, 1, 255, 254, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.red << ", " << c.green << ", " << c.blue);
        const CColour colour(c.red, c.green, c.blue);
        ExpectBytes(colour, c.expectedRed, c.expectedGreen, c.expectedBlue);
        // The level follows the saturated byte, not the argument: 300 gives 255 × step, not 300 ×
        // step.
        ExpectLevels(colour, static_cast<float>(c.expectedRed) * kStep,
                     static_cast<float>(c.expectedGreen) * kStep,
                     static_cast<float>(c.expectedBlue) * kStep);
    }
    ExpectLevels(CColour(255, 255, 255), 1.0f, 1.0f, 1.0f);
}

TEST(CColour, FloatConstructorClampsThenTruncates) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float red, green, blue;
        float levelRed, levelGreen, levelBlue;
        int byteRed, byteGreen, byteBlue;
    };
    // The level is clamped to 0..1 before the byte is taken from it: 1.5 becomes 1.0 and 255,
    // while 0.5 × 255 = 127.5 truncates to 127. The float just below 1 stays as it is and yields
    // 254, and 1e-30 survives as a level although its byte is 0.
    const Case cases[] = {
        {1.5f, -0.2f, 0.5f, 1.0f, 0.0f, 0.5f, 255, 0, 127},
        {0.999f, 1.0f, 0.0f, 0.999f, 1.0f, 0.0f, 254, 255, 0},
        {inf, -inf, 1e-30f, 1.0f, 0.0f, 1e-30f, 255, 0, 0},
        {std::nextafter(1.0f, 2.0f), std::nextafter(1.0f, 0.0f), -0.0f, 1.0f,
         std::nextafter(1.0f, 0.0f), -0.0f, 255, 254, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.red << ", " << c.green << ", " << c.blue);
        const CColour colour(c.red, c.green, c.blue);
        ExpectLevels(colour, c.levelRed, c.levelGreen, c.levelBlue);
        ExpectBytes(colour, c.byteRed, c.byteGreen, c.byteBlue);
    }
}

// NaN fails every ordered comparison, and converting it to an integer is undefined in C++, so the
// byte needs a defined result of its own. The level stays NaN, and the valid green channel between
// the two is not disturbed.
TEST(CColour, FloatConstructorPassesNaNOnAsByteZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const CColour colour(nan, 0.5f, nan);
    EXPECT_TRUE(std::isnan(colour.GetRedLevel()));
    EXPECT_EQ(colour.GetGreenLevel(), 0.5f);
    ExpectBytes(colour, 0, 127, 0);
}

// Unlike the float constructor, a setter leaves 1.5 or infinity in the level, so level and byte
// may disagree afterwards. The byte must be saturated before the conversion to an integer, because
// 1e30 × 255 fits no integer type and that conversion would be undefined.
TEST(CColour, FloatSettersStoreTheLevelUnclampedAndSaturateTheByte) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float level;
        int byte;
    };
    const Case cases[] = {
        {0.5f, 127}, {1.0f, 255},  {0.0f, 0},   {0.999f, 254}, {std::nextafter(1.0f, 0.0f), 254},
        {1.5f, 255}, {1e30f, 255}, {inf, 255},  {-0.2f, 0},    {-1e30f, 0},
        {-inf, 0},   {nan, 0},     {1e-40f, 0},
    };
    for (const Channel& channel : Channels()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << channel.name << " " << c.level);
            // A fresh colour per case, with start bytes that are not among the expected results,
            // so a setter that does nothing cannot pass.
            CColour colour(10, 20, 30);
            channel.setLevel(colour, c.level);
            EXPECT_EQ(channel.byte(colour), c.byte);
            if (std::isnan(c.level)) {
                EXPECT_TRUE(std::isnan(channel.level(colour)));
            } else {
                EXPECT_EQ(channel.level(colour), c.level);
            }
            EXPECT_EQ(CColour::ByteOf(c.level), c.byte);
        }
    }
}

// One colour goes through the level setter and another through the byte setter, then the other two
// channels of both are compared with an untouched colour.
TEST(CColour, SettersChangeOnlyTheirOwnChannel) {
    const std::vector<Channel> channels = Channels();
    for (std::size_t i = 0; i < channels.size(); ++i) {
        SCOPED_TRACE(channels[i].name);
        CColour byLevel(10, 20, 30);
        channels[i].setLevel(byLevel, 0.5f);
        CColour byByte(10, 20, 30);
        channels[i].setByte(byByte, 200);
        EXPECT_EQ(channels[i].byte(byByte), 200);
        // Setting a byte must refresh the level too, or the channel would keep the level of its
        // old byte.
        EXPECT_EQ(channels[i].level(byByte), 200.0f * kStep);
        for (std::size_t j = 0; j < channels.size(); ++j) {
            if (j == i) {
                continue;
            }
            const CColour untouched(10, 20, 30);
            EXPECT_EQ(channels[j].byte(byLevel), channels[j].byte(untouched));
            EXPECT_EQ(channels[j].level(byLevel), channels[j].level(untouched));
            EXPECT_EQ(channels[j].byte(byByte), channels[j].byte(untouched));
            EXPECT_EQ(channels[j].level(byByte), channels[j].level(untouched));
        }
    }
}

TEST(CColour, CopyAndAssignmentKeepAllSixFields) {
    CColour source(1, 2, 3);
    // A level that does not follow from its byte shows whether it was copied or re-derived.
    source.SetRed(1.5f);
    // 0.3 × 255 = 76.5 truncates to 76, and 76 × step is about 0.298, so blue also tells a copied
    // level from a re-derived one.
    source.SetBlue(0.3f);

    const CColour copy(source);
    CColour assigned(200, 200, 200);
    assigned = source;
    for (const CColour* c : std::initializer_list<const CColour*>{&copy, &assigned}) {
        ExpectBytes(*c, 255, 2, 76);
        ExpectLevels(*c, 1.5f, 2.0f * kStep, 0.3f);
    }

    // A later change to the source must not reach the copy, which still holds green 2.
    source.SetGreen(0.9f);
    EXPECT_EQ(copy.GetGreen(), 2);
}

TEST(CColour, ColorRefPutsRedInTheLowestByte) {
    // Red stays in bits 0 to 7, green moves up by 8 and blue by 16: 0x12 + 0x3400 + 0x560000 =
    // 0x563412.
    EXPECT_EQ(CColour(0x12, 0x34, 0x56).GetColorRef(), 0x563412u);
    // The packed value is built from the bytes, so the level 0.5 shows up as 127.
    EXPECT_EQ(CColour(1.0f, 0.0f, 0.5f).GetColorRef(), RGB(255, 0, 127));
}
