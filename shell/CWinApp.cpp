/*
 * Turns the command line and the application-wide commands into documents opened through the
 * registered templates. ParseCommandLine only fills in a command record; ProcessShellCommand then
 * carries it out, through the same New and open paths that the menu handlers use. Both paths first
 * drop any read still under way, then hand the chosen template the one that has the window now.
 * The templates own the frame and documents, so the main window pointer here is borrowed, and
 * whether it is set decides if start-up succeeded.
 */
#include "shell/CWinApp.h"

#include "platform/CMenu.h"
#include "shell/CCommandLineInfo.h"
#include "shell/CFrameWnd.h"
#include "shell/CPathName.h"
#include "shell/CRecentFiles.h"
#include "shell/CSingleDocTemplate.h"
#include "shell/Resource.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

CWinApp* g_pApp = nullptr;

// Exit codes when start-up ends early.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

}  // namespace

CWinApp* AfxGetApp() {
    return g_pApp;
}

// Qt's application object must exist before this one, or the argument list comes back empty. The
// instance built last becomes the one AfxGetApp() returns.
CWinApp::CWinApp() : m_arguments(QCoreApplication::arguments()) {
    g_pApp = this;
}

CWinApp::~CWinApp() {
    // The templates delete the frame and the documents; the frame must go while Qt is up.
    m_docTemplates.clear();
    SetMainWnd(nullptr);
    // If a later instance has registered itself since, its pointer stays in place.
    if (g_pApp == this) {
        g_pApp = nullptr;
    }
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

// With `execute` false this is a pure query: exit is reported as handled, but nothing closes.
bool CWinApp::OnCmdMsg(unsigned id, bool execute) {
    if (id == ID_APP_EXIT) {
        if (execute) {
            OnAppExit();
        }
        return true;
    }
    return false;
}

// A QSettings built without names picks up the organisation when it is constructed, so this has to
// run before the first one.
void CWinApp::SetRegistryKey(const QString& key) {
    QCoreApplication::setOrganizationName(key);
}

// Registration order matters: the front template serves New, and OpenFile prefers the earlier of
// two equal matches. The same pointer must not be given twice, since each entry would delete it.
void CWinApp::AddDocTemplate(CSingleDocTemplate* docTemplate) {
    if (docTemplate != nullptr) {
        m_docTemplates.emplace_back(docTemplate);
    }
}

CSingleDocTemplate* CWinApp::GetDocTemplate() const {
    return m_docTemplates.empty() ? nullptr : m_docTemplates.front().get();
}

// The pointers are borrowed and end with the application object.
std::vector<CSingleDocTemplate*> CWinApp::GetDocTemplates() const {
    std::vector<CSingleDocTemplate*> templates;
    for (const auto& docTemplate : m_docTemplates) {
        templates.push_back(docTemplate.get());
    }
    return templates;
}

// Having a frame is the mark of the active template. The search stops at the first, which relies
// on there being one main window.
CSingleDocTemplate* CWinApp::GetActiveDocTemplate() const {
    for (const auto& docTemplate : m_docTemplates) {
        if (docTemplate->GetFrame() != nullptr) {
            return docTemplate.get();
        }
    }
    return nullptr;
}

CSingleDocTemplate* CWinApp::FrameOwner() const {
    CSingleDocTemplate* active = GetActiveDocTemplate();
    return active != nullptr ? active : GetDocTemplate();
}

// The order of the tests decides which answer wins: a parse error, then help, then version, then
// the file count. So "--help a b" shows help and does not complain of two files.
void CWinApp::ParseCommandLine(CCommandLineInfo& info) const {
    QCommandLineParser parser;
    parser.setApplicationDescription(m_strDescription);
    // Not addHelpOption: its --help-all promises Qt's own options, which the parser cannot list.
    const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Displays help on commandline options."));
    parser.addOption(helpOption);
    const QCommandLineOption versionOption = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("file"),
                                 QStringLiteral("The document to open; without it, a new one."),
                                 QStringLiteral("[file]"));

    // The part after the last slash: "/usr/bin/vemblo" becomes "vemblo".
    const QString program = m_arguments.isEmpty() ? QCoreApplication::applicationName()
                                                  : m_arguments.first().section(u'/', -1);
    const QString tryHelp = QStringLiteral("Try '%1 --help' for more information.").arg(program);
    // parse() reports a failure through its result, whereas process() would print and end the
    // program itself.
    if (!parser.parse(m_arguments)) {
        info.m_nShellCommand = CCommandLineInfo::BadUsage;
        info.m_strMessage = program + QStringLiteral(": ") + parser.errorText() + u'\n' + tryHelp;
        return;
    }
    if (parser.isSet(helpOption)) {
        info.m_nShellCommand = CCommandLineInfo::ShowHelp;
        info.m_strMessage = parser.helpText();
        return;
    }
    if (parser.isSet(versionOption)) {
        info.m_nShellCommand = CCommandLineInfo::ShowVersion;
        // The newline belongs to the text because ProcessShellCommand writes it as it stands;
        // usage messages get theirs when printed.
        info.m_strMessage = QCoreApplication::applicationName() + u' ' +
                            QCoreApplication::applicationVersion() + u'\n';
        return;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        info.m_nShellCommand = CCommandLineInfo::BadUsage;
        info.m_strMessage = program + QStringLiteral(": only one file can be opened.\n") + tryHelp;
        return;
    }
    // An empty path is what OnFileNew passes to ask for a new document, so an empty argument must
    // not travel on as a file name.
    if (files.size() == 1 && files.first().isEmpty()) {
        info.m_nShellCommand = CCommandLineInfo::BadUsage;
        info.m_strMessage = program + QStringLiteral(": the file name is empty.\n") + tryHelp;
        return;
    }
    if (files.size() == 1) {
        info.m_nShellCommand = CCommandLineInfo::FileOpen;
        info.m_strFileName = files.first();
        return;
    }
    info.m_nShellCommand = CCommandLineInfo::FileNew;
}

