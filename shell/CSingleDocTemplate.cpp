#include "shell/CSingleDocTemplate.h"

#include "platform/CArchive.h"
#include "platform/CAtomicFile.h"
#include "platform/CDocument.h"
#include "platform/CMemFile.h"
#include "platform/CRuntimeClass.h"
#include "render/CScene.h"
#include "shell/CAppHost.h"
#include "shell/CAppResources.h"
#include "shell/CCreateContext.h"
#include "shell/CFrameWnd.h"
#include "shell/COffThreadDoc.h"
#include "shell/CPathName.h"
#include "shell/CRecentFiles.h"
#include "shell/Resource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

QString FromPath(const std::string& path) {
    return CPathName::FromBytes(path);
}

std::string ToPath(const QString& path) {
    return CPathName::ToStdString(path);
}

// A reason from the platform layer (whose file names are bytes), as a sentence that names the
// file readably.
QString Sentence(const QString& action, const QString& path, const std::string& failure) {
    const QString shown = CPathName::Readable(QDir::toNativeSeparators(path));
    const QString reason = CPathName::Readable(CPathName::FromBytes(failure));
    // A message located in the file ("FILE:LINE:COLUMN: ...") is shown as it comes.
    if (reason.startsWith(shown + u':')) {
        // With the path "/a/b", the failure "/a/b:2:5: bad value" returns here, "cannot open
        // '/a/b'" only gains a capital and a full stop, and "no access" becomes "Cannot open /a/b:
        // no access."
        return reason;
    }
    if (reason.contains(shown)) {
        return reason.left(1).toUpper() + reason.mid(1) + u'.';
    }
    return QStringLiteral("Cannot %1 %2: %3.").arg(action, shown, reason);
}

// A memory file that knows the name it is to be saved under, so that a document can write the
// form that name asks for.
class CTargetMemFile : public CMemFile {
public:
    explicit CTargetMemFile(std::string path) { SetFilePath(std::move(path)); }
};

}  // namespace

CSingleDocTemplate::CSingleDocTemplate(unsigned idResource, const CRuntimeClass* docClass,
                                       const CRuntimeClass* frameClass,
                                       const CRuntimeClass* viewClass)
    : m_nIDResource(idResource),
      m_pDocClass(docClass),
      m_pFrameClass(frameClass),
      m_pViewClass(viewClass),
      m_docStrings(CAppResources::LoadString(idResource).split(u'\n')) {}

CSingleDocTemplate::~CSingleDocTemplate() {
    EndReading();
    DestroyDocument();
}

QString CSingleDocTemplate::GetDocString(DocStringIndex index) const {
    // An index past the end yields an empty string, so a resource with fewer lines simply leaves
    // its last fields empty.
    return m_docStrings.value(index);
}

CSingleDocTemplate::Confidence CSingleDocTemplate::MatchDocType(const QString& path) const {
    const QString extension = GetDocString(filterExt);
    if (!extension.isEmpty() && path.endsWith(extension, Qt::CaseInsensitive)) {
        return yesAttemptNative;
    }
    // Another extension is no refusal: the answer is only weaker, and the caller may still try
    // this template.
    return maybeAttemptForeign;
}

QString CSingleDocTemplate::GetFilter() const {
    if (GetDocString(filterName).isEmpty() || GetDocString(filterExt).isEmpty()) {
        return {};
    }
    // The extension keeps its own dot, so a name "Scenes" with ".abc" gives "Scenes (*.abc)".
    return QStringLiteral("%1 (*%2)").arg(GetDocString(filterName), GetDocString(filterExt));
}

QString CSingleDocTemplate::AllFilesFilter() {
    return QStringLiteral("All files (*)");
}

