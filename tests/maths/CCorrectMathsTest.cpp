// pow, sin and atan2 against the multiple-precision reference: random arguments over the ranges
// the renderer uses and well beyond, and the known hard cases, every result bit for bit.
// VEMBLO_MATHS_SCALE=N multiplies the random arguments' numbers (a long run: N = 50).

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "maths/CCorrectMaths.h"
#include "maths/CQuickKernels.h"
#include "tests/maths/MpfrOracle.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kTiny = std::numeric_limits<double>::denorm_min();

int Scale() {
    const char* text = std::getenv("VEMBLO_MATHS_SCALE");
    const int scale = text != nullptr ? std::atoi(text) : 1;
    return scale > 0 ? scale : 1;
}

// Equal bits, or both NaN.
bool Same(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) ||
           std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

std::string Describe(double a) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", a);
    return text;
}

/** \brief Random doubles: uniform in a range, or of random sign, exponent and fraction. */
class CArguments {
public:
    explicit CArguments(std::uint64_t seed) : m_random(seed) {}

    // Uniform in [low, high), every double of [0, 1) with its 53 bits.
    double Uniform(double low, double high) {
        const double unit = static_cast<double>(m_random() >> 11) * 0x1p-53;
        return low + (high - low) * unit;
    }
    // ±2^e × (1 + fraction), e uniform in [low, high).
    double Spread(int low, int high, bool negativeToo = true) {
        const auto e = static_cast<int>(Uniform(low, high));
        const double value = std::ldexp(1.0 + Uniform(0.0, 1.0), e);
        return negativeToo && (m_random() & 1) != 0 ? -value : value;
    }
    int Whole(int low, int high) { return low + static_cast<int>(m_random() % (high - low + 1)); }

private:
    std::mt19937_64 m_random;
};

struct SFaults {
    int m_count = 0;
    std::string m_first;
    void Check(bool same, const std::string& what) {
        if (!same && m_count++ == 0) {
            m_first = what;
        }
    }
};

void CheckPow(SFaults& faults, double x, double y) {
    const double ours = CCorrectMaths::Pow(x, y);
    const double reference = CMpfrOracle::Pow(x, y);
    faults.Check(Same(ours, reference), "pow(" + Describe(x) + ", " + Describe(y) + ") = " +
                                            Describe(ours) + ", not " + Describe(reference));
}

void CheckSin(SFaults& faults, double x) {
    const double ours = CCorrectMaths::Sin(x);
    const double reference = CMpfrOracle::Sin(x);
    faults.Check(Same(ours, reference),
                 "sin(" + Describe(x) + ") = " + Describe(ours) + ", not " + Describe(reference));
}

void CheckAtan2(SFaults& faults, double y, double x) {
    const double ours = CCorrectMaths::Atan2(y, x);
    const double reference = CMpfrOracle::Atan2(y, x);
    faults.Check(Same(ours, reference), "atan2(" + Describe(y) + ", " + Describe(x) + ") = " +
                                            Describe(ours) + ", not " + Describe(reference));
}

}  // namespace

// With fused multiply-adds (where the processor has them) and without: the same results.
class CCorrectPow : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { CQuickKernels::SetFusedUsed(GetParam()); }
    void TearDown() override { CQuickKernels::SetFusedUsed(true); }
};

INSTANTIATE_TEST_SUITE_P(FusedAndPlain, CCorrectPow, ::testing::Bool());

TEST_P(CCorrectPow, OfCosinesToMaterialExponents) {
    CArguments arguments(1);
    SFaults faults;
    const int n = 100000 * Scale();
    for (int i = 0; i < n; ++i) {
        // Whole exponents, as most materials have, and single-precision ones, as scene files
        // give, on cosines a little beyond 1 too.
        CheckPow(faults, arguments.Uniform(0.0, 1.0), arguments.Whole(1, 200));
        CheckPow(faults, arguments.Uniform(0.0, 1.0000001),
                 static_cast<float>(arguments.Uniform(0.0, 1000.0)));
        // Small cosines, down where the powers are subnormal or vanish.
        CheckPow(faults, arguments.Spread(-40, 0, false), arguments.Whole(1, 200));
    }
    EXPECT_EQ(faults.m_count, 0) << faults.m_first;
}

