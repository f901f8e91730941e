#include "maths/CExactMaths.h"

#include <mpfr.h>

#include <mutex>

namespace {

// MPFR's exponent range and caches are per thread in some builds and shared in others: one
// lock keeps every build safe, and the calls are rare.
std::mutex s_mutex;

// Enough bits that a constant's pair is decided beyond doubt.
constexpr mpfr_prec_t kConstantBits = 256;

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

// The nearest pair to `value`, its high part rounded to `highBits` bits; `value` is spent.
CDoubleDouble Pair(mpfr_t value, int highBits) {
    mpfr_t part;
    mpfr_init2(part, highBits);
    mpfr_set(part, value, MPFR_RNDN);
    const double hi = mpfr_get_d(part, MPFR_RNDN);
    mpfr_sub_d(value, value, hi, MPFR_RNDN);
    const double lo = mpfr_get_d(value, MPFR_RNDN);
    mpfr_clear(part);
    return CDoubleDouble(hi, lo);
}

void Split3(mpfr_t value, int highBits, double parts[3]) {
    const CDoubleDouble first = Pair(value, highBits);
    parts[0] = first.m_hi;
    // Pair has taken the high part off `value`; the rest is split again.
    const CDoubleDouble rest = Pair(value, 53);
    parts[1] = rest.m_hi;
    parts[2] = rest.m_lo;
}

template <typename F>
CDoubleDouble Constant(F compute, int highBits = 53) {
    std::lock_guard<std::mutex> lock(s_mutex);
    mpfr_t value;
    mpfr_init2(value, kConstantBits);
    compute(value);
    const CDoubleDouble pair = Pair(value, highBits);
    mpfr_clear(value);
    mpfr_free_cache();
    return pair;
}

}  // namespace

double CExactMaths::Pow(double x, double y) {
    const CDoubleRange range;
    mpfr_t a, b, result;
    mpfr_inits2(53, a, b, result, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_d(a, x, MPFR_RNDN);
    mpfr_set_d(b, y, MPFR_RNDN);
    const double value = Rounded(result, mpfr_pow(result, a, b, MPFR_RNDN));
    mpfr_clears(a, b, result, static_cast<mpfr_ptr>(nullptr));
    return value;
}

double CExactMaths::Sin(double x) {
    const CDoubleRange range;
    mpfr_t a, result;
    mpfr_inits2(53, a, result, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_d(a, x, MPFR_RNDN);
    const double value = Rounded(result, mpfr_sin(result, a, MPFR_RNDN));
    mpfr_clears(a, result, static_cast<mpfr_ptr>(nullptr));
    return value;
}

double CExactMaths::Atan2(double y, double x) {
    const CDoubleRange range;
    mpfr_t a, b, result;
    mpfr_inits2(53, a, b, result, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_d(a, y, MPFR_RNDN);
    mpfr_set_d(b, x, MPFR_RNDN);
    const double value = Rounded(result, mpfr_atan2(result, a, b, MPFR_RNDN));
    mpfr_clears(a, b, result, static_cast<mpfr_ptr>(nullptr));
    return value;
}

CDoubleDouble CExactMaths::Log(double x, int highBits) {
    return Constant(
        [x](mpfr_t value) {
            mpfr_set_d(value, x, MPFR_RNDN);
            mpfr_log(value, value, MPFR_RNDN);
        },
        highBits);
}

CDoubleDouble CExactMaths::Exp2(double x) {
    return Constant([x](mpfr_t value) {
        mpfr_set_d(value, x, MPFR_RNDN);
        mpfr_exp2(value, value, MPFR_RNDN);
    });
}

CDoubleDouble CExactMaths::Sin(double x, bool cosine) {
    return Constant([x, cosine](mpfr_t value) {
        mpfr_set_d(value, x, MPFR_RNDN);
        if (cosine) {
            mpfr_cos(value, value, MPFR_RNDN);
        } else {
            mpfr_sin(value, value, MPFR_RNDN);
        }
    });
}

CDoubleDouble CExactMaths::Atan(double x) {
    return Constant([x](mpfr_t value) {
        mpfr_set_d(value, x, MPFR_RNDN);
        mpfr_atan(value, value, MPFR_RNDN);
    });
}

CDoubleDouble CExactMaths::Reciprocal(double x) {
    return Constant([x](mpfr_t value) {
        mpfr_set_d(value, x, MPFR_RNDN);
        mpfr_ui_div(value, 1, value, MPFR_RNDN);
    });
}

void CExactMaths::PiSplit(double multiple, int highBits, double parts[3]) {
    std::lock_guard<std::mutex> lock(s_mutex);
    mpfr_t value;
    mpfr_init2(value, kConstantBits);
    mpfr_const_pi(value, MPFR_RNDN);
    mpfr_mul_d(value, value, multiple, MPFR_RNDN);
    Split3(value, highBits, parts);
    mpfr_clear(value);
    mpfr_free_cache();
}

void CExactMaths::Ln2Split(double multiple, int highBits, double parts[3]) {
    std::lock_guard<std::mutex> lock(s_mutex);
    mpfr_t value;
    mpfr_init2(value, kConstantBits);
    mpfr_const_log2(value, MPFR_RNDN);
    mpfr_mul_d(value, value, multiple, MPFR_RNDN);
    Split3(value, highBits, parts);
    mpfr_clear(value);
    mpfr_free_cache();
}
