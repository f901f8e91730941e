/*
 * Checks the zoom calculations as plain functions of numbers and sizes, without a window. A CZoom
 * is either a fit, whose factor follows from the picture and the view, or a fixed factor;
 * FactorFor turns both kinds into a number, and ScaledSize turns that number into pixels. In and
 * Out give fixed zooms from whatever factor is current, so a fitted picture can be stepped too.
 */
#include "shell/CZoom.h"

#include "tests/shell/ShellTest.h"

#include <QTest>

#include <limits>

/** \brief The zoom arithmetic: the fitted factor, the ladder's steps, the scaled sizes. */
class CZoomTest : public QObject {
    Q_OBJECT

private slots:
    // The expected factor is the smaller of the two ratios of view to picture, but at most 1. For
    // 2000x3200 in 800x640 the ratios are 0.4 and 0.2, so 0.2 is used and both sides fit.
    void fitShrinksALargePictureAndNeverEnlarges_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("viewport");
        QTest::addColumn<double>("factor");
        QTest::newRow("smaller than the view") << QSize(200, 320) << QSize(800, 600) << 1.0;
        QTest::newRow("exactly the view") << QSize(800, 600) << QSize(800, 600) << 1.0;
        QTest::newRow("too tall") << QSize(2000, 3200) << QSize(800, 640) << 0.2;
        QTest::newRow("too wide") << QSize(4000, 100) << QSize(1000, 600) << 0.25;
        QTest::newRow("one pixel too wide") << QSize(801, 600) << QSize(800, 600) << 800.0 / 801;
        // An empty view, or a default QSize, which is -1 by -1, must give 1.0 and not a zero or
        // negative factor.
        QTest::newRow("no view yet") << QSize(2000, 3200) << QSize(0, 0) << 1.0;
        QTest::newRow("no picture") << QSize() << QSize(800, 600) << 1.0;
        // The plain ratio would be about 9.3e-8; the fit stops at 1e-4, which is still far below
        // the 1/16 at which the ladder for fixed factors ends.
        QTest::newRow("huge picture") << QSize(1 << 30, 1 << 30) << QSize(100, 100) << 1e-4;
    }

    void fitShrinksALargePictureAndNeverEnlarges() {
        QFETCH(QSize, picture);
        QFETCH(QSize, viewport);
        QFETCH(double, factor);
        // QCOMPARE compares doubles with a small relative tolerance, so a difference in the last
        // digits does not fail a row.
        QCOMPARE(CZoom::FitFactor(picture, viewport), factor);
        QCOMPARE(CZoom::Fit().FactorFor(picture, viewport), factor);
        QVERIFY(CZoom::Fit().IsFit());
        // A fixed factor ignores the view.
        QCOMPARE(CZoom::Factor(2.0).FactorFor(picture, viewport), 2.0);
    }

    // Rounding to whole pixels could push a fitted side one pixel past the view, hence the uneven
    // sizes. In the extreme case, 7x5000 in 200x320, the factor is 0.064: the height becomes 320
    // and the width of 0.448 is kept at one pixel.
    void fittedPictureLiesWithinTheView() {
        for (const QSize picture : {QSize(2000, 3200), QSize(901, 1399), QSize(7, 5000)}) {
            for (const QSize viewport : {QSize(200, 320), QSize(1023, 700), QSize(333, 333)}) {
                const QSize shown = CZoom::ScaledSize(picture, CZoom::FitFactor(picture, viewport));
                QVERIFY2(shown.width() <= viewport.width() && shown.height() <= viewport.height(),
                         qPrintable(QStringLiteral("%1x%2 in %3x%4")
                                        .arg(picture.width())
                                        .arg(picture.height())
                                        .arg(viewport.width())
                                        .arg(viewport.height())));
            }
        }
    }

    void inAndOutStepAlongTheLadderFromAnyFactor() {
        struct Case {
            double from;
            double in;
            double out;
        };
        // A factor of 0.5 + 1e-12 counts as being on the step 0.5, so Out gives 1/3; going to 0.5
        // would be a step without visible effect. 40 and 0.001 lie outside the ladder, and both
        // directions bring them to its nearer end.
        const Case cases[] = {
            {1.0, 1.5, 2.0 / 3},
            {0.37, 0.5, 1.0 / 3},             // a fitted factor between steps
            {0.5, 2.0 / 3, 1.0 / 3},          // on a step
            {0.5 + 1e-12, 2.0 / 3, 1.0 / 3},  // a hair off one
            {16.0, 16.0, 12.0},               // the top stays
            {1.0 / 16, 1.0 / 12, 1.0 / 16},   // the bottom stays
            {40.0, 16.0, 16.0},
            {0.001, 1.0 / 16, 1.0 / 16},
        };
        for (const Case& c : cases) {
            // A fit of 100x100 in 10x10 would be 0.1, a value in none of the cases, so these sizes
            // also show that the result no longer depends on the view.
            QCOMPARE(CZoom::In(c.from).FactorFor({100, 100}, {10, 10}), c.in);
            QCOMPARE(CZoom::Out(c.from).FactorFor({100, 100}, {10, 10}), c.out);
            QVERIFY(!CZoom::In(c.from).IsFit());
        }
        // Zooming in all the way and out again ends where it began.
        double factor = 1.0;
        int steps = 0;
        // Ends only because In reaches kMaxFactor itself and does not stop just below it. The
        // steps are counted so that the same number of Out calls has to undo them exactly.
        while (factor < CZoom::kMaxFactor) {
            factor = CZoom::In(factor).FactorFor({}, {});
            ++steps;
        }
        for (int i = 0; i < steps; ++i) {
            factor = CZoom::Out(factor).FactorFor({}, {});
        }
        QCOMPARE(factor, 1.0);
    }

    void factorIsHeldWithinTheLadder() {
        QCOMPARE(CZoom::Factor(100.0).FactorFor({}, {}), CZoom::kMaxFactor);
        QCOMPARE(CZoom::Factor(0.0).FactorFor({}, {}), CZoom::kMinFactor);
        // NaN compares false with both limits, so an ordinary clamp could let it through; it has
        // to become 1.0.
        QCOMPARE(CZoom::Factor(std::numeric_limits<double>::quiet_NaN()).FactorFor({}, {}), 1.0);
    }

    void scaledSizeRoundsAndKeepsAPixel() {
        QCOMPARE(CZoom::ScaledSize({200, 320}, 1.0), QSize(200, 320));
        QCOMPARE(CZoom::ScaledSize({200, 320}, 0.5), QSize(100, 160));
        QCOMPARE(CZoom::ScaledSize({3, 3}, 0.5), QSize(2, 2));
        QCOMPARE(CZoom::ScaledSize({2000, 1}, 0.01), QSize(20, 1));
        QCOMPARE(CZoom::ScaledSize({}, 2.0), QSize(0, 0));
        QCOMPARE(CZoom::ScaledSize({100000, 100000}, 16.0), QSize(1600000, 1600000));
        // 2000000 x 16 is 32000000, which is cut to 16777215. Each side is limited by itself, so
        // the height is still 16 and the proportions are not kept.
        QCOMPARE(CZoom::ScaledSize({2000000, 1}, 16.0), QSize(16777215, 16));
    }

    void smoothBelowOneHundredPercentOnly() {
        QVERIFY(CZoom::IsSmooth(0.99));
        QVERIFY(!CZoom::IsSmooth(1.0));
        QVERIFY(!CZoom::IsSmooth(3.0));
    }

    void describeGivesThePercentage() {
        QCOMPARE(CZoom::Factor(1.0).Describe(1.0), QStringLiteral("100 %"));
        QCOMPARE(CZoom::Factor(1.5).Describe(1.5), QStringLiteral("150 %"));
        // The suffix depends on the kind of zoom and not on the number, so a fit that happens to
        // be 1.0 still says so.
        QCOMPARE(CZoom::Fit().Describe(0.2), QStringLiteral("20 % (fit)"));
        QCOMPARE(CZoom::Fit().Describe(1.0), QStringLiteral("100 % (fit)"));
        QCOMPARE(CZoom::Fit().Describe(1.0 / 3), QStringLiteral("33 % (fit)"));
        // 8.33 keeps one decimal where 33.3 above loses it: at small percentages whole numbers
        // would be too coarse.
        QCOMPARE(CZoom::Factor(1.0 / 12).Describe(1.0 / 12), QStringLiteral("8.3 %"));
    }
};

VEMBLO_SHELL_TEST_MAIN(CZoomTest)

#include "CZoomTest.moc"
