/*
 * Starts the application inside the test process, acts on it with keys, menu clicks or direct
 * calls, and then checks the title, the document and the bytes on disk. Where a dialog is
 * expected, a CModalDriver with one answer per dialog is set up before the action that opens it,
 * because the action does not return until the dialog is answered; Done() and Failure() are read
 * afterwards. The test slots share one temporary folder, so files outlive the test that made them
 * and names must not collide. CFailingDoc supplies the one failure that file permissions cannot
 * produce: a document that breaks off while storing.
 */
#include "shell/CSingleDocTemplate.h"

#include "platform/CArchive.h"
#include "platform/CDocument.h"
#include "shell/CMainFrame.h"
#include "shell/CPathName.h"
#include "shell/CVembloApp.h"
#include "shell/CVembloDoc.h"
#include "shell/CVembloView.h"
#include "shell/Resource.h"
#include "tests/shell/ShellTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using ShellTest::CModalDriver;
using ShellTest::CRunningApp;
using ShellTest::Drive;

namespace {

// A document whose storing always fails, to show that a failed save touches no file.
class CFailingDoc : public CDocument {
    // Gives the class its s_runtimeClass record, which is what a CSingleDocTemplate takes in place
    // of a type.
    VEMBLO_DECLARE_RUNTIME_CLASS()

public:
    // Fails only in the storing direction, so a new document can still be made from this class and
    // the error comes from the save alone. The text given to Fail() must come out again in the
    // message the save reports.
    void Serialize(CArchive& archive) override {
        if (archive.IsStoring()) {
            archive.Fail("the disk is full");
        }
    }

protected:
    // Protected, because the document is meant to be created through its runtime class record and
    // not directly by a test.
    CFailingDoc() = default;
};

VEMBLO_IMPLEMENT_DYNCREATE(CFailingDoc, CDocument)

QByteArray Contents(const QString& path) {
    // An unreadable file yields a marker text and not an empty array. Otherwise a test that
    // expects an empty file would also pass when the file is missing.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Replaces whatever the file held, since WriteOnly truncates it. A short write counts as failure,
// because write() returns the number of bytes taken, or -1. The file is closed when the function
// returns, so the caller can hand the path to the application at once.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The permission tests skip themselves for root, whom permission bits do not stop. The effective
// user is asked for, as that is the one the system checks file access against.
bool RunningAsRoot() {
    return ::geteuid() == 0;
}

}  // namespace

/** \brief New, Open, Save and Save As as a user runs them, with their failures. */
class CSingleDocTemplateTest : public QObject {
    Q_OBJECT

private:
    // One folder for the whole test object, removed together with it and not emptied between slots
    // or data rows. A new test needs file names of its own, above all if it calls mkfifo, which
    // fails on an existing name.
    QTemporaryDir m_dir;

    // Only joins the names and creates nothing. The name must be relative:
    // QTemporaryDir::filePath() answers an absolute one with an empty string.
    QString Path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void templateBindsItsClassesByTheirRecords() {
        // The pointers are compared, so the lookup by name has to find the very record of the
        // class and not an equal copy.
        QCOMPARE(CRuntimeClass::FromName("CVembloDoc"), &CVembloDoc::s_runtimeClass);
        QCOMPARE(CRuntimeClass::FromName("CVembloView"), &CVembloView::s_runtimeClass);
        QCOMPARE(CRuntimeClass::FromName("CMainFrame"), &CMainFrame::s_runtimeClass);
        QVERIFY(CVembloDoc::s_runtimeClass.IsDerivedFrom(&CDocument::s_runtimeClass));
        QCOMPARE(CVembloDoc::s_runtimeClass.GetSchema(), CRuntimeClass::kNoSchema);

        CRunningApp run;
        CSingleDocTemplate* docTemplate = run.App().GetDocTemplate();
        QVERIFY(docTemplate != nullptr);
        QCOMPARE(docTemplate->GetResourceID(), IDR_MAINFRAME);
        QCOMPARE(docTemplate->GetDocString(CSingleDocTemplate::windowTitle),
                 QStringLiteral("Vemblo"));
        QCOMPARE(docTemplate->GetDocString(CSingleDocTemplate::docName), QString());
        QCOMPARE(docTemplate->GetDocString(CSingleDocTemplate::fileNewName),
                 QStringLiteral("Vemblo"));
        QCOMPARE(docTemplate->GetDocString(CSingleDocTemplate::filterExt), QString());
        QCOMPARE(docTemplate->GetDocString(CSingleDocTemplate::regFileTypeId),
                 QStringLiteral("Vemblo.Document"));
        QCOMPARE(docTemplate->GetDocString(CSingleDocTemplate::regFileTypeName),
                 QStringLiteral("Vemblo Document"));
        // Starting the application has already made a new document, so the template holds a
        // document, a frame and a view without an open call here.
        QVERIFY(dynamic_cast<CVembloDoc*>(docTemplate->GetDocument()) != nullptr);
        QCOMPARE(docTemplate->GetFrame()->GetRuntimeClass(), &CMainFrame::s_runtimeClass);
        QCOMPARE(docTemplate->GetFrame()->GetActiveView()->GetRuntimeClass(),
                 &CVembloView::s_runtimeClass);
        // Ties the three together: the view inside the frame must show the same document object
        // the template holds.
        QCOMPARE(docTemplate->GetFrame()->GetActiveView()->GetDocument(),
                 docTemplate->GetDocument());
    }

