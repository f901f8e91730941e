// Scene files are opened off the window's thread: the window goes on while a slow file is read
// and says so, the document shown is replaced only once the read has ended and only by the
// newest request, a file that does not read keeps the document as it was, and New, closing
// and quitting while a file is read are safe.

#include "shell/COpenReads.h"

#include "render/CScene.h"
#include "scenefile/CSceneReader.h"
#include "shell/CCommandLineInfo.h"
#include "shell/CMainFrame.h"
#include "shell/CRecentFiles.h"
#include "shell/CSceneDoc.h"
#include "shell/CSceneView.h"
#include "shell/CSingleDocTemplate.h"
#include "shell/CVembloApp.h"
#include "shell/CVembloDoc.h"
#include "shell/CVembloView.h"
#include "shell/Resource.h"
#include "tests/shell/ShellTest.h"

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

using ShellTest::CModalDriver;
using ShellTest::CRunningApp;
using ShellTest::CSlowReader;
using ShellTest::Rendered;
using ShellTest::WriteFile;

namespace {

using std::chrono::milliseconds;

// The red value does two jobs: it colours the background, so the pictures of two scenes differ,
// and it stands in the text, so "background 200" names Scene(200) to the slow reader.
QByteArray Scene(int red) {
    return QByteArrayLiteral("picture { width 64 height 48 background ") + QByteArray::number(red) +
           QByteArrayLiteral(
               " 30 60 }\nlight { position -65 50 100 colour 255 255 255 }\n"
               "sphere { radius 20 colour 220 100 100 }\n");
}

// The second line fails at column 10, where radiuss starts: the six letters of sphere, a space,
// the brace and another space come before it. The messages expected below therefore hold ":2:10:
// ".
const QByteArray kBadScene = "light { position 0 0 0 colour 255 255 255 }\nsphere { radiuss 3 }\n";

// Gives null for a null frame and also while another kind of view is in place, so Shows can be
// asked at any time.
CSceneView* SceneView(CFrameWnd* frame) {
    return frame != nullptr ? dynamic_cast<CSceneView*>(frame->centralWidget()) : nullptr;
}

// True only for a finished picture: the render must have ended and left a picture before pixels
// are compared. That suits the QTRY macros, which ask again until it holds.
bool Shows(CFrameWnd* frame, const QImage& expected) {
    CSceneView* view = SceneView(frame);
    return view != nullptr && !view->IsRendering() && view->HasPicture() &&
           ShellTest::Rgb(view->GetPicture()) == ShellTest::Rgb(expected);
}

// Relies on the scene template being the last one added, as it is in the command line test below.
CSingleDocTemplate* Scenes(CWinApp& app) {
    return app.GetDocTemplates().back();
}

// Null while the scene template has no document, so the result may be used only once a scene is
// known to be open.
CSceneDoc* SceneDoc(CWinApp& app) {
    return dynamic_cast<CSceneDoc*>(Scenes(app)->GetDocument());
}

// What a test checks stays of the document shown while a file does not open over it.
struct SShown {
    QString m_title;
    QString m_windowTitle;
    // View and document are kept as bare addresses and only compared later, so a new object counts
    // as a change even if it looks the same.
    QWidget* m_view = nullptr;
    CDocument* m_document = nullptr;
    std::string m_text;
    std::string m_failedText;
    unsigned m_nRevision = 0;

