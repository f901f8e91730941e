/*
 * Gives the shell tests a private environment, a running application, simulated user input and
 * reference pictures to compare with. CRunningApp starts the application and returns once its
 * window is active and a file being read is finished. Modal windows block the code that opens
 * them, so CModalDriver watches for them from a timer and passes each new one to the next step,
 * often one of the Answer functions; Drive runs a command under such a driver and waits for things
 * to settle. Files are read on another thread, which is why several helpers end in WaitForOpen.
 */
#include "tests/shell/ShellTest.h"

#include "bands/CBandRenderer.h"
#include "platform/CDocument.h"
#include "platform/CImageDC.h"
#include "platform/CRect.h"
#include "render/CScene.h"
#include "render/CTracer.h"
#include "scenefile/CSceneReader.h"
#include "shell/CMainFrame.h"
#include "shell/CPathName.h"
#include "shell/CSingleDocTemplate.h"
#include "shell/CVembloApp.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QWindow>

#include <cstdlib>

namespace ShellTest {

// Points the home and XDG folders into a temporary root, so the tests neither read nor change the
// user's own settings. It has to exist before the QApplication, which chooses its platform plugin
// from QT_QPA_PLATFORM when it is constructed.
CTestHome::CTestHome() {
    const QString root = m_root.path();
    for (const char* name : {"home", "config", "data", "cache", "runtime"}) {
        QDir(root).mkpath(QString::fromLatin1(name));
    }
    // The XDG runtime folder must be accessible to its owner alone, and Qt warns about other
    // permissions.
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", QFile::encodeName(root + QStringLiteral("/home")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root + QStringLiteral("/cache")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + QStringLiteral("/runtime")));
    // A platform chosen by the caller is kept, for instance to watch the tests on a real screen;
    // otherwise no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

void ConfigureApplication() {
    // AnswerFileDialog looks for a child widget of Qt's own dialog, which a native dialog does not
    // have.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // Otherwise closing the last window would ask the application to quit while a test still
    // relies on its event loop.
    QApplication::setQuitOnLastWindowClosed(false);
}

// The clock starts here and is not restarted between steps, so the timeout covers the driver's
// whole run and not each window.
CModalDriver::CModalDriver(QList<Step> steps, int timeoutMs)
    : m_steps(steps.begin(), steps.end()), m_nTimeoutMs(timeoutMs) {
    m_clock.start();
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &CModalDriver::Poll);
    m_timer.start();
}

CModalDriver::~CModalDriver() {
    m_timer.stop();
    if (!m_steps.isEmpty() && m_failure.isEmpty()) {
        m_failure = QStringLiteral("%1 expected window(s) never appeared").arg(m_steps.size());
    }
}

// Keeps the first reason. After a timeout the steps are cleared, and later polls would otherwise
// replace the message with one that says 0 steps are left.
void CModalDriver::Fail(const QString& why) {
    if (m_failure.isEmpty()) {
        m_failure = why;
    }
}

void CModalDriver::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (m_clock.elapsed() > m_nTimeoutMs) {
        Fail(QStringLiteral("timed out with %1 step(s) left").arg(m_steps.size()));
        m_steps.clear();
        // Polling goes on after the timeout, so nested modal windows are closed one per tick and
        // the code blocked in them can return.
        if (modal != nullptr) {
            modal->close();
        }
        return;
    }
    // A window stays active over many polls; m_last keeps it from using up a second step.
    if (modal == nullptr || modal == m_last) {
        return;
    }
    m_last = modal;
    if (m_steps.isEmpty()) {
        Fail(QStringLiteral("unexpected window \"%1\"").arg(modal->windowTitle()));
        modal->close();
        return;
    }
    // The step is removed and counted before it runs, so an empty list does not yet mean that the
    // last window has been answered. Drive therefore also waits until no modal window is left.
    Step step = m_steps.takeFirst();
    ++m_nRun;
    // From the event loop rather than from this slot, so that a step that opens another modal
    // window does not hold up the polling.
    QTimer::singleShot(0, modal, [step, target = QPointer<QWidget>(modal)] {
        if (target != nullptr) {
            step(target);
        }
    });
}

// Types the path into Qt's file dialog and presses Return, as a user would. A window of another
// kind is closed with a warning, since leaving it open would keep its caller blocked.
void AnswerFileDialog(QWidget* modal, const QString& path) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    auto* field =
        dialog != nullptr ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    if (field == nullptr) {
        qWarning("expected Qt's file dialog, got \"%s\"", qPrintable(modal->windowTitle()));
        modal->close();
        return;
    }
    // The dialog may have opened with a suggested name, to which the typed path would be added.
    field->clear();
    QTest::keyClicks(field, path);
    // The path completer may have opened its list; a user's Return goes to the dialog.
    if (QCompleter* completer = field->completer();
        completer != nullptr && completer->popup()->isVisible()) {
        completer->popup()->hide();
    }
    QTest::keyClick(field, Qt::Key_Return);
}