    void sceneTemplateComesSecondWithItsOwnKindOfFile() {
        CRunningApp run;
        const std::vector<CSingleDocTemplate*> templates = run.App().GetDocTemplates();
        QCOMPARE(templates.size(), std::size_t{2});
        // The order of the list matters: GetDocTemplate() is its first entry, and that one is
        // active until a scene is opened.
        QCOMPARE(templates[0], run.App().GetDocTemplate());
        QCOMPARE(run.App().GetActiveDocTemplate(), templates[0]);
        CSingleDocTemplate* scenes = templates[1];
        QCOMPARE(scenes->GetResourceID(), IDR_SCENETYPE);
        QCOMPARE(scenes->GetDocString(CSingleDocTemplate::windowTitle), QStringLiteral("Vemblo"));
        QCOMPARE(scenes->GetDocString(CSingleDocTemplate::fileNewName),
                 QStringLiteral("Vemblo scene"));
        QCOMPARE(scenes->GetDocString(CSingleDocTemplate::regFileTypeId),
                 QStringLiteral("Vemblo.Scene"));
        QCOMPARE(scenes->GetDocString(CSingleDocTemplate::regFileTypeName),
                 QStringLiteral("Vemblo scene"));
        QCOMPARE(scenes->GetFilter(), QStringLiteral("Vemblo scenes (*.vsc)"));
        QCOMPARE(templates[0]->GetFilter(), QString());
        // The scene template creates nothing at start; its document appears only when a scene is
        // opened.
        QVERIFY(scenes->GetDocument() == nullptr && scenes->GetFrame() == nullptr);

        struct Case {
            const char* path;
            CSingleDocTemplate::Confidence scene;
        };
        // Only the last extension counts, and its case does not. "SHOUTED.VSC" is native, while
        // "picture.vsc.txt" ends in .txt and "vsc" has no dot, so both are merely possible.
        const Case cases[] = {
            {"/a/picture.vsc", CSingleDocTemplate::yesAttemptNative},
            {"SHOUTED.VSC", CSingleDocTemplate::yesAttemptNative},
            {"picture.vsc.txt", CSingleDocTemplate::maybeAttemptForeign},
            {"vsc", CSingleDocTemplate::maybeAttemptForeign},
            {"picture.vem", CSingleDocTemplate::maybeAttemptForeign},
            {"", CSingleDocTemplate::maybeAttemptForeign},
        };
        for (const Case& c : cases) {
            const QString path = QString::fromLatin1(c.path);
            QCOMPARE(scenes->MatchDocType(path), c.scene);
            // The first template has an empty filterExt, so it claims no path as its own, not even
            // one ending in .vsc. That leaves the scene template as the better match for scenes.
            QCOMPARE(templates[0]->MatchDocType(path), CSingleDocTemplate::maybeAttemptForeign);
        }
    }

