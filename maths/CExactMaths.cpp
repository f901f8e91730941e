#include "maths/CExactMaths.h"

#include <mpfr.h>

#include <mutex>

namespace {

// MPFR's exponent range and caches are per thread in some builds and shared in others: one
// lock keeps every build safe, and the calls are rare.
std::mutex s_mutex;

/** \brief One evaluation: the exponent range narrowed to double's, so that a result rounded to
 * 53 bits and then subnormalised is what the double format holds; restored afterwards, with the
 * caches freed (they would outlive a worker thread otherwise). */
class CDoubleRange {
public:
    CDoubleRange() : m_lock(s_mutex), m_emin(mpfr_get_emin()), m_emax(mpfr_get_emax()) {
        mpfr_set_emin(-1073);
        mpfr_set_emax(1024);
    }
    ~CDoubleRange() {
        mpfr_set_emin(m_emin);
        mpfr_set_emax(m_emax);
        mpfr_free_cache();
    }
    CDoubleRange(const CDoubleRange&) = delete;
    CDoubleRange& operator=(const CDoubleRange&) = delete;

private:
    std::lock_guard<std::mutex> m_lock;
    mpfr_exp_t m_emin;
    mpfr_exp_t m_emax;
};

double Rounded(mpfr_t result, int ternary) {
    ternary = mpfr_check_range(result, ternary, MPFR_RNDN);
    mpfr_subnormalize(result, ternary, MPFR_RNDN);
    return mpfr_get_d(result, MPFR_RNDN);
}

// f(x) or f(a, b), exactly and then rounded, with the arguments as 53-bit numbers (exact).
using FUnary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
using FBinary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

double Evaluate(FUnary function, double x) {
    const CDoubleRange range;
    mpfr_t a, result;
    mpfr_inits2(53, a, result, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_d(a, x, MPFR_RNDN);
    const double value = Rounded(result, function(result, a, MPFR_RNDN));
    mpfr_clears(a, result, static_cast<mpfr_ptr>(nullptr));
    return value;
}

double Evaluate(FBinary function, double x, double y) {
    const CDoubleRange range;
    mpfr_t a, b, result;
    mpfr_inits2(53, a, b, result, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_d(a, x, MPFR_RNDN);
    mpfr_set_d(b, y, MPFR_RNDN);
    const double value = Rounded(result, function(result, a, b, MPFR_RNDN));
    mpfr_clears(a, b, result, static_cast<mpfr_ptr>(nullptr));
    return value;
}

}  // namespace

double CExactMaths::Pow(double x, double y) {
    return Evaluate(mpfr_pow, x, y);
}

double CExactMaths::Sin(double x) {
    return Evaluate(mpfr_sin, x);
}

double CExactMaths::Cos(double x) {
    return Evaluate(mpfr_cos, x);
}

double CExactMaths::Atan2(double y, double x) {
    return Evaluate(mpfr_atan2, y, x);
}
