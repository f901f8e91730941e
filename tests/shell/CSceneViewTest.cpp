/*
 * Runs the application in-process, drives its window with keys, menus, drops and dialog answers,
 * and compares the pixels it shows with pictures made apart from the window. Those come from the
 * vemblo-render program or from Rendered and RenderedFile, which draw on one thread in the test
 * itself. Scene texts are written to a temporary folder, opened by a CRunningApp and then
 * rewritten, renamed or removed under it. The window renders in the background, so a test polls
 * ShowsPicture through the QTRY macros, which keep the event loop running. A CModalDriver must be
 * set up before the action whose dialogs it is to answer.
 */
#include "shell/CSceneView.h"

#include "bands/CBandRenderer.h"
#include "platform/CImageDC.h"
#include "render/CScene.h"
#include "scenefile/CSceneReader.h"
#include "scenefile/CSceneWriter.h"
#include "shell/CErrorPanel.h"
#include "shell/CMainFrame.h"
#include "shell/CPictureCanvas.h"
#include "shell/CSceneDoc.h"
#include "shell/CSingleDocTemplate.h"
#include "shell/CVembloApp.h"
#include "shell/CVembloView.h"
#include "shell/Resource.h"
#include "tests/shell/ShellTest.h"

#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QScrollArea>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

using ShellTest::CModalDriver;
using ShellTest::CRunningApp;
using ShellTest::Drive;

namespace {

// Two small scenes that differ everywhere: the sky, the ball's colour and where it is.
const QByteArray kSceneA = R"(// A red ball over a tiled floor.
picture { width 160  height 120  background 20 30 60 }
light   { position -65 50 100  colour 255 255 255 }
sphere  { centre 0 0 0  radius 30  colour 220 100 100
          ambient 0.3  diffuse 0.7  diffuse_exponent 2  specular 0.9  specular_exponent 50
          reflectance 0.065 }
plane   { equation 0 1 0 -40  tiles  colour 150 175 150
          ambient 0.3  diffuse 0.7  diffuse_exponent 20  specular 0.9  specular_exponent 100
          reflectance 0.65 }
)";
const QByteArray kSceneB = R"(picture { width 160  height 120  background 200 60 20 }
light   { position -65 50 100  colour 255 255 255 }
sphere  { centre 20 -10 0  radius 35  wood  colour 100 220 100
          ambient 0.3  diffuse 0.7  diffuse_exponent 2  specular 0.9  specular_exponent 50
          reflectance 0.3 }
)";
// Wider than the built-in picture, with patterns that draw random numbers and change their
// object: the threads must still give the headless renderer's bytes.
const QByteArray kSceneWide = R"(picture { width 300  height 140  background 175 200 255 }
light   { position -65 50 100  colour 255 255 255 }
sphere  { centre -40 0 0  radius 30  noise  colour 200 200 80  reflectance 0.2 }
sphere  { centre 45 0 0  radius 30  wood  colour 229 220 0
          ambient 0.3  diffuse 0.7  diffuse_exponent 2  specular 0.9  specular_exponent 50
          reflectance 0.065 }
plane   { equation 0 1 0 -40  tiles noise  colour 150 175 150  reflectance 0.5 }
)";
// Two facing mirrors on a tall, narrow picture: seconds of work in rows that are quick each,
// even under the sanitizers, since the workers stop between rows.
const QByteArray kSceneLong = R"(picture { width 100  height 120000  background 175 200 255 }
light { position -65 -100 -50  colour 255 255 255 }
plane { equation 0 0 1 -100  colour 40 40 50  ambient 0.05  diffuse 0.1  diffuse_exponent 1
        specular 0  specular_exponent 1  reflectance 0.92 }
plane { equation 0 0 -1 -150  colour 40 50 40  ambient 0.05  diffuse 0.1  diffuse_exponent 1
        specular 0  specular_exponent 1  reflectance 0.92 }
sphere { centre 15 10 20  radius 25  colour 220 100 100  reflectance 0.2 }
)";
// Line 3, column 12: a property the sphere does not have.
const QByteArray kSceneBad = R"(picture { width 160  height 120 }
light   { position -65 50 100  colour 255 255 255 }
sphere  { radiuss 30 }
)";

// Rewrites the file in place, so an existing file keeps its identity, unlike with ReplaceByRename.
// The QFile closes on return, before the caller's next step. A failed open or a short write gives
// false, which callers check with QVERIFY.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// A file that cannot be opened gives a marker text instead of an empty array, so a missing file is
// not mistaken for an empty one in a comparison.
QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// What an editor that saves by writing another file and renaming it over this one does.
bool ReplaceByRename(const QString& path, const QByteArray& bytes) {
    // The temporary file lies next to its target, so the rename stays within one file system.
    // There rename swaps the new file in as one step, and a watcher never finds it half written.
    const QString temporary = path + QStringLiteral(".new~");
    return WriteFile(temporary, bytes) && std::rename(QFile::encodeName(temporary).constData(),
                                                      QFile::encodeName(path).constData()) == 0;
}

// What the reader says about `text` read under the name `path`.
QString ReaderMessage(const QByteArray& text, const QString& path) {
    // Gives an empty string when the text reads without error. `path` matters even though the text
    // is passed in: the reader puts that name at the front of its message, so it must be the very
    // path the application will open.
    std::string error;
    const auto scene =
        CSceneReader::Read(text.toStdString(), QFile::encodeName(path).toStdString(), &error);
    return scene == nullptr ? QString::fromStdString(error) : QString();
}

