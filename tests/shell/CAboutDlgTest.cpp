/*
 * Opens the about box through the menu, the toolbar and directly, and checks its window flags, its
 * contents and that the main frame is unchanged afterwards. While the box is open it is inspected
 * by a step given to CModalDriver, which copies what it sees into a Seen; the test compares those
 * copies once the box has closed. The driver therefore has to exist before the box is opened.
 */
#include "shell/CAboutDlg.h"

#include "shell/CAppResources.h"
#include "shell/CMainFrame.h"
#include "shell/Resource.h"
#include "tests/shell/ShellTest.h"

#include <QLabel>
#include <QToolBar>

using ShellTest::CModalDriver;
using ShellTest::CRunningApp;

namespace {

// What the about box showed while it was open.
struct Seen {
    // Starts false, so a step that never reached the about box fails the test's first check on
    // Seen.
    bool modal = false;
    QString caption;
    QString text;
    QImage icon;
    // In screen coordinates and with the window frame included, to match the frame's own centre in
    // the test.
    QPoint centre;
};

// The returned step keeps the pointer, so the Seen must outlive the driver that runs it.
CModalDriver::Step LookThenClose(Seen* seen) {
    return [seen](QWidget* modal) {
        auto* box = qobject_cast<CAboutDlg*>(modal);
        // Another modal widget is closed rather than left to block the test; Seen then keeps its
        // defaults and the caller's checks fail.
        if (box == nullptr) {
            modal->close();
            return;
        }
        seen->modal = box->isModal();
        seen->caption = box->windowTitle();
        seen->text = box->GetTextLabel()->text();
        seen->icon = box->GetIconLabel()->pixmap().toImage();
        seen->centre = box->frameGeometry().center();
        // Sent last, because Escape ends the box and everything has to be read before that.
        QTest::keyClick(box, Qt::Key_Escape);
    };
}

}  // namespace

/** \brief The about box, opened as a user does: from the Tools menu and from the toolbar. */
class CAboutDlgTest : public QObject {
    Q_OBJECT

private slots:
    void boxIsFixedWithoutMinimiseOrMaximise() {
        CAboutDlg box;
        const Qt::WindowFlags flags = box.windowFlags();
        // Compares the whole window type, since testFlag(Qt::Dialog) would also accept Qt::Tool,
        // whose value contains the dialog bits.
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
        // Without the customise hint the window manager decorates the box as it likes.
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
    }

    // Qt Test pairs this with the test through the _data suffix and runs the test once per row.
    void aboutOpensTheBoxCentredAndReturnsToTheFrameUnchanged_data() {
        QTest::addColumn<bool>("fromMenu");
        QTest::newRow("Tools menu") << true;
        QTest::newRow("toolbar") << false;
    }

    void aboutOpensTheBoxCentredAndReturnsToTheFrameUnchanged() {
        QFETCH(bool, fromMenu);
        CRunningApp run;
        CMainFrame* frame = run.Frame();
        QVERIFY(frame != nullptr);
        const QString title = frame->windowTitle();
        const QRect geometry = frame->geometry();

        Seen seen;
        CModalDriver driver({LookThenClose(&seen)});
        if (fromMenu) {
            QVERIFY(ShellTest::ClickMenuItem(frame, QStringLiteral("Tools"),
                                             QStringLiteral("About Vemblo...")));
        } else {
            QToolBar* bar = frame->GetCommandBar();
            QTest::mouseClick(bar->widgetForAction(frame->FindCommand(ID_APP_ABOUT)),
                              Qt::LeftButton);
        }
        // Waits for both conditions: the step having run does not by itself mean that the box is
        // gone, and the checks below look at the frame after it has closed.
        QTRY_VERIFY_WITH_TIMEOUT(
            driver.StepsRun() == 1 && QApplication::activeModalWidget() == nullptr, 30000);
        QVERIFY2(driver.Done(), qPrintable(driver.Failure()));

        QVERIFY(seen.modal);
        QCOMPARE(seen.caption, QStringLiteral("About Vemblo"));
        // The program's version, as --version gives it.
        QCOMPARE(seen.text, QStringLiteral("Vemblo Version 1.0.0.1"));
        const QImage appIcon(CAppResources::AppIconPath(32));
        // Without this, a missing icon could leave two null images, which compare equal.
        QVERIFY(!appIcon.isNull());
        QCOMPARE(ShellTest::Rgb(seen.icon), ShellTest::Rgb(appIcon));
        // The two centres are whole pixels and can be off by rounding, so a little slack is
        // allowed: an offset of (1, -1) has length 2 and passes, (2, 1) has length 3 and fails.
        const QPoint offset = seen.centre - frame->frameGeometry().center();
        QVERIFY2(
            offset.manhattanLength() <= 2,
            qPrintable(QStringLiteral("off centre by %1, %2").arg(offset.x()).arg(offset.y())));

        QVERIFY(frame->isVisible());
        QCOMPARE(frame->windowTitle(), title);
        QCOMPARE(frame->geometry(), geometry);
        QCOMPARE(run.Title(), QStringLiteral("Untitled"));
    }

    void boxWithoutParentStillShowsItsContents() {
        CAboutDlg box;
        QCOMPARE(box.windowTitle(), QStringLiteral("About Vemblo"));
        QVERIFY(!box.windowIcon().isNull());
        QVERIFY(!box.GetIconLabel()->pixmap().isNull());
        // Set up before DoModal, which is followed by the check that the driver is done and so
        // needs something to close the box.
        CModalDriver driver({[](QWidget* modal) { modal->close(); }});
        box.DoModal();
        QVERIFY2(driver.Done(), qPrintable(driver.Failure()));
    }
};

VEMBLO_SHELL_TEST_MAIN(CAboutDlgTest)

#include "CAboutDlgTest.moc"
