/*
 * Adds a light's diffuse, specular and mirror terms to three colour levels, calling pow only where
 * its value may still show after rounding to single precision. Add computes the powers not left
 * open, then runs Sum with the open ones at 0 and at their bounds, and SameSingles compares the
 * two ends. Equal ends go straight to Store; otherwise another power is computed and the rest is
 * tried again or summed in full. The switch kept here is not read by Add: whoever fills in the
 * terms decides which are open.
 */
#include "render/CShadingSum.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>

#include "maths/CCorrectMaths.h"

namespace {

using SPowerTerm = CShadingSum::SPowerTerm;

struct SLevels {
    double m_red;
    double m_green;
    double m_blue;
};

double Power(const SPowerTerm& term) {
    return CCorrectMaths::Pow(term.m_cosine, term.m_exponent);
}

// The levels with `diffusePower` and `specularPower` in place of the two pows, operation for
// operation as shading computes them.
[[gnu::always_inline]] inline SLevels Sum(const double levels[3], const SPowerTerm& diffuse,
                                          double diffusePower, const SPowerTerm& specular,
                                          double specularPower, const double* mirror) {
    // Double sums depend on their order, so the low, high and final sums all go through these same
    // steps; otherwise equal ends would say nothing about the sum between them.
    double red = levels[0];
    double green = levels[1];
    double blue = levels[2];
    // Skipped, not added as zero: a level of −0 plus +0 would become +0 and change its bits.
    if (diffuse.m_bAdded) {
        const double f = diffuse.m_factor * diffusePower;
        red += diffuse.m_weight[0] * f;
        green += diffuse.m_weight[1] * f;
        blue += diffuse.m_weight[2] * f;
    }
    if (specular.m_bAdded) {
        const double f = specular.m_factor * specularPower;
        red += specular.m_weight[0] * f;
        green += specular.m_weight[1] * f;
        blue += specular.m_weight[2] * f;
    }
    if (mirror != nullptr) {
        red += mirror[0];
        green += mirror[1];
        blue += mirror[2];
    }
    return SLevels{red, green, blue};
}

std::uint32_t SingleBits(double level) {
    // Compared as bits, since == takes −0 and +0 as equal. Levels 0.5 and 0.500000001 give the
    // same bits, as both narrow to 0.5.
    return std::bit_cast<std::uint32_t>(static_cast<float>(level));
}

// Whether the two ends narrow to the same single-precision numbers, none of them NaN.
[[gnu::always_inline]] inline bool SameSingles(const SLevels& low, const SLevels& high) {
    return SingleBits(low.m_red) == SingleBits(high.m_red) &&
           SingleBits(low.m_green) == SingleBits(high.m_green) &&
           SingleBits(low.m_blue) == SingleBits(high.m_blue) &&
           !std::isnan(static_cast<float>(low.m_red)) &&
           !std::isnan(static_cast<float>(low.m_green)) &&
           !std::isnan(static_cast<float>(low.m_blue));
}

void Store(const SLevels& from, double levels[3]) {
    levels[0] = from.m_red;
    levels[1] = from.m_green;
    levels[2] = from.m_blue;
}

// Keeps both corners extreme when two powers are open. If diffuse could add up to 0.5 and specular
// take away up to 0.5, both corners would give 0, yet diffuse alone could give 0.5. A NaN fails
// these tests too.
bool NonNegative(const SPowerTerm& term) {
    return term.m_factor >= 0.0 && term.m_weight[0] >= 0.0 && term.m_weight[1] >= 0.0 &&
           term.m_weight[2] >= 0.0;
}

}  // namespace

std::atomic<bool> CShadingSum::s_bBoundsUsed = true;

void CShadingSum::Add(double levels[3], const SPowerTerm& diffuse, const SPowerTerm& specular,
                      const double* mirror) {
    bool diffuseOpen = diffuse.m_bAdded && diffuse.m_bOpen;
    bool specularOpen = specular.m_bAdded && specular.m_bOpen;
    const double diffuseBound = diffuse.m_upper;
    const double specularBound = specular.m_upper;
    // A power left open is known only to lie in [0, its bound]; the rest are computed.
    double diffusePower = diffuse.m_bAdded && !diffuseOpen ? Power(diffuse) : 0.0;
    double specularPower = specular.m_bAdded && !specularOpen ? Power(specular) : 0.0;
    if (diffuseOpen && specularOpen) {
        if (NonNegative(diffuse) && NonNegative(specular)) {
            const SLevels low = Sum(levels, diffuse, 0.0, specular, 0.0, mirror);
            const SLevels high =
                Sum(levels, diffuse, diffuseBound, specular, specularBound, mirror);
            if (SameSingles(low, high)) {
                // The low sum stands for the full one in single precision only; its doubles may
                // differ.
                Store(low, levels);
                return;
            }
        }
        // The power that may add more is the likelier to matter: it is computed, and the
        // other tried alone.
        if (diffuse.m_factor * diffuseBound >= specular.m_factor * specularBound) {
            diffusePower = Power(diffuse);
            diffuseOpen = false;
        } else {
            // Factors 0.7 and 0.3 with bounds 0.1 and 0.9 compare 0.07 with 0.27, so specular is
            // computed and diffuse tried alone.
            specularPower = Power(specular);
            specularOpen = false;
        }
    }
    // At most one term is open from here on. With a single unknown, each channel only rises or
    // only falls, so the ends enclose it whatever the signs of the weights.
    if (diffuseOpen) {
        const SLevels low = Sum(levels, diffuse, 0.0, specular, specularPower, mirror);
        const SLevels high = Sum(levels, diffuse, diffuseBound, specular, specularPower, mirror);
        if (SameSingles(low, high)) {
            Store(low, levels);
            return;
        }
        diffusePower = Power(diffuse);
    } else if (specularOpen) {
        const SLevels low = Sum(levels, diffuse, diffusePower, specular, 0.0, mirror);
        const SLevels high = Sum(levels, diffuse, diffusePower, specular, specularBound, mirror);
        if (SameSingles(low, high)) {
            Store(low, levels);
            return;
        }
        specularPower = Power(specular);
    }
    Store(Sum(levels, diffuse, diffusePower, specular, specularPower, mirror), levels);
}

void CShadingSum::SetBoundsUsed(bool used) {
    s_bBoundsUsed.store(used, std::memory_order_relaxed);
}
