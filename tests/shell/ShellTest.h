#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "shell/CSceneLoadJob.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class CDocument;
class CMainFrame;
class CVembloApp;
class CWinApp;

namespace ShellTest {

/** \brief A fresh home for one test program: HOME and the XDG folders point into a temporary
 * folder, and Qt draws offscreen unless told otherwise. Made before QApplication. */
class CTestHome {
public:
    CTestHome();
    /// The temporary folder holding home, config and runtime.
    QString Path() const { return m_root.path(); }

private:
    QTemporaryDir m_root;
};

/// Settings every shell test program starts with: Qt's own file dialogs, and no quitting when
/// the last window closes (the test goes on).
void ConfigureApplication();

/** \brief Answers the modal windows a test expects, one step per new modal window, in order,
 * from a timer; an unexpected or a late one is closed and recorded, so no test can hang. */
class CModalDriver : public QObject {
public:
    using Step = std::function<void(QWidget*)>;

    explicit CModalDriver(QList<Step> steps, int timeoutMs = 30000);
    ~CModalDriver() override;

    /// True once every step has run and nothing unexpected appeared.
    bool Done() const { return m_steps.isEmpty() && m_failure.isEmpty(); }
    /// What went wrong, or empty.
    const QString& Failure() const { return m_failure; }
    /// How many steps have run.
    int StepsRun() const { return m_nRun; }

private:
    void Poll();
    void Fail(const QString& why);

    QList<Step> m_steps;
    QPointer<QWidget> m_last;
    QTimer m_timer;
    QElapsedTimer m_clock;
    QString m_failure;
    int m_nTimeoutMs;
    int m_nRun = 0;
};

/// Types `path` into the file-name field of `modal`, which must be Qt's file dialog, and
/// presses Return; closes it with a warning when it is something else.
void AnswerFileDialog(QWidget* modal, const QString& path);
/// Returns the text of `modal`, a message box, after pressing `button` (its escape button when
/// NoButton); empty when it is not a message box.
QString AnswerMessageBox(QWidget* modal,
                         QMessageBox::StandardButton button = QMessageBox::NoButton);

/// Runs `command`, which may open dialogs, waits until `driver` has answered every one it
/// expects and any file the command opens has been read, and gives the focus back to the main
/// window, as a window manager does (keys go to the active window only).
bool Drive(CModalDriver& driver, const std::function<void()>& command);

/// Waits until no file asked to be opened is still being read; false when one still is.
bool WaitForOpen(int timeoutMs = 30000);
/// Opens `path` as the application opens it and waits for its read: the document now shown
/// from that file, or null when the open failed (the user told why) or is still under way.
CDocument* OpenAndWait(CWinApp& app, const QString& path);

/// A menu's or an item's text as it reads, without the mnemonic's "&".
QString WithoutMnemonic(const QString& text);
/// Opens menu `menu` of the frame's menu bar with the mouse and clicks its item `item` (both
/// named without their mnemonics).
/// False when either is missing.
bool ClickMenuItem(CMainFrame* frame, const QString& menu, const QString& item);

/// The built-in picture as a render context draws it into a 200 by 320 image.
QImage ReferencePicture();
/// `image` as 8-bit RGB.
QImage Rgb(const QImage& image);
/// Writes `bytes` to `path`, replacing what was there; false when it cannot.
bool WriteFile(const QString& path, const QByteArray& bytes);
/// The scene `text` drawn on one thread, as a 24-bit image; a null image when it does not read.
QImage Rendered(const QByteArray& text);

/** \brief A scene reader that is slow for the texts it is told of, and notes where and what it
 * read: the model files of a large mesh, without the mesh. */
class CSlowReader {
public:
    /// Reads of text holding `marker` take `delay`.
    void SlowFor(const std::string& marker, std::chrono::milliseconds delay);
    /// The reader, to give a view or a template; it must not outlive this.
    CSceneLoadJob::Reader Reader();

    /// How many reads have started, and ended.
    int Started() const { return m_nStarted.load(); }
    int Ended() const { return m_nEnded.load(); }
    /// The threads the reads ran on.
    std::vector<std::thread::id> Threads();

private:
    std::mutex m_mutex;
    std::vector<std::pair<std::string, std::chrono::milliseconds>> m_slow;
    std::vector<std::thread::id> m_threads;
    std::atomic<int> m_nStarted = 0;
    std::atomic<int> m_nEnded = 0;
};

/** \brief The application started as `vemblo` with `arguments`, for one test. */
class CRunningApp {
public:
    /// Returns once the window is shown and the file named, if any, has been read.
    explicit CRunningApp(const QStringList& arguments = {});
    ~CRunningApp();

    /// Whether the application runs: InitInstance went on, and a window is still up once the
    /// file named, if any, has been read.
    bool Started() const;
    CVembloApp& App() { return *m_app; }
    /// The main frame, or null.
    CMainFrame* Frame() const;
    /// The document's title, or empty.
    QString Title() const;

private:
    std::unique_ptr<CVembloApp> m_app;
    bool m_started = false;
};

}  // namespace ShellTest

/// The main of one shell test program: a fresh home, the application, then the tests.
#define VEMBLO_SHELL_TEST_MAIN(TestClass)       \
    int main(int argc, char* argv[]) {          \
        ShellTest::CTestHome home;              \
        QApplication application(argc, argv);   \
        ShellTest::ConfigureApplication();      \
        TestClass test;                         \
        return QTest::qExec(&test, argc, argv); \
    }
