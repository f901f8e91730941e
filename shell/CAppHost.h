#pragma once

#include <QString>

class CDocTemplate;
class CDocument;
class CFrameWnd;

/** \brief What the frame and the document templates ask of the application object: its
 * commands, opening a file, and which frame is the main window.
 *
 * The application implements it; the windows reach it through Get, so that they need nothing
 * else of the application.
 */
class CAppHost {
public:
    /// The application object, or null when there is none.
    static CAppHost* Get();

    /// Runs the application's command `id` when `execute`, and tells whether it handles it.
    virtual bool OnCmdMsg(unsigned id, bool execute) = 0;
    /// Opens `path` as the document of the template that suits it best; null, after telling the
    /// user why, on failure.
    virtual CDocument* OpenDocumentFile(const QString& path) = 0;
    /// The read under way for a file asked to be opened, if any, ends unseen.
    virtual void DropOpen() = 0;
    /// Whether a template other than `exclude` has the file at `path` as its own kind.
    virtual bool IsOwnKindOfAnother(const QString& path, const CDocTemplate* exclude) const = 0;
    /// The main window, or null.
    virtual CFrameWnd* GetMainWnd() const = 0;
    /// Sets the main window (not owned).
    virtual void SetMainWnd(CFrameWnd* frame) = 0;

protected:
    /// Becomes the application object that Get returns.
    CAppHost();
    CAppHost(const CAppHost&) = delete;
    CAppHost& operator=(const CAppHost&) = delete;
    /// Get returns null again, unless another has taken over since.
    ~CAppHost();
};
