#include "shell/CZoom.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Steps a user can tell apart, doubling every two or three.
constexpr std::array<double, 17> kLadder = {1.0 / 16, 1.0 / 12, 1.0 / 8, 1.0 / 6, 1.0 / 4, 1.0 / 3,
                                            1.0 / 2,  2.0 / 3,  1.0,     1.5,     2.0,     3.0,
                                            4.0,      6.0,      8.0,     12.0,    16.0};

// Factors this close are the same step: a fitted factor may land a hair off one.
constexpr double kSameStep = 1e-9;

}  // namespace

CZoom CZoom::Factor(double factor) {
    if (!std::isfinite(factor)) {
        factor = 1.0;
    }
    return CZoom(false, std::clamp(factor, kMinFactor, kMaxFactor));
}

double CZoom::FactorFor(const QSize& picture, const QSize& viewport) const {
    return m_bFit ? FitFactor(picture, viewport) : m_factor;
}

CZoom CZoom::In(double current) {
    for (const double step : kLadder) {
        if (step > current * (1.0 + kSameStep)) {
            return Factor(step);
        }
    }
    return Factor(kLadder.back());
}

CZoom CZoom::Out(double current) {
    for (auto step = kLadder.rbegin(); step != kLadder.rend(); ++step) {
        if (*step < current * (1.0 - kSameStep)) {
            return Factor(*step);
        }
    }
    return Factor(kLadder.front());
}

double CZoom::FitFactor(const QSize& picture, const QSize& viewport) {
    if (picture.isEmpty() || viewport.isEmpty()) {
        return 1.0;
    }
    const double across = static_cast<double>(viewport.width()) / picture.width();
    const double down = static_cast<double>(viewport.height()) / picture.height();
    // Even a picture thousands of times the view's size shows as something.
    return std::clamp(std::min({across, down, 1.0}), 1e-4, 1.0);
}

QSize CZoom::ScaledSize(const QSize& picture, double factor) {
    if (picture.isEmpty()) {
        return {0, 0};
    }
    // Widgets are at most this large; a picture is shown no larger.
    constexpr double kMaxSide = 16777215.0;
    const auto side = [factor, kMaxSide](int pixels) {
        return static_cast<int>(std::clamp(std::round(pixels * factor), 1.0, kMaxSide));
    };
    return {side(picture.width()), side(picture.height())};
}

QString CZoom::Describe(double factor) const {
    const double percent = factor * 100.0;
    // Whole percentages, except below 10 %, where a whole number says too little.
    const QString number = percent >= 10.0 ? QString::number(std::round(percent), 'f', 0)
                                           : QString::number(percent, 'g', 2);
    return number + (m_bFit ? QStringLiteral(" % (fit)") : QStringLiteral(" %"));
}
