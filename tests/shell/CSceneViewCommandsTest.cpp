/*
 * Drives the whole application the way a user does, with keys, menus, the wheel and changed files,
 * and reads the outcome from the scene view, its canvas and the status bar. A test usually writes
 * a scene file, starts an application on it and waits for the finished picture before it acts.
 * Reading and rendering go on while events are handled, so their results are polled with a time
 * limit, while the effect of a key is often checked at once. The tests share one temporary
 * directory and the stored settings, so each scene file has its own name and stored state that
 * matters is cleared first.
 */
#include "shell/CSceneView.h"

#include "render/CBuiltInScene.h"
#include "render/CScene.h"
#include "scenefile/CSceneWriter.h"
#include "shell/CErrorPanel.h"
#include "shell/CMainFrame.h"
#include "shell/CPictureCanvas.h"
#include "shell/CRecentFiles.h"
#include "shell/CVembloApp.h"
#include "shell/CVembloView.h"
#include "shell/Resource.h"
#include "tests/shell/ShellTest.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QWheelEvent>

using ShellTest::CModalDriver;
using ShellTest::CRunningApp;
using ShellTest::Drive;

namespace {

// A scene whose picture has `width` × `height` pixels: a ball over a floor, quick to trace.
QByteArray Scene(int width, int height) {
    return QStringLiteral(R"(picture { width %1  height %2  background 20 30 60 }
light   { position -65 50 100  colour 255 255 255 }
sphere  { centre 0 0 0  radius 30  colour 220 100 100 }
plane   { equation 0 1 0 -40  tiles  colour 150 175 150 }
)")
        .arg(width)
        .arg(height)
        .toUtf8();
}

// Seconds of work in quick rows, as in the scene view's own tests.
const QByteArray kSceneLong = R"(picture { width 100  height 120000  background 175 200 255 }
light { position -65 -100 -50  colour 255 255 255 }
plane { equation 0 0 1 -100  colour 40 40 50  ambient 0.05  diffuse 0.1  diffuse_exponent 1
        specular 0  specular_exponent 1  reflectance 0.92 }
plane { equation 0 0 -1 -150  colour 40 50 40  ambient 0.05  diffuse 0.1  diffuse_exponent 1
        specular 0  specular_exponent 1  reflectance 0.92 }
sphere { centre 15 10 20  radius 25  colour 220 100 100  reflectance 0.2 }
)";

