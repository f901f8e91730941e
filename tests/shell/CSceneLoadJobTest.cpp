// Scene files are read again off the window's thread: the window goes on while a slow read
// runs, a read overtaken by a newer one is never shown, a failed read shows in the error panel,
// and the window or the document may go while a read is under way.

#include "shell/CSceneLoadJob.h"

#include "render/CScene.h"
#include "shell/CErrorPanel.h"
#include "shell/CMainFrame.h"
#include "shell/CSceneView.h"
#include "shell/Resource.h"
#include "tests/shell/ShellTest.h"

#include <QAction>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using ShellTest::CRunningApp;
using ShellTest::CSlowReader;
using ShellTest::Rendered;
using ShellTest::WriteFile;

namespace {

QByteArray Scene(int red) {
    return QByteArrayLiteral("picture { width 64 height 48 background ") + QByteArray::number(red) +
           QByteArrayLiteral(
               " 30 60 }\nlight { position -65 50 100 colour 255 255 255 }\n"
               "sphere { radius 20 colour 220 100 100 }\n");
}

CSceneView* SceneView(CMainFrame* frame) {
    return frame != nullptr ? dynamic_cast<CSceneView*>(frame->centralWidget()) : nullptr;
}

bool Shows(CSceneView* view, const QImage& expected) {
    return view != nullptr && !view->IsLoading() && !view->IsRendering() && view->HasPicture() &&
           ShellTest::Rgb(view->GetPicture()) == ShellTest::Rgb(expected);
}

}  // namespace

class CSceneLoadJobTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString Path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void slowReadLeavesTheWindowFreeAndShowsItsScene() {
        const QString path = Path(QStringLiteral("slow.vsc"));
        QVERIFY(WriteFile(path, Scene(20)));
        CRunningApp run({path});
        CSceneView* view = SceneView(run.Frame());
        QVERIFY(view != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(Shows(view, Rendered(Scene(20))), 30000);
        CSlowReader reader;
        reader.SlowFor("background 200", std::chrono::milliseconds(1500));
        view->SetSceneReader(reader.Reader());

        QVERIFY(WriteFile(path, Scene(200)));
        QTRY_VERIFY_WITH_TIMEOUT(reader.Started() == 1, 10000);
        QVERIFY(view->IsLoading());
        // While it reads, the window's events go on: a short wait is short.
        QElapsedTimer clock;
        clock.start();
        QTest::qWait(50);
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(view->IsLoading());
        // The picture before stays until the new scene's is drawn.
        QCOMPARE(ShellTest::Rgb(view->GetPicture()), ShellTest::Rgb(Rendered(Scene(20))));
        QTRY_VERIFY_WITH_TIMEOUT(Shows(view, Rendered(Scene(200))), 30000);
        for (const std::thread::id id : reader.Threads()) {
            QVERIFY(id != std::this_thread::get_id());
        }
    }

    void readOvertakenByANewerSaveIsNeverShown() {
        const QString path = Path(QStringLiteral("twice.vsc"));
        QVERIFY(WriteFile(path, Scene(20)));
        CRunningApp run({path});
        CSceneView* view = SceneView(run.Frame());
        QTRY_VERIFY_WITH_TIMEOUT(Shows(view, Rendered(Scene(20))), 30000);
        CSlowReader reader;
        // The first save reads slowly, the second at once: the second's scene must stay.
        reader.SlowFor("background 100", std::chrono::milliseconds(1500));
        view->SetSceneReader(reader.Reader());

        QVERIFY(WriteFile(path, Scene(100)));
        QTRY_VERIFY_WITH_TIMEOUT(reader.Started() == 1, 10000);
        QVERIFY(WriteFile(path, Scene(250)));
        QTRY_VERIFY_WITH_TIMEOUT(reader.Started() == 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!view->IsLoading() && !view->IsRendering(), 30000);
        QVERIFY(Shows(view, Rendered(Scene(250))));
        QVERIFY(view->GetMessage().isEmpty());
    }

    void failedReadShowsInTheErrorPanelAndKeepsThePicture() {
        const QString path = Path(QStringLiteral("fails.vsc"));
        QVERIFY(WriteFile(path, Scene(20)));
        CRunningApp run({path});
        CSceneView* view = SceneView(run.Frame());
        QTRY_VERIFY_WITH_TIMEOUT(Shows(view, Rendered(Scene(20))), 30000);
        CSlowReader reader;
        reader.SlowFor("mesh", std::chrono::milliseconds(300));
        view->SetSceneReader(reader.Reader());

        QVERIFY(WriteFile(path, Scene(20) + "mesh { file \"missing.obj\" }\n"));
        QTRY_VERIFY_WITH_TIMEOUT(!view->GetMessage().isEmpty(), 10000);
        QVERIFY2(view->GetMessage().contains(QStringLiteral("missing.obj")),
                 qPrintable(view->GetMessage()));
        QVERIFY(view->GetErrorPanel()->isVisible());
        QVERIFY(Shows(view, Rendered(Scene(20))));
    }

    // The view goes, with its document, while a read is under way; then the application.
    void closingDuringAReadIsSafe() {
        const QString path = Path(QStringLiteral("closed.vsc"));
        QVERIFY(WriteFile(path, Scene(20)));
        for (const bool newDocument : {true, false}) {
            CSlowReader reader;
            reader.SlowFor("background 90", std::chrono::milliseconds(700));
            {
                QVERIFY(WriteFile(path, Scene(20)));
                CRunningApp run({path});
                CSceneView* view = SceneView(run.Frame());
                QTRY_VERIFY_WITH_TIMEOUT(Shows(view, Rendered(Scene(20))), 30000);
                view->SetSceneReader(reader.Reader());
                QVERIFY(WriteFile(path, Scene(90)));
                QTRY_VERIFY_WITH_TIMEOUT(reader.Started() == 1, 10000);
                if (newDocument) {
                    run.Frame()->FindCommand(ID_FILE_NEW)->trigger();
                    QTRY_VERIFY_WITH_TIMEOUT(SceneView(run.Frame()) != view, 10000);
                    // The read ends unseen: nothing of the file comes back.
                    QTest::qWait(1000);
                    QCOMPARE(run.Title().contains(QStringLiteral("closed")), false);
                }
            }
            QCOMPARE(reader.Started(), 1);
        }
    }
};

VEMBLO_SHELL_TEST_MAIN(CSceneLoadJobTest)

#include "CSceneLoadJobTest.moc"