    // Opening a scene switches to the other template, which would discard the modified document.
    // The test answers the question twice: Cancel must leave document, view and active template as
    // they were, and Discard must let the scene in.
    void modifiedDocumentIsAskedAboutBeforeASceneReplacesIt() {
        const QString scene = Path(QStringLiteral("replacing.vsc"));
        QVERIFY(WriteFile(scene, "light { position 0 0 0 colour 255 255 255 }\n"));
        CRunningApp run;
        CMainFrame* frame = run.Frame();
        QVERIFY(frame != nullptr);
        CDocument* document = run.App().GetDocTemplate()->GetDocument();
        document->SetModifiedFlag(true);
        // Kept only to compare pointers later: the same widget after Cancel, another one after the
        // scene has come in.
        QWidget* view = frame->centralWidget();

        QString question;
        {
            // The block ends this driver's life before the discarding one is created, so the
            // second question cannot meet the answer meant for the first.
            CModalDriver cancel({[&question](QWidget* modal) {
                question = ShellTest::AnswerMessageBox(modal, QMessageBox::Cancel);
            }});
            // A null result here means the user declined, not that the file was bad; the same path
            // opens below.
            QVERIFY(run.App().OpenDocumentFile(scene) == nullptr);
            QVERIFY2(cancel.Done(), qPrintable(cancel.Failure()));
        }
        QCOMPARE(question, QStringLiteral("Save changes to Untitled?"));
        QCOMPARE(run.App().GetDocTemplate()->GetDocument(), document);
        QCOMPARE(frame->centralWidget(), view);
        QCOMPARE(run.App().GetActiveDocTemplate(), run.App().GetDocTemplate());

        CModalDriver discard(
            {[](QWidget* modal) { ShellTest::AnswerMessageBox(modal, QMessageBox::Discard); }});
        QVERIFY(ShellTest::OpenAndWait(run.App(), scene) != nullptr);
        QVERIFY2(discard.Done(), qPrintable(discard.Failure()));
        QVERIFY(run.App().GetDocTemplate()->GetDocument() == nullptr);
        QCOMPARE(run.App().GetActiveDocTemplate(), run.App().GetDocTemplates().back());
        QCOMPARE(run.Title(), QStringLiteral("replacing.vsc"));
        QVERIFY(frame->centralWidget() != view);
        // The main window outlives the change of template. Only its central widget is exchanged,
        // so pointers to the frame stay valid.
        QCOMPARE(run.App().GetMainWnd(), frame);
    }

    void templateWithAViewRecordThatIsNoViewMakesNothing() {
        // A bare application and not a CRunningApp, so that no main window exists beforehand and
        // the last check can show that none was left behind.
        CVembloApp app;
        CSingleDocTemplate docTemplate(IDR_MAINFRAME, &CVembloDoc::s_runtimeClass,
                                       &CMainFrame::s_runtimeClass, &CVembloDoc::s_runtimeClass);
        QString message;
        CModalDriver driver(
            {[&message](QWidget* modal) { message = ShellTest::AnswerMessageBox(modal); }});
        // An empty path asks for a new document. The record passed as the view's belongs to
        // CVembloDoc, so creation gets as far as the view and must then be undone as a whole.
        QVERIFY(docTemplate.OpenDocumentFile(QString()) == nullptr);
        QVERIFY2(driver.Done(), qPrintable(driver.Failure()));
        QCOMPARE(message, QStringLiteral("Cannot create the main window."));
        QVERIFY(docTemplate.GetDocument() == nullptr);
        QVERIFY(docTemplate.GetFrame() == nullptr);
        QVERIFY(app.GetMainWnd() == nullptr);
    }

    void saveAsCreatesAnEmptyFileAndNamesTheDocument() {
        CRunningApp run;
        CMainFrame* frame = run.Frame();
        QVERIFY(frame != nullptr);
        const QString path = Path(QStringLiteral("picture.vem"));
        CModalDriver driver({[path](QWidget* modal) { ShellTest::AnswerFileDialog(modal, path); }});
        QVERIFY(Drive(driver, [frame] {
            ShellTest::ClickMenuItem(frame, QStringLiteral("Tools"), QStringLiteral("Save As..."));
        }));
        QVERIFY2(driver.Done(), qPrintable(driver.Failure()));
        QVERIFY(QFileInfo::exists(path));
        // This document stores no bytes of its own, so a successful save leaves a file of size
        // zero. Other tests rely on this to tell a written file from an untouched one.
        QCOMPARE(QFileInfo(path).size(), 0);
        QCOMPARE(run.Title(), QStringLiteral("picture.vem"));
        // The [*] is Qt's placeholder for the modified mark. windowTitle() returns it unreplaced,
        // so it belongs in the expected text whether or not the document is modified.
        QCOMPARE(frame->windowTitle(), QStringLiteral("picture.vem[*] - Vemblo"));
        QCOMPARE(QString::fromStdString(run.App().GetDocTemplate()->GetDocument()->GetPathName()),
                 path);
    }

