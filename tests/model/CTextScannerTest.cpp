// The model text scanner: words and lines, and numbers rounded correctly in both precisions.

#include "model/CTextScanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using ENumber = CTextScanner::ENumber;

TEST(CTextScanner, WordsLinesAndContinuations) {
    CTextScanner scanner("v 1\t2\r\n\n  f 1 \\\n 2\\\r\n3\nlast", true);
    EXPECT_EQ(scanner.NextWord(), "v");
    EXPECT_EQ(scanner.NextWord(), "1");
    EXPECT_EQ(scanner.NextWord(), "2");
    EXPECT_TRUE(scanner.AtLineEnd());
    EXPECT_EQ(scanner.NextWord(), "");
    EXPECT_EQ(scanner.NextWordAnywhere(), "f");
    EXPECT_EQ(scanner.GetLine(), 3U);
    // Both continuations join their lines into this one.
    EXPECT_EQ(scanner.NextWord(), "1");
    EXPECT_EQ(scanner.NextWord(), "2\\");  // a backslash inside a word continues nothing
    EXPECT_EQ(scanner.NextWord(), "");
    EXPECT_TRUE(scanner.NextLine());
    EXPECT_EQ(scanner.NextWord(), "3");
    EXPECT_EQ(scanner.GetLine(), 5U);
    EXPECT_TRUE(scanner.NextLine());
    EXPECT_EQ(scanner.NextWord(), "last");
    EXPECT_FALSE(scanner.NextLine());
    EXPECT_TRUE(scanner.AtEnd());
    EXPECT_EQ(scanner.NextWordAnywhere(), "");
}

// Decimals near a halfway point between two floats, where a fast or twice-rounding reader
// goes wrong, and the edges of the range.
TEST(CTextScanner, FloatsAreCorrectlyRounded) {
    struct SCase {
        const char* m_text;
        float m_expected;
    };
    const SCase cases[] = {
        // Just above the halfway point between 1 and the next float. As a double it is the
        // halfway point itself, which then rounds to even: reading through double gives 1.
        {"1.00000005960464478", 0x1.000002p+0F},
        {"1.000000059604644775390625", 0x1p+0F},  // the halfway point: to even
        {"1.00000005960464477539062501", 0x1.000002p+0F},
        {"1.00000005960464477539062499", 0x1p+0F},
        {"1.000000178813934326171875", 0x1.000004p+0F},  // halfway, to even upwards
        {"7.038531e-26", 0x1.5c87fap-84F},
        {"+0.5", 0.5F},
        {"-0", -0.0F},
        {".25", 0.25F},
        {"1e-45", 0x1p-149F},  // the least subnormal
        {"7e-46", 0.0F},       // below half of it
        {"1e-50", 0.0F},       // underflow is a number, zero
        {"-1e-50", -0.0F},
        {"3.4028235e38", 0x1.fffffep+127F},
        {"3.40282356e38", 0x1.fffffep+127F},  // below the halfway point to the next power
    };
    for (const SCase& c : cases) {
        float value = 1.0F;
        ASSERT_EQ(CTextScanner::ParseFloat(c.m_text, value), ENumber::kNumber) << c.m_text;
        EXPECT_EQ(value, c.m_expected) << c.m_text;
        EXPECT_EQ(std::signbit(value), std::signbit(c.m_expected)) << c.m_text;
        EXPECT_EQ(value, std::strtof(c.m_text, nullptr)) << c.m_text;
    }
}

TEST(CTextScanner, DoublesAreCorrectlyRounded) {
    struct SCase {
        const char* m_text;
        double m_expected;
    };
    const SCase cases[] = {
        {"9007199254740993", 0x1p+53},  // halfway: to even
        {"9007199254740993.0000000001", 0x1.0000000000001p+53},
        {"2.2250738585072011e-308", 0x0.fffffffffffffp-1022},
        {"2.2250738585072012e-308", 0x1p-1022},
        {"1e-400", 0.0},
        {"0.1", 0.1},
        {"1.7976931348623157e308", 0x1.fffffffffffffp+1023},
    };
    for (const SCase& c : cases) {
        double value = 1.0;
        ASSERT_EQ(CTextScanner::ParseDouble(c.m_text, value), ENumber::kNumber) << c.m_text;
        EXPECT_EQ(value, c.m_expected) << c.m_text;
        EXPECT_EQ(value, std::strtod(c.m_text, nullptr)) << c.m_text;
    }
}

// Long random decimals, many near halfway points by chance: the same as glibc's correctly
// rounded strtof and strtod.
TEST(CTextScanner, RandomDecimalsMatchStrtofAndStrtod) {
    std::mt19937_64 random(20260101);
    std::uniform_int_distribution<int> digits(1, 9);
    std::uniform_int_distribution<int> length(6, 24);
    std::uniform_int_distribution<int> exponent(-46, 37);
    for (int i = 0; i < 100000; ++i) {
        std::string text = std::to_string(digits(random)) + ".";
        for (int n = length(random); n > 0; --n) {
            text += static_cast<char>('0' + digits(random) % 10);
        }
        text += 'e';
        text += std::to_string(exponent(random));
        float single = 0.0F;
        double wide = 0.0;
        ASSERT_EQ(CTextScanner::ParseFloat(text, single), ENumber::kNumber) << text;
        ASSERT_EQ(CTextScanner::ParseDouble(text, wide), ENumber::kNumber) << text;
        ASSERT_EQ(single, std::strtof(text.c_str(), nullptr)) << text;
        ASSERT_EQ(wide, std::strtod(text.c_str(), nullptr)) << text;
    }
}

TEST(CTextScanner, WordsThatAreNotFiniteNumbers) {
    struct SCase {
        const char* m_text;
        ENumber m_expected;
    };
    const SCase cases[] = {
        {"inf", ENumber::kNotFinite},  {"-Infinity", ENumber::kNotFinite},
        {"nan", ENumber::kNotFinite},  {"3.5e38", ENumber::kNotFinite},
        {"1e39", ENumber::kNotFinite}, {"", ENumber::kMalformed},
        {"+", ENumber::kMalformed},    {"-", ENumber::kMalformed},
        {"+-1", ENumber::kMalformed},  {"1.5e", ENumber::kMalformed},
        {"1,5", ENumber::kMalformed},  {"0x1p3", ENumber::kMalformed},
        {"1.0f", ENumber::kMalformed}, {"e5", ENumber::kMalformed},
    };
    for (const SCase& c : cases) {
        float value = 0.0F;
        EXPECT_EQ(CTextScanner::ParseFloat(c.m_text, value), c.m_expected) << c.m_text;
    }
    double wide = 0.0;
    EXPECT_EQ(CTextScanner::ParseDouble("1e309", wide), ENumber::kNotFinite);
    EXPECT_EQ(CTextScanner::ParseDouble("3.5e38", wide), ENumber::kNumber);
}

TEST(CTextScanner, Integers) {
    std::int64_t value = 0;
    EXPECT_TRUE(CTextScanner::ParseInteger("+12", value));
    EXPECT_EQ(value, 12);
    EXPECT_TRUE(CTextScanner::ParseInteger("-9223372036854775808", value));
    EXPECT_EQ(value, INT64_MIN);
    for (const char* bad : {"", "+", "1.0", "9223372036854775808", "1e3", "12a", "--1"}) {
        EXPECT_FALSE(CTextScanner::ParseInteger(bad, value)) << bad;
    }
}

}  // namespace
