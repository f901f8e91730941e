#pragma once

#include "shell/CDocTemplate.h"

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
class CSingleDocTemplate : public CDocTemplate {
public:
    /// How well a file suits a template, as the application weighs them to choose one.
    enum Confidence {
        noAttempt,            ///< it cannot open the file
        maybeAttemptForeign,  ///< it can open the file, which is not of its own kind
        yesAttemptNative,     ///< the file is of its own kind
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
    QString GetDocString(DocStringIndex index) const override;

    /// A file whose name ends in the template's filter extension (in any letter case) is of its
    /// own kind; a template without one opens any file as a foreign one.
    Confidence MatchDocType(const QString& path) const;
    /// The file dialogs' filter for the template's own kind of file, "Name (*.ext)"; empty when
    /// it has none.
    QString GetFilter() const;
    /// The filter that shows every file.
    static QString AllFilesFilter();

    /// With an empty `path`, a new document; else the file at `path`. Creates the document, the
    /// frame and the view the first time. Returns the document, or null after telling the user
    /// why; a failed open leaves an existing document and its title as they were.
    ///
    /// `frameOwner`, when it is another template, is the one whose document the window shows:
    /// it is asked to save a modified document first; once the new document is ready, this
    /// template takes the window over with a view of its own class, and the other document is
    /// closed. A failure leaves the window and the other document as they were.
    CDocument* OpenDocumentFile(const QString& path, CSingleDocTemplate* frameOwner = nullptr);

    CDocument* GetDocument() const { return m_pOnlyDoc; }
    CFrameWnd* GetFrame() const { return m_pFrame; }

    /// Runs the document's command `id` (Save, Save As) when `execute`; tells whether it has it.
    bool OnCmdMsg(unsigned id, bool execute) override;
    /// Save: asks for a name only when the document has none, or always when `replace`.
    /// True when the document was saved.
    bool DoSave(bool replace);
    /// Writes the document to `path` as a whole, or leaves any file there as it was and gives
    /// the reason in `error`.
    bool OnSaveDocument(const QString& path, QString* error);
    /// Before the document is replaced or closed: asks whether to save a modified document.
    /// False when the user cancels or the save fails.
    bool SaveModified() override;

    /// Asks for a file to open or a name to save under (the path, or empty when cancelled),
    /// offering the template's own kind of file and every file.
    QString PromptFileName(bool open, const QString& suggestion) const;
    /// The same with the dialog's filters given (";;" between them; empty shows every file).
    QString PromptFileName(bool open, const QString& suggestion, const QString& filters) const;
    /// Tells the user of a failure, over the frame when it is shown; while no window is shown
    /// (a file named on the command line), on standard error as well.
    void ReportError(const QString& message) const;

private:
    CFrameWnd* CreateNewFrame(CDocument* document);
    // Puts a view of this template's class for its document into `owner`'s frame, and takes
    // the frame over; `owner`'s document is closed. False, with nothing changed, when the view
    // cannot be made.
    bool TakeFrameFrom(CSingleDocTemplate& owner);
    void SetDefaultTitle(CDocument* document) const;
    // After a save to `path`: when another template has that kind of file as its own and this
    // one does not, the window opens the file as that kind (a scene file saved from the
    // built-in picture shows as a scene file, live).
    void OpenAsItsKind(const QString& path);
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
