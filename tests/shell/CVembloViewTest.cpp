/*
 * Compares what the view paints, pixel by pixel, with the 200 by 320 picture that ShellTest traces
 * afresh for each comparison. The pixels come from three sources: grab(), which makes the widget
 * paint again; a screen grab, which reads what is already there; and OnDraw called directly on a
 * memory device context. Widget and screen grabs are first brought to one pixel format by
 * ShellTest::Rgb. Tests about the real window start the application, while those about partial or
 * clipped painting show a CCountingView on its own, so that the number of traces can be read.
 */
#include "shell/CVembloView.h"

#include "platform/CImageDC.h"
#include "shell/CMainFrame.h"
#include "tests/shell/ShellTest.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

using ShellTest::CRunningApp;

namespace {

// Counts the pixels where two images of one size differ.
int DifferingPixels(const QImage& a, const QImage& b) {
    // A negative result makes a comparison with 0 fail on unequal sizes, and keeps the loop from
    // reading outside the smaller image.
    if (a.size() != b.size()) {
        return -1;
    }
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    }
    return n;
}

// The application's view, counting how often it traces the picture.
class CCountingView : public CVembloView {
public:
    // Counts before drawing, so that a call is included even if the base class returns early.
    void OnDraw(CDC* pDC) override {
        ++m_nDraws;
        CVembloView::OnDraw(pDC);
    }

    int m_nDraws = 0;
};

// What the view shows on screen now, without asking it to paint.
QImage Shown(QWidget* view) {
    // grab() would paint the view again, which would raise m_nDraws and could hide a part left
    // wrong on the screen.
    return ShellTest::Rgb(view->screen()->grabWindow(view->winId()).toImage());
}

// The pixels of `shown` where the picture is not and that are not `background`.
int ForeignBackground(const QImage& shown, QRgb background) {
    int foreign = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            // The picture covers x 0 to 199 and y 0 to 319: (199, 319) is skipped, while (200, 0)
            // and (0, 320) must be background.
            if ((x >= 200 || y >= 320) && shown.pixel(x, y) != background) {
                ++foreign;
            }
        }
    }
    return foreign;
}

}  // namespace

/** \brief The view paints the render context's picture at its top-left, every paint afresh. */
class CVembloViewTest : public QObject {
    Q_OBJECT

private slots:
    void viewShowsTheRenderedPictureAtItsTopLeft() {
        CRunningApp run;
        CMainFrame* frame = run.Frame();
        QVERIFY(frame != nullptr);
        QWidget* view = frame->centralWidget();
        // copy() fills whatever lies outside the source with zero pixels, so without this check a
        // view that is too small would be reported as a wrong picture.
        QVERIFY(view->width() >= 200 && view->height() >= 320);

        const QImage grabbed = ShellTest::Rgb(view->grab().toImage());
        const QImage picture = grabbed.copy(0, 0, 200, 320);
        QCOMPARE(DifferingPixels(picture, ShellTest::ReferencePicture()), 0);
    }

    void restOfAWiderViewIsItsBackground() {
        CRunningApp run;
        CMainFrame* frame = run.Frame();
        QVERIFY(frame != nullptr);
        frame->resize(frame->width() + 120, frame->height() + 80);
        QWidget* view = frame->centralWidget();
        // The new size may arrive only after events are processed. Both comparisons are strict so
        // that there is a strip of background to check on the right and at the bottom.
        QTRY_VERIFY(view->width() > 200 && view->height() > 320);

        const QImage grabbed = ShellTest::Rgb(view->grab().toImage());
        const QRgb background = view->palette().color(view->backgroundRole()).rgb();
        int foreign = 0;
        for (int y = 0; y < grabbed.height(); ++y) {
            for (int x = 0; x < grabbed.width(); ++x) {
                if ((x >= 200 || y >= 320) && grabbed.pixel(x, y) != background) {
                    ++foreign;
                }
            }
        }
        QCOMPARE(foreign, 0);
        QCOMPARE(DifferingPixels(grabbed.copy(0, 0, 200, 320), ShellTest::ReferencePicture()), 0);
    }

