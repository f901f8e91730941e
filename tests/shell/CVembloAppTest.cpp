/*
 * Starts the application object inside the test process with different command lines and checks
 * what start-up leaves behind: a visible frame with a document, or an exit code and no window.
 * Each test builds a CRunningApp, whose constructor carries out the whole start, so the checks
 * after it look at a finished state. Where a message is expected, or none may come, a CModalDriver
 * is created first, because it has to be polling while that constructor runs. The files that the
 * tests name are made in one temporary folder.
 */
#include "shell/CVembloApp.h"

#include "platform/CDocument.h"
#include "shell/CMainFrame.h"
#include "shell/CPathName.h"
#include "shell/CSingleDocTemplate.h"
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

/** \brief Start-up: the settings, the template and the command line, then the shown window. */
class CVembloAppTest : public QObject {
    Q_OBJECT

private:
    // Shared by the tests and their data rows and removed with the test object, so what one row
    // creates is still there for the next.
    QTemporaryDir m_dir;

private slots:
    void startsWithANewDocumentAndItsSettings() {
        CRunningApp run;
        QVERIFY(run.Started());
        QVERIFY(run.Frame() != nullptr && run.Frame()->isVisible());
        QCOMPARE(run.Title(), QStringLiteral("Untitled"));
        // The settings' folder is ~/.config/vemblo.
        QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("vemblo"));
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Vemblo"));
        QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("1.0.0.1"));
        QVERIFY(!QApplication::windowIcon().isNull());
        QCOMPARE(AfxGetApp(), &run.App());
    }

    void fileArgumentIsOpenedAsOpenDoes() {
        // Opening for writing and closing at once leaves an empty file, which is enough here: only
        // the names derived from the path are compared.
        const QString path = m_dir.filePath(QStringLiteral("argument.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        CRunningApp run({path});
        QVERIFY(run.Started());
        QCOMPARE(run.Title(), QStringLiteral("argument.txt"));
        // windowTitle() returns Qt's "[*]" placeholder for the modified mark as it was set, so it
        // belongs to the expected string although the screen never shows it.
        QCOMPARE(run.Frame()->windowTitle(), QStringLiteral("argument.txt[*] - Vemblo"));
    }

    void fileArgumentIsTakenAsTheBytesItWas() {
        // The bytes EF BF start a three-byte UTF-8 sequence that the "-" cuts short, so the name
        // has no exact QString form. That is why the file is created with POSIX open() and not
        // with QFile.
        const QByteArray bytes = QFile::encodeName(m_dir.path()) + "/\xef\xbf-not-utf8.txt";
        const int fd = ::open(bytes.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        const char* argv[] = {"vemblo", bytes.constData()};
        // mid(1) drops the program name, because CRunningApp puts its own "vemblo" in front of the
        // arguments.
        CRunningApp run(CPathName::Arguments(2, argv).mid(1));
        QVERIFY(run.Started());
        CDocument* document = run.App().GetDocTemplate()->GetDocument();
        // The path must come back byte for byte, while the title is for display only and shows one
        // U+FFFD for each of the two undecodable bytes.
        QCOMPARE(QByteArray::fromStdString(document->GetPathName()), bytes);
        QCOMPARE(run.Title(), QStringLiteral("\ufffd\ufffd-not-utf8.txt"));
    }

    void fileArgumentThatCannotBeOpenedEndsWithAMessage_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << QStringLiteral("missing")
                                 << QStringLiteral("No such file or directory");
        QTest::newRow("directory") << QStringLiteral("folder") << QStringLiteral("Is a directory");
        QTest::newRow("pipe") << QStringLiteral("pipe") << QStringLiteral("not a regular file");
    }

    void fileArgumentThatCannotBeOpenedEndsWithAMessage() {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        // Runs for every row, which works because mkpath also succeeds when the folder exists;
        // mkfifo fails on a taken name and so needs the check below.
        QDir(m_dir.path()).mkpath(QStringLiteral("folder"));
        const QString path = m_dir.filePath(name);
        if (name == QStringLiteral("pipe") && !QFileInfo::exists(path)) {
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0644) == 0);
        }
        // Declared before the driver so that it outlives the step that writes to it by reference.
        QString message;
        CModalDriver driver(
            {[&message](QWidget* modal) { message = ShellTest::AnswerMessageBox(modal); }});
        CRunningApp run({path});
        QVERIFY2(driver.Done(), qPrintable(driver.Failure()));
        QVERIFY(!run.Started());
        QCOMPARE(run.App().GetExitCode(), 1);
        QVERIFY(run.Frame() == nullptr);
        QVERIFY2(message.contains(path) && message.contains(reason), qPrintable(message));
    }

    // Exit code 0 goes with a request that was answered and 2 with a command line that was
    // refused; 1 is what a file that cannot be opened gives in the test above. "--help-all"
    // belongs to the refused ones although "--help" is accepted.
    void commandLineThatAsksNoWindowEndsAtOnce_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0;
        QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << 0;
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0;
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus")} << 2;
        QTest::newRow("two files") << QStringList{QStringLiteral("a"), QStringLiteral("b")} << 2;
        QTest::newRow("empty file name") << QStringList{QString()} << 2;
        QTest::newRow("--help-all") << QStringList{QStringLiteral("--help-all")} << 2;
    }

    void commandLineThatAsksNoWindowEndsAtOnce() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        // With no steps to hand out, the driver closes a modal window it finds and records a
        // failure, so an unwanted message shows up as a failed check and not as a hanging test.
        CModalDriver nothingOpens({});
        CRunningApp run(arguments);
        QVERIFY(!run.Started());
        QCOMPARE(run.App().GetExitCode(), exitCode);
        QVERIFY(run.Frame() == nullptr);
        QVERIFY(QApplication::topLevelWidgets().isEmpty() ||
                std::none_of(QApplication::topLevelWidgets().cbegin(),
                             QApplication::topLevelWidgets().cend(),
                             [](QWidget* w) { return w->isVisible(); }));
        QVERIFY2(nothingOpens.Failure().isEmpty(), qPrintable(nothingOpens.Failure()));
    }
};

VEMBLO_SHELL_TEST_MAIN(CVembloAppTest)

#include "CVembloAppTest.moc"
