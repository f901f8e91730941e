/*
 * Starts the application for most tests and reads its main frame back through Qt: menus, toolbar,
 * status bar, shortcuts, ways of closing and saved geometry. FindCommand gives the QAction for a
 * resource id, which is then compared with what the toolbar holds or spied on while input is sent.
 * A CRunningApp lives as long as its scope, so tests about what outlasts a session put it in an
 * inner block and look at QSettings or GetMainWindowMenu afterwards. Effects that come through the
 * event loop are waited for with the QTRY macros.
 */
#include "shell/CMainFrame.h"

#include "platform/CMenu.h"
#include "shell/CSingleDocTemplate.h"
#include "shell/CVembloApp.h"
#include "shell/CVembloView.h"
#include "shell/Resource.h"
#include "tests/shell/ShellTest.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

using ShellTest::CModalDriver;
using ShellTest::CRunningApp;

namespace {

// The menus as a user reads them; an empty text is a separator.
struct MenuCase {
    // Written with the ampersand that marks the mnemonic, since FindMenu compares the text
    // unchanged.
    QString title;
    QStringList items;
};

// Keeps the order of the actions, so one comparison checks wording, order and the places of the
// separators. The menu must not be null.
QStringList ItemTexts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        texts << (action->isSeparator() ? QString() : action->text());
    }
    return texts;
}

// Matches the raw text, so "&Edit" is found and "Edit" is not. Gives null when no title fits,
// which the caller checks before reading the items.
QMenu* FindMenu(CMainFrame* frame, const QString& title) {
    for (QAction* action : frame->menuBar()->actions()) {
        if (action->text() == title) {
            return action->menu();
        }
    }
    return nullptr;
}

}  // namespace

/** \brief The main frame as a user meets it: its menus, toolbar, prompts and shortcuts. */
class CMainFrameTest : public QObject {
    Q_OBJECT

private slots:
    void startUpShowsTheFrameTitledAfterTheNewDocument() {
        CRunningApp run;
        QVERIFY(run.Started());
        CMainFrame* frame = run.Frame();
        QVERIFY(frame != nullptr);
        QVERIFY(frame->isVisible());
        // The [*] is Qt's place for the modified mark: windowTitle returns it as written, while
        // the title bar shows a mark there only when the window is modified.
        QCOMPARE(frame->windowTitle(), QStringLiteral("Untitled[*] - Vemblo"));
        QVERIFY(!frame->isWindowModified());
        QVERIFY(dynamic_cast<CVembloView*>(frame->centralWidget()) != nullptr);
        QVERIFY(!frame->windowIcon().isNull());
    }

    void menuBarHoldsTheEditAndToolsMenusThenTheViewMenu() {
        CRunningApp run;
        CMainFrame* frame = run.Frame();
        QVERIFY(frame != nullptr);
        // With their mnemonics: Alt+E, Alt+T, Alt+V, and a letter for each item.
        const MenuCase cases[] = {
            {QStringLiteral("&Edit"),
             {QStringLiteral("&Undo"), QString(), QStringLiteral("Cu&t"), QStringLiteral("&Copy"),
              QStringLiteral("&Paste")}},
            {QStringLiteral("&Tools"),
             {QStringLiteral("Save &As..."), QStringLiteral("&Export Picture..."), QString(),
              QStringLiteral("&About Vemblo...")}},
            {QStringLiteral("&View"),
             {QStringLiteral("&Stop Render"), QStringLiteral("&Reload"), QString(),
              QStringLiteral("Zoom &In"), QStringLiteral("Zoom &Out"),
              QStringLiteral("&Actual Size"), QStringLiteral("&Fit to Window"), QString(),
              QStringLiteral("Recent &Files")}},
        };
        QStringList titles;
        for (const QAction* action : frame->menuBar()->actions()) {
            titles << action->text();
        }
        // Comparing the whole list also rules out an extra menu, which the loop over the expected
        // ones would miss.
        QCOMPARE(titles, (QStringList{QStringLiteral("&Edit"), QStringLiteral("&Tools"),
                                      QStringLiteral("&View")}));
        for (const MenuCase& c : cases) {
            QMenu* menu = FindMenu(frame, c.title);
            QVERIFY2(menu != nullptr, qPrintable(c.title));
            QCOMPARE(ItemTexts(menu), c.items);
        }
    }