    void viewShowsTheHeadlessRenderersPicture() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("headless.ppm"));
        QProcess render;
        render.start(QStringLiteral(VEMBLO_RENDER), {QStringLiteral("-o"), path});
        // Allows two minutes. The exit status is checked before the exit code, which means
        // something only after a normal exit.
        QVERIFY(render.waitForFinished(120000));
        QCOMPARE(render.exitStatus(), QProcess::NormalExit);
        QVERIFY2(render.exitCode() == 0, render.readAllStandardError().constData());
        const QImage headless(path);
        // An image that could not be loaded is null and has size 0 by 0, so a missing or
        // unreadable file is caught here.
        QCOMPARE(headless.size(), QSize(200, 320));

        CRunningApp run;
        CMainFrame* frame = run.Frame();
        QVERIFY(frame != nullptr);
        const QImage grabbed = ShellTest::Rgb(frame->centralWidget()->grab().toImage());
        QCOMPARE(DifferingPixels(grabbed.copy(0, 0, 200, 320), ShellTest::Rgb(headless)), 0);
    }

    void windowIsPaintedAtStartUp() {
        CRunningApp run;
        CMainFrame* frame = run.Frame();
        QVERIFY(frame != nullptr);
        QWidget* view = frame->centralWidget();
        // What reached the screen, without asking the view to paint again.
        QTRY_VERIFY(frame->windowHandle() != nullptr && frame->windowHandle()->isExposed());
        // The grab below covers the whole frame, so the view's offset in it is needed. With an
        // offset of (0, 22), for instance, the picture would be compared at rows 22 to 341.
        const QPoint at = view->mapTo(frame, QPoint(0, 0));
        QImage shown;
        // The assignment is part of the condition, so each retry takes a fresh grab until the
        // painted picture has reached the screen.
        QTRY_VERIFY_WITH_TIMEOUT(
            (shown = ShellTest::Rgb(frame->screen()->grabWindow(frame->winId()).toImage()),
             shown.width() >= at.x() + 200 && DifferingPixels(shown.copy(at.x(), at.y(), 200, 320),
                                                              ShellTest::ReferencePicture()) == 0),
            30000);
    }

    void onDrawWithoutDeviceContextWritesNothingAndReturns() {
        CRunningApp run;
        CMainFrame* frame = run.Frame();
        QVERIFY(frame != nullptr);
        auto* view = dynamic_cast<CVembloView*>(frame->centralWidget());
        QVERIFY(view != nullptr);
        // Passes if the call merely returns.
        view->OnDraw(nullptr);
        CImageDC small(50, 40);
        view->OnDraw(&small);
        const QImage expected = ShellTest::ReferencePicture().copy(0, 0, 50, 40);
        // The row length must be given: rows here are 50 * 3 = 150 bytes, while QImage would
        // otherwise assume rows padded to a multiple of four, 152.
        const QImage clipped(small.GetRgb().data(), 50, 40, 50 * 3, QImage::Format_RGB888);
        QCOMPARE(DifferingPixels(clipped, expected), 0);
    }

    void exposedPartsRedrawOnlyWhatTheyTouch() {
        CCountingView view;
        view.resize(800, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The first paint has to be over before the counting starts, or it would be charged to the
        // first case.
        QTRY_VERIFY(view.m_nDraws > 0);
        const QRgb background = view.palette().color(view.backgroundRole()).rgb();

        struct Case {
            QRect exposed;
            int nDraws;  // traces of the picture it costs
        };
        // The rectangles are x, y, width, height. The second starts at x = 200, one past the
        // picture's last column, so it costs no trace. The third spans x 150 to 349 and y 250 to
        // 449, and so meets the picture in x 150 to 199 and y 250 to 319.
        const Case cases[] = {
            {QRect(400, 400, 100, 100), 0},  // clear of the picture: background only
            {QRect(200, 0, 600, 600), 0},    // just right of it
            {QRect(150, 250, 200, 200), 1},  // across its corner
            {QRect(10, 10, 5, 5), 1},        // inside it
        };
        for (const Case& c : cases) {
            const int before = view.m_nDraws;
            // repaint() paints before it returns, whereas update() would only queue a paint and
            // the count below would be read too early.
            view.repaint(c.exposed);
            QCOMPARE(view.m_nDraws - before, c.nDraws);
            const QImage shown = Shown(&view);
            QCOMPARE(shown.size(), QSize(800, 600));
            // The whole window is checked after each partial paint, so damage outside the exposed
            // rectangle is noticed too.
            QCOMPARE(DifferingPixels(shown.copy(0, 0, 200, 320), ShellTest::ReferencePicture()), 0);
            QCOMPARE(ForeignBackground(shown, background), 0);
        }
    }

    void viewSmallerThanThePictureShowsItsTopLeft() {
        CCountingView view;
        view.resize(120, 90);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(view.m_nDraws > 0);
        const QImage grabbed = ShellTest::Rgb(view.grab().toImage());
        // The grab is not cropped, so a view of any size other than 120 by 90 fails as well.
        QCOMPARE(DifferingPixels(grabbed, ShellTest::ReferencePicture().copy(0, 0, 120, 90)), 0);
    }

    // Reports timings without setting a limit, so a slow paint does not fail the test.
    void paintTime() {
        CRunningApp run;
        CMainFrame* frame = run.Frame();
        QVERIFY(frame != nullptr);
        auto* view = dynamic_cast<CVembloView*>(frame->centralWidget());
        QVERIFY(view != nullptr);
        constexpr int kRounds = 5;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < kRounds; ++i) {
            // A new device context for each round, so its construction is part of the measured
            // time.
            CImageDC dc(200, 320);
            view->OnDraw(&dc);
        }
        // Nanoseconds to milliseconds, then the mean: 50,000,000 ns over 5 rounds gives 10 ms.
        const double onDraw = static_cast<double>(clock.nsecsElapsed()) / 1e6 / kRounds;
        clock.restart();
        for (int i = 0; i < kRounds; ++i) {
            // Queued updates would be merged into one paint; repaint() gives one for each round.
            view->repaint();
        }
        const double paint = static_cast<double>(clock.nsecsElapsed()) / 1e6 / kRounds;
        qInfo("OnDraw: %.2f ms; whole paint of the view: %.2f ms (mean of %d)", onDraw, paint,
              kRounds);
    }
};

VEMBLO_SHELL_TEST_MAIN(CVembloViewTest)

#include "CVembloViewTest.moc"
