#pragma once

#include <QString>
#include <QStringList>

class CDocument;
class CFrameWnd;
class CRuntimeClass;
class QWidget;

/** \brief A single-document template: one document, one frame and one view, made from their
 * class records, and the commands that create, open and save that document.
 *
 * It owns the document and the frame (the frame owns the view). The document stays free of Qt,
 * so its file dialogs, its save through the atomic file and its messages live here.
 */
class CSingleDocTemplate {
public:
    /// The fields of the template string, in order, separated by "\n".
    enum DocStringIndex {
        windowTitle,
        docName,
        fileNewName,
        filterName,
        filterExt,
        regFileTypeId,
        regFileTypeName,
    };

    /// A template for resource `idResource` (its template string, menu and icon) that binds the
    /// document, frame and view classes of these records.
    CSingleDocTemplate(unsigned idResource, const CRuntimeClass* docClass,
                       const CRuntimeClass* frameClass, const CRuntimeClass* viewClass);
    CSingleDocTemplate(const CSingleDocTemplate&) = delete;
    CSingleDocTemplate& operator=(const CSingleDocTemplate&) = delete;
    ~CSingleDocTemplate();

    unsigned GetResourceID() const { return m_nIDResource; }
    /// One field of the template string; empty when it has none.
    QString GetDocString(DocStringIndex index) const;

    /// With an empty `path`, a new document; else the file at `path`. Creates the document, the
    /// frame and the view the first time. Returns the document, or null after telling the user
    /// why; a failed open leaves an existing document and its title as they were.
    CDocument* OpenDocumentFile(const QString& path);

    CDocument* GetDocument() const { return m_pOnlyDoc; }
    CFrameWnd* GetFrame() const { return m_pFrame; }

    /// Runs the document's command `id` (Save, Save As) when `execute`; tells whether it has it.
    bool OnCmdMsg(unsigned id, bool execute);
    /// Save: asks for a name only when the document has none, or always when `replace`.
    /// True when the document was saved.
    bool DoSave(bool replace);
    /// Writes the document to `path` as a whole, or leaves any file there as it was and gives
    /// the reason in `error`.
    bool OnSaveDocument(const QString& path, QString* error);
    /// Before the document is replaced or closed: asks whether to save a modified document.
    /// False when the user cancels or the save fails.
    bool SaveModified();

    /// Asks for a file to open or a name to save under (the path, or empty when cancelled).
    QString PromptFileName(bool open, const QString& suggestion) const;
    /// Tells the user of a failure, over the frame when it is shown.
    void ReportError(const QString& message) const;

private:
    CFrameWnd* CreateNewFrame(CDocument* document);
    void SetDefaultTitle(CDocument* document) const;
    void DestroyDocument();
    QWidget* DialogParent() const;

    unsigned m_nIDResource;
    const CRuntimeClass* m_pDocClass;
    const CRuntimeClass* m_pFrameClass;
    const CRuntimeClass* m_pViewClass;
    QStringList m_docStrings;
    CDocument* m_pOnlyDoc = nullptr;
    CFrameWnd* m_pFrame = nullptr;
};