// Presses the given button and returns the box's text. NoButton stands for the button that Escape
// would press; if the wanted button is missing the default one is pressed, and without that the
// box is just closed.
QString AnswerMessageBox(QWidget* modal, QMessageBox::StandardButton button) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) {
        qWarning("expected a message box, got \"%s\"", qPrintable(modal->windowTitle()));
        modal->close();
        return {};
    }
    // Read before the click, since the click ends the box and its owner may then destroy it.
    const QString text = box->text();
    QAbstractButton* press =
        button == QMessageBox::NoButton ? box->escapeButton() : box->button(button);
    if (press == nullptr) {
        press = box->defaultButton();
    }
    if (press != nullptr) {
        QTest::mouseClick(press, Qt::LeftButton);
    } else {
        box->close();
    }
    return text;
}

// The command may not return until its modal window is closed; the driver's timer keeps firing in
// that window's event loop. The result is also true when the driver has failed, because it only
// says that things settled in time, so the failure itself has to be read from the driver.
bool Drive(CModalDriver& driver, const std::function<void()>& command) {
    command();
    const bool answered = QTest::qWaitFor(
        [&driver] {
            return (driver.Done() || !driver.Failure().isEmpty()) &&
                   QApplication::activeModalWidget() == nullptr;
        },
        30000);
    // A file the command opens is read off the window's thread: its read ends first.
    if (!WaitForOpen()) {
        qWarning("a file being opened was still being read");
    }
    // Key presses go to the active window, and after a dialog closes that need not be the main
    // window again.
    QWidget* main = AfxGetApp() != nullptr ? AfxGetApp()->GetMainWnd() : nullptr;
    if (main != nullptr && main->isVisible() && !main->isActiveWindow()) {
        main->activateWindow();
        return QTest::qWaitForWindowActive(main) && answered;
    }
    return answered;
}

// qWaitFor keeps processing events, so the result of a read on another thread can be delivered
// meanwhile. Without an application there is nothing to wait for, and the answer is true.
bool WaitForOpen(int timeoutMs) {
    return QTest::qWaitFor([] { return AfxGetApp() == nullptr || !AfxGetApp()->IsOpening(); },
                           timeoutMs);
}

CDocument* OpenAndWait(CWinApp& app, const QString& path) {
    if (CDocument* document = app.OpenDocumentFile(path); document != nullptr) {
        return document;
    }
    // A null document has two meanings: the open was refused, or the file is still being read.
    // IsOpening tells them apart.
    if (!app.IsOpening() || !WaitForOpen()) {
        return nullptr;
    }
    CSingleDocTemplate* shown = app.GetActiveDocTemplate();
    CDocument* document = shown != nullptr ? shown->GetDocument() : nullptr;
    // After a failed read the template may still hold an earlier document, so the path decides
    // whether this is the one asked for.
    return document != nullptr && document->GetPathName() == CPathName::ToStdString(path) ? document
                                                                                          : nullptr;
}

// A doubled ampersand in a menu text is a literal one, so it is parked as the character U+0001
// while the single ones are removed: "Cut && &Paste" becomes "Cut & Paste".
QString WithoutMnemonic(const QString& text) {
    QString plain = text;
    plain.replace(QStringLiteral("&&"), QChar(1));
    plain.remove(u'&');
    plain.replace(QChar(1), u'&');
    return plain;
}

// Opens the menu and picks the item with real mouse clicks at their positions. True means that the
// item was found and clicked, not that it was enabled or did anything. If its command runs a modal
// window, the click returns only after that window closes, so a CModalDriver must already be
// there.
bool ClickMenuItem(CMainFrame* frame, const QString& menuTitle, const QString& itemText) {
    QMenuBar* bar = frame->menuBar();
    for (QAction* menuAction : bar->actions()) {
        QMenu* menu = menuAction->menu();
        if (menu == nullptr || WithoutMnemonic(menuAction->text()) != menuTitle) {
            continue;
        }
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menuAction).center());
        if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000)) {
            return false;
        }
        for (QAction* item : menu->actions()) {
            if (WithoutMnemonic(item->text()) == itemText) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
                return true;
            }
        }
        // An open popup menu would take the mouse and key input meant for the windows below it.
        menu->close();
        return false;
    }
    return false;
}

