#include "shell/CPictureCanvas.h"

#include "tests/shell/ShellTest.h"

#include <QPainter>
#include <QTest>

namespace {

// A picture whose every pixel differs from its neighbours: a scaling fault shows at once.
QImage Checks(const QSize& size) {
    QImage image(size, QImage::Format_RGB888);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            image.setPixelColor(x, y, QColor((x * 37) % 256, (y * 53) % 256, ((x + y) * 11) % 256));
        }
    }
    return image;
}

QImage Shown(CPictureCanvas& canvas) {
    return ShellTest::Rgb(canvas.grab().toImage());
}

}  // namespace

/** \brief The picture at a factor: its size, its scaling, the kept copy, and rows as they come. */
class CPictureCanvasTest : public QObject {
    Q_OBJECT

private slots:
    void atOneHundredPercentTheVeryPixels() {
        CPictureCanvas canvas;
        const QImage picture = Checks({37, 23});
        canvas.SetPicture(picture);
        QCOMPARE(canvas.size(), QSize(37, 23));
        QCOMPARE(Shown(canvas), picture);
        QVERIFY(!canvas.HasScaledCopy());
    }

    void aboveOneHundredPercentEachPixelIsRepeated() {
        CPictureCanvas canvas;
        const QImage picture = Checks({10, 7});
        canvas.SetPicture(picture);
        canvas.SetFactor(3.0);
        QCOMPARE(canvas.size(), QSize(30, 21));
        const QImage shown = Shown(canvas);
        QVERIFY(canvas.HasScaledCopy());
        for (int y = 0; y < 21; ++y) {
            for (int x = 0; x < 30; ++x) {
                QCOMPARE(shown.pixel(x, y), picture.pixel(x / 3, y / 3));
            }
        }
    }

    void belowOneHundredPercentSmoothAndKeptBetweenPaints() {
        CPictureCanvas canvas;
        QImage picture(200, 100, QImage::Format_RGB888);
        // Alternate black and white columns: smooth scaling to half gives grey, dropping
        // pixels would give black or white.
        for (int x = 0; x < 200; ++x) {
            QPainter(&picture).fillRect(x, 0, 1, 100, x % 2 == 0 ? Qt::black : Qt::white);
        }
        canvas.SetPicture(picture);
        canvas.SetFactor(0.5);
        QCOMPARE(canvas.size(), QSize(100, 50));
        const QImage shown = Shown(canvas);
        const QColor middle = shown.pixelColor(50, 25);
        QVERIFY2(middle.red() > 100 && middle.red() < 155, qPrintable(middle.name()));
        QVERIFY(canvas.HasScaledCopy());
        // A second paint draws from the copy: what it shows is the same.
        QCOMPARE(Shown(canvas), shown);
        // A new factor makes it again.
        canvas.SetFactor(0.25);
        QVERIFY(!canvas.HasScaledCopy());
        QCOMPARE(Shown(canvas).size(), QSize(50, 25));
    }

    void rowsReplaceTheirPartOverThePictureBefore() {
        CPictureCanvas canvas;
        const QImage before = Checks({40, 30});
        canvas.SetPicture(before);
        // A larger render: the old picture at the top-left, the rest the background.
        canvas.Resize({60, 40}, Qt::darkGray);
        QCOMPARE(canvas.size(), QSize(60, 40));
        QCOMPARE(Shown(canvas).copy(0, 0, 40, 30), ShellTest::Rgb(before));
        QCOMPARE(Shown(canvas).pixelColor(50, 35), QColor(Qt::darkGray));
        // Rows 10 to 20 come in: those rows are the new picture's, the rest as before.
        QImage next(60, 40, QImage::Format_RGB888);
        next.fill(QColor(10, 200, 30));
        canvas.CopyRows(next.constBits(), 10, 20);
        const QImage shown = Shown(canvas);
        QCOMPARE(shown.pixelColor(5, 15), QColor(10, 200, 30));
        QCOMPARE(shown.pixelColor(55, 19), QColor(10, 200, 30));
        QCOMPARE(shown.copy(0, 0, 40, 10), ShellTest::Rgb(before).copy(0, 0, 40, 10));
        QCOMPARE(shown.pixelColor(50, 35), QColor(Qt::darkGray));
        // The same size again keeps the picture as it is.
        canvas.Resize({60, 40}, Qt::red);
        QCOMPARE(Shown(canvas), shown);
        // Rows out of range change nothing.
        canvas.CopyRows(next.constBits(), 40, 50);
        canvas.CopyRows(next.constBits(), 5, 5);
        QCOMPARE(Shown(canvas), shown);
    }

    void rowsDuringAZoomUpdateTheKeptCopy() {
        CPictureCanvas canvas;
        QImage black(80, 80, QImage::Format_RGB888);
        black.fill(Qt::black);
        canvas.SetPicture(black);
        canvas.SetFactor(0.5);
        Shown(canvas);
        QVERIFY(canvas.HasScaledCopy());
        QImage white(80, 80, QImage::Format_RGB888);
        white.fill(Qt::white);
        canvas.CopyRows(white.constBits(), 0, 40);
        const QImage shown = Shown(canvas);
        QCOMPARE(shown.pixelColor(20, 5), QColor(Qt::white));
        QCOMPARE(shown.pixelColor(20, 35), QColor(Qt::black));
    }
};

VEMBLO_SHELL_TEST_MAIN(CPictureCanvasTest)

#include "CPictureCanvasTest.moc"