CDocument* CSingleDocTemplate::OpenDocumentFile(const QString& path, CSingleDocTemplate* frameOwner,
                                                OpenedCallback onOpened) {
    // The newest request wins: a read still under way for an earlier one ends unseen.
    DropOpen();
    if (frameOwner == this || frameOwner == nullptr || frameOwner->m_pFrame == nullptr ||
        m_pFrame != nullptr) {
        frameOwner = nullptr;
    } else if (!frameOwner->SaveModified()) {
        return nullptr;
    }
    if (m_pOnlyDoc == nullptr) {
        CObject* object = m_pDocClass != nullptr ? m_pDocClass->CreateObject() : nullptr;
        m_pOnlyDoc = dynamic_cast<CDocument*>(object);
        if (m_pOnlyDoc == nullptr) {
            delete object;
            ReportError(QStringLiteral("Cannot create the document."));
            return nullptr;
        }
        m_bDocUnopened = true;
    } else if (!SaveModified()) {
        return nullptr;
    }

    if (m_pFrame == nullptr && frameOwner == nullptr) {
        m_pFrame = CreateNewFrame(m_pOnlyDoc);
        if (m_pFrame == nullptr) {
            DestroyDocument();
            ReportError(QStringLiteral("Cannot create the main window."));
            return nullptr;
        }
        if (CAppHost* app = CAppHost::Get(); app != nullptr && app->GetMainWnd() == nullptr) {
            app->SetMainWnd(m_pFrame);
        }
    }

    if (path.isEmpty()) {
        if (!m_pOnlyDoc->OnNewDocument()) {
            if (m_bDocUnopened) {
                DestroyDocument();
            }
            ReportError(QStringLiteral("Cannot create a new document."));
            return nullptr;
        }
        SetDefaultTitle(m_pOnlyDoc);
    } else if (auto* reads = dynamic_cast<COffThreadDoc*>(m_pOnlyDoc); reads != nullptr) {
        StartOpenRead(*reads, path, frameOwner, std::move(onOpened));
        return nullptr;
    } else {
        std::string error;
        if (!m_pOnlyDoc->OnOpenDocument(ToPath(path), &error)) {
            if (m_bDocUnopened) {
                DestroyDocument();
            }
            ReportError(Sentence(QStringLiteral("open"), path, error));
            return nullptr;
        }
    }
    return ShowOpened(frameOwner);
}

CDocument* CSingleDocTemplate::ShowOpened(CSingleDocTemplate* frameOwner) {
    // The window may have gone to no one while the file was read (it is another's only
    // through TakeFrameFrom, which a newer request would have made first).
    if (frameOwner != nullptr && (frameOwner->m_pFrame == nullptr || m_pFrame != nullptr)) {
        frameOwner = nullptr;
    }
    if (frameOwner != nullptr && !TakeFrameFrom(*frameOwner)) {
        DestroyDocument();
        ReportError(QStringLiteral("Cannot create the view."));
        return nullptr;
    }
    if (m_pFrame == nullptr) {
        DestroyDocument();
        ReportError(QStringLiteral("Cannot create the main window."));
        return nullptr;
    }
    m_bDocUnopened = false;
    m_pFrame->InitialUpdateFrame(m_pOnlyDoc);
    return m_pOnlyDoc;
}

void CSingleDocTemplate::StartOpenRead(COffThreadDoc& document, const QString& path,
                                       CSingleDocTemplate* frameOwner, OpenedCallback onOpened) {
    std::string error;
    const bool started = m_reads.Start(
        document.MakeOpenRead(ToPath(path), m_reader),
        [this, path, frameOwner, onOpened](CSceneLoadJob::SResult result) {
            OnOpenRead(path, frameOwner, onOpened, std::move(result));
        },
        &error);
    if (!started) {
        if (m_bDocUnopened) {
            DestroyDocument();
        }
        ReportError(Sentence(QStringLiteral("open"), path, error));
        return;
    }
    // The window says what it is waiting for; one made for this file is named after it.
    m_pReadingFrame = m_pFrame != nullptr ? m_pFrame : frameOwner->m_pFrame;
    m_pReadingFrame->ShowReading(
        QStringLiteral("Reading %1...").arg(CPathName::Readable(QFileInfo(path).fileName())));
    if (m_bDocUnopened && m_pFrame != nullptr) {
        m_pOnlyDoc->SetTitle(CPathName::Readable(QFileInfo(path).fileName()).toStdU16String());
        m_pFrame->OnUpdateFrameTitle();
        m_pFrame->UpdateCommandUI();
    }
}

void CSingleDocTemplate::OnOpenRead(const QString& path, CSingleDocTemplate* frameOwner,
                                    const OpenedCallback& onOpened, CSceneLoadJob::SResult result) {
    EndReading();
    auto* document = dynamic_cast<COffThreadDoc*>(m_pOnlyDoc);
    if (document == nullptr) {
        return;
    }
    std::string error;
    if (document->AdoptOpen(ToPath(path), std::move(result), &error)) {
        CDocument* opened = ShowOpened(frameOwner);
        if (onOpened) {
            onOpened(opened);
        }
        return;
    }
    // Refused: the document shown stays as it was; one made for this file goes, with the
    // window made for it, before the message (which then goes to the terminal as well).
    if (m_bDocUnopened) {
        DestroyDocument();
    }
    ReportError(Sentence(QStringLiteral("open"), path, error));
    if (onOpened) {
        onOpened(nullptr);
    }
}

void CSingleDocTemplate::DropOpen() {
    if (!m_reads.IsReading()) {
        return;
    }
    m_reads.Drop();
    EndReading();
    // A document made for the read and not shown anywhere goes with it.
    if (m_bDocUnopened && m_pFrame == nullptr) {
        DestroyDocument();
    }
}