    void saveAsksForANameOnlyWhileTheDocumentHasNone() {
        CRunningApp run;
        CMainFrame* frame = run.Frame();
        QVERIFY(frame != nullptr);
        const QString path = Path(QStringLiteral("saved-twice"));
        {
            // The first Ctrl+S finds no path name and so behaves like Save As.
            CModalDriver driver(
                {[path](QWidget* modal) { ShellTest::AnswerFileDialog(modal, path); }});
            QVERIFY(
                Drive(driver, [frame] { QTest::keyClick(frame, Qt::Key_S, Qt::ControlModifier); }));
            QVERIFY2(driver.Done(), qPrintable(driver.Failure()));
        }
        QCOMPARE(QFileInfo(path).size(), 0);
        QCOMPARE(run.Title(), QStringLiteral("saved-twice"));

        // Named now: Save does not ask again, and an unchanged document leaves its file alone.
        QVERIFY(WriteFile(path, "written by someone else"));
        // With no answers listed, any dialog that opens is recorded as a failure. The driver stays
        // alive to the end of the test and so watches both of the following saves.
        CModalDriver nothingOpens({});
        QTest::keyClick(frame, Qt::Key_S, Qt::ControlModifier);
        // Lets the event loop run for a moment, so that a dialog opened late is still noticed
        // before Failure() is read.
        QTest::qWait(100);
        QVERIFY2(nothingOpens.Failure().isEmpty(), qPrintable(nothingOpens.Failure()));
        // Had Save written the file, it would now be empty, so the surviving text proves that
        // nothing was stored.
        QCOMPARE(Contents(path), QByteArray("written by someone else"));
        QCOMPARE(run.Title(), QStringLiteral("saved-twice"));

        // Once the file is gone, Save creates it again, empty.
        QVERIFY(QFile::remove(path));
        QTest::keyClick(frame, Qt::Key_S, Qt::ControlModifier);
        QTest::qWait(100);
        QVERIFY2(nothingOpens.Failure().isEmpty(), qPrintable(nothingOpens.Failure()));
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(QFileInfo(path).size(), 0);
    }

    // Opening does not take in the contents, so storing the document would empty the file. Save on
    // an unmodified document must therefore skip the writing, and this test guards the user's data
    // against a change there.
    void saveAfterOpenKeepsTheOpenedFile() {
        const QString path = Path(QStringLiteral("opened-then-saved"));
        QVERIFY(WriteFile(path, "contents the document never read"));
        CRunningApp run({path});
        QVERIFY(run.Started());
        CModalDriver nothingOpens({});
        QTest::keyClick(run.Frame(), Qt::Key_S, Qt::ControlModifier);
        QTest::qWait(100);
        QVERIFY2(nothingOpens.Failure().isEmpty(), qPrintable(nothingOpens.Failure()));
        QCOMPARE(Contents(path), QByteArray("contents the document never read"));
        QCOMPARE(run.Title(), QStringLiteral("opened-then-saved"));
    }

    void openChangesOnlyTheTitle_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("zero bytes") << QByteArray();
        QTest::newRow("text") << QByteArray("sphere\n{\n}\n");
        // The length is passed explicitly because the first byte is zero; taken as a C string, the
        // array would be empty and repeat the first row.
        QTest::newRow("binary") << QByteArray("\x00\xff\x10\x80", 4);
    }