bool WriteFile(const QString& path, const QByteArray& bytes) {
    // The file closes when the function returns, so a caller that goes on to press a key or start
    // the application has let go of it. A short write counts as a failure.
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QByteArray Contents(const QString& path) {
    // The marker keeps a file that is absent apart from one that is empty: the save test below
    // expects an empty file and would otherwise pass when nothing was written.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Null also when the central widget is of another class, such as the CVembloView of the built-in
// picture, so tests can wait for this to become non-null to see the view change.
CSceneView* SceneView(CMainFrame* frame) {
    return frame != nullptr ? dynamic_cast<CSceneView*>(frame->centralWidget()) : nullptr;
}

QString StatusText(CMainFrame* frame, const char* name) {
    // The label is found by its object name. A label that is absent or hidden gives an empty
    // string, so a comparison with a real text fails instead of crashing.
    auto* label = frame->statusBar()->findChild<QLabel*>(QString::fromLatin1(name));
    return label != nullptr && label->isVisible() ? label->text() : QString();
}

bool Enabled(CMainFrame* frame, unsigned id) {
    // A command that the frame does not know counts as disabled.
    QAction* action = frame->FindCommand(id);
    return action != nullptr && action->isEnabled();
}

// Whether the whole picture shows in the view, without scroll bars.
bool ShownWhole(CSceneView* view) {
    // The canvas has the size of the picture after zooming, so this compares what is drawn, not
    // the scene's own size: 160 × 120 at 200 % needs a viewport of at least 320 × 240.
    const QSize viewport = view->GetScrollArea()->viewport()->size();
    const QSize shown = view->GetCanvas()->size();
    return shown.width() <= viewport.width() && shown.height() <= viewport.height();
}

QRect Available(QWidget* window) {
    // The screen the window is on now, less what the desktop keeps for itself, such as a task bar.
    return window->screen()->availableGeometry();
}

}  // namespace

/** \brief The scene view's commands, from their keys and menus: stop, reload, the zoom, copy,
 * the recent files; and the window growing with the picture, never past the screen. */
class CSceneViewCommandsTest : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so files written by one test are still there in the next;
    // it is deleted with its contents at the end.
    QTemporaryDir m_dir;

    QString Path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void escapeStopsTheRenderAndKeepsWhatIsDrawn() {
        const QString path = Path(QStringLiteral("stop.vsc"));
        QVERIFY(WriteFile(path, kSceneLong));
        CRunningApp run({path});
        CMainFrame* frame = run.Frame();
        CSceneView* view = SceneView(frame);
        QVERIFY(view != nullptr && view->IsRendering());
        QVERIFY(Enabled(frame, ID_VIEW_STOP_RENDER));
        QCOMPARE(StatusText(frame, "renderStatus"), QStringLiteral("Rendering..."));
        // Some bands first: they show before the render ends.
        const QRgb untouched = view->GetCanvas()->GetPicture().pixel(50, 119999);
        // The last of the 120000 rows is far from drawn, so its pixel stands for the undrawn
        // background. Once the top row differs from it, a band has reached the canvas. The polling
        // runs the event loop meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(view->GetCanvas()->GetPicture().pixel(50, 0) != untouched, 5000);
        QVERIFY(view->IsRendering());

        QTest::keyClick(frame, Qt::Key_Escape);
        // No waiting here: the stop has to take effect within the key press itself.
        QVERIFY(!view->IsRendering());
        QVERIFY(!Enabled(frame, ID_VIEW_STOP_RENDER));
        QVERIFY(StatusText(frame, "renderStatus").startsWith(QStringLiteral("Render stopped at ")));
        // No picture was finished: nothing to copy or to export, but the bands drawn stay.
        QVERIFY(!view->HasPicture());
        QVERIFY(!Enabled(frame, ID_EDIT_COPY));
        QVERIFY(view->GetCanvas()->GetPicture().pixel(50, 0) != untouched);
        // Reload starts it again, once the file is read again off the window's thread.
        QVERIFY(Enabled(frame, ID_VIEW_RELOAD));
        QTest::keyClick(frame, Qt::Key_F5);
        // The read comes first, so the render cannot be expected right after the key. It is
        // stopped again below because finishing this scene would take far too long.
        QTRY_VERIFY_WITH_TIMEOUT(view->IsRendering(), 10000);
        QTest::keyClick(frame, Qt::Key_Escape);
        QVERIFY(!view->IsRendering());
    }

    void reloadRendersAgainAndKeepsThePictureUnderTheNewOne() {
        const QString path = Path(QStringLiteral("reload.vsc"));
        QVERIFY(WriteFile(path, Scene(160, 120)));
        CRunningApp run({path});
        CMainFrame* frame = run.Frame();
        CSceneView* view = SceneView(frame);
        QTRY_VERIFY_WITH_TIMEOUT(view->HasPicture() && !view->IsRendering(), 30000);
        // Accepts a text such as "0.412 s on 8 threads, 485030 rays/s", and also the singular "1
        // thread" on a machine that renders with one.
        QVERIFY(
            QRegularExpression(QStringLiteral("^\\d+\\.\\d{3} s on \\d+ threads?, \\d+ rays/s$"))
                .match(StatusText(frame, "renderStatus"))
                .hasMatch());
        const QImage before = view->GetPicture();

        // Unchanged, F5 renders it again all the same.
        const std::uint64_t renders = view->GetRendersStarted();
        QTest::keyClick(frame, Qt::Key_F5);
        // The counter is what proves a new render, as the picture comes out the same. It is
        // awaited before IsRendering, which is still false just after the key and would end the
        // wait too early.
        QTRY_VERIFY_WITH_TIMEOUT(view->GetRendersStarted() == renders + 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!view->IsRendering(), 30000);
        QCOMPARE(view->GetPicture(), before);

        // A larger scene: until its bands come, the picture before shows at the top-left.
        QVERIFY(WriteFile(path, kSceneLong));
        QTest::keyClick(frame, Qt::Key_F5);
        QTRY_VERIFY_WITH_TIMEOUT(view->IsRendering(), 10000);
        QCOMPARE(view->GetCanvas()->GetPicture().size(), QSize(100, 120000));
        // Only the part common to both pictures can be compared: the old one is 160 × 120 and the
        // new one 100 wide, which leaves 100 × 120.
        QCOMPARE(ShellTest::Rgb(view->GetCanvas()->GetPicture().copy(0, 0, 100, 120)),
                 ShellTest::Rgb(before.copy(0, 0, 100, 120)));
        QTest::keyClick(frame, Qt::Key_Escape);
    }

    void zoomKeysMenuAndWheelStepTheFactor() {
        const QString path = Path(QStringLiteral("zoom.vsc"));
        QVERIFY(WriteFile(path, Scene(160, 120)));
        CRunningApp run({path});
        CMainFrame* frame = run.Frame();
        CSceneView* view = SceneView(frame);
        QTRY_VERIFY_WITH_TIMEOUT(view->HasPicture() && !view->IsRendering(), 30000);
        // Small enough for the view: fitted, at 100 %.
        QVERIFY(view->GetZoom().IsFit());
        QCOMPARE(view->GetZoomFactor(), 1.0);
        QCOMPARE(StatusText(frame, "zoomFactor"), QStringLiteral("100 % (fit)"));

        // One action with the factor and the status text expected after it. A step starts from the
        // factor the one before it left, so the order of the table matters.
        struct Step {
            const char* name;
            std::function<void()> act;
            double factor;
            QString status;
        };
        QWidget* viewport = view->GetScrollArea()->viewport();
        // Sends a wheel turn with Ctrl held straight to the viewport, where the scroll area
        // receives its wheel events. A delta of 120 is one notch of a common wheel, positive away
        // from the user. sendEvent delivers before it returns and does not take ownership, so the
        // event may live on the stack.
        const auto wheel = [viewport](int delta) {
            QWheelEvent event(QPointF(10, 10), viewport->mapToGlobal(QPointF(10, 10)), QPoint(),
                              QPoint(0, delta), Qt::NoButton, Qt::ControlModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &event);
        };
        // From 1.0 the factor goes 1.5, 2, 3, then back to 2 and 1.5. Ctrl+0 sets 1.0 as a fixed
        // factor, while F sets the fit, which is also 1.0 for this small picture: only the status
        // text tells the two apart.
        const Step steps[] = {
            {"Ctrl++", [frame] { QTest::keyClick(frame, Qt::Key_Plus, Qt::ControlModifier); }, 1.5,
             QStringLiteral("150 %")},
            {"Ctrl+=", [frame] { QTest::keyClick(frame, Qt::Key_Equal, Qt::ControlModifier); }, 2.0,
             QStringLiteral("200 %")},
            {"Ctrl+wheel up", [&wheel] { wheel(120); }, 3.0, QStringLiteral("300 %")},
            {"Ctrl+wheel down", [&wheel] { wheel(-120); }, 2.0, QStringLiteral("200 %")},
            {"Ctrl+-", [frame] { QTest::keyClick(frame, Qt::Key_Minus, Qt::ControlModifier); }, 1.5,
             QStringLiteral("150 %")},
            {"Ctrl+0", [frame] { QTest::keyClick(frame, Qt::Key_0, Qt::ControlModifier); }, 1.0,
             QStringLiteral("100 %")},
            {"Zoom Out from the menu",
             [frame] {
                 ShellTest::ClickMenuItem(frame, QStringLiteral("View"),
                                          QStringLiteral("Zoom Out"));
             },
             2.0 / 3, QStringLiteral("67 %")},
            {"F", [frame] { QTest::keyClick(frame, Qt::Key_F); }, 1.0,
             QStringLiteral("100 % (fit)")},
        };
        for (const Step& step : steps) {
            step.act();
            // Two thirds has no exact binary value, hence the fuzzy comparison.
            QVERIFY2(qFuzzyCompare(view->GetZoomFactor(), step.factor), step.name);
            QCOMPARE(StatusText(frame, "zoomFactor"), step.status);
            // The canvas size is rounded to whole pixels: at two thirds, 160 × 120 becomes 106.67
            // × 80, so 107 × 80.
            QCOMPARE(view->GetCanvas()->size(),
                     QSize(qRound(160 * step.factor), qRound(120 * step.factor)));
        }
        // Enlarged, each pixel is repeated: the picture's pixels exactly.
        QTest::keyClick(frame, Qt::Key_0, Qt::ControlModifier);
        // Two steps up from 100 %, through 150 %, reach 200 %, a whole factor at which every pixel
        // becomes a block of 2 × 2.
        QTest::keyClick(frame, Qt::Key_Equal, Qt::ControlModifier);
        QTest::keyClick(frame, Qt::Key_Equal, Qt::ControlModifier);
        QCOMPARE(view->GetZoomFactor(), 2.0);
        const QImage shown = ShellTest::Rgb(view->GetCanvas()->grab().toImage());
        const QImage picture = ShellTest::Rgb(view->GetPicture());
        QCOMPARE(shown.size(), QSize(320, 240));
        // Fast scaling picks single pixels and mixes none, so halving the enlarged picture gives
        // back the original exactly if each pixel was repeated. Smooth enlargement would leave
        // blended colours here.
        QCOMPARE(shown.scaled(160, 120, Qt::IgnoreAspectRatio, Qt::FastTransformation), picture);
        // A plain wheel scrolls, and leaves the factor alone.
        QWheelEvent plain(QPointF(10, 10), viewport->mapToGlobal(QPointF(10, 10)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &plain);
        QCOMPARE(view->GetZoomFactor(), 2.0);
    }

    void largePictureOpensFittedOnTheScreen() {
        // The scene's size is derived from the screen so that it is too large on any machine: on a
        // screen of 1000 × 800 free pixels it would be 1300 × 1600.
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        const QString path = Path(QStringLiteral("large.vsc"));
        // Taller and wider than the screen.
        QVERIFY(WriteFile(path, Scene(available.width() + 300, available.height() * 2)));
        CRunningApp run({path});
        CMainFrame* frame = run.Frame();
        CSceneView* view = SceneView(frame);
        QVERIFY(view != nullptr);
        // frameGeometry includes the title bar and borders, so these have to fit on the screen as
        // well.
        QTRY_VERIFY(available.contains(frame->frameGeometry()));
        QVERIFY(view->GetZoom().IsFit());
        QVERIFY(view->GetZoomFactor() < 1.0);
        // The window is up before the file has been read: the fit follows once it has.
        QTRY_VERIFY(ShownWhole(view));
        QTRY_VERIFY_WITH_TIMEOUT(view->HasPicture() && !view->IsRendering(), 60000);
        QVERIFY(StatusText(frame, "zoomFactor").endsWith(QStringLiteral(" % (fit)")));
        // The scaled picture is made at the first paint after the render, and kept: later
        // paints copy it.
        QTRY_VERIFY(view->GetCanvas()->HasScaledCopy());
        // repaint draws before it returns, unlike update, so the next check sees the state after a
        // second paint.
        view->GetCanvas()->repaint();
        QVERIFY(view->GetCanvas()->HasScaledCopy());
    }

    void liveEnlargementGrowsTheWindowWithinTheScreenAndFits() {
        const QString path = Path(QStringLiteral("grows.vsc"));
        QVERIFY(WriteFile(path, Scene(200, 320)));
        CRunningApp run({path});
        CMainFrame* frame = run.Frame();
        CSceneView* view = SceneView(frame);
        QTRY_VERIFY_WITH_TIMEOUT(view->HasPicture() && !view->IsRendering(), 30000);
        const QSize before = frame->size();
        // Larger, but within the screen: the window grows to show it at 100 %.
        QVERIFY(WriteFile(path, Scene(400, 330)));
        // No key is pressed: saving the file is enough to have it read again. The canvas takes the
        // new size when the render starts, so this does not wait for the finished picture.
        QTRY_VERIFY_WITH_TIMEOUT(view->GetCanvas()->GetPicture().size() == QSize(400, 330), 2000);
        QVERIFY(frame->width() > before.width());
        QTRY_COMPARE(view->GetZoomFactor(), 1.0);
        QTRY_VERIFY2(ShownWhole(view),
                     qPrintable(QStringLiteral("%1x%2 in %3x%4")
                                    .arg(view->GetCanvas()->width())
                                    .arg(view->GetCanvas()->height())
                                    .arg(view->GetScrollArea()->viewport()->width())
                                    .arg(view->GetScrollArea()->viewport()->height())));
        // Far larger than the screen: as large as the screen allows, and fitted.
        QVERIFY(WriteFile(path, Scene(2000, 3200)));
        QTRY_VERIFY_WITH_TIMEOUT(view->GetCanvas()->GetPicture().size() == QSize(2000, 3200), 2000);
        QTRY_VERIFY(Available(frame).contains(frame->frameGeometry()));
        // At half size this picture would still need 1000 × 1600 pixels.
        QTRY_VERIFY(view->GetZoomFactor() < 0.5);
        QTRY_VERIFY2(ShownWhole(view),
                     qPrintable(QStringLiteral("%1x%2 in %3x%4")
                                    .arg(view->GetCanvas()->width())
                                    .arg(view->GetCanvas()->height())
                                    .arg(view->GetScrollArea()->viewport()->width())
                                    .arg(view->GetScrollArea()->viewport()->height())));
        // The window was checked while the render could still be running; the finished picture
        // must keep the scene's full size, as zooming changes only what is shown.
        QTRY_VERIFY_WITH_TIMEOUT(view->HasPicture() && !view->IsRendering(), 60000);
        QCOMPARE(view->GetPicture().size(), QSize(2000, 3200));
    }

    void errorPanelMakesRoomForItselfAndGoesWithTheNextGoodRead() {
        const QString path = Path(QStringLiteral("panel.vsc"));
        QVERIFY(WriteFile(path, Scene(200, 320)));
        // A window just large enough for the picture, not one kept by an earlier test.
        QSettings().remove(QStringLiteral("MainFrame/geometry"));
        CRunningApp run({path});
        CMainFrame* frame = run.Frame();
        CSceneView* view = SceneView(frame);
        QTRY_VERIFY_WITH_TIMEOUT(view->HasPicture() && !view->IsRendering(), 30000);
        const int height = frame->height();
        // A word in place of the number makes the scene unreadable. The replacement relies on the
        // exact text "radius 30" in Scene above; if that changes, the file stays good and no panel
        // appears.
        QByteArray bad = Scene(200, 320);
        bad.replace("radius 30", "radius thirty");
        QVERIFY(WriteFile(path, bad));
        QTRY_VERIFY_WITH_TIMEOUT(view->GetErrorPanel()->isVisible(), 2000);
        QVERIFY(view->GetErrorPanel()->GetExcerpt().contains(QStringLiteral("radius thirty")));
        // The picture stays whole at 100 %: the window grew by the panel.
        QTRY_VERIFY(frame->height() > height);
        QTRY_VERIFY(ShownWhole(view));
        // The factor tells growth from shrinking: a window of the old height could also show the
        // picture whole, but only at a smaller factor.
        QCOMPARE(view->GetZoomFactor(), 1.0);
        QVERIFY(WriteFile(path, Scene(200, 320)));
        QTRY_VERIFY_WITH_TIMEOUT(!view->GetErrorPanel()->isVisible(), 2000);
        QCOMPARE(view->GetMessage(), QString());
    }

    void copyPutsTheFinishedPictureOnTheClipboard() {
        // The built-in picture: the design's Edit menu, disabled.
        {
            // The block ends this application before the next one starts.
            CRunningApp run;
            QVERIFY(dynamic_cast<CVembloView*>(run.Frame()->centralWidget()) != nullptr);
            QVERIFY(!Enabled(run.Frame(), ID_EDIT_COPY));
        }
        const QString path = Path(QStringLiteral("copy.vsc"));
        QVERIFY(WriteFile(path, Scene(160, 120)));
        CRunningApp run({path});
        CMainFrame* frame = run.Frame();
        CSceneView* view = SceneView(frame);
        QTRY_VERIFY_WITH_TIMEOUT(view->HasPicture() && !view->IsRendering(), 30000);
        QVERIFY(Enabled(frame, ID_EDIT_COPY));
        // Emptied before each copy, so an image left from earlier cannot pass for the new one.
        QApplication::clipboard()->clear();
        QTest::keyClick(frame, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(ShellTest::Rgb(QApplication::clipboard()->image()),
                 ShellTest::Rgb(view->GetPicture()));
        // From the toolbar too.
        QApplication::clipboard()->clear();
        frame->FindCommand(ID_EDIT_COPY)->trigger();
        QCOMPARE(ShellTest::Rgb(QApplication::clipboard()->image()),
                 ShellTest::Rgb(view->GetPicture()));
    }

    void saveAsOfTheBuiltInPictureToASceneFileWritesTheBuiltInScene() {
        CScene builtIn;
        CBuiltInScene::Build(builtIn, 200, 320);
        // The expected bytes come from the same writer run on a freshly built scene, so the test
        // follows the writer's format instead of repeating it.
        const QByteArray canonical = QByteArray::fromStdString(CSceneWriter::Write(builtIn));
        // Any other name: the design's empty file.
        {
            CRunningApp run;
            CMainFrame* frame = run.Frame();
            const QString other = Path(QStringLiteral("built-in.txt"));
            // The answer is set up before the key is pressed, because the key opens a modal dialog
            // that has to be answered while it is up. The path is captured by value.
            CModalDriver driver(
                {[other](QWidget* modal) { ShellTest::AnswerFileDialog(modal, other); }});
            QVERIFY(Drive(driver, [frame] {
                QTest::keyClick(frame, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
            }));
            QVERIFY2(driver.Done(), qPrintable(driver.Failure()));
            QCOMPARE(Contents(other), QByteArray());
            QVERIFY(dynamic_cast<CVembloView*>(frame->centralWidget()) != nullptr);
        }
        CRunningApp run;
        CMainFrame* frame = run.Frame();
        const QString scene = Path(QStringLiteral("built-in.vsc"));
        CModalDriver second(
            {[scene](QWidget* modal) { ShellTest::AnswerFileDialog(modal, scene); }});
        QVERIFY(Drive(second, [frame] {
            QTest::keyClick(frame, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        }));
        QVERIFY2(second.Done(), qPrintable(second.Failure()));
        QCOMPARE(Contents(scene), canonical);
        // The window shows it as the scene file it now is, with the picture it showed.
        QTRY_VERIFY(SceneView(frame) != nullptr);
        QCOMPARE(run.Title(), QStringLiteral("built-in.vsc"));
        // The view is looked up afresh at every poll, as saving replaced the central widget and an
        // earlier pointer would be stale.
        QTRY_VERIFY_WITH_TIMEOUT(SceneView(frame)->HasPicture(), 30000);
        QCOMPARE(ShellTest::Rgb(SceneView(frame)->GetPicture()), ShellTest::ReferencePicture());
    }

    void ctrlEExportsThePicture() {
        CRunningApp run;
        CMainFrame* frame = run.Frame();
        const QString target = Path(QStringLiteral("ctrl-e.png"));
        CModalDriver driver(
            {[target](QWidget* modal) { ShellTest::AnswerFileDialog(modal, target); }});
        QVERIFY(Drive(driver, [frame] { QTest::keyClick(frame, Qt::Key_E, Qt::ControlModifier); }));
        QVERIFY2(driver.Done(), qPrintable(driver.Failure()));
        // PNG keeps every pixel unchanged, so the exported file can be compared exactly.
        QCOMPARE(ShellTest::Rgb(QImage(target)), ShellTest::ReferencePicture());
    }

    void recentFilesListTheLastOpenedAndOpenThem() {
        // Opening a scene adds it to the stored list, so files from earlier tests would show up in
        // the menu.
        CRecentFiles::Clear();
        const QString first = Path(QStringLiteral("recent-1.vsc"));
        const QString second = Path(QStringLiteral("recent-2.vsc"));
        QVERIFY(WriteFile(first, Scene(160, 120)));
        QVERIFY(WriteFile(second, Scene(120, 160)));
        CRunningApp run({first});
        CMainFrame* frame = run.Frame();
        QVERIFY(ShellTest::OpenAndWait(run.App(), second) != nullptr);
        QCOMPARE(CRecentFiles::Load(), (QStringList{second, first}));

        QMenu* recent = frame->GetRecentMenu();
        // Stands in for opening the menu: QMenu emits this signal just before it shows, and the
        // items can then be read without a popup on the screen.
        emit recent->aboutToShow();
        QStringList texts;
        for (const QAction* item : recent->actions()) {
            texts << item->text();
        }
        // The empty text is the separator between the files and the command that clears them.
        QCOMPARE(texts,
                 (QStringList{QStringLiteral("&1 recent-2.vsc"), QStringLiteral("&2 recent-1.vsc"),
                              QString(), QStringLiteral("&Clear List")}));
        recent->actions().at(1)->trigger();
        QTRY_COMPARE(run.Title(), QStringLiteral("recent-1.vsc"));
        QCOMPARE(CRecentFiles::Load().first(), first);

        // A file that is gone leaves the list once it fails to open.
        QVERIFY(QFile::remove(second));
        emit recent->aboutToShow();
        CModalDriver driver({[](QWidget* modal) { ShellTest::AnswerMessageBox(modal); }});
        // Opening recent-1 moved it to the front, so the second item is now recent-2, the file
        // just deleted. The message box that follows is answered by the driver.
        QVERIFY(Drive(driver, [recent] { recent->actions().at(1)->trigger(); }));
        QVERIFY2(driver.Done(), qPrintable(driver.Failure()));
        QCOMPARE(CRecentFiles::Load(), QStringList{first});
    }

    void altOpensTheMenusByTheirMnemonics() {
        CRunningApp run;
        CMainFrame* frame = run.Frame();
        for (const QString& title :
             {QStringLiteral("Edit"), QStringLiteral("Tools"), QStringLiteral("View")}) {
            QMenu* menu = nullptr;
            for (QAction* action : frame->menuBar()->actions()) {
                // The texts in the menu bar carry an ampersand before the mnemonic letter, which
                // has to go before they can be compared with a plain title.
                if (ShellTest::WithoutMnemonic(action->text()) == title) {
                    menu = action->menu();
                }
            }
            QVERIFY(menu != nullptr);
            // The first letter of each title is taken as its mnemonic: Alt+E, Alt+T and Alt+V.
            QTest::keyClick(frame, title.at(0).toLatin1(), Qt::AltModifier);
            QTRY_VERIFY2(menu->isVisible(), qPrintable(title));
            menu->close();
            // An open popup takes the keyboard, so the next Alt key has to wait until this menu is
            // gone.
            QTRY_VERIFY(!menu->isVisible());
        }
    }
};

VEMBLO_SHELL_TEST_MAIN(CSceneViewCommandsTest)

#include "CSceneViewCommandsTest.moc"