void CSingleDocTemplate::EndReading() {
    if (m_pReadingFrame != nullptr) {
        m_pReadingFrame->ShowReading(QString());
    }
    m_pReadingFrame = nullptr;
}

bool CSingleDocTemplate::OnCmdMsg(unsigned id, bool execute) {
    // A document whose file is still being read holds nothing yet to save.
    if (m_pOnlyDoc == nullptr || m_bDocUnopened || (id != ID_FILE_SAVE && id != ID_FILE_SAVE_AS)) {
        return false;
    }
    if (execute) {
        DoSave(id == ID_FILE_SAVE_AS);
    }
    return true;
}

bool CSingleDocTemplate::DoSave(bool replace) {
    if (m_pOnlyDoc == nullptr) {
        return false;
    }
    // With replace set a name is always asked for, as for Save As; otherwise only when the
    // document has no path. False covers both a failure, which has been reported, and a cancelled
    // dialog.
    QString path = FromPath(m_pOnlyDoc->GetPathName());
    // An unchanged document holds nothing its file lacks (the application's own document never
    // reads its file, and a scene file may be half-way through an edit elsewhere): Save leaves
    // it alone.
    if (!replace && !path.isEmpty() && !m_pOnlyDoc->IsModified() &&
        ::access(m_pOnlyDoc->GetPathName().c_str(), F_OK) == 0) {
        // A file that has been deleted since fails the existence test above, so even an unchanged
        // document is then written again.
        return true;
    }
    if (replace || path.isEmpty()) {
        const QString suggestion =
            path.isEmpty() ? QString::fromStdU16String(m_pOnlyDoc->GetTitle()) : path;
        // This path is local: the document takes the new name only once the save has succeeded.
        path = PromptFileName(false, suggestion);
        if (path.isEmpty()) {
            return false;
        }
    }
    QString error;
    if (!OnSaveDocument(path, &error)) {
        ReportError(error);
        return false;
    }
    return true;
}

bool CSingleDocTemplate::OnSaveDocument(const QString& path, QString* error) {
    const QString save = QStringLiteral("save");
    // Serialise into memory first, so that nothing touches the disk unless it all succeeded.
    CTargetMemFile memory(ToPath(path));
    CArchive archive(&memory, CArchive::Mode::Store);
    m_pOnlyDoc->Serialize(archive);
    if (archive.HasFailed()) {
        *error = Sentence(save, path, archive.GetFailure());
        return false;
    }

    // Written beside the target and renamed over it only on commit, so a failure leaves any
    // existing file of that name intact; a link is written through, and only a regular file
    // is replaced.
    CAtomicFile file(ToPath(path));
    if (!file.Open()) {
        *error = Sentence(save, path, file.GetError());
        return false;
    }
    const std::vector<std::uint8_t>& bytes = memory.GetBytes();
    errno = 0;
    if (!bytes.empty() &&
        std::fwrite(bytes.data(), 1, bytes.size(), file.GetStream()) != bytes.size()) {
        *error = Sentence(save, path,
                          std::string("cannot write '") + file.GetPath() +
                              "': " + std::strerror(errno != 0 ? errno : EIO));
        return false;
    }
    if (!file.Commit()) {
        *error = Sentence(save, path, file.GetError());
        return false;
    }

    m_pOnlyDoc->SetPathName(ToPath(path));
    m_pOnlyDoc->SetModifiedFlag(false);
    if (m_pFrame != nullptr) {
        m_pFrame->OnUpdateFrameTitle();
    }
    CRecentFiles::Add(path);
    OpenAsItsKind(path);
    return true;
}

bool CSingleDocTemplate::SaveModified() {
    if (m_pOnlyDoc == nullptr || !m_pOnlyDoc->IsModified()) {
        return true;
    }
    const QString title = QString::fromStdU16String(m_pOnlyDoc->GetTitle());
    const QMessageBox::StandardButton answer = QMessageBox::question(
        DialogParent(), GetDocString(windowTitle), QStringLiteral("Save changes to %1?").arg(title),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Save) {
        // A failed save or a cancelled file dialog returns false, which stops the caller from
        // discarding the changes.
        return DoSave(false);
    }
    // Closing the question box counts as Cancel, so only an explicit Discard lets the changes go.
    return answer == QMessageBox::Discard;
}

QString CSingleDocTemplate::PromptFileName(bool open, const QString& suggestion) const {
    // The template string's filter fields; when empty the dialogs offer every file.
    const QString filter = GetFilter();
    // The type's own filter comes first and is the one preselected; ";;" is Qt's separator between
    // filters.
    return PromptFileName(
        open, suggestion,
        filter.isEmpty() ? filter : filter + QStringLiteral(";;") + AllFilesFilter());
}