    // Goes by id and not by menu, so it also covers commands that stand in none of the three
    // menus: New, Open, Save and Exit. An empty prompt in the table means that the command must
    // have none.
    void commandsCarryTheAcceleratorTableAndTheirPrompts() {
        CRunningApp run;
        CMainFrame* frame = run.Frame();
        QVERIFY(frame != nullptr);
        struct Case {
            unsigned id;
            QKeySequence shortcut;
            QString prompt;
            bool enabled;
        };
        const Case cases[] = {
            {ID_FILE_NEW, QKeySequence(QStringLiteral("Ctrl+N")), QString(), true},
            {ID_FILE_OPEN, QKeySequence(QStringLiteral("Ctrl+O")), QString(), true},
            {ID_FILE_SAVE, QKeySequence(QStringLiteral("Ctrl+S")), QString(), true},
            {ID_FILE_SAVE_AS, QKeySequence(QStringLiteral("Ctrl+Shift+S")),
             QStringLiteral("Save the active document with a new name"), true},
            {ID_FILE_EXPORT, QKeySequence(QStringLiteral("Ctrl+E")),
             QStringLiteral("Save the picture on view as a PNG image"), true},
            {ID_APP_EXIT, QKeySequence(QStringLiteral("Ctrl+Q")),
             QStringLiteral("Quit the application; prompts to save documents"), true},
            {ID_EDIT_UNDO, QKeySequence(QStringLiteral("Ctrl+Z")),
             QStringLiteral("Undo the last action"), false},
            {ID_EDIT_CUT, QKeySequence(QStringLiteral("Ctrl+X")),
             QStringLiteral("Cut the selection and put it on the Clipboard"), false},
            {ID_EDIT_COPY, QKeySequence(QStringLiteral("Ctrl+C")),
             QStringLiteral("Copy the selection and put it on the Clipboard"), false},
            {ID_EDIT_PASTE, QKeySequence(QStringLiteral("Ctrl+V")),
             QStringLiteral("Insert Clipboard contents"), false},
            {ID_APP_ABOUT, QKeySequence(),
             QStringLiteral("Display program information, version number and copyright"), true},
            // The view's commands: none applies to the built-in picture.
            {ID_VIEW_STOP_RENDER, QKeySequence(Qt::Key_Escape),
             QStringLiteral("Stop the render under way; what is drawn stays"), false},
            {ID_VIEW_RELOAD, QKeySequence(Qt::Key_F5),
             QStringLiteral("Read the scene file again and render it"), false},
            {ID_VIEW_ZOOM_IN, QKeySequence(QStringLiteral("Ctrl++")),
             QStringLiteral("Show the picture larger"), false},
            {ID_VIEW_ZOOM_OUT, QKeySequence(QStringLiteral("Ctrl+-")),
             QStringLiteral("Show the picture smaller"), false},
            {ID_VIEW_ZOOM_ACTUAL, QKeySequence(QStringLiteral("Ctrl+0")),
             QStringLiteral("Show the picture at its own size, one pixel for a pixel"), false},
            {ID_VIEW_ZOOM_FIT, QKeySequence(Qt::Key_F),
             QStringLiteral("Show the whole picture in the window"), false},
        };
        for (const Case& c : cases) {
            QAction* action = frame->FindCommand(c.id);
            // The number is printed because the table has no names, and a null action ends the
            // test before it is used.
            QVERIFY2(action != nullptr, qPrintable(QString::number(c.id)));
            QCOMPARE(action->shortcut(), c.shortcut);
            QCOMPARE(action->statusTip(), c.prompt);
            QCOMPARE(action->isEnabled(), c.enabled);
        }
    }