// The scene's picture as the band renderer draws it on one thread.
QImage Rendered(const QByteArray& text) {
    // A text that does not read gives a null image and a warning in the log, so a comparison with
    // the window's picture fails with the reader's reason beside it.
    std::string error;
    const auto scene = CSceneReader::Read(text.toStdString(), "scene", &error);
    if (scene == nullptr) {
        qWarning("%s", error.c_str());
        return {};
    }
    CImageDC image(static_cast<int>(scene->GetWidth()), static_cast<int>(scene->GetHeight()));
    CBandRenderer(1, 1, 1, scene.get()).Render(image);
    // The QImage made here only borrows the pixels of `image`, which is destroyed on return, so
    // the copy has to be taken first. The explicit row length of three bytes a pixel is needed
    // because QImage otherwise expects rows padded to four bytes: a width of 161 gives 483 bytes,
    // where it would assume 484.
    return QImage(image.GetRgb().data(), image.GetWidth(), image.GetHeight(), image.GetWidth() * 3,
                  QImage::Format_RGB888)
        .copy();
}

// The picture of the scene file at `path` (whose models are read from its folder), drawn as
// Rendered draws.
QImage RenderedFile(const QString& path) {
    // The scene and its models are read at the moment of the call. A test that wants pictures of
    // two versions of a model must therefore write each version before the call that draws it.
    std::string error;
    const auto scene = CSceneReader::ReadFile(QFile::encodeName(path).toStdString(), &error);
    if (scene == nullptr) {
        qWarning("%s", error.c_str());
        return {};
    }
    CImageDC image(static_cast<int>(scene->GetWidth()), static_cast<int>(scene->GetHeight()));
    CBandRenderer(1, 1, 1, scene.get()).Render(image);
    return QImage(image.GetRgb().data(), image.GetWidth(), image.GetHeight(), image.GetWidth() * 3,
                  QImage::Format_RGB888)
        .copy();
}

// The headless renderer's picture of `scene`, written to `output` (PNG or PPM by its name).
QImage HeadlessPicture(const QString& scene, const QString& output) {
    // Runs the renderer as a separate process and waits up to two minutes for it. A timeout, a
    // crash and a non-zero exit code each give a null image, with the program's standard error in
    // the log.
    QProcess render;
    render.start(QStringLiteral(VEMBLO_RENDER),
                 {QStringLiteral("-q"), QStringLiteral("-o"), output, scene});
    if (!render.waitForFinished(120000) || render.exitStatus() != QProcess::NormalExit ||
        render.exitCode() != 0) {
        qWarning("vemblo-render failed: %s", render.readAllStandardError().constData());
        return {};
    }
    return ShellTest::Rgb(QImage(output));
}

// Null without a frame, and also when the window shows another kind of view, such as the built-in
// picture's. Opening a document can replace the central widget, so look the view up again
// afterwards instead of keeping the pointer.
CSceneView* SceneView(CMainFrame* frame) {
    return frame != nullptr ? dynamic_cast<CSceneView*>(frame->centralWidget()) : nullptr;
}

// Where a scene view shows its picture, in the view's own coordinates.
QRect PictureRect(CSceneView* view) {
    // The canvas lies inside the scroll area, so its position is mapped up to the view. The
    // rectangle has the canvas's size, which is the picture's own size only at a zoom of 100 %.
    const CPictureCanvas* canvas = view->GetCanvas();
    return QRect(canvas->mapTo(view, QPoint(0, 0)), canvas->size());
}

// The view's picture as the screen gets it, the size of `expected`: a scene view's where its
// canvas is, the built-in view's at its top-left.
QImage Shown(QWidget* view, const QSize& size) {
    // Grabbing paints the widget into an image, so the result does not depend on other windows
    // lying over it. QImage::copy fills whatever lies beyond the grabbed image with zero pixels,
    // so a view smaller than `size` is not an error here but shows up in the comparison.
    QPoint at(0, 0);
    if (auto* scene = dynamic_cast<CSceneView*>(view); scene != nullptr) {
        at = PictureRect(scene).topLeft();
    }
    return ShellTest::Rgb(view->grab().toImage()).copy(QRect(at, size));
}

// The condition the tests poll after a file has changed. A running render makes it false, so the
// old picture, still kept during a new render, is not taken for the final result. The cheap checks
// come first and spare the grab while there is nothing to compare.
bool ShowsPicture(CMainFrame* frame, const QImage& expected) {
    CSceneView* view = SceneView(frame);
    return view != nullptr && !view->IsRendering() && view->HasPicture() &&
           Shown(view, expected.size()) == ShellTest::Rgb(expected);
}

// Looks the bar up by object name and gives null when there is none. Callers treat a missing bar
// and a hidden one alike.
QProgressBar* ProgressBar(CMainFrame* frame) {
    return frame->statusBar()->findChild<QProgressBar*>(QStringLiteral("renderProgress"));
}

// Standard error, caught in a file while it lives.
class CCapturedStderr {
public:
    // Works on the file descriptor, not on the stream, so it catches whatever the process writes
    // to standard error, by whichever library. The constructor keeps a duplicate of the old
    // descriptor to put back later.
    explicit CCapturedStderr(const QString& path) : m_path(path) {
        // Text still buffered from before belongs to the old destination and must leave before the
        // switch.
        std::fflush(stderr);
        m_nSaved = ::dup(STDERR_FILENO);
        // Once descriptor 2 refers to the file, this first descriptor is no longer needed and is
        // closed; the file stays open through descriptor 2.
        const int file =
            ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, STDERR_FILENO);
        ::close(file);
    }
    ~CCapturedStderr() { Restore(); }
    // Standard error is put back before the file is read, since Restore flushes the last buffered
    // text into it. From then on output goes to the old destination again.
    QByteArray Take() {
        Restore();
        return Contents(m_path);
    }