    void openChangesOnlyTheTitle() {
        QFETCH(QByteArray, contents);
        // The size makes the name differ from row to row: opened-0, opened-11 and opened-4. A new
        // row needs a size of its own to keep its own file.
        const QString path = Path(QStringLiteral("opened-%1").arg(contents.size()));
        QVERIFY(WriteFile(path, contents));

        CRunningApp run;
        CMainFrame* frame = run.Frame();
        QVERIFY(frame != nullptr);
        CDocument* document = run.App().GetDocTemplate()->GetDocument();
        QWidget* view = frame->centralWidget();
        // The picture is taken before the open and compared pixel by pixel afterwards, as the view
        // must not react to the contents.
        const QImage before = view->grab().toImage();

        CModalDriver driver({[path](QWidget* modal) { ShellTest::AnswerFileDialog(modal, path); }});
        QVERIFY(Drive(driver, [frame] { QTest::keyClick(frame, Qt::Key_O, Qt::ControlModifier); }));
        QVERIFY2(driver.Done(), qPrintable(driver.Failure()));

        QCOMPARE(run.Title(), QFileInfo(path).fileName());
        QCOMPARE(frame->windowTitle(), QFileInfo(path).fileName() + QStringLiteral("[*] - Vemblo"));
        // The open reuses the existing document object and does not create a second one.
        QCOMPARE(run.App().GetDocTemplate()->GetDocument(), document);
        QVERIFY(!document->IsModified());
        QCOMPARE(Contents(path), contents);
        QCOMPARE(view->grab().toImage(), before);
    }

    void newAfterOpenMakesTheDocumentUntitledAgain() {
        const QString path = Path(QStringLiteral("then-new"));
        QVERIFY(WriteFile(path, "x"));
        CRunningApp run({path});
        QVERIFY(run.Started());
        QCOMPARE(run.Title(), QStringLiteral("then-new"));
        CModalDriver nothingOpens({});
        QTest::keyClick(run.Frame(), Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(run.Title(), QStringLiteral("Untitled"));
        QCOMPARE(run.Frame()->windowTitle(), QStringLiteral("Untitled[*] - Vemblo"));
        // The path name has to go along with the title. If it stayed, the next Save would go to
        // the old file without asking.
        QVERIFY(run.App().GetDocTemplate()->GetDocument()->GetPathName().empty());
        QCOMPARE(Contents(path), QByteArray("x"));
        QVERIFY2(nothingOpens.Failure().isEmpty(), qPrintable(nothingOpens.Failure()));
    }

    void failedOpenNamesTheFileAndTheReasonAndChangesNothing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing file")
            << QStringLiteral("no-such-file") << QStringLiteral("No such file or directory");
        QTest::newRow("directory")
            << QStringLiteral("a-directory") << QStringLiteral("Is a directory");
    }

    void failedOpenNamesTheFileAndTheReasonAndChangesNothing() {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        // Runs for both rows; mkpath() also succeeds when the folder is already there.
        QDir(m_dir.path()).mkpath(QStringLiteral("a-directory"));
        const QString path = Path(name);

        CRunningApp run;
        CMainFrame* frame = run.Frame();
        QVERIFY(frame != nullptr);
        const QString windowTitle = frame->windowTitle();
        QString message;
        CModalDriver driver(
            {[&message](QWidget* modal) { message = ShellTest::AnswerMessageBox(modal); }});
        QVERIFY(run.App().OpenDocumentFile(path) == nullptr);
        QVERIFY2(driver.Done(), qPrintable(driver.Failure()));
        // The reason is the system's own error text, so the user learns which file failed and why.
        QVERIFY2(message.contains(path) && message.contains(reason), qPrintable(message));
        QCOMPARE(run.Title(), QStringLiteral("Untitled"));
        QCOMPARE(frame->windowTitle(), windowTitle);
        QVERIFY(frame->isVisible());
    }

