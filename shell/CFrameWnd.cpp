#include "shell/CFrameWnd.h"

#include "platform/CDocument.h"
#include "platform/CMenu.h"
#include "shell/CAppHost.h"
#include "shell/CAppResources.h"
#include "shell/CCreateContext.h"
#include "shell/CDocTemplate.h"
#include "shell/CMainMenu.h"
#include "shell/CScreenFit.h"
#include "shell/CView.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

VEMBLO_IMPLEMENT_RUNTIME_CLASS(CFrameWnd, CObject)

namespace {

const QString kGeometryKey = QStringLiteral("MainFrame/geometry");

// The frame the window manager draws round `window`: nothing until it is shown.
QMargins FrameMargins(const QWidget& window) {
    const QRect inside = window.geometry();
    const QRect outside = window.frameGeometry();
    return {inside.left() - outside.left(), inside.top() - outside.top(),
            outside.right() - inside.right(), outside.bottom() - inside.bottom()};
}

// The available area of the screen that holds most of `window`, else of the primary screen.
QRect AvailableArea(const QRect& window) {
    QScreen* best = nullptr;
    qint64 bestArea = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect common = screen->geometry().intersected(window);
        const qint64 area = static_cast<qint64>(common.width()) * common.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    if (best == nullptr) {
        best = QGuiApplication::primaryScreen();
    }
    return best != nullptr ? best->availableGeometry() : QRect();
}

}  // namespace

CFrameWnd::CFrameWnd() : m_pMenu(std::make_unique<CMainMenu>(menuBar())) {}

// The menu object dies with this frame, so its registration as the main window's menu must go
// first; a menu that something else has registered since stays.
CFrameWnd::~CFrameWnd() {
    if (GetMainWindowMenu() == m_pMenu.get()) {
        SetMainWindowMenu(nullptr);
    }
}

BOOL CFrameWnd::LoadFrame(unsigned idResource, CCreateContext* context) {
    if (context != nullptr) {
        m_pTemplate = context->m_pNewDocTemplate;
        m_pDocument = context->m_pCurrentDoc;
    }
    setWindowIcon(CAppResources::LoadIcon(idResource));
    if (OnCreate(context) == -1) {
        return FALSE;
    }
    const QByteArray geometry = QSettings().value(kGeometryKey).toByteArray();
    if (geometry.isEmpty() || !restoreGeometry(geometry)) {
        resize(sizeHint());
    }
    // A geometry kept on another screen, or a size larger than this one, comes back on it.
    KeepOnScreen();
    OnUpdateFrameTitle();
    return TRUE;
}

int CFrameWnd::OnCreate(CCreateContext* context) {
    // A frame without a view class is allowed and succeeds with no view; only a class that fails
    // to give a view stops the creation.
    if (context == nullptr || context->m_pNewViewClass == nullptr) {
        return 0;
    }
    CView* view = CreateView(context);
    if (view == nullptr) {
        return -1;
    }
    setCentralWidget(view);  // the frame owns the view from here on
    m_pView = view;
    return 0;
}

CView* CFrameWnd::CreateView(CCreateContext* context) {
    if (context == nullptr || context->m_pNewViewClass == nullptr) {
        return nullptr;
    }
    CObject* object = context->m_pNewViewClass->CreateObject();
    auto* view = dynamic_cast<CView*>(object);
    // The cast gives null both for no object and for an object of another class; the delete covers
    // both.
    if (view == nullptr) {
        delete object;
        return nullptr;
    }
    view->m_pDocument = context->m_pCurrentDoc;
    return view;
}

bool CFrameWnd::ReplaceView(CCreateContext* context) {
    CView* view = CreateView(context);
    if (view == nullptr) {
        return false;
    }
    // The context cannot be null here, since CreateView returns null for that.
    m_pTemplate = context->m_pNewDocTemplate;
    m_pDocument = context->m_pCurrentDoc;
    // At once rather than later, as setCentralWidget would: the old view's document is about
    // to go, and nothing of that view may run after it.
    QWidget* old = takeCentralWidget();
    setCentralWidget(view);
    m_pView = view;
    delete old;
    // The keyboard focus may have gone with the old view, so a visible frame hands it to the new
    // one.
    if (isVisible()) {
        view->show();
        view->setFocus();
    }
    return true;
}