    // Takes the state at this moment; the frame and the active template must exist. For a document
    // that is not a CSceneDoc the texts stay empty and the revision 0, so title, view and document
    // decide.
    static SShown Of(CRunningApp& run) {
        SShown shown;
        shown.m_title = run.Title();
        shown.m_windowTitle = run.Frame()->windowTitle();
        shown.m_view = run.Frame()->centralWidget();
        CSingleDocTemplate* active = run.App().GetActiveDocTemplate();
        shown.m_document = active->GetDocument();
        if (const auto* scene = dynamic_cast<CSceneDoc*>(shown.m_document); scene != nullptr) {
            shown.m_text = scene->GetText();
            shown.m_failedText = scene->GetFailedText();
            shown.m_nRevision = scene->GetRevision();
        }
        return shown;
    }
    // Compares member by member, so a field added above is checked without any change here.
    bool operator==(const SShown&) const = default;
};

// Drops a file on the frame as a file manager does.
void DropFile(CFrameWnd* frame, const QString& path) {
    // May live on the stack, because sendEvent returns only after the event has been handled.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at = frame->centralWidget()->rect().center();
    // The enter event goes first, since in Qt a drop follows a drag that has entered the widget.
    // Both are sent straight to the frame and not to the view under the point.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &drop);
}

}  // namespace

// The tests put a CSlowReader into the scene template, so that a read lasts long enough to look at
// the window meanwhile, and then wait for its end to see what came of it. Where a scene is shown
// first, the reader goes in after it, so its counts cover only the opens under test.
class COpenReadsTest : public QObject {
    Q_OBJECT

private:
    // One folder for all the tests, removed with this object. Files stay from one test to the
    // next, so names differ where contents do, and gone.vsc must never be written.
    QTemporaryDir m_dir;
    QString Path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void slowOpenLeavesTheWindowFreeAndReplacesTheDocumentOnceRead_data() {
        // Qt Test finds a column by its name at run time, so these names have to match the QFETCH
        // lines of the test.
        QTest::addColumn<bool>("overScene");
        QTest::addColumn<bool>("byDrop");
        QTest::newRow("over the built-in picture, from Open") << false << false;
        QTest::newRow("over a scene, from Open") << true << false;
        QTest::newRow("over a scene, dropped") << true << true;
    }

    void slowOpenLeavesTheWindowFreeAndReplacesTheDocumentOnceRead() {
        QFETCH(bool, overScene);
        QFETCH(bool, byDrop);
        const QString first = Path(QStringLiteral("first.vsc"));
        const QString slow = Path(QStringLiteral("slow.vsc"));
        QVERIFY(WriteFile(first, Scene(20)));
        QVERIFY(WriteFile(slow, Scene(200)));
        CRecentFiles::Clear();
        CRunningApp run(overScene ? QStringList{first} : QStringList{});
        CMainFrame* frame = run.Frame();
        QVERIFY(frame != nullptr);
        if (overScene) {
            // The first render has to end before the snapshot, so that a change seen later can
            // only come from the new open.
            QTRY_VERIFY_WITH_TIMEOUT(Shows(frame, Rendered(Scene(20))), 30000);
        }
        const SShown before = SShown::Of(run);
        CSlowReader reader;
        reader.SlowFor("background 200", milliseconds(1500));
        Scenes(run.App())->SetSceneReader(reader.Reader());

        if (byDrop) {
            DropFile(frame, slow);
        } else {
            // Null is no failure here: the read has only been started, and there is no document to
            // give back yet.
            QVERIFY(run.App().OpenDocumentFile(slow) == nullptr);
        }
        QTRY_VERIFY_WITH_TIMEOUT(reader.Started() == 1, 10000);
        QVERIFY(run.App().IsOpening());
        // While it reads, the window's events go on, and its status bar says what it waits for.
        QElapsedTimer clock;
        clock.start();
        QTest::qWait(50);
        // A read that held this thread could stretch the 50 ms wait towards the reader's 1500 ms.
        // The limit of 1000 lies between the two and leaves room for a busy machine.
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        // Shows that the read outlasted the wait, so the checks that follow look at the window
        // during a read and not after it.
        QVERIFY(run.App().IsOpening());
        QCOMPARE(frame->GetReading(), QStringLiteral("Reading slow.vsc..."));
        auto* reading = frame->findChild<QWidget*>(QStringLiteral("readingStatus"));
        QVERIFY(reading != nullptr && reading->isVisible());
        // Nothing of the new file shows before it has been read.
        QVERIFY(SShown::Of(run) == before);
        QVERIFY(!CRecentFiles::Load().contains(slow));

        QTRY_VERIFY_WITH_TIMEOUT(!run.App().IsOpening(), 30000);
        QCOMPARE(run.Title(), QStringLiteral("slow.vsc"));
        QCOMPARE(frame->windowTitle(), QStringLiteral("slow.vsc[*] - Vemblo"));
        QCOMPARE(run.App().GetActiveDocTemplate(), Scenes(run.App()));
        QCOMPARE(QString::fromStdString(SceneDoc(run.App())->GetPathName()), slow);
        QVERIFY(!SceneDoc(run.App())->IsModified());
        // The same widget is asked again, so the frame has to hide it after a read and not delete
        // it.
        QVERIFY(frame->GetReading().isEmpty() && !reading->isVisible());
        // The newest entry comes first. On an empty list value(0) gives an empty string, so the
        // comparison fails instead of the program.
        QCOMPARE(CRecentFiles::Load().value(0), slow);
        QTRY_VERIFY_WITH_TIMEOUT(Shows(frame, Rendered(Scene(200))), 30000);
        // This thread is the window's, so none of the reads may have run on it.
        for (const std::thread::id id : reader.Threads()) {
            QVERIFY(id != std::this_thread::get_id());
        }
    }