    void openingAPipeOrADeviceIsRefusedAtOnce_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("pipe") << QStringLiteral("pipe");
        QTest::newRow("device") << QStringLiteral("/dev/null");
    }

    void openingAPipeOrADeviceIsRefusedAtOnce() {
        QFETCH(QString, path);
        // Tells the two rows apart: the relative name becomes a pipe made in the temporary folder,
        // while the device is used where it is. /dev/null would open without error, so it shows
        // that the kind of file is checked and not just whether it opens.
        if (!path.startsWith(u'/')) {
            path = Path(path);
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0644) == 0);
        }
        CRunningApp run;
        QVERIFY(run.Frame() != nullptr);
        QString message;
        CModalDriver driver(
            {[&message](QWidget* modal) { message = ShellTest::AnswerMessageBox(modal); }});
        // Without a writer at the other end, opening the pipe for reading would wait for ever.
        QVERIFY(run.App().OpenDocumentFile(path) == nullptr);
        QVERIFY2(driver.Done(), qPrintable(driver.Failure()));
        QCOMPARE(message, QStringLiteral("Cannot open %1: not a regular file.").arg(path));
        QCOMPARE(run.Title(), QStringLiteral("Untitled"));
    }

    void namesThatAreNotUtf8AreOpenedAndSavedAsTheirBytes() {
        // The byte e9 starts a longer UTF-8 sequence but is followed by a hyphen, and ff never
        // occurs in UTF-8. An ordinary decoding to QString would lose both.
        const QByteArray bytes = QFile::encodeName(m_dir.path()) + "/caf\xe9-\xff.txt";
        // Created with the plain system call, so that the name on disk is exactly these bytes,
        // whatever the conversions under test do.
        const int fd = ::open(bytes.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        const QString path = CPathName::FromBytes(bytes);

        CRunningApp run;
        QVERIFY(run.Frame() != nullptr);
        {
            CModalDriver nothingOpens({});
            QVERIFY(run.App().OpenDocumentFile(path) != nullptr);
            CDocument* document = run.App().GetDocTemplate()->GetDocument();
            QCOMPARE(QByteArray::fromStdString(document->GetPathName()), bytes);

            const QByteArray copy = QFile::encodeName(m_dir.path()) + "/copy-\xfe";
            QString error;
            QVERIFY2(run.App().GetDocTemplate()->OnSaveDocument(CPathName::FromBytes(copy), &error),
                     qPrintable(error));
            // Checks the saved name by its raw bytes too; going through QString could hide an
            // error made the same way in both directions.
            QVERIFY(::access(copy.constData(), F_OK) == 0);
            QVERIFY2(nothingOpens.Failure().isEmpty(), qPrintable(nothingOpens.Failure()));
        }

        // A message shows such a name readably, with the replacement character for the byte.
        const QByteArray missing = QFile::encodeName(m_dir.path()) + "/gone-\xff";
        QString message;
        CModalDriver driver(
            {[&message](QWidget* modal) { message = ShellTest::AnswerMessageBox(modal); }});
        QVERIFY(run.App().OpenDocumentFile(CPathName::FromBytes(missing)) == nullptr);
        QVERIFY2(driver.Done(), qPrintable(driver.Failure()));
        QCOMPARE(message, QStringLiteral("Cannot open %1/gone-\ufffd: No such file or directory.")
                              .arg(m_dir.path()));
    }

    void saveRefusesToReplaceWhatIsNotARegularFile() {
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("save-target")));
        // A folder of its own, so that the listing at the end shows only what this save left
        // there.
        const QString pipe = Path(QStringLiteral("save-target/pipe"));
        QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0644) == 0);
        CRunningApp run;
        QVERIFY(run.Frame() != nullptr);
        QString error;
        QVERIFY(!run.App().GetDocTemplate()->OnSaveDocument(pipe, &error));
        QCOMPARE(error, QStringLiteral("Cannot replace '%1': not a regular file.").arg(pipe));
        struct stat status {};
        // Uses lstat() to look at the entry itself: it must still be the pipe, not a regular file
        // put in its place.
        QVERIFY(::lstat(QFile::encodeName(pipe).constData(), &status) == 0);
        QVERIFY(S_ISFIFO(status.st_mode));
        // The pipe must be the only entry, so a refused save leaves no temporary file.
        // QDir::System is needed for the pipe to be listed at all, and QDir::Hidden would reveal a
        // leftover with a leading dot.
        QCOMPARE(
            QDir(Path(QStringLiteral("save-target")))
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("pipe")});
    }

    void saveWritesThroughALinkAndKeepsTheFilesMode() {
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("real")));
        const QString real = Path(QStringLiteral("real/scene.txt"));
        QVERIFY(WriteFile(real, "old"));
        // Mode 0600 is narrower than what a new file usually gets, so a save that replaced the
        // file without carrying its mode over would show.
        QVERIFY(QFile::setPermissions(real, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        const QString link = Path(QStringLiteral("link.txt"));
        // The target is relative and is resolved from the link's own folder, which leads to
        // real/scene.txt inside the temporary folder.
        QVERIFY(QFile::link(QStringLiteral("real/scene.txt"), link));

        CRunningApp run({link});
        QVERIFY(run.Started());
        QString error;
        // Calling OnSaveDocument() directly writes even though the document is unmodified, unlike
        // Ctrl+S. The old text must therefore be gone below.
        QVERIFY2(run.App().GetDocTemplate()->OnSaveDocument(link, &error), qPrintable(error));
        // Putting a new file at the link's path would turn the link into a regular file and leave
        // the real one stale.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(Contents(real), QByteArray());
        struct stat status {};
        QVERIFY(::stat(QFile::encodeName(real).constData(), &status) == 0);
        // The mask drops the file type and keeps the permission bits, so 0100600 becomes 0600.
        QCOMPARE(status.st_mode & 07777, 0600u);
        QCOMPARE(QDir(Path(QStringLiteral("real")))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("scene.txt")});
    }

    void failedOpenOfAnUnreadableFileFromTheDialog() {
        if (RunningAsRoot()) {
            QSKIP("root reads every file, so no file is unreadable");
        }
        const QString path = Path(QStringLiteral("unreadable"));
        QVERIFY(WriteFile(path, "secret"));
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));

        CRunningApp run;
        CMainFrame* frame = run.Frame();
        QVERIFY(frame != nullptr);
        QString message;
        // The answers are used in this order: first the file dialog, then the message about the
        // failure.
        CModalDriver driver(
            {[path](QWidget* modal) { ShellTest::AnswerFileDialog(modal, path); },
             [&message](QWidget* modal) { message = ShellTest::AnswerMessageBox(modal); }});
        QVERIFY(Drive(driver, [frame] { QTest::keyClick(frame, Qt::Key_O, Qt::ControlModifier); }));
        QVERIFY2(driver.Done(), qPrintable(driver.Failure()));
        QVERIFY2(message.contains(path) && message.contains(QStringLiteral("Permission denied")),
                 qPrintable(message));
        QCOMPARE(run.Title(), QStringLiteral("Untitled"));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    void failedSaveAsNamesTheFileAndTheReasonAndKeepsTheTitle_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing folder")
            << QStringLiteral("no-such-folder/file") << QStringLiteral("No such file or directory");
        QTest::newRow("folder that is a file")
            << QStringLiteral("plain-file/file") << QStringLiteral("Not a directory");
    }

    void failedSaveAsNamesTheFileAndTheReasonAndKeepsTheTitle() {
        QFETCH(QString, target);
        QFETCH(QString, reason);
        // Serves as a folder in the second row's path, which makes the system report "Not a
        // directory". The text must survive the attempt.
        QVERIFY(WriteFile(Path(QStringLiteral("plain-file")), "keep me"));
        const QString path = Path(target);

        CRunningApp run;
        CMainFrame* frame = run.Frame();
        QVERIFY(frame != nullptr);
        QString message;
        CModalDriver driver(
            {[path](QWidget* modal) { ShellTest::AnswerFileDialog(modal, path); },
             [&message](QWidget* modal) { message = ShellTest::AnswerMessageBox(modal); }});
        QVERIFY(Drive(driver, [frame] {
            ShellTest::ClickMenuItem(frame, QStringLiteral("Tools"), QStringLiteral("Save As..."));
        }));
        QVERIFY2(driver.Done(), qPrintable(driver.Failure()));
        QVERIFY2(message.contains(path) && message.contains(reason), qPrintable(message));
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(Contents(Path(QStringLiteral("plain-file"))), QByteArray("keep me"));
        QCOMPARE(run.Title(), QStringLiteral("Untitled"));
        // A document may take on a new name only after the save has succeeded; otherwise a later
        // Save would go to a file that was never written.
        QVERIFY(run.App().GetDocTemplate()->GetDocument()->GetPathName().empty());
    }

    void failedSaveIntoAReadOnlyFolderKeepsTheFileThere() {
        if (RunningAsRoot()) {
            QSKIP("root writes into every folder, so no folder is read-only");
        }
        const QString folder = Path(QStringLiteral("read-only"));
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("read-only")));
        const QString path = folder + QStringLiteral("/existing");
        QVERIFY(WriteFile(path, "precious"));
        // Read and execute rights still let the file be opened, but no entry can be added or
        // renamed in the folder. The file itself stays writable, so the refusal comes from the
        // folder.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));

        CRunningApp run({path});
        QVERIFY(run.Started());
        // An unchanged document leaves its file alone; a changed one must be written.
        run.App().GetDocTemplate()->GetDocument()->SetModifiedFlag(true);
        QString message;
        CModalDriver driver(
            {[&message](QWidget* modal) { message = ShellTest::AnswerMessageBox(modal); }});
        QVERIFY(Drive(driver,
                      [&run] { QTest::keyClick(run.Frame(), Qt::Key_S, Qt::ControlModifier); }));
        QVERIFY2(driver.Done(), qPrintable(driver.Failure()));
        QVERIFY2(message.contains(path) && message.contains(QStringLiteral("Permission denied")),
                 qPrintable(message));
        QCOMPARE(Contents(path), QByteArray("precious"));
        // Removing a file needs write permission on its folder, so the right is given back for the
        // temporary folder to be cleaned up.
        QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void failedSerialisationReportsAndLeavesTheExistingFileIntact() {
        const QString path = Path(QStringLiteral("kept"));
        QVERIFY(WriteFile(path, "earlier contents"));
        CVembloApp app;
        auto* docTemplate =
            new CSingleDocTemplate(IDR_MAINFRAME, &CFailingDoc::s_runtimeClass,
                                   &CMainFrame::s_runtimeClass, &CVembloView::s_runtimeClass);
        app.AddDocTemplate(docTemplate);
        // A new document is made without storing anything, so the failing class gets through this
        // step.
        QVERIFY(docTemplate->OpenDocumentFile(QString()) != nullptr);
        QString error;
        QVERIFY(!docTemplate->OnSaveDocument(path, &error));
        QVERIFY2(error.contains(path) && error.contains(QStringLiteral("the disk is full")),
                 qPrintable(error));
        // The failure comes in the middle of storing, so the old text can only survive if the
        // target is left alone until storing has succeeded.
        QCOMPARE(Contents(path), QByteArray("earlier contents"));
        QVERIFY(docTemplate->GetDocument()->GetPathName().empty());
    }

    void modifiedDocumentAsksBeforeClosing() {
        CRunningApp run;
        CMainFrame* frame = run.Frame();
        QVERIFY(frame != nullptr);
        run.App().GetDocTemplate()->GetDocument()->SetModifiedFlag(true);
        // Brings the title up to date with the modified flag set just above, before the window's
        // own mark is checked.
        frame->OnUpdateFrameTitle();
        QVERIFY(frame->isWindowModified());

        QString question;
        {
            CModalDriver cancel({[&question](QWidget* modal) {
                question = ShellTest::AnswerMessageBox(modal, QMessageBox::Cancel);
            }});
            QVERIFY(
                Drive(cancel, [frame] { QTest::keyClick(frame, Qt::Key_Q, Qt::ControlModifier); }));
            QVERIFY2(cancel.Done(), qPrintable(cancel.Failure()));
        }
        QCOMPARE(question, QStringLiteral("Save changes to Untitled?"));
        // Cancel must stop the closing altogether, so the frame is still there for the second
        // attempt.
        QVERIFY(frame->isVisible());

        CModalDriver discard(
            {[](QWidget* modal) { ShellTest::AnswerMessageBox(modal, QMessageBox::Discard); }});
        QVERIFY(
            Drive(discard, [frame] { QTest::keyClick(frame, Qt::Key_Q, Qt::ControlModifier); }));
        QVERIFY2(discard.Done(), qPrintable(discard.Failure()));
        // Polls for a while and does not check just once, as the window may disappear only after
        // further events have been handled.
        QTRY_VERIFY(!frame->isVisible());
    }
};

// The .moc file included below is needed because the Q_OBJECT class is defined in a .cpp file;
// without it the meta-object code would not be linked in.
VEMBLO_SHELL_TEST_MAIN(CSingleDocTemplateTest)

#include "CSingleDocTemplateTest.moc"