TEST_P(CCorrectPow, OverTheWholeRange) {
    CArguments arguments(2);
    SFaults faults;
    const int n = 50000 * Scale();
    for (int i = 0; i < n; ++i) {
        CheckPow(faults, arguments.Spread(-1074, 1024, false), arguments.Spread(-30, 12));
        CheckPow(faults, arguments.Spread(-5, 5, false), arguments.Spread(-60, 60));
        // Near 1, to huge powers.
        CheckPow(faults, 1.0 + arguments.Spread(-53, -10), arguments.Spread(0, 62));
        // Negative bases to whole powers.
        CheckPow(faults, -arguments.Spread(-8, 8, false), arguments.Whole(-300, 300));
    }
    // Exact results, identities and ties.
    for (int i = 0; i < n / 10; ++i) {
        const double x = arguments.Spread(-1074, 1024, false);
        for (const double y : {1.0, 2.0, 3.0, -1.0, 0.5, -0.5, 4.0, -2.0}) {
            CheckPow(faults, x, y);
        }
        const double whole = static_cast<double>(arguments.Whole(1, 1 << 26));
        CheckPow(faults, whole, 2.0);
        CheckPow(faults, whole * whole, 0.5);
    }
    EXPECT_EQ(faults.m_count, 0) << faults.m_first;
}

TEST_P(CCorrectPow, ToWholeExponents) {
    CArguments arguments(6);
    SFaults faults;
    const int n = 50000 * Scale();
    for (int i = 0; i < n; ++i) {
        // Every whole exponent the repeated products take, and a little beyond, on bases whose
        // powers span the range (out to overflow and underflow) and on negative ones.
        const int whole = arguments.Whole(3, 1100);
        const double x = std::exp2(arguments.Uniform(-1100.0, 1100.0) / whole);
        CheckPow(faults, x, whole);
        CheckPow(faults, -x, whole);
        CheckPow(faults, 1.0 + arguments.Spread(-53, -4), whole);
        // Just inside and outside where the products stop: x^n near 2^±900.
        const double edge = std::exp2((arguments.Whole(0, 1) != 0 ? 900.0 : -900.0) / whole);
        CheckPow(faults, edge * (1.0 + arguments.Uniform(-1e-9, 1e-9)), whole);
    }
    // Exact powers and ties: 3^33 has 53 bits, (2^18 − 1)^3 and (2^11 − 1)^5 have 54 and 55, so
    // the first is a tie and the second may be; 10^22 is the last exact power of ten.
    const std::vector<std::pair<double, double>> exact = {
        {3.0, 33.0},    {3.0, 34.0},  {262143.0, 3.0}, {262145.0, 3.0},  {2047.0, 5.0},
        {2049.0, 5.0},  {10.0, 22.0}, {5.0, 23.0},     {-262143.0, 3.0}, {1.0 + 0x1p-18, 3.0},
        {0.5, 1024.0},  {2.0, 899.0}, {2.0, 900.0},    {0.5, 900.0},     {2.0, 1023.0},
        {-2.0, 1023.0}, {kMax, 3.0},  {kTiny, 3.0},    {0x1p-1022, 3.0}, {1.0 - 0x1p-53, 1024.0}};
    for (const auto& [x, y] : exact) {
        CheckPow(faults, x, y);
        CheckPow(faults, std::nextafter(x, kInf), y);
        CheckPow(faults, std::nextafter(x, -kInf), y);
    }
    EXPECT_EQ(faults.m_count, 0) << faults.m_first;
}

