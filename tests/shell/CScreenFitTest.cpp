#include "shell/CScreenFit.h"

#include "tests/shell/ShellTest.h"

#include <QTest>

namespace {

// A 1600 by 1200 screen with a 32-pixel panel at the top, and a frame with a title bar.
const QRect kScreen(0, 32, 1600, 1168);
const QMargins kFrame(4, 24, 4, 4);

bool Within(const QRect& window, const QMargins& frame, const QRect& area) {
    return area.contains(window.marginsAdded(frame));
}

}  // namespace

/** \brief Keeping the window on a (fake) screen: placing, growing, and what is worth keeping. */
class CScreenFitTest : public QObject {
    Q_OBJECT

private slots:
    void clampKeepsAWindowOnTheScreen_data() {
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("already on it") << QRect(100, 100, 800, 600) << QRect(100, 100, 800, 600);
        QTest::newRow("past the right edge")
            << QRect(1200, 100, 800, 600) << QRect(796, 100, 800, 600);
        QTest::newRow("past the bottom") << QRect(100, 900, 800, 600) << QRect(100, 596, 800, 600);
        QTest::newRow("above the panel") << QRect(100, 0, 800, 600) << QRect(100, 56, 800, 600);
        QTest::newRow("on a screen that is gone")
            << QRect(3000, 2000, 800, 600) << QRect(796, 596, 800, 600);
        QTest::newRow("left of the screen")
            << QRect(-900, 100, 800, 600) << QRect(4, 100, 800, 600);
        // Opening a 900 by 1400 scene: as tall as the screen allows, title bar on it.
        QTest::newRow("taller than the screen")
            << QRect(100, 40, 900, 1400) << QRect(100, 56, 900, 1140);
        QTest::newRow("larger every way")
            << QRect(-50, -50, 5000, 5000) << QRect(4, 56, 1592, 1140);
    }

    void clampKeepsAWindowOnTheScreen() {
        QFETCH(QRect, window);
        QFETCH(QRect, expected);
        const QRect kept = CScreenFit::Clamp(window, kFrame, kScreen);
        QCOMPARE(kept, expected);
        QVERIFY(Within(kept, kFrame, kScreen));
        QVERIFY(CScreenFit::IsReachable(kept, kFrame, {kScreen}));
    }

    void growEnlargesAsFarAsTheScreenAllows() {
        const QRect window(300, 200, 240, 400);
        // A picture that fits: the window grows to it where it is.
        QCOMPARE(CScreenFit::Grow(window, {640, 500}, kFrame, kScreen), QRect(300, 200, 640, 500));
        // One that does not: as large as the screen, moved onto it, never past it.
        const QRect grown = CScreenFit::Grow(window, {2020, 3300}, kFrame, kScreen);
        QCOMPARE(grown.size(), QSize(1592, 1140));
        QVERIFY(Within(grown, kFrame, kScreen));
        // Wider only: it moves left to keep its right edge on the screen.
        QCOMPARE(CScreenFit::Grow(QRect(1000, 100, 240, 400), {900, 300}, kFrame, kScreen),
                 QRect(696, 100, 900, 400));
        // Never smaller than it was.
        QCOMPARE(CScreenFit::Grow(window, {10, 10}, kFrame, kScreen), window);
        // No screen known: grown as asked.
        QCOMPARE(CScreenFit::Grow(window, {2020, 3300}, kFrame, QRect()).size(), QSize(2020, 3300));
    }

    void onlyAReachableGeometryIsWorthKeeping() {
        const QList<QRect> screens = {kScreen, QRect(1600, 0, 1024, 768)};
        struct Case {
            QRect window;
            bool reachable;
        };
        const Case cases[] = {
            {QRect(100, 100, 800, 600), true},
            {QRect(1700, 100, 800, 600), true},    // on the second screen
            {QRect(3000, 2000, 800, 600), false},  // past both
            {QRect(-790, 100, 800, 600), false},   // only ten pixels of title bar show
            {QRect(100, 1300, 800, 600), false},   // under the screen
            {QRect(100, -200, 800, 600), false},   // title bar above the screen
            {QRect(-700, 100, 800, 600), true},    // a hundred pixels of title bar to grab
        };
        for (const Case& c : cases) {
            QVERIFY2(CScreenFit::IsReachable(c.window, kFrame, screens) == c.reachable,
                     qPrintable(QStringLiteral("%1,%2").arg(c.window.x()).arg(c.window.y())));
        }
        QVERIFY(!CScreenFit::IsReachable(QRect(100, 100, 800, 600), kFrame, {}));
    }
};

VEMBLO_SHELL_TEST_MAIN(CScreenFitTest)

#include "CScreenFitTest.moc"