bool CFrameWnd::OnCmdMsg(unsigned id, bool execute) {
    if (m_pView != nullptr && m_pView->OnCmdMsg(id, execute)) {
        return true;
    }
    if (m_pTemplate != nullptr && m_pTemplate->OnCmdMsg(id, execute)) {
        return true;
    }
    CAppHost* app = CAppHost::Get();
    return app != nullptr && app->OnCmdMsg(id, execute);
}

void CFrameWnd::InitialUpdateFrame(CDocument* document) {
    m_pDocument = document;
    if (m_pView != nullptr) {
        // The view needs its document before its initial update, and the commands are asked about
        // only afterwards, as their answers may depend on both.
        m_pView->m_pDocument = document;
        m_pView->OnInitialUpdate();
    }
    UpdateCommandUI();
    OnUpdateFrameTitle();
}

void CFrameWnd::UpdateCommandUI() {
    for (QAction* action : findChildren<QAction*>()) {
        // Actions without an id, such as separators, are left as they are.
        if (action->data().isValid()) {
            action->setEnabled(OnCmdMsg(action->data().toUInt(), false));
        }
    }
}

void CFrameWnd::OnUpdateFrameTitle() {
    QString application =
        m_pTemplate != nullptr ? m_pTemplate->GetDocString(CDocTemplate::windowTitle) : QString();
    if (application.isEmpty()) {
        application = QCoreApplication::applicationName();
    }
    if (m_pDocument == nullptr || m_pDocument->GetTitle().empty()) {
        setWindowTitle(application);
        return;
    }
    // "[*]" marks where Qt shows the modified flag; a literal one in a file name is doubled.
    QString title = QString::fromStdU16String(m_pDocument->GetTitle());
    title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(title + QStringLiteral("[*] - ") + application);
    setWindowModified(m_pDocument->IsModified());
}

void CFrameWnd::KeepOnScreen() {
    const QRect area = AvailableArea(geometry());
    const QRect kept = CScreenFit::Clamp(geometry(), FrameMargins(*this), area);
    if (kept != geometry()) {
        setGeometry(kept);
    }
}

CMenu* CFrameWnd::GetMenu() const {
    return m_pMenu.get();
}

void CFrameWnd::ShowReading(const QString& text) {
    if (m_readingLabel == nullptr) {
        if (text.isEmpty()) {
            return;
        }
        // Permanent, so that a menu's status tips do not hide it while the file is read.
        m_readingLabel = new QLabel;
        m_readingLabel->setObjectName(QStringLiteral("readingStatus"));
        statusBar()->addPermanentWidget(m_readingLabel);
    }
    m_readingLabel->setText(text);
    m_readingLabel->setVisible(!text.isEmpty());
}

QString CFrameWnd::GetReading() const {
    return m_readingLabel != nullptr ? m_readingLabel->text() : QString();
}

void CFrameWnd::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!m_bShown) {
        m_bShown = true;
        QTimer::singleShot(0, this, &CFrameWnd::KeepOnScreen);
    }
}

void CFrameWnd::closeEvent(QCloseEvent* event) {
    if (m_pTemplate != nullptr && !m_pTemplate->SaveModified()) {
        event->ignore();
        return;
    }
    // A window the user cannot reach would open there again: such a geometry is not kept.
    QList<QRect> screens;
    for (QScreen* screen : QGuiApplication::screens()) {
        screens << screen->availableGeometry();
    }
    if (CScreenFit::IsReachable(geometry(), FrameMargins(*this), screens)) {
        QSettings().setValue(kGeometryKey, saveGeometry());
    }
    // Whatever a read under way would have opened, no window is left to show it.
    if (CAppHost* app = CAppHost::Get(); app != nullptr) {
        app->DropOpen();
    }
    QMainWindow::closeEvent(event);
}

void CFrameWnd::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    // Only the first URL counts: a web link followed by a local file is not accepted.
    if (!urls.isEmpty() && urls.constFirst().isLocalFile()) {
        event->acceptProposedAction();
    }
}

void CFrameWnd::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.constFirst().isLocalFile()) {
        return;
    }
    event->acceptProposedAction();
    // From the event loop: the drag ends first, and then questions and messages can be modal.
    const QString path = urls.constFirst().toLocalFile();
    QTimer::singleShot(0, this, [path] {
        if (CAppHost* app = CAppHost::Get(); app != nullptr) {
            app->OpenDocumentFile(path);
        }
    });
}