BOOL CWinApp::ProcessShellCommand(const CCommandLineInfo& info) {
    switch (info.m_nShellCommand) {
        case CCommandLineInfo::FileNew:
            OnFileNew();
            break;
        case CCommandLineInfo::FileOpen:
            // A file read off the window's thread may still fail: then the program ends as
            // it would have had the read been done here.
            OpenFile(info.m_strFileName, [this](CDocument* document) {
                // quit, not exit: it leaves alone an event loop that is not running yet.
                if (document == nullptr && m_pMainWnd == nullptr) {
                    m_nExitCode = kExitFailure;
                    QCoreApplication::quit();
                }
            });
            break;
        case CCommandLineInfo::ShowHelp:
        case CCommandLineInfo::ShowVersion: {
            // A closed or full standard output is a failure, as with any other program.
            const QByteArray text = info.m_strMessage.toLocal8Bit();
            // Cleared first so that an error left by an earlier call is not reported as this one.
            // Output is buffered, so a full disk may show only at the flush; if no cause is
            // recorded, EIO stands in.
            errno = 0;
            if (std::fputs(text.constData(), stdout) < 0 || std::fflush(stdout) != 0 ||
                std::ferror(stdout) != 0) {
                std::fprintf(stderr, "vemblo: write error: %s\n",
                             std::strerror(errno != 0 ? errno : EIO));
                // The error flag is sticky: left set, it would make the ferror test above reject a
                // later write that worked.
                std::clearerr(stdout);
                m_nExitCode = kExitFailure;
                return FALSE;
            }
            // FALSE here means "end now", not failure; the exit code tells the two apart.
            m_nExitCode = 0;
            return FALSE;
        }
        case CCommandLineInfo::BadUsage:
            std::fprintf(stderr, "%s\n",
                         CPathName::Readable(info.m_strMessage).toLocal8Bit().constData());
            m_nExitCode = kExitUsage;
            return FALSE;
    }
    // New and open both arrive here, and their own results are not looked at: having a main window
    // is the test.
    if (m_pMainWnd == nullptr) {
        m_nExitCode = kExitFailure;
        return FALSE;
    }
    return TRUE;
}

