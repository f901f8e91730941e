#pragma once

#include <QSize>
#include <QString>

/** \brief How large the picture is shown: fitted to the view, or at a fixed factor.
 *
 * Fit never enlarges: a picture smaller than the view is shown at 100 %. Zooming in and out
 * steps along a fixed ladder of factors from wherever the factor is, so a fitted factor of 37 %
 * goes in to 50 % and out to 33 %.
 */
class CZoom {
public:
    /// The smallest and largest factors the ladder reaches.
    static constexpr double kMinFactor = 1.0 / 16.0;
    static constexpr double kMaxFactor = 16.0;

    /// Fitted to the view.
    static CZoom Fit() { return CZoom(true, 1.0); }
    /// At `factor`, held within the ladder's ends.
    static CZoom Factor(double factor);

    bool IsFit() const { return m_bFit; }
    /// The factor for a picture of `picture` pixels in a view of `viewport` pixels.
    double FactorFor(const QSize& picture, const QSize& viewport) const;
    /// The next larger step of the ladder after `current`.
    static CZoom In(double current);
    /// The next smaller step of the ladder before `current`.
    static CZoom Out(double current);

    /// The largest factor at which all of `picture` shows in `viewport`, at most 1.
    static double FitFactor(const QSize& picture, const QSize& viewport);
    /// `picture` shown at `factor`, rounded, at least one pixel each way for a picture.
    static QSize ScaledSize(const QSize& picture, double factor);
    /// Whether a picture shown at `factor` is scaled smoothly (below 100 %) rather than by
    /// repeating pixels.
    static bool IsSmooth(double factor) { return factor < 1.0; }
    /// The factor as the status bar shows it: "100 %", "37 % (fit)".
    QString Describe(double factor) const;

private:
    CZoom(bool fit, double factor) : m_bFit(fit), m_factor(factor) {}

    bool m_bFit;
    double m_factor;
};