QString CSingleDocTemplate::PromptFileName(bool open, const QString& suggestion,
                                           const QString& filters) const {
    if (open) {
        return QFileDialog::getOpenFileName(DialogParent(), QStringLiteral("Open"), suggestion,
                                            filters);
    }
    const QString extension = GetDocString(filterExt);
    if (extension.isEmpty()) {
        return QFileDialog::getSaveFileName(DialogParent(), QStringLiteral("Save As"), suggestion,
                                            filters);
    }
    // A name typed without an extension gets the template's, so the file opens as its kind.
    QFileDialog dialog(DialogParent(), QStringLiteral("Save As"), suggestion, filters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt takes the suffix without its dot, so ".abc" is passed as "abc" and a typed "room" is
    // returned as "room.abc".
    dialog.setDefaultSuffix(extension.mid(extension.startsWith(u'.') ? 1 : 0));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        // An empty string is how callers recognise a cancelled dialog, just as with the static Qt
        // dialogs above.
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

void CSingleDocTemplate::ReportError(const QString& message) const {
    QString caption = GetDocString(windowTitle);
    if (caption.isEmpty()) {
        caption = QCoreApplication::applicationName();
    }
    QWidget* parent = DialogParent();
    // With no window shown yet (a file named on the command line), the terminal hears it too.
    if (parent == nullptr) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        std::fflush(stderr);
    }
    QMessageBox::warning(parent, caption, message);
}

CFrameWnd* CSingleDocTemplate::CreateNewFrame(CDocument* document) {
    CObject* object = m_pFrameClass != nullptr ? m_pFrameClass->CreateObject() : nullptr;
    auto* frame = dynamic_cast<CFrameWnd*>(object);
    if (frame == nullptr) {
        // Reached for an object that is not a frame window as well as for none at all; deleting
        // null does nothing.
        delete object;
        return nullptr;
    }
    CCreateContext context;
    context.m_pCurrentDoc = document;
    context.m_pNewViewClass = m_pViewClass;
    // The context tells the frame which view class to create and which document and template to
    // tie it to.
    context.m_pNewDocTemplate = this;
    if (!frame->LoadFrame(m_nIDResource, &context)) {
        delete frame;
        return nullptr;
    }
    return frame;
}

bool CSingleDocTemplate::TakeFrameFrom(CSingleDocTemplate& owner) {
    // The other document is about to go: nothing read for it may arrive after.
    owner.DropOpen();
    CCreateContext context;
    context.m_pCurrentDoc = m_pOnlyDoc;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pNewDocTemplate = this;
    if (!owner.m_pFrame->ReplaceView(&context)) {
        return false;
    }
    // The other document's view is gone with the old view; the document goes now.
    m_pFrame = owner.m_pFrame;
    owner.m_pFrame = nullptr;
    delete owner.m_pOnlyDoc;
    owner.m_pOnlyDoc = nullptr;
    owner.m_bDocUnopened = false;
    return true;
}

void CSingleDocTemplate::OpenAsItsKind(const QString& path) {
    CAppHost* app = CAppHost::Get();
    if (app == nullptr || m_pFrame == nullptr || MatchDocType(path) == yesAttemptNative ||
        !app->IsOwnKindOfAnother(path, this)) {
        return;
    }
    // From the event loop: opening it closes this template's document, whose save is still on
    // the stack.
    QTimer::singleShot(0, m_pFrame, [path] {
        if (CAppHost* current = CAppHost::Get(); current != nullptr) {
            current->OpenDocumentFile(path);
        }
    });
}

void CSingleDocTemplate::SetDefaultTitle(CDocument* document) const {
    QString title = GetDocString(docName);
    // Used when the resource string names no document, so a new one still has a title to show and
    // to suggest when saving.
    if (title.isEmpty()) {
        title = QStringLiteral("Untitled");
    }
    document->SetTitle(title.toStdU16String());
}

void CSingleDocTemplate::DestroyDocument() {
    m_reads.Drop();
    EndReading();
    if (m_pFrame != nullptr) {
        if (CAppHost* app = CAppHost::Get(); app != nullptr && app->GetMainWnd() == m_pFrame) {
            app->SetMainWnd(nullptr);
        }
        delete m_pFrame;
        m_pFrame = nullptr;
    }
    delete m_pOnlyDoc;
    m_pOnlyDoc = nullptr;
    m_bDocUnopened = false;
}

QWidget* CSingleDocTemplate::DialogParent() const {
    // Until this template shows its document, the window is another template's.
    QWidget* frame = m_pFrame;
    if (CAppHost* app = CAppHost::Get(); frame == nullptr && app != nullptr) {
        frame = app->GetMainWnd();
    }
    return frame != nullptr && frame->isVisible() ? frame : nullptr;
}
