/*
 * Builds the text of a C++ source file of mathematical tables as one string, leaving its caller to
 * print or compare it. Small factories return closures that compute a value into a
 * multiple-precision variable. Parts runs such a closure, cuts the result into doubles and prints
 * them in hexadecimal, and Array and Scalar wrap those pieces in definitions. The text is compared
 * with the committed file as a whole, so even a change of spacing makes that file stale.
 */
#include "tests/maths/MathsTablesSource.h"

#include <mpfr.h>

#include <cstdio>
#include <functional>
#include <string>

#include "maths/CMathsTables.h"

namespace {

using T = CMathsTables;

// Enough bits that every pair is decided beyond doubt.
constexpr mpfr_prec_t kBits = 256;

// Hexadecimal floating point names a double exactly, so the compiler reads back the same bits. The
// longest form, such as -0x1.fffffffffffffp-1022, has 24 characters and fits the buffer.
std::string Hex(double a) {
    char text[48];
    std::snprintf(text, sizeof text, "%a", a);
    return text;
}

// The value split into `count` doubles, the first rounded to `highBits` bits, each the nearest
// to what the ones before leave.
std::string Parts(const std::function<void(mpfr_t)>& compute, int count, int highBits = 53) {
    mpfr_t value, part;
    mpfr_init2(value, kBits);
    mpfr_init2(part, highBits);
    compute(value);
    std::string text;
    for (int i = 0; i < count; ++i) {
        // mpfr_set_prec also discards the old value, which is harmless because the next line
        // assigns it. Only the first part is shortened; the later ones take a double's full 53
        // bits.
        mpfr_set_prec(part, i == 0 ? highBits : 53);
        mpfr_set(part, value, MPFR_RNDN);
        const double d = mpfr_get_d(part, MPFR_RNDN);
        // Both operands sit on the 256-bit grid and nearly cancel, so this subtraction is exact
        // and the next part starts from the true remainder.
        mpfr_sub_d(value, value, d, MPFR_RNDN);
        text += (i == 0 ? "" : ", ") + Hex(d);
    }
    mpfr_clear(value);
    mpfr_clear(part);
    return text;
}

std::string Pair(const std::function<void(mpfr_t)>& compute) {
    return "CDoubleDouble(" + Parts(compute, 2) + ")";
}

// The closure uses one variable as both argument and result, which MPFR allows. The argument x is
// a double and enters the 256-bit variable without rounding.
std::function<void(mpfr_t)> Of(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), double x) {
    return [f, x](mpfr_t value) {
        mpfr_set_d(value, x, MPFR_RNDN);
        f(value, value, MPFR_RNDN);
    };
}

// The division is done at 256 bits: 1.0 / 3.0 in double would already have lost the digits the
// second part of a pair is there to hold.
std::function<void(mpfr_t)> Reciprocal(double x) {
    return [x](mpfr_t value) {
        mpfr_set_d(value, x, MPFR_RNDN);
        mpfr_ui_div(value, 1, value, MPFR_RNDN);
    };
}

// The multiples passed here are 1, 0.5 and 1/128, powers of two, so the scaling adds no rounding
// error.
std::function<void(mpfr_t)> Constant(int (*f)(mpfr_ptr, mpfr_rnd_t), double multiple) {
    return [f, multiple](mpfr_t value) {
        f(value, MPFR_RNDN);
        mpfr_mul_d(value, value, multiple, MPFR_RNDN);
    };
}

std::function<void(mpfr_t)> MinusLog(double x) {
    return [x](mpfr_t value) {
        mpfr_set_d(value, x, MPFR_RNDN);
        mpfr_log(value, value, MPFR_RNDN);
        mpfr_neg(value, value, MPFR_RNDN);
    };
}

std::string Array(const char* type, const char* name, int count,
                  const std::function<std::string(int)>& entry) {
    std::string text = "const " + std::string(type) + " CMathsTables::" + name + "[] = {\n";
    for (int i = 0; i < count; ++i) {
        text += "    " + entry(i) + ",\n";
    }
    return text + "};\n\n";
}

std::string Scalar(const char* name, const std::string& value) {
    return "const CDoubleDouble CMathsTables::" + std::string(name) + " = " + value + ";\n";
}

}  // namespace

std::string MathsTablesSource() {
    std::string text =
        "// Written by tests/maths/print-maths-tables from the multiple-precision library's\n"
        "// values; the tests check that it is what that program writes.\n\n"
        "#include \"maths/CMathsTables.h\"\n\n"
        "// clang-format off\n\n";
    // The cell i = kLogBelow gives exactly 1, and 128 cells further on gives 1 / 1.5. The
    // logarithm table calls this same lambda, so its entries belong to the rounded reciprocal as
    // printed, not to the ideal one.
    const auto reciprocal = [](int i) { return 1.0 / (1.0 + (i - T::kLogBelow) / 256.0); };
    text += Array("double", "kReciprocal", T::kLogCells, [&](int i) { return Hex(reciprocal(i)); });
    text += Array("CDoubleDouble", "kMinusLog", T::kLogCells,
                  [&](int i) { return Pair(MinusLog(reciprocal(i))); });
    const auto quick = [](int i) { return 1.0 / (1.0 + (i - T::kQuickBelow) / 512.0); };
    text +=
        Array("double", "kQuickReciprocal", T::kQuickCells, [&](int i) { return Hex(quick(i)); });
    text += Array("CDoubleDouble", "kQuickMinusLog", T::kQuickCells,
                  [&](int i) { return Pair(MinusLog(quick(i))); });
    // A first part of 42 bits leaves 11 of the 53 free, so its product with an integer below 2^11
    // is exact. The 35 and 33 bits used further down leave 18 and 20 in the same way.
    text += "const double CMathsTables::kLn2[] = {" + Parts(Constant(mpfr_const_log2, 1.0), 3, 42) +
            "};\n";
    text += "const double CMathsTables::kLn2By128[] = {" +
            Parts(Constant(mpfr_const_log2, 1.0 / 128.0), 3, 35) + "};\n\n";
    text +=
        Array("CDoubleDouble", "kExp2", 128, [](int j) { return Pair(Of(mpfr_exp2, j / 128.0)); });
    text += Array("CDoubleDouble", "kSin", T::kSinCells,
                  [](int i) { return Pair(Of(mpfr_sin, i / 64.0)); });
    text += Array("CDoubleDouble", "kCos", T::kSinCells,
                  [](int i) { return Pair(Of(mpfr_cos, i / 64.0)); });
    text += Array("CDoubleDouble", "kAtan", T::kAtanCells,
                  [](int i) { return Pair(Of(mpfr_atan, i / 64.0)); });
    text += Scalar("kHalfPi", Pair(Constant(mpfr_const_pi, 0.5)));
    text += Scalar("kPi", Pair(Constant(mpfr_const_pi, 1.0)));
    text += "const double CMathsTables::kHalfPiParts[] = {" +
            Parts(Constant(mpfr_const_pi, 0.5), 3, 33) + "};\n";
    text += Scalar("kThird", Pair(Reciprocal(3.0)));
    text += Scalar("kFifth", Pair(Reciprocal(5.0)));
    text += Scalar("kSixth", Pair(Reciprocal(6.0)));
    text += Scalar("kSeventh", Pair(Reciprocal(7.0)));
    text += Scalar("k24th", Pair(Reciprocal(24.0)));
    text += Scalar("k120th", Pair(Reciprocal(120.0)));
    text += "\n// clang-format on\n";
    // MPFR keeps the computed log 2 and pi in a cache; this releases it once the last constant has
    // been used.
    mpfr_free_cache();
    return text;
}
