#pragma once

#include "shell/CFrameWnd.h"

#include <QKeySequence>
#include <QString>

#include <array>

class QAction;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;

/** \brief The application's main frame: the Edit and Tools menus, a View menu beside them (the
 * view's commands and the files used last), the close button, the toolbar with its tooltips and
 * fly-by prompts, and a status bar.
 *
 * Created only through its class record. Each command is one action, built in one place and
 * shared by its menu item, its toolbar button and its shortcut.
 */
class CMainFrame : public CFrameWnd {
    Q_OBJECT
    VEMBLO_DECLARE_RUNTIME_CLASS()

public:
    /// How many tooltip texts the frame loads for its bars.
    static constexpr std::size_t kToolTipCount = 7;

    ~CMainFrame() override;

    /// The text of string `id`, at most 255 characters; empty when there is no such string.
    static QString LoadResourceString(unsigned id);

    /// The tooltip texts, in the order they were loaded.
    const std::array<QString, kToolTipCount>& GetToolTips() const { return m_toolTips; }
    /// The action of command `id`, or null.
    QAction* FindCommand(unsigned id) const;
    QAction* GetCloseAction() const { return m_closeAct; }
    QToolBar* GetCommandBar() const { return m_commandBar; }
    /// The label that shows the idle prompt in the status bar.
    QLabel* GetIdleLabel() const { return m_idleLabel; }
    /// The View menu's list of the files used last.
    QMenu* GetRecentMenu() const { return m_recentMenu; }

    /// The frame's own command, Export Picture, then the framework frame's routing.
    bool OnCmdMsg(unsigned id, bool execute) override;
    /// Export Picture: asks for a name, then writes the picture on view there as PNG.
    void OnFileExport();

protected:
    CMainFrame();
    /// The frame's own creation, then the menus, the toolbar and the status bar.
    int OnCreate(CCreateContext* context) override;
    /// None: the toolbar belongs to the frame and cannot be hidden.
    QMenu* createPopupMenu() override;

private:
    void createActions();
    void createMenus();
    void createToolBars();
    void createStatusBar();
    /// The action of command `id`: its text, shortcut, prompt, image and handler.
    QAction* CreateCommand(unsigned id, const QString& text, const QKeySequence& shortcut = {});
    /// Fills the list of recent files from the settings, as the menu opens.
    void FillRecentMenu();
    /// Opens a file of the list; one that no longer opens leaves the list.
    void OpenRecent(const QString& path);

    // Owned by the frame and freed with it.
    std::array<QString, kToolTipCount> m_toolTips;

    QAction* m_newAct = nullptr;
    QAction* m_openAct = nullptr;
    QAction* m_saveAct = nullptr;
    QAction* m_saveAsAct = nullptr;
    QAction* m_exportAct = nullptr;
    QAction* m_exitAct = nullptr;
    QAction* m_undoAct = nullptr;
    QAction* m_cutAct = nullptr;
    QAction* m_copyAct = nullptr;
    QAction* m_pasteAct = nullptr;
    QAction* m_aboutAct = nullptr;
    QAction* m_stopAct = nullptr;
    QAction* m_reloadAct = nullptr;
    QAction* m_zoomInAct = nullptr;
    QAction* m_zoomOutAct = nullptr;
    QAction* m_zoomActualAct = nullptr;
    QAction* m_zoomFitAct = nullptr;
    QMenu* m_recentMenu = nullptr;
    QAction* m_closeAct = nullptr;
    QToolBar* m_commandBar = nullptr;
    QToolButton* m_closeButton = nullptr;
    QLabel* m_idleLabel = nullptr;
};
