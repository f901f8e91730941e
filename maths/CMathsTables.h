#pragma once

#include "maths/CDoubleDouble.h"

/** \brief The kernels' tables and the constants that are not exact in double, each the nearest
 * pair to its exact value. Written by tests/maths/print-maths-tables (which the tests run to
 * check this copy), so that nothing is computed at run time.
 */
class CMathsTables {
public:
    /// The logarithm's points 1 + j / 256 for j from −kLogBelow to kLogAbove, covering [√½, √2].
    static constexpr int kLogBelow = 76;
    static constexpr int kLogAbove = 107;
    static constexpr int kLogCells = kLogBelow + kLogAbove + 1;
    /// The quick logarithm's points 1 + j / 512, from −kQuickBelow to kQuickAbove.
    static constexpr int kQuickBelow = 152;
    static constexpr int kQuickAbove = 214;
    static constexpr int kQuickCells = kQuickBelow + kQuickAbove + 1;
    /// The sine's and the arctangent's points i / 64 up to these.
    static constexpr int kSinCells = 53;
    static constexpr int kAtanCells = 65;

    /// The double nearest 1 / (1 + j / 256), and −ln of it (not of the exact reciprocal).
    static const double kReciprocal[kLogCells];
    static const CDoubleDouble kMinusLog[kLogCells];
    /// The double nearest 1 / (1 + j / 512), and −ln of it.
    static const double kQuickReciprocal[kQuickCells];
    static const CDoubleDouble kQuickMinusLog[kQuickCells];
    /// ln 2 in three parts, the first of 42 bits, so that e × it is exact for |e| < 2^11.
    static const double kLn2[3];
    /// ln 2 / 128 likewise, the first of 35 bits, exact times k for |k| < 2^18.
    static const double kLn2By128[3];
    /// 2^(j / 128).
    static const CDoubleDouble kExp2[128];
    /// sin, cos and atan of i / 64.
    static const CDoubleDouble kSin[kSinCells];
    static const CDoubleDouble kCos[kSinCells];
    static const CDoubleDouble kAtan[kAtanCells];
    static const CDoubleDouble kHalfPi;
    static const CDoubleDouble kPi;
    /// π / 2 in three parts, the first of 33 bits, so that k × it is exact for |k| < 2^20.
    static const double kHalfPiParts[3];
    /// 1/3, 1/5, 1/6, 1/7, 1/24 and 1/120.
    static const CDoubleDouble kThird;
    static const CDoubleDouble kFifth;
    static const CDoubleDouble kSixth;
    static const CDoubleDouble kSeventh;
    static const CDoubleDouble k24th;
    static const CDoubleDouble k120th;
};
