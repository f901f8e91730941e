#include "shell/CElidedLabel.h"

#include "tests/shell/ShellTest.h"

#include <QTest>

/** \brief Long status texts lose their middle, never their end, and stay whole underneath. */
class CElidedLabelTest : public QObject {
    Q_OBJECT

private slots:
    void longTextLosesItsMiddleAndKeepsBothEnds() {
        CElidedLabel label;
        const QString text = QStringLiteral(
            "/home/user/scenes/a/very/long/path/live.vsc:21:12: value 'x' is not "
            "a number");
        label.SetText(text);
        label.resize(150, label.sizeHint().height());
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        const QString shown = label.ShownText();
        QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
        QVERIFY(shown.startsWith(QStringLiteral("/ho")));
        QVERIFY(shown.endsWith(QStringLiteral("ber")));
        QCOMPARE(label.text(), text);
        QCOMPARE(label.toolTip(), text);
        // Wide enough, the whole of it.
        label.resize(label.fontMetrics().horizontalAdvance(text) + 20, label.height());
        QCOMPARE(label.ShownText(), text);
        // The label never asks for the room its text would take.
        QVERIFY(label.minimumSizeHint().width() < 60);
    }
};

VEMBLO_SHELL_TEST_MAIN(CElidedLabelTest)

#include "CElidedLabelTest.moc"