QImage ReferencePicture() {
    CImageDC dc(200, 320);
    CTracer tracer;
    tracer.Render(200, 320, CRect{0, 0, 200, 320}, &dc);
    // This QImage constructor only refers to the buffer owned by dc, which is gone after the
    // return; copy() gives the result its own pixels.
    return QImage(dc.GetRgb().data(), 200, 320, 200 * 3, QImage::Format_RGB888).copy();
}

// QImage's == treats pictures of different formats as unequal, so both sides need the same one
// before they are compared.
QImage Rgb(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGB888);
}

// The file is closed when the function returns, so the application can read the content right
// afterwards.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// Reads a scene from text and draws it directly, without the window. Text that the reader rejects
// gives a null image, and the error message is dropped.
QImage Rendered(const QByteArray& text) {
    std::string error;
    const auto scene = CSceneReader::Read(text.toStdString(), "scene", &error);
    if (scene == nullptr) {
        return {};
    }
    CImageDC image(static_cast<int>(scene->GetWidth()), static_cast<int>(scene->GetHeight()));
    CBandRenderer(1, 1, 1, scene.get()).Render(image);
    // The line length is passed because QImage otherwise expects lines padded to four bytes: a
    // width of 5 has 15 bytes here, not 16.
    return QImage(image.GetRgb().data(), image.GetWidth(), image.GetHeight(), image.GetWidth() * 3,
                  QImage::Format_RGB888)
        .copy();
}

void CSlowReader::SlowFor(const std::string& marker, std::chrono::milliseconds delay) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_slow.emplace_back(marker, delay);
}

// The returned function keeps a pointer to this object, which must therefore outlive every read
// that uses it.
CSceneLoadJob::Reader CSlowReader::Reader() {
    return [this](const std::string& text, const std::string& path, std::string* error) {
        std::chrono::milliseconds delay(0);
        {
            // The lock covers only the shared lists and is released before the sleep, so a slow
            // read does not hold up the others. If several markers occur in the text, the one
            // added last sets the delay.
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_threads.push_back(std::this_thread::get_id());
            for (const auto& [marker, slow] : m_slow) {
                if (text.find(marker) != std::string::npos) {
                    delay = slow;
                }
            }
        }
        // Counted before the delay, with the end counted after the read, so a difference between
        // the two counters means that a read is in progress.
        ++m_nStarted;
        std::this_thread::sleep_for(delay);
        std::unique_ptr<CScene> scene = CSceneReader::Read(text, path, error);
        ++m_nEnded;
        return scene;
    };
}

std::vector<std::thread::id> CSlowReader::Threads() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_threads;
}

CRunningApp::CRunningApp(const QStringList& arguments) : m_app(std::make_unique<CVembloApp>()) {
    m_app->SetCommandLine(QStringList{QStringLiteral("vemblo")} + arguments);
    // InitInstance can run a modal message of its own, which a driver created before this object
    // answers.
    m_started = m_app->InitInstance();
    // A file named on the command line is read while the window waits for the screen; when
    // the read fails the window goes, so it is watched through a guard, never a bare pointer.
    if (QPointer<CMainFrame> frame = Frame(); frame != nullptr && m_started) {
        frame->activateWindow();
        const bool shown = QTest::qWaitFor(
            [&frame] {
                // A window that has gone also ends the wait, so a failed read does not cost the
                // full five seconds.
                return frame == nullptr ||
                       (frame->windowHandle() != nullptr && frame->windowHandle()->isExposed() &&
                        frame->isActiveWindow());
            },
            5000);
        if (!shown) {
            qWarning("the main window was not shown");
        }
    }
    if (!WaitForOpen()) {
        qWarning("the file named on the command line was still being read");
    }
}

// Both parts are needed: InitInstance may succeed and the window still go later, when the file
// named on the command line cannot be read.
bool CRunningApp::Started() const {
    return m_started && m_app->GetMainWnd() != nullptr;
}

CRunningApp::~CRunningApp() = default;

// dynamic_cast passes a null pointer through, so the result is null when there is no main window.
CMainFrame* CRunningApp::Frame() const {
    return dynamic_cast<CMainFrame*>(m_app->GetMainWnd());
}

// Gives an empty string when there is no document, so that a comparison fails with a readable
// message instead of a crash.
QString CRunningApp::Title() const {
    CSingleDocTemplate* docTemplate = m_app->GetActiveDocTemplate();
    CDocument* document = docTemplate != nullptr ? docTemplate->GetDocument() : nullptr;
    return document != nullptr ? QString::fromStdU16String(document->GetTitle()) : QString();
}

}  // namespace ShellTest
