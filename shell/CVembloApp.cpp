#include "shell/CVembloApp.h"

#include "shell/CAboutDlg.h"
#include "shell/CAppResources.h"
#include "shell/CCommandLineInfo.h"
#include "shell/CMainFrame.h"
#include "shell/CSceneDoc.h"
#include "shell/CSceneView.h"
#include "shell/CSettingsHome.h"
#include "shell/CSingleDocTemplate.h"
#include "shell/CVembloDoc.h"
#include "shell/CVembloView.h"
#include "shell/Resource.h"

#include <QApplication>

CVembloApp::CVembloApp() {
    // The program file is lower case; settings, titles and --version use the version block's
    // name.
    QCoreApplication::setApplicationName(QString::fromLatin1(VERSION_INTERNAL_NAME));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(VERSION_FILE_VERSION));
    m_strDescription = QString::fromLatin1(VERSION_PRODUCT_NAME) +
                       QStringLiteral(
                           ": a ray tracer that draws its built-in scene of four "
                           "spheres over a tiled floor, or a scene file (.vsc), shown again "
                           "whenever the file changes.");
}

BOOL CVembloApp::InitInstance() {
    // The settings live where a Linux user looks for them; those an earlier version kept
    // elsewhere come along once.
    SetRegistryKey(CSettingsHome::Organisation());
    CSettingsHome::ImportOld();
    QApplication::setWindowIcon(CAppResources::LoadIcon(IDR_MAINFRAME));

    AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, &CVembloDoc::s_runtimeClass,
                                          &CMainFrame::s_runtimeClass,
                                          &CVembloView::s_runtimeClass));
    // Scene files, beside the application's own document.
    AddDocTemplate(new CSingleDocTemplate(IDR_SCENETYPE, &CSceneDoc::s_runtimeClass,
                                          &CMainFrame::s_runtimeClass,
                                          &CSceneView::s_runtimeClass));

    CCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    if (!ProcessShellCommand(cmdInfo)) {
        return FALSE;
    }

    // Files dropped on the window open as Open opens them.
    GetMainWnd()->setAcceptDrops(true);
    // Qt paints the window as soon as it is exposed, which is at once.
    GetMainWnd()->show();
    return TRUE;
}

bool CVembloApp::OnCmdMsg(unsigned id, bool execute) {
    // With `execute` false a handled command still returns true but does not run, so a caller can
    // ask without side effects.
    switch (id) {
        case ID_APP_ABOUT:
            if (execute) {
                OnAppAbout();
            }
            return true;
        case ID_FILE_NEW:
            if (execute) {
                OnFileNew();
            }
            return true;
        case ID_FILE_OPEN:
            if (execute) {
                OnFileOpen();
            }
            return true;
        default:
            return CWinApp::OnCmdMsg(id, execute);
    }
}

void CVembloApp::OnAppAbout() {
    CAboutDlg aboutDlg(GetMainWnd());
    aboutDlg.DoModal();
}