TEST_P(CCorrectPow, HardCases) {
    struct SCase {
        double m_x;
        double m_y;
    };
    const std::vector<SCase> cases = {
        // Exact and tied results: (2^27 − 1)² has 54 bits and is halfway.
        {0.5, 3.0},
        {3.0, 2.0},
        {10.0, 15.0},
        {10.0, 22.0},
        {10.0, 23.0},
        {134217727.0, 2.0},
        {134217727.0, 3.0},
        {2.25, 0.5},
        {0.25, -0.5},
        {1.0 + 0x1p-26, 2.0},
        {1.0 - 0x1p-27, 2.0},
        // Overflow and underflow edges.
        {2.0, 1023.0},
        {2.0, 1024.0},
        {2.0, -1022.0},
        {2.0, -1074.0},
        {2.0, -1075.0},
        {2.0, -1076.0},
        {0.5, 1074.0},
        {0.5, 1075.0},
        {kMax, 1.0},
        {kMax, 2.0},
        {kMax, -1.0},
        {kMax, 0.5},
        {std::exp(709.78), 1.0},
        {std::exp(1.0), 709.782712893384},
        {std::exp(1.0), 709.7827128933841},
        {std::exp(1.0), -745.1332191019411},
        {std::exp(1.0), -745.1332191019412},
        {std::exp(1.0), -708.4},
        {std::exp(1.0), -669.0},
        {0.9, 1e300},
        {0.9, -1e300},
        {1.1, 1e300},
        {1.1, -1e300},
        {1.0 + 0x1p-52, 0x1p52},
        {1.0 - 0x1p-53, 0x1p53},
        {1.0 - 0x1p-53, -0x1p62},
        {1.0 + 0x1p-52, 0x1p62},
        // Subnormals.
        {kTiny, 0.5},
        {kTiny, 1.0},
        {kTiny, -1.0},
        {kTiny, 2.0},
        {0x1p-1022, 1.0},
        {0x1p-1023, 1.5},
        {0x1.8p-1070, 1.0 / 3.0},
        {0.01, 160.0},
        {0.01, 161.0},
        {0.01, 162.0},
        // Zeros, one, infinities, negative bases, NaN.
        {0.0, 3.0},
        {0.0, -3.0},
        {-0.0, 3.0},
        {-0.0, -3.0},
        {-0.0, 2.0},
        {-0.0, -2.0},
        {-0.0, 0.5},
        {-0.0, -0.5},
        {0.0, kInf},
        {0.0, -kInf},
        {-0.0, -kInf},
        {1.0, kNaN},
        {1.0, kInf},
        {kNaN, 0.0},
        {kNaN, -0.0},
        {kNaN, 1.0},
        {2.0, kNaN},
        {-1.0, kInf},
        {-1.0, -kInf},
        {0.5, kInf},
        {0.5, -kInf},
        {2.0, kInf},
        {2.0, -kInf},
        {-0.5, kInf},
        {kInf, 0.5},
        {kInf, -0.5},
        {-kInf, 3.0},
        {-kInf, -3.0},
        {-kInf, 2.0},
        {-kInf, -2.0},
        {-kInf, 0.5},
        {-2.0, 3.0},
        {-2.0, 2.0},
        {-2.0, 0.5},
        {-2.0, -1075.0},
        {-2.0, -1074.0},
        {-2.0, 1025.0},
        {-0.5, 0x1p53},
        {-0.5, 0x1p53 + 2.0},
        {-1.0, 0x1p53 - 1.0},
        {-3.0, 1e300},
        {-kTiny, 1.0},
        {-kTiny, 3.0},
        {-1.0, 3.0},
        {-1.0, 0.5}};
    SFaults faults;
    for (const SCase& c : cases) {
        CheckPow(faults, c.m_x, c.m_y);
        CheckPow(faults, c.m_x, std::nextafter(c.m_y, kInf));
        CheckPow(faults, c.m_x, std::nextafter(c.m_y, -kInf));
        CheckPow(faults, std::nextafter(c.m_x, kInf), c.m_y);
        CheckPow(faults, std::nextafter(c.m_x, -kInf), c.m_y);
    }
    EXPECT_EQ(faults.m_count, 0) << faults.m_first;
}

TEST(CCorrectMaths, SinOfWoodRings) {
    CArguments arguments(3);
    SFaults faults;
    const int n = 200000 * Scale();
    for (int i = 0; i < n; ++i) {
        // y × 0.001 + atan2 × 20000, as the wood pattern turns its rings.
        const double angle = arguments.Uniform(-3.1415926535897931, 3.1415926535897931);
        CheckSin(faults, arguments.Uniform(-1e4, 1e4) * 0.001 + angle * 20000.0);
    }
    EXPECT_EQ(faults.m_count, 0) << faults.m_first;
}

