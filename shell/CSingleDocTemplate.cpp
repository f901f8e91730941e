#include "shell/CSingleDocTemplate.h"

#include "platform/CArchive.h"
#include "platform/CAtomicFile.h"
#include "platform/CDocument.h"
#include "platform/CMemFile.h"
#include "platform/CRuntimeClass.h"
#include "shell/CAppResources.h"
#include "shell/CCreateContext.h"
#include "shell/CFrameWnd.h"
#include "shell/CPathName.h"
#include "shell/CWinApp.h"
#include "shell/Resource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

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
    if (reason.contains(shown)) {
        return reason.left(1).toUpper() + reason.mid(1) + u'.';
    }
    return QStringLiteral("Cannot %1 %2: %3.").arg(action, shown, reason);
}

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
    DestroyDocument();
}

QString CSingleDocTemplate::GetDocString(DocStringIndex index) const {
    return m_docStrings.value(index);
}

CDocument* CSingleDocTemplate::OpenDocumentFile(const QString& path) {
    bool created = false;
    if (m_pOnlyDoc == nullptr) {
        CObject* object = m_pDocClass != nullptr ? m_pDocClass->CreateObject() : nullptr;
        m_pOnlyDoc = dynamic_cast<CDocument*>(object);
        if (m_pOnlyDoc == nullptr) {
            delete object;
            ReportError(QStringLiteral("Cannot create the document."));
            return nullptr;
        }
        created = true;
    } else if (!SaveModified()) {
        return nullptr;
    }

    if (m_pFrame == nullptr) {
        m_pFrame = CreateNewFrame(m_pOnlyDoc);
        if (m_pFrame == nullptr) {
            DestroyDocument();
            ReportError(QStringLiteral("Cannot create the main window."));
            return nullptr;
        }
        if (CWinApp* app = AfxGetApp(); app != nullptr && app->GetMainWnd() == nullptr) {
            app->SetMainWnd(m_pFrame);
        }
    }

    if (path.isEmpty()) {
        if (!m_pOnlyDoc->OnNewDocument()) {
            if (created) {
                DestroyDocument();
            }
            ReportError(QStringLiteral("Cannot create a new document."));
            return nullptr;
        }
        SetDefaultTitle(m_pOnlyDoc);
    } else {
        std::string error;
        if (!m_pOnlyDoc->OnOpenDocument(ToPath(path), &error)) {
            if (created) {
                DestroyDocument();
            }
            ReportError(Sentence(QStringLiteral("open"), path, error));
            return nullptr;
        }
    }
    m_pFrame->InitialUpdateFrame(m_pOnlyDoc);
    return m_pOnlyDoc;
}

bool CSingleDocTemplate::OnCmdMsg(unsigned id, bool execute) {
    if (m_pOnlyDoc == nullptr || (id != ID_FILE_SAVE && id != ID_FILE_SAVE_AS)) {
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
    QString path = FromPath(m_pOnlyDoc->GetPathName());
    // The document never reads its file, so rewriting an unchanged one could only empty a file
    // whose contents it never held: Save leaves it alone.
    if (!replace && !path.isEmpty() && !m_pOnlyDoc->IsModified() &&
        ::access(m_pOnlyDoc->GetPathName().c_str(), F_OK) == 0) {
        return true;
    }
    if (replace || path.isEmpty()) {
        const QString suggestion =
            path.isEmpty() ? QString::fromStdU16String(m_pOnlyDoc->GetTitle()) : path;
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
    CMemFile memory;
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
        return DoSave(false);
    }
    return answer == QMessageBox::Discard;
}

QString CSingleDocTemplate::PromptFileName(bool open, const QString& suggestion) const {
    // The template string's filter fields; when empty the dialogs offer every file.
    QString filter;
    if (!GetDocString(filterName).isEmpty() && !GetDocString(filterExt).isEmpty()) {
        filter = QStringLiteral("%1 (*%2)").arg(GetDocString(filterName), GetDocString(filterExt));
    }
    if (open) {
        return QFileDialog::getOpenFileName(DialogParent(), QStringLiteral("Open"), suggestion,
                                            filter);
    }
    return QFileDialog::getSaveFileName(DialogParent(), QStringLiteral("Save As"), suggestion,
                                        filter);
}

void CSingleDocTemplate::ReportError(const QString& message) const {
    QString caption = GetDocString(windowTitle);
    if (caption.isEmpty()) {
        caption = QCoreApplication::applicationName();
    }
    QMessageBox::warning(DialogParent(), caption, message);
}

CFrameWnd* CSingleDocTemplate::CreateNewFrame(CDocument* document) {
    CObject* object = m_pFrameClass != nullptr ? m_pFrameClass->CreateObject() : nullptr;
    auto* frame = dynamic_cast<CFrameWnd*>(object);
    if (frame == nullptr) {
        delete object;
        return nullptr;
    }
    CCreateContext context;
    context.m_pCurrentDoc = document;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pNewDocTemplate = this;
    if (!frame->LoadFrame(m_nIDResource, &context)) {
        delete frame;
        return nullptr;
    }
    return frame;
}

void CSingleDocTemplate::SetDefaultTitle(CDocument* document) const {
    QString title = GetDocString(docName);
    if (title.isEmpty()) {
        title = QStringLiteral("Untitled");
    }
    document->SetTitle(title.toStdU16String());
}

void CSingleDocTemplate::DestroyDocument() {
    if (m_pFrame != nullptr) {
        if (CWinApp* app = AfxGetApp(); app != nullptr && app->GetMainWnd() == m_pFrame) {
            app->SetMainWnd(nullptr);
        }
        delete m_pFrame;
        m_pFrame = nullptr;
    }
    delete m_pOnlyDoc;
    m_pOnlyDoc = nullptr;
}

QWidget* CSingleDocTemplate::DialogParent() const {
    return m_pFrame != nullptr && m_pFrame->isVisible() ? m_pFrame : nullptr;
}
