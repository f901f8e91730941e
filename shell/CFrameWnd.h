#pragma once

#include "platform/CObject.h"
#include "platform/Types.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

struct CCreateContext;
class CDocument;
class CMainMenu;
class CMenu;
class CDocTemplate;
class CView;
class QLabel;

/** \brief The framework frame: a main window that holds one view of one document, routes
 * commands to the document and the application, and keeps its geometry in the settings.
 */
class CFrameWnd : public QMainWindow, public CObject {
    Q_OBJECT
    VEMBLO_DECLARE_RUNTIME_CLASS()

public:
    ~CFrameWnd() override;

    /// Creates the frame for resource `idResource` (its icon and title) with the view and the
    /// document of `context`; false when OnCreate fails.
    BOOL LoadFrame(unsigned idResource, CCreateContext* context);
    /// Runs command `id` when `execute` (the document's commands first, then the
    /// application's); tells whether anything handles it.
    virtual bool OnCmdMsg(unsigned id, bool execute);
    /// After a new or an opened document: the title, and a repaint of the view.
    void InitialUpdateFrame(CDocument* document);
    /// Puts a new view of `context`'s view class, on its document and template, in place of the
    /// current one, which is deleted; false, with nothing changed, when no view can be made.
    bool ReplaceView(CCreateContext* context);
    /// Shows the document's title and the application's in the window title.
    void OnUpdateFrameTitle();
    /// Enables each command action (one whose data is its command id) exactly when something
    /// handles its command.
    void UpdateCommandUI();

    CView* GetActiveView() const { return m_pView; }
    CDocument* GetActiveDocument() const { return m_pDocument; }
    /// Moves the window, and shrinks it where it must, into the available area of its screen.
    void KeepOnScreen();
    /// The menu bar as the core sees it.
    CMenu* GetMenu() const;
    /// Says in the status bar which file is being read (`text`); empty takes it away.
    void ShowReading(const QString& text);
    /// What the status bar says is being read, or empty.
    QString GetReading() const;

protected:
    CFrameWnd();
    /// Builds the window's contents: here the view; -1 fails the creation, 0 goes on.
    virtual int OnCreate(CCreateContext* context);
    /// Once shown, the window manager's frame is known: the window is kept on the screen with it.
    void showEvent(QShowEvent* event) override;
    /// Asks to save a modified document, drops a file still being read for opening, then keeps
    /// the geometry for the next start.
    void closeEvent(QCloseEvent* event) override;
    /// Files dragged from a file manager: accepted when the frame takes drops.
    void dragEnterEvent(QDragEnterEvent* event) override;
    /// A dropped file is opened as Open would (the first one, when there are several).
    void dropEvent(QDropEvent* event) override;
    /// A view of `context`'s view class on its document, not yet placed; null when the class
    /// makes no view.
    static CView* CreateView(CCreateContext* context);

private:
    CDocTemplate* m_pTemplate = nullptr;
    CDocument* m_pDocument = nullptr;
    CView* m_pView = nullptr;
    std::unique_ptr<CMainMenu> m_pMenu;
    bool m_bShown = false;
    QPointer<QLabel> m_readingLabel;
};