TEST(CCorrectMaths, SinOverTheWholeRange) {
    CArguments arguments(4);
    SFaults faults;
    const int n = 50000 * Scale();
    for (int i = 0; i < n; ++i) {
        CheckSin(faults, arguments.Spread(-30, 21));
        CheckSin(faults, arguments.Spread(-1074, -20));
    }
    for (int i = 0; i < n / 20; ++i) {
        CheckSin(faults, arguments.Spread(19, 1024));
    }
    // Near multiples of π/2 (and of π, where the sine is small), a few units off either way.
    for (int k = 1; k < n; k += 1 + k / 64) {
        const double multiple = k * 1.5707963267948966;
        double x = multiple;
        for (int step = 0; step < 4; ++step) {
            x = std::nextafter(x, kInf);
        }
        for (int step = 0; step < 8; ++step) {
            CheckSin(faults, x);
            CheckSin(faults, -x);
            x = std::nextafter(x, 0.0);
        }
    }
    EXPECT_EQ(faults.m_count, 0) << faults.m_first;
}

TEST(CCorrectMaths, SinHardCases) {
    SFaults faults;
    for (const double x : {0.0,
                           -0.0,
                           kTiny,
                           -kTiny,
                           0x1p-1022,
                           0x1p-26,
                           -0x1p-26,
                           0x1.fffffffffffffp-27,
                           0.785,
                           0.7853981633974483,
                           0x1p20,
                           -0x1p20,
                           0x1.fffffffffffffp19,
                           3.141592653589793,
                           6.283185307179586,
                           1e22,
                           6381956970095103.0 * 0x1p797,
                           kMax,
                           -kMax,
                           355.0,
                           103993.0,
                           104348.0,
                           208341.0,
                           312689.0,
                           833719.0,
                           kInf,
                           -kInf,
                           kNaN}) {
        CheckSin(faults, x);
        CheckSin(faults, std::nextafter(x, kInf));
        CheckSin(faults, std::nextafter(x, -kInf));
    }
    EXPECT_EQ(faults.m_count, 0) << faults.m_first;
}

TEST(CCorrectMaths, Atan2OfWoodAndEveryQuadrant) {
    CArguments arguments(5);
    SFaults faults;
    const int n = 100000 * Scale();
    for (int i = 0; i < n; ++i) {
        // Hit points' x and z, as the wood pattern takes their angle.
        CheckAtan2(faults, arguments.Uniform(-1000.0, 1000.0), arguments.Uniform(-1000.0, 1000.0));
        CheckAtan2(faults, arguments.Spread(-40, 40), arguments.Spread(-40, 40));
        CheckAtan2(faults, arguments.Spread(-1074, 1024), arguments.Spread(-1074, 1024));
    }
    EXPECT_EQ(faults.m_count, 0) << faults.m_first;
}

TEST(CCorrectMaths, Atan2HardCases) {
    const std::vector<double> values = {
        0.0,    -0.0, kTiny, -kTiny,   0x1p-1022, 1.0,     -1.0, 3.0,   -3.0, 1e300,
        -1e300, kMax, -kMax, 0x1p-400, 0x1p-960,  0x1p990, kInf, -kInf, kNaN};
    SFaults faults;
    for (const double y : values) {
        for (const double x : values) {
            CheckAtan2(faults, y, x);
            CheckAtan2(faults, std::nextafter(y, kInf), x);
            CheckAtan2(faults, y, std::nextafter(x, -kInf));
        }
    }
    // Equal magnitudes, and ratios at the edge of the fast evaluation.
    for (const double s : {1.0, 1e-300, 1e300, 0x1p-1000}) {
        CheckAtan2(faults, s, s);
        CheckAtan2(faults, -s, -s);
        CheckAtan2(faults, s * 0x1p-400, s);
        CheckAtan2(faults, s, s * 0x1p-400);
        CheckAtan2(faults, std::nextafter(s * 0x1p-400, 0.0), -s);
    }
    EXPECT_EQ(faults.m_count, 0) << faults.m_first;
}
