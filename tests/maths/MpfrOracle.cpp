/*
 * Computes reference values with MPFR for checking double-precision results. Pow, Sin and Atan2
 * hand a lambda to Correct, which runs it under double's own exponent range and returns a double.
 * The two error functions instead work at 256 bits and pass the true value to ErrorAgainst, which
 * also frees it.
 */
#include "tests/maths/MpfrOracle.h"

#include <mpfr.h>

namespace {

// The callable must fill the 53-bit result and return MPFR's ternary value, which tells the
// direction of its rounding.
template <typename F>
double Correct(F evaluate) {
    const mpfr_exp_t emin = mpfr_get_emin();
    const mpfr_exp_t emax = mpfr_get_emax();
    // MPFR's significands lie in [0.5, 1), so the smallest subnormal, 2^-1074, is 0.5 x 2^-1073
    // and has exponent -1073. Likewise the largest double lies just below 2^1024.
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
    mpfr_t result;
    mpfr_init2(result, 53);
    int ternary = evaluate(result);
    ternary = mpfr_check_range(result, ternary, MPFR_RNDN);
    // Subnormal results have fewer than 53 bits and are rounded a second time here; the ternary
    // value keeps a tie made by the first rounding from going the wrong way.
    mpfr_subnormalize(result, ternary, MPFR_RNDN);
    const double value = mpfr_get_d(result, MPFR_RNDN);
    mpfr_clear(result);
    // The exponent range is MPFR's global state, so it is put back for later computations.
    mpfr_set_emin(emin);
    mpfr_set_emax(emax);
    return value;
}

// |hi + lo − exact| / |exact|, to 256 bits; `exact` is cleared.
double ErrorAgainst(mpfr_t exact, double hi, double lo) {
    mpfr_t approximation;
    mpfr_init2(approximation, 256);
    mpfr_set_d(approximation, hi, MPFR_RNDN);
    mpfr_add_d(approximation, approximation, lo, MPFR_RNDN);
    mpfr_sub(approximation, approximation, exact, MPFR_RNDN);
    // The true value must not be zero, or the quotient is infinite or not a number.
    mpfr_div(approximation, approximation, exact, MPFR_RNDN);
    const double error = mpfr_get_d(approximation, MPFR_RNDN);
    mpfr_clear(exact);
    mpfr_clear(approximation);
    return error < 0.0 ? -error : error;
}

}  // namespace

double CMpfrOracle::Pow(double x, double y) {
    return Correct([x, y](mpfr_t result) {
        mpfr_t a, b;
        mpfr_init2(a, 53);
        // At 53 bits the operands hold the doubles exactly, so the only rounding is that of the
        // function itself.
        mpfr_init2(b, 53);
        mpfr_set_d(a, x, MPFR_RNDN);
        mpfr_set_d(b, y, MPFR_RNDN);
        const int ternary = mpfr_pow(result, a, b, MPFR_RNDN);
        mpfr_clear(a);
        mpfr_clear(b);
        return ternary;
    });
}

double CMpfrOracle::Sin(double x) {
    return Correct([x](mpfr_t result) {
        mpfr_t a;
        mpfr_init2(a, 53);
        mpfr_set_d(a, x, MPFR_RNDN);
        const int ternary = mpfr_sin(result, a, MPFR_RNDN);
        mpfr_clear(a);
        return ternary;
    });
}

double CMpfrOracle::Atan2(double y, double x) {
    return Correct([x, y](mpfr_t result) {
        mpfr_t a, b;
        mpfr_init2(a, 53);
        mpfr_init2(b, 53);
        mpfr_set_d(a, y, MPFR_RNDN);
        mpfr_set_d(b, x, MPFR_RNDN);
        const int ternary = mpfr_atan2(result, a, b, MPFR_RNDN);
        mpfr_clear(a);
        mpfr_clear(b);
        return ternary;
    });
}

double CMpfrOracle::RelativeError(EFunction function, double xHi, double xLo, double hi, double lo,
                                  int scale) {
    mpfr_t exact;
    mpfr_init2(exact, 256);
    mpfr_set_d(exact, xHi, MPFR_RNDN);
    // The argument is the unrounded sum of its two parts, so the function is judged at the point
    // the pair stands for.
    mpfr_add_d(exact, exact, xLo, MPFR_RNDN);
    switch (function) {
        case EFunction::Log:
            mpfr_log(exact, exact, MPFR_RNDN);
            break;
        case EFunction::Exp:
            mpfr_exp(exact, exact, MPFR_RNDN);
            break;
        case EFunction::Sin:
            mpfr_sin(exact, exact, MPFR_RNDN);
            break;
        case EFunction::Cos:
            mpfr_cos(exact, exact, MPFR_RNDN);
            break;
        case EFunction::Atan:
            mpfr_atan(exact, exact, MPFR_RNDN);
            break;
    }
    // The pair is compared with the scaled-down value: with scale 3, hi + lo should be near f(x) /
    // 8.
    mpfr_mul_2si(exact, exact, -scale, MPFR_RNDN);
    return ErrorAgainst(exact, hi, lo);
}

double CMpfrOracle::PowerRelativeError(double x, unsigned n, double hi, double lo) {
    mpfr_t exact;
    mpfr_init2(exact, 256);
    mpfr_set_d(exact, x, MPFR_RNDN);
    mpfr_pow_ui(exact, exact, n, MPFR_RNDN);
    return ErrorAgainst(exact, hi, lo);
}