    void refusedFileKeepsTheDocumentAndSaysWhyAsBefore_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("reason");
        QTest::newRow("scene error")
            << QStringLiteral("bad.vsc") << kBadScene << QStringLiteral("bad.vsc:2:10: ");
        QTest::newRow("missing model")
            << QStringLiteral("model.vsc") << Scene(40) + "mesh { file \"missing.obj\" }\n"
            << QStringLiteral("missing.obj");
        // Empty contents mean that no file is written: the path then leads nowhere or, for
        // folder.vsc, to a folder. The test also chooses the expected message by this.
        QTest::newRow("missing file") << QStringLiteral("gone.vsc") << QByteArray()
                                      << QStringLiteral("No such file or directory");
        QTest::newRow("folder") << QStringLiteral("folder.vsc") << QByteArray()
                                << QStringLiteral("Is a directory");
    }

    void refusedFileKeepsTheDocumentAndSaysWhyAsBefore() {
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        QFETCH(QString, reason);
        const QString path = Path(name);
        if (name == QStringLiteral("folder.vsc")) {
            QVERIFY(QDir(m_dir.path()).mkpath(name));
        } else if (!contents.isEmpty()) {
            QVERIFY(WriteFile(path, contents));
        }
        const QString first = Path(QStringLiteral("kept.vsc"));
        QVERIFY(WriteFile(first, Scene(20)));
        // Over the built-in picture and over a scene, each document stays as it was.
        for (const bool overScene : {false, true}) {
            CRecentFiles::Clear();
            CRunningApp run(overScene ? QStringList{first} : QStringList{});
            CMainFrame* frame = run.Frame();
            QVERIFY(frame != nullptr);
            if (overScene) {
                QTRY_VERIFY_WITH_TIMEOUT(Shows(frame, Rendered(Scene(20))), 30000);
            }
            const SShown before = SShown::Of(run);
            CSlowReader reader;
            reader.SlowFor("", milliseconds(300));
            Scenes(run.App())->SetSceneReader(reader.Reader());

            QString message;
            // Made before the open, because the message box comes up from the event loop and has
            // to find its answer waiting.
            CModalDriver driver(
                {[&message](QWidget* modal) { message = ShellTest::AnswerMessageBox(modal); }});
            QVERIFY(run.App().OpenDocumentFile(path) == nullptr);
            QVERIFY2(ShellTest::WaitForOpen(), "the file was still being read");
            QTRY_VERIFY_WITH_TIMEOUT(driver.Done(), 30000);
            QVERIFY2(message.contains(path) && message.contains(reason), qPrintable(message));
            // The message is the one opening the file on this thread gave.
            if (name == QStringLiteral("bad.vsc")) {
                // Reads the same text under the same path on this thread and takes its error as
                // the expected one, so the two ways of reading must agree word for word.
                std::string error;
                CSceneReader::Read(kBadScene.toStdString(), path.toStdString(), &error);
                QCOMPARE(message, QString::fromStdString(error));
            } else if (contents.isEmpty()) {
                // For gone.vsc the message ends in "gone.vsc: No such file or directory." The
                // missing model takes neither branch and is held only to the path and the name of
                // the model.
                QCOMPARE(message, QStringLiteral("Cannot open %1: %2.").arg(path, reason));
            }
            QVERIFY(SShown::Of(run) == before);
            QVERIFY(frame->GetReading().isEmpty());
            QVERIFY(!CRecentFiles::Load().contains(path));
            if (overScene) {
                QVERIFY(Shows(frame, Rendered(Scene(20))));
            } else {
                // Over the built-in picture, a failed open must not leave a scene document behind
                // in its template.
                QVERIFY(Scenes(run.App())->GetDocument() == nullptr);
            }
        }
    }

    void newestOpenWinsWhicheverReadEndsFirst_data() {
        QTest::addColumn<int>("firstMs");
        QTest::addColumn<int>("secondMs");
        // With 1500 and 100 the overtaken read ends when the newest scene is already there. With
        // 300 and 1200 it ends while the newest is still being read, and must not be shown even
        // for that time.
        QTest::newRow("the first read ends last") << 1500 << 100;
        QTest::newRow("the first read ends first") << 300 << 1200;
    }

    void newestOpenWinsWhicheverReadEndsFirst() {
        QFETCH(int, firstMs);
        QFETCH(int, secondMs);
        const QString shown = Path(QStringLiteral("shown.vsc"));
        const QString first = Path(QStringLiteral("overtaken.vsc"));
        const QString second = Path(QStringLiteral("newest.vsc"));
        QVERIFY(WriteFile(shown, Scene(20)));
        QVERIFY(WriteFile(first, Scene(100)));
        QVERIFY(WriteFile(second, Scene(250)));
        CRunningApp run({shown});
        CMainFrame* frame = run.Frame();
        QTRY_VERIFY_WITH_TIMEOUT(Shows(frame, Rendered(Scene(20))), 30000);
        CSlowReader reader;
        reader.SlowFor("background 100", milliseconds(firstMs));
        reader.SlowFor("background 250", milliseconds(secondMs));
        Scenes(run.App())->SetSceneReader(reader.Reader());
        CModalDriver nothingOpens({});

        QVERIFY(run.App().OpenDocumentFile(first) == nullptr);
        // The second open has to come while the first read is under way, or there would be nothing
        // to overtake.
        QTRY_VERIFY_WITH_TIMEOUT(reader.Started() == 1, 10000);
        QVERIFY(run.App().OpenDocumentFile(second) == nullptr);
        QCOMPARE(frame->GetReading(), QStringLiteral("Reading newest.vsc..."));
        // Both reads end; only the newest is shown, and the other never shows, even later.
        QTRY_VERIFY_WITH_TIMEOUT(reader.Ended() == 2, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!run.App().IsOpening(), 30000);
        // The result of a read still has to reach this thread after the read has ended; the pause
        // gives an unwanted one the chance to show up in the checks below.
        QTest::qWait(100);
        QCOMPARE(run.Title(), QStringLiteral("newest.vsc"));
        QTRY_VERIFY_WITH_TIMEOUT(Shows(frame, Rendered(Scene(250))), 30000);
        // One revision for shown.vsc and one for newest.vsc; taking in overtaken.vsc between them
        // would have added a third.
        QCOMPARE(SceneDoc(run.App())->GetRevision(), 2u);
        QVERIFY(frame->GetReading().isEmpty());
        QVERIFY2(nothingOpens.Failure().isEmpty(), qPrintable(nothingOpens.Failure()));

        // Another kind of file, opened at once, overtakes a scene still being read.
        reader.SlowFor("background 100", milliseconds(800));
        const QString other = Path(QStringLiteral("other.txt"));
        QVERIFY(WriteFile(other, "not a scene"));
        QVERIFY(run.App().OpenDocumentFile(first) == nullptr);
        // This kind of file is opened within the call, so a document comes back where a scene
        // gives null.
        QVERIFY(run.App().OpenDocumentFile(other) != nullptr);
        // The open counts as over as soon as it is overtaken, although the read goes on. Its end
        // is waited for next, as the third after the two counted above.
        QVERIFY(!run.App().IsOpening());
        QTRY_VERIFY_WITH_TIMEOUT(reader.Ended() == 3, 30000);
        QTest::qWait(100);
        QCOMPARE(run.Title(), QStringLiteral("other.txt"));
        QVERIFY(dynamic_cast<CVembloView*>(frame->centralWidget()) != nullptr);
        QVERIFY(frame->GetReading().isEmpty());
    }

    // New, closing the window and quitting while a file is read: the read ends unseen.
    void newCloseAndQuitDuringAnOpenAreSafe_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("new") << QStringLiteral("new");
        QTest::newRow("close") << QStringLiteral("close");
        QTest::newRow("quit") << QStringLiteral("quit");
    }

    void newCloseAndQuitDuringAnOpenAreSafe() {
        QFETCH(QString, action);
        const QString shown = Path(QStringLiteral("before.vsc"));
        const QString slow = Path(QStringLiteral("during.vsc"));
        QVERIFY(WriteFile(shown, Scene(20)));
        QVERIFY(WriteFile(slow, Scene(90)));
        // Declared outside the block so that it outlives the application, whose read may still use
        // it, and its counts can be checked afterwards.
        CSlowReader reader;
        reader.SlowFor("background 90", milliseconds(700));
        CModalDriver nothingOpens({});
        {
            // Held by pointer so that the quit case can destroy the application in the middle of
            // the test.
            auto run = std::make_unique<CRunningApp>(QStringList{shown});
            CMainFrame* frame = run->Frame();
            QTRY_VERIFY_WITH_TIMEOUT(Shows(frame, Rendered(Scene(20))), 30000);
            Scenes(run->App())->SetSceneReader(reader.Reader());
            QVERIFY(run->App().OpenDocumentFile(slow) == nullptr);
            QTRY_VERIFY_WITH_TIMEOUT(reader.Started() == 1, 10000);
            if (action == QStringLiteral("quit")) {
                // The application goes while the read goes on: it waits for it.
                run.reset();
                // Checked without waiting, so the destructor itself must have waited for the read.
                // The frame went with the application and may not be used from here on.
                QCOMPARE(reader.Ended(), 1);
            } else {
                if (action == QStringLiteral("new")) {
                    frame->FindCommand(ID_FILE_NEW)->trigger();
                    QCOMPARE(run->Title(), QStringLiteral("Untitled"));
                } else {
                    QVERIFY(frame->close());
                    // Closing the window leaves its document in place, so the title is still that
                    // of the scene shown before.
                    QCOMPARE(run->Title(), QStringLiteral("before.vsc"));
                }
                // The open is given up at once, not when the read ends. The wait for that end, and
                // 200 ms more, gives a late result time to show if it were not dropped.
                QVERIFY(!run->App().IsOpening());
                QVERIFY(frame->GetReading().isEmpty());
                QTRY_VERIFY_WITH_TIMEOUT(reader.Ended() == 1, 10000);
                QTest::qWait(200);
                // Nothing of the file comes back.
                QVERIFY(!run->Title().contains(QStringLiteral("during")));
                QVERIFY(!CRecentFiles::Load().contains(slow));
            }
        }
        // before.vsc was opened before the slow reader was set, so only during.vsc is counted.
        QCOMPARE(reader.Started(), 1);
        QVERIFY2(nothingOpens.Failure().isEmpty(), qPrintable(nothingOpens.Failure()));
    }

    // The file named on the command line: the window shows at once, named after it, while it
    // is read; one that does not read ends the program with a message and exit code 1.
    void commandLineFileIsReadWithTheWindowUp_data() {
        QTest::addColumn<bool>("good");
        QTest::newRow("a scene") << true;
        QTest::newRow("a scene error") << false;
    }

    void commandLineFileIsReadWithTheWindowUp() {
        QFETCH(bool, good);
        const QString path =
            Path(good ? QStringLiteral("argument.vsc") : QStringLiteral("bad.vsc"));
        QVERIFY(WriteFile(path, good ? Scene(120) : kBadScene));
        CSlowReader reader;
        reader.SlowFor("", milliseconds(700));
        // As InitInstance makes it, with the reader set before the command line is carried out.
        CVembloApp app;
        app.AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, &CVembloDoc::s_runtimeClass,
                                                  &CMainFrame::s_runtimeClass,
                                                  &CVembloView::s_runtimeClass));
        auto* scenes =
            new CSingleDocTemplate(IDR_SCENETYPE, &CSceneDoc::s_runtimeClass,
                                   &CMainFrame::s_runtimeClass, &CSceneView::s_runtimeClass);
        scenes->SetSceneReader(reader.Reader());
        app.AddDocTemplate(scenes);
        CCommandLineInfo info;
        info.m_nShellCommand = CCommandLineInfo::FileOpen;
        info.m_strFileName = path;
        // True means only that the open has begun; whether the file can be read shows later, in
        // the document and the exit code.
        QVERIFY(app.ProcessShellCommand(info));
        auto* frame = dynamic_cast<CMainFrame*>(app.GetMainWnd());
        QVERIFY(frame != nullptr);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        // The reader's 700 ms have to outlast showing the window, or the checks that follow would
        // meet a finished read.
        QVERIFY(app.IsOpening());
        QCOMPARE(frame->windowTitle(), QFileInfo(path).fileName() + QStringLiteral("[*] - Vemblo"));
        QCOMPARE(frame->GetReading(),
                 QStringLiteral("Reading %1...").arg(QFileInfo(path).fileName()));
        // The title names the file already, but the document takes its path only once the file has
        // been read.
        QVERIFY(scenes->GetDocument()->GetPathName().empty());
        // Nothing has been read to save yet.
        QVERIFY(!frame->FindCommand(ID_FILE_SAVE)->isEnabled());
        QVERIFY(!frame->FindCommand(ID_FILE_SAVE_AS)->isEnabled());

        QString message;
        // No events have been handled since IsOpening was checked, so the driver is there before a
        // message box can come up.
        CModalDriver driver(
            {[&message](QWidget* modal) { message = ShellTest::AnswerMessageBox(modal); }});
        if (good) {
            QTRY_VERIFY_WITH_TIMEOUT(Shows(frame, Rendered(Scene(120))), 30000);
            QCOMPARE(QString::fromStdString(scenes->GetDocument()->GetPathName()), path);
            QVERIFY(frame->FindCommand(ID_FILE_SAVE_AS)->isEnabled());
            QVERIFY(frame->GetReading().isEmpty());
            QCOMPARE(app.GetExitCode(), 0);
            QVERIFY(message.isEmpty());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(driver.Done(), 30000);
            QVERIFY2(message.startsWith(path + QStringLiteral(":2:10: ")), qPrintable(message));
            // The failed open takes the main window down, so frame must not be used here and only
            // the application and the template are asked.
            QVERIFY(app.GetMainWnd() == nullptr);
            QVERIFY(scenes->GetDocument() == nullptr);
            QCOMPARE(app.GetExitCode(), 1);
        }
    }
};

VEMBLO_SHELL_TEST_MAIN(COpenReadsTest)

#include "COpenReadsTest.moc"