// Dropping the pending read first keeps a file that finishes loading later from replacing the new
// document.
void CWinApp::OnFileNew() {
    DropOpen();
    if (CSingleDocTemplate* own = GetDocTemplate(); own != nullptr) {
        own->OpenDocumentFile(QString(), GetActiveDocTemplate());
    }
}

void CWinApp::OnFileOpen() {
    CSingleDocTemplate* owner = FrameOwner();
    if (owner == nullptr) {
        return;
    }
    // Each kind of file the templates know, then every file; none of them when no template
    // names a kind of its own.
    QStringList filters;
    for (const auto& docTemplate : m_docTemplates) {
        if (const QString filter = docTemplate->GetFilter(); !filter.isEmpty()) {
            filters << filter;
        }
    }
    // Two templates with filters A and B give "A;;B;;" and then the all-files entry, ";;" being
    // Qt's separator.
    if (!filters.isEmpty()) {
        filters << CSingleDocTemplate::AllFilesFilter();
    }
    const QString path = owner->PromptFileName(true, QString(), filters.join(QStringLiteral(";;")));
    // An empty path means nothing was chosen. A read under way is then left running, since
    // OpenFile is what drops it.
    if (!path.isEmpty()) {
        OpenDocumentFile(path);
    }
}

// close() is a request that the window may refuse, so the application can still be running
// afterwards.
void CWinApp::OnAppExit() {
    if (m_pMainWnd != nullptr) {
        m_pMainWnd->close();
    }
}

CDocument* CWinApp::OpenDocumentFile(const QString& path) {
    return OpenFile(path, {});
}

CDocument* CWinApp::OpenFile(const QString& path, std::function<void(CDocument*)> onEnded) {
    // The newest request wins, whichever template would have opened an earlier one.
    DropOpen();
    CSingleDocTemplate* best = nullptr;
    auto bestConfidence = CSingleDocTemplate::noAttempt;
    for (const auto& docTemplate : m_docTemplates) {
        const auto confidence = docTemplate->MatchDocType(path);
        // Strictly greater, so the earlier template keeps a tie, and one that answers noAttempt is
        // never chosen.
        if (confidence > bestConfidence) {
            best = docTemplate.get();
            bestConfidence = confidence;
        }
    }
    if (best == nullptr) {
        return nullptr;
    }
    // The callback may run after this function has returned, so it holds its own copies of the
    // path and of `onEnded`. It records a late open in the recent files; the check below records
    // one that finished at once.
    CDocument* document = best->OpenDocumentFile(
        path, GetActiveDocTemplate(), [path, onEnded = std::move(onEnded)](CDocument* opened) {
            if (opened != nullptr) {
                CRecentFiles::Add(path);
            }
            if (onEnded) {
                onEnded(opened);
            }
        });
    if (document != nullptr) {
        CRecentFiles::Add(path);
    }
    return document;
}

void CWinApp::DropOpen() {
    for (const auto& docTemplate : m_docTemplates) {
        docTemplate->DropOpen();
    }
}

bool CWinApp::IsOpening() const {
    return std::any_of(m_docTemplates.begin(), m_docTemplates.end(),
                       [](const auto& docTemplate) { return docTemplate->IsOpening(); });
}

// Only a native match counts, not a weaker one. A null `exclude` leaves no template out.
bool CWinApp::IsOwnKindOfAnother(const QString& path, const CDocTemplate* exclude) const {
    for (const auto& docTemplate : m_docTemplates) {
        if (docTemplate.get() != exclude &&
            docTemplate->MatchDocType(path) == CSingleDocTemplate::yesAttemptNative) {
            return true;
        }
    }
    return false;
}

void CWinApp::SetMainWnd(CFrameWnd* frame) {
    // The shared menu is withdrawn only while it is still the old window's, so one set by someone
    // else survives. The old frame is asked for its menu, so it must still exist at this point.
    if (m_pMainWnd != nullptr && GetMainWindowMenu() == m_pMainWnd->GetMenu()) {
        SetMainWindowMenu(nullptr);
    }
    m_pMainWnd = frame;
    if (frame != nullptr) {
        SetMainWindowMenu(frame->GetMenu());
    }
}