    void toolbarHasFourButtonsWithTooltipsPromptsAndImages() {
        CRunningApp run;
        CMainFrame* frame = run.Frame();
        QVERIFY(frame != nullptr);
        QToolBar* bar = frame->GetCommandBar();
        QVERIFY(bar != nullptr && bar->isVisible());
        QCOMPARE(bar->iconSize(), QSize(16, 16));
        struct Case {
            unsigned id;
            QString tooltip;
        };
        const Case cases[] = {{ID_EDIT_CUT, QStringLiteral("Cut")},
                              {ID_EDIT_COPY, QStringLiteral("Copy")},
                              {ID_EDIT_PASTE, QStringLiteral("Paste")},
                              {ID_APP_ABOUT, QStringLiteral("About")}};
        const QList<QAction*> actions = bar->actions();
        // Has to hold before the loop, which indexes both lists up to 3.
        QCOMPARE(actions.size(), 4);
        for (int i = 0; i < 4; ++i) {
            QAction* action = actions[i];
            // The button must carry the very action that FindCommand gives, not a copy with the
            // same text, so that enabling and triggering the command reach both.
            QCOMPARE(action, frame->FindCommand(cases[i].id));
            QCOMPARE(action->toolTip(), cases[i].tooltip);
            QVERIFY(!action->statusTip().isEmpty());
            QVERIFY(!action->icon().isNull());
            QCOMPARE(action->icon().pixmap(16, 16).size(), QSize(16, 16));
            auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
            QVERIFY(button != nullptr);
            QCOMPARE(button->toolTip(), cases[i].tooltip);
        }

        // The bar is part of the frame: no menu offers to hide it.
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(2, 2),
                                     bar->mapToGlobal(QPoint(2, 2)));
        // The event is handled within sendEvent; the short wait gives a popup time to appear. By
        // default a QMainWindow answers a right click on a toolbar with a menu that can hide it.
        QApplication::sendEvent(bar, &rightClick);
        QTest::qWait(50);
        QVERIFY(QApplication::activePopupWidget() == nullptr);
        QVERIFY(bar->isVisible());
    }

    void frameOwnsTheSevenTooltipTexts() {
        CRunningApp run;
        CMainFrame* frame = run.Frame();
        QVERIFY(frame != nullptr);
        // The order counts, as the arrays are compared entry by entry. Entries without an
        // initialiser would be empty strings, so a larger kToolTipCount needs its new texts added
        // here.
        const std::array<QString, CMainFrame::kToolTipCount> expected = {
            QStringLiteral("New"),  QStringLiteral("File"), QStringLiteral("Help"),
            QStringLiteral("Cut"),  QStringLiteral("Copy"), QStringLiteral("Paste"),
            QStringLiteral("About")};
        QCOMPARE(frame->GetToolTips(), expected);
    }

    void loadResourceStringGivesEmptyForAMissingId() {
        QCOMPARE(CMainFrame::LoadResourceString(AFX_IDS_IDLEMESSAGE), QStringLiteral("Ready"));
        QCOMPARE(CMainFrame::LoadResourceString(IDS_SAVE), QStringLiteral("Save"));
        // ID_FILE_NEW is a real command but has no string, which fits its empty prompt in the
        // command table above. No CRunningApp is made here, so the lookup has to work without a
        // frame.
        QCOMPARE(CMainFrame::LoadResourceString(ID_FILE_NEW), QString());
        QCOMPARE(CMainFrame::LoadResourceString(1), QString());
    }

    void statusBarShowsReadyAndTheHoveredButtonsPrompt() {
        CRunningApp run;
        CMainFrame* frame = run.Frame();
        QVERIFY(frame != nullptr);
        QCOMPARE(frame->GetIdleLabel()->text(), QStringLiteral("Ready"));
        QVERIFY(frame->GetIdleLabel()->isVisible());
        // Ready is the text of a label and not a status bar message, so the current message is
        // empty while nothing is hovered.
        QVERIFY(frame->statusBar()->currentMessage().isEmpty());

        QToolBar* bar = frame->GetCommandBar();
        QWidget* about = bar->widgetForAction(frame->FindCommand(ID_APP_ABOUT));
        // Entering the button makes Qt send the action's status tip to the status bar, and leaving
        // it for the view clears the tip again. Both arrive through the event loop, hence the
        // waiting checks.
        QTest::mouseMove(about);
        QTRY_COMPARE(frame->statusBar()->currentMessage(),
                     QStringLiteral("Display program information, version number and copyright"));
        QTest::mouseMove(frame->centralWidget());
        QTRY_VERIFY(frame->statusBar()->currentMessage().isEmpty());
        // A QStatusBar can hide its ordinary widgets behind a passing message, so the label is
        // looked at again once the message has gone.
        QVERIFY(frame->GetIdleLabel()->isVisible());
    }

    void editCommandsAreDisabledAndInertFromMenuToolbarAndShortcut() {
        CRunningApp run;
        CMainFrame* frame = run.Frame();
        QVERIFY(frame != nullptr);
        const unsigned ids[] = {ID_EDIT_UNDO, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE};
        const Qt::Key keys[] = {Qt::Key_Z, Qt::Key_X, Qt::Key_C, Qt::Key_V};
        // Held by pointer because a QSignalSpy cannot be copied into a list. The spies are set
        // before any input, so one count at the end covers shortcuts, menu items and buttons
        // together.
        QList<QSignalSpy*> spies;
        for (unsigned id : ids) {
            spies << new QSignalSpy(frame->FindCommand(id), &QAction::triggered);
        }
        // Built without steps, as no dialog is expected; its Failure text is checked after all the
        // input has been sent.
        CModalDriver nothingOpens({});

        for (Qt::Key key : keys) {
            QTest::keyClick(frame, key, Qt::ControlModifier);
        }
        const QString texts[] = {QStringLiteral("Undo"), QStringLiteral("Cut"),
                                 QStringLiteral("Copy"), QStringLiteral("Paste")};
        for (const QString& text : texts) {
            QVERIFY(ShellTest::ClickMenuItem(frame, QStringLiteral("Edit"), text));
            QTest::qWait(50);
            // Clicking a disabled item leaves a QMenu open, so it is closed here before the next
            // item is tried.
            if (QWidget* popup = QApplication::activePopupWidget(); popup != nullptr) {
                popup->close();
            }
        }
        // Undo is left out because the toolbar has no button for it, and widgetForAction would
        // give null.
        for (unsigned id : {ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE}) {
            QWidget* button = frame->GetCommandBar()->widgetForAction(frame->FindCommand(id));
            QVERIFY(!button->isEnabled());
            QTest::mouseClick(button, Qt::LeftButton);
        }
        // Lets anything the clicks have queued run first, so that a late trigger would still be
        // counted.
        QTest::qWait(100);
        for (QSignalSpy* spy : spies) {
            QCOMPARE(spy->count(), 0);
        }
        qDeleteAll(spies);
        QVERIFY2(nothingOpens.Failure().isEmpty(), qPrintable(nothingOpens.Failure()));
        QVERIFY(frame->isVisible());
        QCOMPARE(run.Title(), QStringLiteral("Untitled"));
    }

    void ctrlQClosesTheWindowWithoutAsking() {
        CRunningApp run;
        CMainFrame* frame = run.Frame();
        QVERIFY(frame != nullptr);
        // The new document is unmodified, so quitting has nothing to ask. The driver is in place
        // before the key is pressed, since a modal dialog could hold up keyClick until it was
        // answered.
        CModalDriver nothingOpens({});
        QTest::keyClick(frame, Qt::Key_Q, Qt::ControlModifier);
        QTRY_VERIFY(!frame->isVisible());
        QVERIFY2(nothingOpens.Failure().isEmpty(), qPrintable(nothingOpens.Failure()));
    }

    void closeButtonClosesTheWindow() {
        CRunningApp run;
        CMainFrame* frame = run.Frame();
        QVERIFY(frame != nullptr);
        auto* button =
            qobject_cast<QToolButton*>(frame->menuBar()->cornerWidget(Qt::TopRightCorner));
        QVERIFY(button != nullptr && button->isVisible());
        // The button works through the frame's own close action, so the prompt checked below
        // belongs to the same command.
        QCOMPARE(button->defaultAction(), frame->GetCloseAction());
        QCOMPARE(button->toolTip(), QStringLiteral("Close"));
        QCOMPARE(frame->GetCloseAction()->statusTip(),
                 QStringLiteral("Close the active window and prompts to save the documents"));
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(!frame->isVisible());
    }

    void closingKeepsTheGeometryForTheNextStart() {
        QRect closedAt;
        {
            CRunningApp run;
            CMainFrame* frame = run.Frame();
            QVERIFY(frame != nullptr);
            // Changes the size from the default, so a second start that ignored the settings could
            // not match by chance.
            frame->resize(frame->width() + 37, frame->height() + 23);
            closedAt = frame->geometry();
            frame->close();
        }
        // Looked at only after the first application has gone. A QSettings without arguments goes
        // by the names set on QCoreApplication, so these checks pin down the file that the
        // geometry is kept in.
        QSettings settings;
        QCOMPARE(settings.organizationName(), QStringLiteral("vemblo"));
        QCOMPARE(settings.applicationName(), QStringLiteral("Vemblo"));
        QVERIFY(settings.fileName().endsWith(QStringLiteral("/config/vemblo/Vemblo.conf")));
        QVERIFY(settings.contains(QStringLiteral("MainFrame/geometry")));
        CRunningApp again;
        QVERIFY(again.Frame() != nullptr);
        // Only the size is compared, since a window manager may choose the position.
        QCOMPARE(again.Frame()->size(), closedAt.size());
    }

    void geometryOffTheScreenIsNeitherRestoredNorKept() {
        QScreen* screen = QGuiApplication::primaryScreen();
        QVERIFY(screen != nullptr);
        const QRect available = screen->availableGeometry();
        struct Case {
            const char* name;
            QRect saved;
        };
        // right() is the last column of the area: with 1920 columns from 0, the first case starts
        // at 1919 + 2000 = 3919. The second ends at about y = -2600, well above the top. The third
        // is three times as wide and twice as high as the area, so moving it cannot be enough.
        const Case cases[] = {
            {"on a screen that is gone", QRect(available.right() + 2000, 100, 300, 400)},
            {"above the screen", QRect(50, -3000, 300, 400)},
            {"larger than the screen", QRect(0, 0, available.width() * 3, available.height() * 2)},
        };
        for (const Case& c : cases) {
            // A geometry as an earlier session on another screen layout would have kept.
            {
                // This widget is never shown; it only makes a saveGeometry value in the format a
                // window restores. The value has to be in the settings before the application
                // below starts.
                QWidget elsewhere;
                elsewhere.setGeometry(c.saved);
                QSettings().setValue(QStringLiteral("MainFrame/geometry"),
                                     elsewhere.saveGeometry());
            }
            CRunningApp run;
            CMainFrame* frame = run.Frame();
            QVERIFY(frame != nullptr);
            // Placed before its frame is drawn, then kept on the screen with it.
            QTRY_VERIFY(available.contains(frame->frameGeometry()));
            // Read again after the wait, so that a failure names the case with the rectangle and
            // the screen size it was held against.
            const QRect at = frame->frameGeometry();
            QVERIFY2(available.contains(at), qPrintable(QStringLiteral("%1: %2,%3 %4x%5 in %6x%7")
                                                            .arg(c.name)
                                                            .arg(at.x())
                                                            .arg(at.y())
                                                            .arg(at.width())
                                                            .arg(at.height())
                                                            .arg(available.width())
                                                            .arg(available.height())));
            frame->close();
        }

        // A window the user moved off the screen: its geometry is not kept for the next start.
        QSettings().remove(QStringLiteral("MainFrame/geometry"));
        {
            CRunningApp run;
            // With the key removed there is nothing to restore, and this close writes the geometry
            // that the later one must leave alone.
            run.Frame()->close();
        }
        const QByteArray kept =
            QSettings().value(QStringLiteral("MainFrame/geometry")).toByteArray();
        // Without this check two empty values would compare equal below and prove nothing.
        QVERIFY(!kept.isEmpty());
        {
            CRunningApp run;
            // The top left corner goes 500 beyond the last column and row, so no part of the
            // window stays in the available area.
            run.Frame()->move(available.right() + 500, available.bottom() + 500);
            run.Frame()->close();
        }
        // The same bytes as before: closing off the screen has neither overwritten the value nor
        // removed it.
        QCOMPARE(QSettings().value(QStringLiteral("MainFrame/geometry")).toByteArray(), kept);
    }

    void menuOfTheMainWindowIsReachableFromTheCore() {
        CRunningApp run;
        CMainFrame* frame = run.Frame();
        QVERIFY(frame != nullptr);
        CMenu* menu = GetMainWindowMenu();
        QVERIFY(menu != nullptr);
        // Positions count from 0 in the order of the menu bar: 0 is Edit, 1 is Tools, 2 is View.
        QAction* tools = frame->menuBar()->actions().at(1);
        tools->setEnabled(false);
        menu->EnableItemByPosition(1);
        QVERIFY(tools->isEnabled());
        menu->EnableItemByPosition(4);  // past the menus: nothing happens
        // Nothing is compared after these two calls; they pass by returning without a crash.
        menu->EnableItemByPosition(-1);
    }

    void menuOfTheMainWindowIsGoneWithTheApplication() {
        {
            CRunningApp run;
            QVERIFY(GetMainWindowMenu() != nullptr);
        }
        // The pointer has to be cleared when the application goes, or a later caller would reach a
        // menu that no longer exists.
        QVERIFY(GetMainWindowMenu() == nullptr);
    }
};

// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
VEMBLO_SHELL_TEST_MAIN(CMainFrameTest)

#include "CMainFrameTest.moc"
