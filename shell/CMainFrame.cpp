#include "shell/CMainFrame.h"

#include "platform/CDocument.h"
#include "shell/CAppHost.h"
#include "shell/CAppResources.h"
#include "shell/CPathName.h"
#include "shell/CPictureFile.h"
#include "shell/CRecentFiles.h"
#include "shell/CView.h"
#include "shell/Resource.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

VEMBLO_IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

namespace {

// The strings the toolbar's tooltips come from, in the order they are loaded. The first three
// belong to entries of the handheld's command bar that the menu bar stands in for here.
constexpr std::array<unsigned, CMainFrame::kToolTipCount> kToolTipIds = {
    IDS_NEW, IDS_FILE, IDS_HELP, IDS_CUT, IDS_COPY, IDS_PASTE, IDS_ABOUT};

// The longest string a resource buffer of 256 characters holds, with its terminator.
constexpr int kMaxResourceString = 255;

}  // namespace

CMainFrame::CMainFrame() = default;

CMainFrame::~CMainFrame() = default;

QString CMainFrame::LoadResourceString(unsigned id) {
    return CAppResources::LoadString(id).left(kMaxResourceString);
}

QAction* CMainFrame::FindCommand(unsigned id) const {
    for (QAction* action :
         {m_newAct, m_openAct, m_saveAct, m_saveAsAct, m_exportAct, m_exitAct, m_undoAct, m_cutAct,
          m_copyAct, m_pasteAct, m_aboutAct, m_stopAct, m_reloadAct, m_zoomInAct, m_zoomOutAct,
          m_zoomActualAct, m_zoomFitAct}) {
        if (action != nullptr && action->data().toUInt() == id) {
            return action;
        }
    }
    return nullptr;
}

int CMainFrame::OnCreate(CCreateContext* context) {
    if (CFrameWnd::OnCreate(context) == -1) {
        return -1;
    }
    for (std::size_t i = 0; i < kToolTipCount; ++i) {
        m_toolTips[i] = LoadResourceString(kToolTipIds[i]);
    }
    createActions();
    createMenus();
    createToolBars();
    createStatusBar();
    return 0;
}

QMenu* CMainFrame::createPopupMenu() {
    return nullptr;
}

bool CMainFrame::OnCmdMsg(unsigned id, bool execute) {
    if (id != ID_FILE_EXPORT) {
        return CFrameWnd::OnCmdMsg(id, execute);
    }
    CView* view = GetActiveView();
    if (view == nullptr || !view->HasPicture()) {
        return false;
    }
    if (execute) {
        OnFileExport();
    }
    return true;
}

