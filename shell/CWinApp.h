#pragma once

#include "platform/Types.h"
#include "shell/CAppHost.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

struct CCommandLineInfo;
class CDocument;
class CFrameWnd;
class CSingleDocTemplate;

/** \brief The framework application: settings, the document templates, the command line and
 * the application-wide commands.
 *
 * One instance at a time; AfxGetApp() returns it. It owns the templates it is given. There is
 * one main window: the template whose document it shows owns it and that document.
 */
class CWinApp : public CAppHost {
public:
    CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;
    virtual ~CWinApp();

    /// Starts the application; false ends it at once with GetExitCode().
    virtual BOOL InitInstance();
    /// Runs command `id` when `execute`, and tells whether the application handles it.
    bool OnCmdMsg(unsigned id, bool execute) override;

    /// Keeps the settings under the organisation `key`, with the application's name beneath it.
    void SetRegistryKey(const QString& key);
    /// Registers a document template and takes ownership of it; null registers nothing. The
    /// first one registered is the application's own: New makes its document.
    void AddDocTemplate(CSingleDocTemplate* docTemplate);
    /// The first template registered, or null.
    CSingleDocTemplate* GetDocTemplate() const;
    /// Every template, in the order they were registered.
    std::vector<CSingleDocTemplate*> GetDocTemplates() const;
    /// The template whose document the main window shows, or null.
    CSingleDocTemplate* GetActiveDocTemplate() const;

    /// Replaces the arguments that ParseCommandLine reads (by default the process's own).
    void SetCommandLine(const QStringList& arguments) { m_arguments = arguments; }
    /// Parses the arguments into `info`: no argument, one file, --help, --version or bad usage.
    void ParseCommandLine(CCommandLineInfo& info) const;
    /// Carries out `info`; false when the application should end (help, version, bad usage,
    /// or no document could be made), with the exit code set. A file that is still being read
    /// when this returns ends the application the same way (exit code 1) if it cannot be
    /// opened once it has been read.
    BOOL ProcessShellCommand(const CCommandLineInfo& info);

    /// New: reinitialises the document (creating it, its frame and view the first time).
    void OnFileNew();
    /// Open: asks for a file, offering each template's kind of file, then opens it.
    void OnFileOpen();
    /// Exit: closes the main window.
    void OnAppExit();
    /// Opens `path` as the document of the template that suits it best (the first registered
    /// among equals); null, after telling the user why, on failure, or while the file is read
    /// off the window's thread (IsOpening()). Added to the recent files once opened.
    CDocument* OpenDocumentFile(const QString& path) override;

    /// Drops the read under way for a file asked to be opened, whichever template's it is.
    void DropOpen() override;
    /// Whether a file asked to be opened is still being read.
    bool IsOpening() const;
    bool IsOwnKindOfAnother(const QString& path, const CDocTemplate* exclude) const override;
    CFrameWnd* GetMainWnd() const override { return m_pMainWnd; }
    /// Sets the main window (not owned) and makes its menu the one the core can reach.
    void SetMainWnd(CFrameWnd* frame) override;
    /// The process's exit code once InitInstance has returned false, or once the event loop
    /// has ended after a file named on the command line could not be opened.
    int GetExitCode() const { return m_nExitCode; }

protected:
    /// One line saying what the application does, for --help.
    QString m_strDescription;

private:
    // The template that shows a document in the window, or the first, or null.
    CSingleDocTemplate* FrameOwner() const;
    // OpenDocumentFile, with `onEnded` told of an open that ends after it has returned.
    CDocument* OpenFile(const QString& path, std::function<void(CDocument*)> onEnded);

    std::vector<std::unique_ptr<CSingleDocTemplate>> m_docTemplates;
    CFrameWnd* m_pMainWnd = nullptr;
    QStringList m_arguments;
    int m_nExitCode = 0;
};

/// The application object, or null when there is none.
CWinApp* AfxGetApp();
