#include "shell/CFrameWnd.h"

#include "platform/CDocument.h"
#include "platform/CMenu.h"
#include "shell/CAppResources.h"
#include "shell/CCreateContext.h"
#include "shell/CMainMenu.h"
#include "shell/CSingleDocTemplate.h"
#include "shell/CView.h"
#include "shell/CWinApp.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenuBar>
#include <QSettings>

VEMBLO_IMPLEMENT_RUNTIME_CLASS(CFrameWnd, CObject)

namespace {

const QString kGeometryKey = QStringLiteral("MainFrame/geometry");

}  // namespace

CFrameWnd::CFrameWnd() : m_pMenu(std::make_unique<CMainMenu>(menuBar())) {}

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
    OnUpdateFrameTitle();
    return TRUE;
}

int CFrameWnd::OnCreate(CCreateContext* context) {
    if (context == nullptr || context->m_pNewViewClass == nullptr) {
        return 0;
    }
    CObject* object = context->m_pNewViewClass->CreateObject();
    auto* view = dynamic_cast<CView*>(object);
    if (view == nullptr) {
        delete object;
        return -1;
    }
    view->m_pDocument = context->m_pCurrentDoc;
    setCentralWidget(view);  // the frame owns the view from here on
    m_pView = view;
    return 0;
}

bool CFrameWnd::OnCmdMsg(unsigned id, bool execute) {
    if (m_pTemplate != nullptr && m_pTemplate->OnCmdMsg(id, execute)) {
        return true;
    }
    CWinApp* app = AfxGetApp();
    return app != nullptr && app->OnCmdMsg(id, execute);
}

void CFrameWnd::InitialUpdateFrame(CDocument* document) {
    m_pDocument = document;
    if (m_pView != nullptr) {
        m_pView->m_pDocument = document;
        m_pView->OnInitialUpdate();
    }
    UpdateCommandUI();
    OnUpdateFrameTitle();
}

void CFrameWnd::UpdateCommandUI() {
    for (QAction* action : findChildren<QAction*>()) {
        if (action->data().isValid()) {
            action->setEnabled(OnCmdMsg(action->data().toUInt(), false));
        }
    }
}

void CFrameWnd::OnUpdateFrameTitle() {
    QString application = m_pTemplate != nullptr
                              ? m_pTemplate->GetDocString(CSingleDocTemplate::windowTitle)
                              : QString();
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

CMenu* CFrameWnd::GetMenu() const {
    return m_pMenu.get();
}

void CFrameWnd::closeEvent(QCloseEvent* event) {
    if (m_pTemplate != nullptr && !m_pTemplate->SaveModified()) {
        event->ignore();
        return;
    }
    QSettings().setValue(kGeometryKey, saveGeometry());
    QMainWindow::closeEvent(event);
}