void CMainFrame::OnFileExport() {
    CView* view = GetActiveView();
    if (view == nullptr || !view->HasPicture()) {
        return;
    }
    // The picture as it is when the command is given, whatever happens while the dialog is up.
    const QImage picture = view->GetPicture();
    if (picture.isNull()) {
        return;
    }
    CDocument* document = GetActiveDocument();
    const QString suggestion =
        document == nullptr
            ? QString()
            : CPictureFile::SuggestedName(CPathName::FromBytes(document->GetPathName()),
                                          QString::fromStdU16String(document->GetTitle()));
    QFileDialog dialog(this, QStringLiteral("Export Picture"), suggestion,
                       QStringLiteral("PNG images (*.png);;All files (*)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("png"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    QString error;
    if (!CPictureFile::WritePng(picture, dialog.selectedFiles().constFirst(), &error)) {
        QMessageBox::warning(this, QCoreApplication::applicationName(), error);
    }
}

QAction* CMainFrame::CreateCommand(unsigned id, const QString& text, const QKeySequence& shortcut) {
    auto* action = new QAction(CAppResources::LoadIcon(id), text, this);
    action->setData(id);
    action->setShortcut(shortcut);
    action->setStatusTip(CAppResources::LoadPrompt(id));
    // A command nothing handles is shown disabled, as the class library does.
    action->setEnabled(OnCmdMsg(id, false));
    connect(action, &QAction::triggered, this, [this, id] { OnCmdMsg(id, true); });
    return action;
}

void CMainFrame::createActions() {
    // The accelerator table: every command with the Ctrl key.
    m_newAct = CreateCommand(ID_FILE_NEW, QStringLiteral("New"), Qt::CTRL | Qt::Key_N);
    m_openAct = CreateCommand(ID_FILE_OPEN, QStringLiteral("Open..."), Qt::CTRL | Qt::Key_O);
    m_saveAct = CreateCommand(ID_FILE_SAVE, QStringLiteral("Save"), Qt::CTRL | Qt::Key_S);
    m_exitAct = CreateCommand(ID_APP_EXIT, QStringLiteral("Exit"), Qt::CTRL | Qt::Key_Q);
    m_undoAct = CreateCommand(ID_EDIT_UNDO, QStringLiteral("&Undo"), Qt::CTRL | Qt::Key_Z);
    m_cutAct = CreateCommand(ID_EDIT_CUT, QStringLiteral("Cu&t"), Qt::CTRL | Qt::Key_X);
    m_copyAct = CreateCommand(ID_EDIT_COPY, QStringLiteral("&Copy"), Qt::CTRL | Qt::Key_C);
    m_pasteAct = CreateCommand(ID_EDIT_PASTE, QStringLiteral("&Paste"), Qt::CTRL | Qt::Key_V);
    m_saveAsAct = CreateCommand(ID_FILE_SAVE_AS, QStringLiteral("Save &As..."),
                                Qt::CTRL | Qt::SHIFT | Qt::Key_S);
    m_exportAct =
        CreateCommand(ID_FILE_EXPORT, QStringLiteral("&Export Picture..."), Qt::CTRL | Qt::Key_E);
    m_aboutAct = CreateCommand(ID_APP_ABOUT, QStringLiteral("&About Vemblo..."));

    // The view's commands, with the keys picture viewers use.
    m_stopAct = CreateCommand(ID_VIEW_STOP_RENDER, QStringLiteral("&Stop Render"), Qt::Key_Escape);
    m_reloadAct = CreateCommand(ID_VIEW_RELOAD, QStringLiteral("&Reload"), Qt::Key_F5);
    m_zoomInAct = CreateCommand(ID_VIEW_ZOOM_IN, QStringLiteral("Zoom &In"));
    // Ctrl++ is Ctrl+= on keyboards where + needs Shift.
    m_zoomInAct->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    m_zoomOutAct =
        CreateCommand(ID_VIEW_ZOOM_OUT, QStringLiteral("Zoom &Out"), Qt::CTRL | Qt::Key_Minus);
    m_zoomActualAct =
        CreateCommand(ID_VIEW_ZOOM_ACTUAL, QStringLiteral("&Actual Size"), Qt::CTRL | Qt::Key_0);
    m_zoomFitAct = CreateCommand(ID_VIEW_ZOOM_FIT, QStringLiteral("&Fit to Window"), Qt::Key_F);

    // New, Open, Save and Exit have no menu item: the frame itself carries their shortcuts.
    addActions({m_newAct, m_openAct, m_saveAct, m_exitAct});

    // The bar's close button: the frame's own adornment rather than a command.
    m_closeAct =
        new QAction(CAppResources::LoadIcon(AFX_IDS_SCCLOSE), QStringLiteral("Close"), this);
    m_closeAct->setStatusTip(LoadResourceString(AFX_IDS_SCCLOSE));
    connect(m_closeAct, &QAction::triggered, this, &QWidget::close);
}

void CMainFrame::createMenus() {
    // The resource strings name the menus; the mnemonics are the desktop's addition.
    QMenu* edit = menuBar()->addMenu(u'&' + LoadResourceString(IDS_EDIT));
    edit->addAction(m_undoAct);
    edit->addSeparator();
    edit->addAction(m_cutAct);
    edit->addAction(m_copyAct);
    edit->addAction(m_pasteAct);

    QMenu* tools = menuBar()->addMenu(u'&' + LoadResourceString(IDS_TOOLS));
    tools->addAction(m_saveAsAct);
    tools->addAction(m_exportAct);
    tools->addSeparator();
    tools->addAction(m_aboutAct);

    // After the design's two, so that they keep their places.
    QMenu* view = menuBar()->addMenu(u'&' + LoadResourceString(IDS_VIEW));
    view->setObjectName(QStringLiteral("viewMenu"));
    view->addAction(m_stopAct);
    view->addAction(m_reloadAct);
    view->addSeparator();
    view->addAction(m_zoomInAct);
    view->addAction(m_zoomOutAct);
    view->addAction(m_zoomActualAct);
    view->addAction(m_zoomFitAct);
    view->addSeparator();
    m_recentMenu = view->addMenu(QStringLiteral("Recent &Files"));
    m_recentMenu->setObjectName(QStringLiteral("recentMenu"));
    connect(m_recentMenu, &QMenu::aboutToShow, this, &CMainFrame::FillRecentMenu);
    // Filled now too, so that the list can be reached before the menu is first opened.
    FillRecentMenu();

    m_closeButton = new QToolButton(menuBar());
    m_closeButton->setDefaultAction(m_closeAct);
    m_closeButton->setAutoRaise(true);
    menuBar()->setCornerWidget(m_closeButton, Qt::TopRightCorner);
}

void CMainFrame::FillRecentMenu() {
    m_recentMenu->clear();
    const QStringList files = CRecentFiles::Load();
    for (int i = 0; i < files.size(); ++i) {
        const QString& path = files[i];
        // "&1 scene.vsc": a digit to choose it by, the name, and the whole path as its prompt.
        QString name = QFileInfo(path).fileName();
        name.replace(u'&', QStringLiteral("&&"));
        QAction* item = m_recentMenu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(name));
        item->setStatusTip(path);
        item->setToolTip(path);
        connect(item, &QAction::triggered, this, [this, path] { OpenRecent(path); });
    }
    if (files.isEmpty()) {
        m_recentMenu->addAction(QStringLiteral("No Recent Files"))->setEnabled(false);
        return;
    }
    m_recentMenu->addSeparator();
    connect(m_recentMenu->addAction(QStringLiteral("&Clear List")), &QAction::triggered, this,
            [] { CRecentFiles::Clear(); });
}

void CMainFrame::OpenRecent(const QString& path) {
    CAppHost* app = CAppHost::Get();
    if (app != nullptr && app->OpenDocumentFile(path) == nullptr && !QFileInfo::exists(path)) {
        CRecentFiles::Remove(path);
    }
}

void CMainFrame::createToolBars() {
    m_commandBar = addToolBar(QStringLiteral("Toolbar"));
    m_commandBar->setObjectName(QStringLiteral("commandBar"));
    m_commandBar->setIconSize(QSize(16, 16));
    m_commandBar->setMovable(false);
    m_commandBar->setFloatable(false);
    m_commandBar->addAction(m_cutAct);
    m_commandBar->addAction(m_copyAct);
    m_commandBar->addAction(m_pasteAct);
    m_commandBar->addAction(m_aboutAct);

    // The last four tooltips name the four buttons.
    m_cutAct->setToolTip(m_toolTips[3]);
    m_copyAct->setToolTip(m_toolTips[4]);
    m_pasteAct->setToolTip(m_toolTips[5]);
    m_aboutAct->setToolTip(m_toolTips[6]);
}

void CMainFrame::createStatusBar() {
    // A permanent label rather than a message, so that "Ready" comes back after each prompt.
    m_idleLabel = new QLabel(LoadResourceString(AFX_IDS_IDLEMESSAGE));
    statusBar()->addWidget(m_idleLabel, 1);
}