private:
    // Runs from Take and again from the destructor. The first run sets m_nSaved to -1, which makes
    // the second do nothing, so the saved descriptor is closed once.
    void Restore() {
        if (m_nSaved >= 0) {
            // Must come before descriptor 2 is switched back, or text written during the capture
            // would reach the old standard error instead of the file.
            std::fflush(stderr);
            ::dup2(m_nSaved, STDERR_FILENO);
            ::close(m_nSaved);
            m_nSaved = -1;
        }
    }
    QString m_path;
    // The duplicate of the original standard error, owned by this object; -1 means there is
    // nothing to restore.
    int m_nSaved = -1;
};

}  // namespace

/** \brief Scene files in the window: the headless renderer's picture, made away from the
 * user-interface thread, kept, and made again when the file changes. */
class CSceneViewTest : public QObject {
    Q_OBJECT

private:
    // One folder for the whole test object, deleted with it. Files of earlier tests and rows are
    // still there when a later one runs, so each test uses names of its own or writes its files
    // afresh before use.
    QTemporaryDir m_dir;

    QString Path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    // Qt Test calls a slot ending in _data before the test of the same name and then runs that
    // test once for each row; QFETCH picks the values up by column name. Here a row gives either a
    // scene file to copy or the text itself, and an empty source selects the text.
    void sceneFileShowsTheHeadlessRenderersPicture_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("built-in scene file")
            << QStringLiteral(VEMBLO_SCENES "/builtin.vsc") << QByteArray();
        QTest::newRow("small scene") << QString() << kSceneA;
        QTest::newRow("wide scene with noise and wood") << QString() << kSceneWide;
    }

    // The file is rendered twice, by the separate program and by the window, and the two must
    // agree in every pixel. For the built-in scene file the headless picture must also equal the
    // reference picture, which ties the window to it as well.
    void sceneFileShowsTheHeadlessRenderersPicture() {
        QFETCH(QString, source);
        QFETCH(QByteArray, text);
        const QString path = Path(QStringLiteral("shown-%1.vsc").arg(QTest::currentDataTag()));
        QVERIFY(WriteFile(path, source.isEmpty() ? text : Contents(source)));
        const QImage headless = HeadlessPicture(path, Path(QStringLiteral("headless.png")));
        QVERIFY(!headless.isNull());

        CRunningApp run({path});
        QVERIFY(run.Started());
        CMainFrame* frame = run.Frame();
        CSceneView* view = SceneView(frame);
        QVERIFY(view != nullptr);
        QVERIFY(dynamic_cast<CSceneDoc*>(view->GetDocument()) != nullptr);
        // The "[*]" is Qt's placeholder for the modified mark. windowTitle() returns it as it was
        // set, so it belongs in the expected text.
        QCOMPARE(frame->windowTitle(), QFileInfo(path).fileName() + QStringLiteral("[*] - Vemblo"));
        QVERIFY(!frame->windowIcon().isNull());
        QTRY_VERIFY_WITH_TIMEOUT(!view->IsRendering(), 60000);
        // The window is up before the file has been read, and grows to the picture after.
        QTRY_VERIFY(view->width() >= headless.width() && view->height() >= headless.height());
        QCOMPARE(Shown(view, headless.size()), headless);
        if (source.endsWith(QStringLiteral("builtin.vsc"))) {
            QCOMPARE(headless, ShellTest::ReferencePicture());
        }
        // At 100 %, centred, and round it a background of its own, unlike the window's.
        QCOMPARE(view->GetZoomFactor(), 1.0);
        const QRect picture = PictureRect(view);
        QCOMPARE(picture.size(), headless.size());
        // One pixel of difference is allowed because an odd amount of spare room cannot be halved:
        // with 5 pixels to spare, 2 go on one side and 3 on the other.
        QVERIFY(qAbs(picture.center().x() - view->rect().center().x()) <= 1);
        const QImage whole = ShellTest::Rgb(view->grab().toImage());
        const QRgb background =
            view->GetScrollArea()->viewport()->palette().color(QPalette::Window).rgb();
        QVERIFY(background != frame->palette().color(QPalette::Window).rgb());
        // Counts the pixels outside the picture that are not the background colour, over the whole
        // view. Anything else drawn there, such as a scroll bar or a frame line, would raise the
        // count.
        int foreign = 0;
        for (int y = 0; y < whole.height(); ++y) {
            for (int x = 0; x < whole.width(); ++x) {
                if (!picture.contains(x, y) && whole.pixel(x, y) != background) {
                    ++foreign;
                }
            }
        }
        QCOMPARE(foreign, 0);
    }

    // Makes the window larger and paints it several times, then checks that no render was started
    // and that the picture is still the one from before. The time taken is only logged.
    void paintOfAnUnchangedSceneDrawsTheKeptPicture() {
        const QString path = Path(QStringLiteral("kept.vsc"));
        QVERIFY(WriteFile(path, kSceneWide));
        CRunningApp run({path});
        CSceneView* view = SceneView(run.Frame());
        QVERIFY(view != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!view->IsRendering(), 60000);
        const QImage first = view->GetPicture();
        run.Frame()->resize(run.Frame()->width() + 50, run.Frame()->height() + 30);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 5; ++i) {
            // repaint() paints before it returns, while update() would merge the five requests
            // into one later paint.
            view->repaint();
        }
        qInfo("five paints of the kept picture: %lld ms", static_cast<long long>(clock.elapsed()));
        // The event loop has not run since the paints, so a render started by one of them would
        // most likely still be under way here.
        QVERIFY(!view->IsRendering());
        QCOMPARE(view->GetPicture(), first);
        QCOMPARE(Shown(view, first.size()), ShellTest::Rgb(first));
        // A render that ends at once never shows its progress.
        QVERIFY(ProgressBar(run.Frame()) == nullptr || !ProgressBar(run.Frame())->isVisible());
    }

    // Goes through one window in order: a scene by Open, the built-in picture by New, the scene by
    // a drop, and the built-in picture again by opening a text file. Each step checks the kind of
    // view or template as well as the pixels, because it starts from what the step before left.
    void openNewAndDropSwitchBetweenTheTwoKindsOfDocument() {
        const QString scene = Path(QStringLiteral("switch.vsc"));
        const QString other = Path(QStringLiteral("switch.txt"));
        QVERIFY(WriteFile(scene, kSceneA));
        QVERIFY(WriteFile(other, "not a scene"));
        const QImage pictureA = Rendered(kSceneA);

        CRunningApp run;
        CMainFrame* frame = run.Frame();
        QVERIFY(frame != nullptr);

        // Open offers scene files first, then every file.
        QStringList filters;
        CModalDriver open({[&filters, scene](QWidget* modal) {
            if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog != nullptr) {
                filters = dialog->nameFilters();
            }
            ShellTest::AnswerFileDialog(modal, scene);
        }});
        // The file dialog is modal and blocks the key press until it is answered, so the press is
        // handed to Drive along with the driver that answers.
        QVERIFY(Drive(open, [frame] { QTest::keyClick(frame, Qt::Key_O, Qt::ControlModifier); }));
        QVERIFY2(open.Done(), qPrintable(open.Failure()));
        QCOMPARE(filters, (QStringList{QStringLiteral("Vemblo scenes (*.vsc)"),
                                       QStringLiteral("All files (*)")}));
        QCOMPARE(run.App().GetActiveDocTemplate()->GetResourceID(), IDR_SCENETYPE);
        QCOMPARE(run.Title(), QStringLiteral("switch.vsc"));
        QTRY_VERIFY_WITH_TIMEOUT(ShowsPicture(frame, pictureA), 30000);
        QVERIFY(frame->FindCommand(ID_FILE_EXPORT)->isEnabled());

        // New is the application's own document, the built-in picture, whatever was shown.
        CModalDriver nothingOpens({});
        QTest::keyClick(frame, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(run.App().GetActiveDocTemplate(), run.App().GetDocTemplate());
        QVERIFY(dynamic_cast<CVembloView*>(frame->centralWidget()) != nullptr);
        QCOMPARE(frame->windowTitle(), QStringLiteral("Untitled[*] - Vemblo"));
        QCOMPARE(Shown(frame->centralWidget(), QSize(200, 320)), ShellTest::ReferencePicture());
        // The scene template is the last in the list. It must have let go of its document once New
        // has put the built-in one in its place.
        QCOMPARE(run.App().GetDocTemplates().back()->GetDocument(), nullptr);

        // A scene file dropped on the window opens as Open opens it.
        QVERIFY(frame->acceptDrops());
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(scene)});
        const QPoint at = frame->centralWidget()->rect().center();
        // The events are sent straight to the frame, as no real drag takes place. As in a real
        // one, the enter event comes first and has to be accepted before a drop makes sense.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frame, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frame, &drop);
        QVERIFY(drop.isAccepted());
        // The title is polled, so the file may be opened after the drop handler has returned.
        QTRY_COMPARE(run.Title(), QStringLiteral("switch.vsc"));
        QTRY_VERIFY_WITH_TIMEOUT(ShowsPicture(frame, pictureA), 30000);

        // Any other file is the application's own document again, its picture the built-in one.
        QVERIFY(run.App().OpenDocumentFile(other) != nullptr);
        QVERIFY(dynamic_cast<CVembloView*>(frame->centralWidget()) != nullptr);
        QCOMPARE(run.Title(), QStringLiteral("switch.txt"));
        QCOMPARE(Shown(frame->centralWidget(), QSize(200, 320)), ShellTest::ReferencePicture());
        // This driver was given no steps and has been in place since before New, so its failure
        // text must still be empty: neither New, the drop nor the last open may bring up a dialog.
        QVERIFY2(nothingOpens.Failure().isEmpty(), qPrintable(nothingOpens.Failure()));
        QCOMPARE(Contents(other), QByteArray("not a scene"));
    }

    // Writing in place keeps the file's identity, while a rename puts a different file under the
    // same name. A watch tied to the old file would miss what happens after the second.
    void changedFileIsShownAgain_data() {
        QTest::addColumn<bool>("byRename");
        QTest::newRow("rewritten in place") << false;
        QTest::newRow("replaced by rename") << true;
    }

    void changedFileIsShownAgain() {
        QFETCH(bool, byRename);
        const QString path =
            Path(QStringLiteral("live-%1.vsc").arg(byRename ? "renamed" : "inplace"));
        QVERIFY(WriteFile(path, kSceneA));
        const QImage pictureA = Rendered(kSceneA);
        const QImage pictureB = Rendered(kSceneB);
        // If the two pictures were equal, the loop below would pass without the window ever
        // reloading.
        QVERIFY(pictureA != pictureB);

        CRunningApp run({path});
        CMainFrame* frame = run.Frame();
        QTRY_VERIFY_WITH_TIMEOUT(ShowsPicture(frame, pictureA), 30000);

        // Twice each way: the second change shows that the file is still watched after the
        // first, whose rename gave it a new identity.
        for (const QByteArray* next : {&kSceneB, &kSceneA, &kSceneB}) {
            QVERIFY(byRename ? ReplaceByRename(path, *next) : WriteFile(path, *next));
            // The pointers are compared, not the texts. The steps B, A, B therefore expect
            // pictureB, pictureA, pictureB, each different from the one shown before it.
            const QImage& expected = next == &kSceneB ? pictureB : pictureA;
            // The second allowed here covers noticing the change, reading the file and rendering
            // it. The first picture gets 30 seconds because it includes the start of the
            // application.
            QTRY_VERIFY_WITH_TIMEOUT(ShowsPicture(frame, expected), 1000);
        }
        QCOMPARE(run.Title(), QFileInfo(path).fileName());
        // A reload from disk is not an edit by the user, so the document must not ask to be saved.
        QVERIFY(!run.App().GetActiveDocTemplate()->GetDocument()->IsModified());
    }

    // Changes only the model file that the scene refers to. The scene's bytes stay the same
    // throughout, so a new picture can come only from the view following the model as well.
    void changedModelIsShownAgain() {
        // The scene names its model in a folder of its own; the scene file itself never changes.
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("models")));
        const QString model = Path(QStringLiteral("models/shape.obj"));
        // Both models are tetrahedra with the same four faces. The small one has edges of 20 along
        // the axes; the large one has a base from -30 to 30, so the two give different pictures.
        // Face numbers count the vertices from 1.
        const QByteArray small =
            "v 0 0 0\nv 20 0 0\nv 0 20 0\nv 0 0 20\nf 1 2 3\nf 1 2 4\nf 1 3 4\nf 2 3 4\n";
        const QByteArray large =
            "v -30 0 0\nv 30 0 0\nv 0 30 0\nv 0 0 30\nf 1 2 3\nf 1 2 4\nf 1 3 4\nf 2 3 4\n";
        const QString path = Path(QStringLiteral("with-model.vsc"));
        QVERIFY(WriteFile(path,
                          "picture { width 40 height 64 }\n"
                          "light { position -65 -100 -50 colour 255 255 255 }\n"
                          "mesh { file \"models/shape.obj\" rotate 20 30 0 colour 200 100 50 "
                          "ambient 0.3 diffuse 0.7 }\n"));
        // RenderedFile takes the model as it is on disk, hence the order: write small, draw, write
        // large, draw. Small is then written back, so that the application starts with the picture
        // expected first.
        QVERIFY(WriteFile(model, small));
        const QImage pictureSmall = RenderedFile(path);
        QVERIFY(WriteFile(model, large));
        const QImage pictureLarge = RenderedFile(path);
        QVERIFY(WriteFile(model, small));
        QVERIFY(!pictureSmall.isNull() && pictureSmall != pictureLarge);

        CRunningApp run({path});
        CMainFrame* frame = run.Frame();
        QTRY_VERIFY_WITH_TIMEOUT(ShowsPicture(frame, pictureSmall), 30000);
        // Rewritten in place, replaced by rename, and once more: still watched after each.
        QVERIFY(WriteFile(model, large));
        QTRY_VERIFY_WITH_TIMEOUT(ShowsPicture(frame, pictureLarge), 10000);
        QVERIFY(ReplaceByRename(model, small));
        QTRY_VERIFY_WITH_TIMEOUT(ShowsPicture(frame, pictureSmall), 10000);
        QVERIFY(WriteFile(model, large));
        QTRY_VERIFY_WITH_TIMEOUT(ShowsPicture(frame, pictureLarge), 10000);
        // A model that no longer reads keeps the picture and says why.
        QVERIFY(WriteFile(model, "v 0 0 0\nf 1 2 3\n"));
        // The face asks for vertices 1, 2 and 3, but the file now defines only one.
        QTRY_VERIFY_WITH_TIMEOUT(
            SceneView(frame)->GetMessage().contains(QStringLiteral("cannot use model")), 10000);
        QVERIFY(ShowsPicture(frame, pictureLarge));
    }

    // Removes the open file and later creates it again under the same name. In between there is no
    // file to watch, so the view has to notice the new one by other means than a watch on the old.
    void removedFileKeepsThePictureUntilItComesBack() {
        const QString path = Path(QStringLiteral("comes-back.vsc"));
        QVERIFY(WriteFile(path, kSceneA));
        CRunningApp run({path});
        CMainFrame* frame = run.Frame();
        QTRY_VERIFY_WITH_TIMEOUT(ShowsPicture(frame, Rendered(kSceneA)), 30000);

        QVERIFY(QFile::remove(path));
        // This is the system's own text for a missing file, which the view passes on in its
        // message.
        QTRY_VERIFY_WITH_TIMEOUT(
            SceneView(frame)->GetMessage().contains(QStringLiteral("No such file or directory")),
            1000);
        // The message and the picture are independent: a failed read sets the first and leaves the
        // second as it was.
        QVERIFY(ShowsPicture(frame, Rendered(kSceneA)));
        QVERIFY(WriteFile(path, kSceneB));
        QTRY_VERIFY_WITH_TIMEOUT(ShowsPicture(frame, Rendered(kSceneB)), 1000);
        QVERIFY(SceneView(frame)->GetMessage().isEmpty());
    }

    // Follows one view through a good file, a broken one and a good one again. While the file is
    // broken the old picture stays and the error panel shows the reader's text; the next good read
    // replaces the one and hides the other.
    void badEditKeepsThePictureAndShowsTheReadersMessage() {
        const QString path = Path(QStringLiteral("bad-edit.vsc"));
        QVERIFY(WriteFile(path, kSceneA));
        const QImage pictureA = Rendered(kSceneA);
        CRunningApp run({path});
        CMainFrame* frame = run.Frame();
        QTRY_VERIFY_WITH_TIMEOUT(ShowsPicture(frame, pictureA), 30000);

        QVERIFY(WriteFile(path, kSceneBad));
        const QString message = ReaderMessage(kSceneBad, path);
        QVERIFY(message.startsWith(path + QStringLiteral(":3:")));
        QTRY_COMPARE_WITH_TIMEOUT(SceneView(frame)->GetMessage(), message, 1000);
        // Whole, under the picture, with the line it points at.
        CErrorPanel* panel = SceneView(frame)->GetErrorPanel();
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->GetMessage(), message);
        // Ten spaces put the caret at column 11, under the first letter of "radiuss": six letters,
        // two spaces, the brace and one more space come before it.
        QCOMPARE(panel->GetExcerpt(), QStringLiteral("sphere  { radiuss 30 }\n          ^"));
        QVERIFY(ShowsPicture(frame, pictureA));
        QVERIFY(SceneView(frame)->HasPicture());
        // Save of the unchanged document leaves the file, half-way through its edit, alone.
        QTest::keyClick(frame, Qt::Key_S, Qt::ControlModifier);
        // Had Save written the document it holds, the last good scene would have replaced the text
        // the user is still editing.
        QCOMPARE(Contents(path), kSceneBad);

        // Put right, the file is shown again and the message goes.
        QVERIFY(WriteFile(path, kSceneB));
        QTRY_VERIFY_WITH_TIMEOUT(ShowsPicture(frame, Rendered(kSceneB)), 1000);
        QVERIFY(SceneView(frame)->GetMessage().isEmpty());
        QVERIFY(!panel->isVisible());
    }

    // Opens a broken scene through the dialog and expects a message box with the reader's text and
    // an otherwise untouched window. This differs from a bad edit of a file already open, which is
    // reported in the view's own panel.
    void badSceneFileIsRefusedWithTheReadersMessage() {
        const QString bad = Path(QStringLiteral("refused.vsc"));
        const QString good = Path(QStringLiteral("before-refused.vsc"));
        QVERIFY(WriteFile(bad, kSceneBad));
        QVERIFY(WriteFile(good, kSceneA));
        const QString expected = ReaderMessage(kSceneBad, bad);

        // Over the built-in picture, then over a scene: each stays as it was.
        for (const QString& first : {QString(), good}) {
            // Each pass starts an application of its own, which ends with the pass. The empty name
            // stands for a start without arguments, and so for the built-in picture.
            CRunningApp run(first.isEmpty() ? QStringList{} : QStringList{first});
            CMainFrame* frame = run.Frame();
            QVERIFY(frame != nullptr);
            QWidget* viewBefore = frame->centralWidget();
            const QString title = frame->windowTitle();
            if (!first.isEmpty()) {
                QTRY_VERIFY_WITH_TIMEOUT(ShowsPicture(frame, Rendered(kSceneA)), 30000);
            }
            QString message;
            // Two steps in the order the dialogs appear: the file dialog gets the bad file's name,
            // then the message box is read and closed.
            CModalDriver driver(
                {[bad](QWidget* modal) { ShellTest::AnswerFileDialog(modal, bad); },
                 [&message](QWidget* modal) { message = ShellTest::AnswerMessageBox(modal); }});
            QVERIFY(
                Drive(driver, [frame] { QTest::keyClick(frame, Qt::Key_O, Qt::ControlModifier); }));
            QVERIFY2(driver.Done(), qPrintable(driver.Failure()));
            QCOMPARE(message, expected);
            QCOMPARE(frame->windowTitle(), title);
            // It must be the very same widget, not an equal one built again, so the new file has
            // to prove readable before the old view is given up.
            QCOMPARE(frame->centralWidget(), viewBefore);
            if (first.isEmpty()) {
                QCOMPARE(Shown(viewBefore, QSize(200, 320)), ShellTest::ReferencePicture());
            } else {
                QVERIFY(ShowsPicture(frame, Rendered(kSceneA)));
            }
        }
    }

    void badSceneFileOnTheCommandLineGoesToStandardErrorAndEndsWithOne() {
        const QString bad = Path(QStringLiteral("command-line.vsc"));
        QVERIFY(WriteFile(bad, kSceneBad));
        const QString expected = ReaderMessage(kSceneBad, bad);
        QString message;
        // The driver has to exist before the application is constructed, because the message box
        // already opens during the start and would otherwise wait for an answer that never comes.
        CModalDriver driver(
            {[&message](QWidget* modal) { message = ShellTest::AnswerMessageBox(modal); }});
        CCapturedStderr captured(Path(QStringLiteral("stderr.txt")));
        CRunningApp run({bad});
        // Taken before the checks, so that standard error is back in place whatever they report.
        const QByteArray stderrText = captured.Take();
        QVERIFY2(driver.Done(), qPrintable(driver.Failure()));
        QVERIFY(!run.Started());
        QCOMPARE(run.App().GetExitCode(), 1);
        QCOMPARE(message, expected);
        // The captured text must be the message and one newline, nothing more: any other line
        // printed to standard error during the start fails this check.
        QCOMPARE(QString::fromLocal8Bit(stderrText), expected + u'\n');
    }

    // Watches a render that lasts for seconds: no progress bar at first, a window that still
    // answers, then the bar, and last a quit in the middle of the work. The later steps mean
    // something only while the render is still running, so that is checked again once the bar is
    // visible.
    void longRenderShowsProgressAndCtrlQEndsItPromptly() {
        const QString path = Path(QStringLiteral("long.vsc"));
        QVERIFY(WriteFile(path, kSceneLong));
        // Held by pointer so that the test can destroy the application at a chosen moment and time
        // it.
        auto run = std::make_unique<CRunningApp>(QStringList{path});
        CMainFrame* frame = run->Frame();
        CSceneView* view = SceneView(frame);
        QVERIFY(view != nullptr);
        QVERIFY(view->IsRendering());
        QVERIFY(ProgressBar(frame) == nullptr || !ProgressBar(frame)->isVisible());

        // The window answers while the workers trace: a paint draws no picture of its own.
        QElapsedTimer clock;
        clock.start();
        view->repaint();
        // Tracing this picture takes seconds, so a paint that waited for it would go far beyond
        // 100 ms.
        QVERIFY2(clock.elapsed() < 100, qPrintable(QString::number(clock.elapsed())));
        // There is no finished picture to export yet.
        QVERIFY(!frame->FindCommand(ID_FILE_EXPORT)->isEnabled());

        QTRY_VERIFY_WITH_TIMEOUT(ProgressBar(frame) != nullptr && ProgressBar(frame)->isVisible() &&
                                     ProgressBar(frame)->value() > 0,
                                 5000);
        QVERIFY(view->IsRendering());
        qInfo("progress shown after %lld ms at %d of %d rows",
              static_cast<long long>(clock.elapsed()), ProgressBar(frame)->value(),
              ProgressBar(frame)->maximum());

        // Quitting: the window closes and the program can end; the application object goes
        // last, once the render's threads are done.
        clock.restart();
        QTest::keyClick(frame, Qt::Key_Q, Qt::ControlModifier);
        // The key press is handled before keyClick returns, so the window must already be hidden
        // here. `frame` must not be used once the application has been destroyed below.
        QVERIFY(!frame->isVisible());
        const qint64 closed = clock.elapsed();
        // Destroying the application waits for the render's threads, and those stop only between
        // rows. The limit of 200 ms therefore covers closing the window and letting the rows in
        // hand finish.
        run.reset();
        const qint64 ended = clock.elapsed();
        qInfo("Ctrl+Q to the window closed: %lld ms; to the end of the application: %lld ms",
              static_cast<long long>(closed), static_cast<long long>(ended));
        QVERIFY2(ended < 200, qPrintable(QString::number(ended)));
    }

    // One row without a scene and one with, since both kinds of document offer the export command.
    void exportWritesTheHeadlessRenderersPng_data() {
        QTest::addColumn<bool>("scene");
        QTest::newRow("built-in picture") << false;
        QTest::newRow("scene picture") << true;
    }

    void exportWritesTheHeadlessRenderersPng() {
        QFETCH(bool, scene);
        const QString source = Path(QStringLiteral("exported.vsc"));
        QVERIFY(WriteFile(source, kSceneWide));
        const QString reference = Path(QStringLiteral("reference.png"));
        // The program is started here and not through HeadlessPicture, because the test needs the
        // PNG file's bytes and one row runs it without a scene, which makes it draw the built-in
        // picture.
        QProcess render;
        render.start(
            QStringLiteral(VEMBLO_RENDER),
            scene ? QStringList{QStringLiteral("-q"), QStringLiteral("-o"), reference, source}
                  : QStringList{QStringLiteral("-q"), QStringLiteral("-o"), reference});
        QVERIFY(render.waitForFinished(120000) && render.exitCode() == 0);

        CRunningApp run(scene ? QStringList{source} : QStringList{});
        CMainFrame* frame = run.Frame();
        QVERIFY(frame != nullptr);
        if (scene) {
            QTRY_VERIFY_WITH_TIMEOUT(SceneView(frame)->HasPicture(), 30000);
        }
        // The command becomes available only with a finished picture, so it is polled before the
        // menu is used.
        QTRY_VERIFY(frame->FindCommand(ID_FILE_EXPORT)->isEnabled());
        // The name is typed without its extension: the dialog adds it.
        const QString target =
            Path(scene ? QStringLiteral("scene-export") : QStringLiteral("built-in"));
        QString suggested;
        CModalDriver driver({[&suggested, target](QWidget* modal) {
            if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog != nullptr) {
                // The suggested name is read before the dialog is answered, as answering replaces
                // the selection.
                suggested = dialog->selectedFiles().value(0);
            }
            ShellTest::AnswerFileDialog(modal, target);
        }});
        QVERIFY(Drive(driver, [frame] {
            ShellTest::ClickMenuItem(frame, QStringLiteral("Tools"),
                                     QStringLiteral("Export Picture..."));
        }));
        QVERIFY2(driver.Done(), qPrintable(driver.Failure()));
        // The suggestion is the document's name with the picture's extension: "exported.vsc"
        // becomes "exported.png".
        QCOMPARE(QFileInfo(suggested).fileName(),
                 scene ? QStringLiteral("exported.png") : QStringLiteral("Untitled.png"));
        const QString written = target + QStringLiteral(".png");
        QVERIFY(QFileInfo::exists(written));
        // Pixels are compared before bytes, so that a failure tells a wrong picture from the same
        // picture encoded differently.
        QCOMPARE(ShellTest::Rgb(QImage(written)), ShellTest::Rgb(QImage(reference)));
        // The same PNG writer as the headless renderer's: the very same file.
        QCOMPARE(Contents(written), Contents(reference));
        // Nothing else changed: the document is as it was.
        QCOMPARE(run.Title(), scene ? QStringLiteral("exported.vsc") : QStringLiteral("Untitled"));
        // In the built-in row this is the name exactly as typed. Only the name with the extension
        // may have been written.
        QVERIFY(!QFileInfo::exists(Path(QStringLiteral("built-in"))));
    }

    // The folder in the path does not exist, so writing the picture fails after the dialog has
    // accepted the name. The name already ends in ".png", so the message can be searched for the
    // path exactly as typed.
    void failedExportNamesTheFileAndLeavesNothing() {
        const QString target = Path(QStringLiteral("no-such-folder/picture.png"));
        CRunningApp run;
        CMainFrame* frame = run.Frame();
        QString message;
        CModalDriver driver(
            {[target](QWidget* modal) { ShellTest::AnswerFileDialog(modal, target); },
             [&message](QWidget* modal) { message = ShellTest::AnswerMessageBox(modal); }});
        QVERIFY(Drive(driver, [frame] {
            ShellTest::ClickMenuItem(frame, QStringLiteral("Tools"),
                                     QStringLiteral("Export Picture..."));
        }));
        QVERIFY2(driver.Done(), qPrintable(driver.Failure()));
        QVERIFY2(message.contains(target) &&
                     message.contains(QStringLiteral("No such file or directory")),
                 qPrintable(message));
        QVERIFY(!QFileInfo::exists(target));
    }

    // Checks Save on an unchanged scene, then Save As to a new name, and last which of the two
    // files the view follows. The expected bytes come from reading kSceneA and writing it with
    // CSceneWriter, as the saved copy holds the scene and not the original text.
    void saveAsWritesTheCanonicalSceneAndWatchesTheNewFile() {
        const QString path = Path(QStringLiteral("original.vsc"));
        QVERIFY(WriteFile(path, kSceneA));
        std::string error;
        const auto scene = CSceneReader::Read(kSceneA.toStdString(), "a", &error);
        QVERIFY(scene != nullptr);
        const QByteArray canonical = QByteArray::fromStdString(CSceneWriter::Write(*scene));
        // kSceneA must differ from its canonical form; otherwise a Save that wrongly rewrote the
        // file would leave the same bytes and go unnoticed below.
        QVERIFY(canonical != kSceneA);

        CRunningApp run({path});
        CMainFrame* frame = run.Frame();
        QTRY_VERIFY_WITH_TIMEOUT(ShowsPicture(frame, Rendered(kSceneA)), 30000);
        // Save of an unchanged scene leaves its file alone.
        {
            // The block ends this driver before the one for Save As is made; a driver that expects
            // no dialogs must not be around when one is due.
            CModalDriver nothingOpens({});
            QTest::keyClick(frame, Qt::Key_S, Qt::ControlModifier);
            // Leaves time for a dialog or a write that would come only after the key press has
            // returned.
            QTest::qWait(100);
            QCOMPARE(Contents(path), kSceneA);
            QVERIFY2(nothingOpens.Failure().isEmpty(), qPrintable(nothingOpens.Failure()));
        }

        // Typed without its extension, the name gets the scene file's.
        const QString copy = Path(QStringLiteral("copy"));
        QStringList filters;
        CModalDriver driver({[&filters, copy](QWidget* modal) {
            if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog != nullptr) {
                filters = dialog->nameFilters();
            }
            ShellTest::AnswerFileDialog(modal, copy);
        }});
        QVERIFY(Drive(driver, [frame] {
            ShellTest::ClickMenuItem(frame, QStringLiteral("Tools"), QStringLiteral("Save As..."));
        }));
        QVERIFY2(driver.Done(), qPrintable(driver.Failure()));
        QCOMPARE(filters, (QStringList{QStringLiteral("Vemblo scenes (*.vsc)"),
                                       QStringLiteral("All files (*)")}));
        const QString saved = copy + QStringLiteral(".vsc");
        QCOMPARE(Contents(saved), canonical);
        // Save As must not touch the file the scene came from.
        QCOMPARE(Contents(path), kSceneA);
        QCOMPARE(run.Title(), QStringLiteral("copy.vsc"));

        // The view follows the document to its new file, and no longer the old one.
        QVERIFY(WriteFile(path, kSceneBad));
        // The old file gets a broken text and the new one a good one, so the outcome shows which
        // is watched: following the old file would produce an error message, following the new one
        // gives scene B.
        QVERIFY(WriteFile(saved, kSceneB));
        QTRY_VERIFY_WITH_TIMEOUT(ShowsPicture(frame, Rendered(kSceneB)), 1000);
        // A reaction to the old file could arrive later than the new picture, so the test waits
        // three times the view's kSettleMs before it looks for a message.
        QTest::qWait(CSceneView::kSettleMs * 3);
        QVERIFY(SceneView(frame)->GetMessage().isEmpty());
    }
};

// The test class is defined in a source file, so the code moc generates for it has to be included
// below, after the class itself is known.
VEMBLO_SHELL_TEST_MAIN(CSceneViewTest)

#include "CSceneViewTest.moc"
