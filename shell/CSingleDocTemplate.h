#pragma once

#include "shell/CDocTemplate.h"
#include "shell/COpenReads.h"
#include "shell/CSceneLoadJob.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class CDocument;
class CFrameWnd;
class COffThreadDoc;
class CRuntimeClass;
class QWidget;

/** \brief A single-document template: one document, one frame and one view, made from their
 * class records, and the commands that create, open and save that document.
 *
 * It owns the document and the frame (the frame owns the view). The document stays free of Qt,
 * so its file dialogs, its save through the atomic file and its messages live here. A document
 * that reads its file off the window's thread (COffThreadDoc) is opened in two steps: the read
 * starts here, and the document takes in what it gave, or refuses it, once it has ended.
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

    /// Told how an open whose read went on after OpenDocumentFile returned has ended: the
    /// document, or null once the user has been told why not.
    using OpenedCallback = std::function<void(CDocument* document)>;

    /// With an empty `path`, a new document; else the file at `path`. Creates the document, the
    /// frame and the view the first time. Returns the document, or null after telling the user
    /// why; a failed open leaves an existing document and its title as they were.
    ///
    /// A document that reads its file off the window's thread returns null at once with
    /// IsOpening() true; the window says the file is being read, and `onOpened` hears how it
    /// ended, unless a newer request (or DropOpen) has come first: then the read ends unseen.
    ///
    /// `frameOwner`, when it is another template, is the one whose document the window shows:
    /// it is asked to save a modified document first; once the new document is ready, this
    /// template takes the window over with a view of its own class, and the other document is
    /// closed. A failure leaves the window and the other document as they were.
    CDocument* OpenDocumentFile(const QString& path, CSingleDocTemplate* frameOwner = nullptr,
                                OpenedCallback onOpened = {});
    /// Whether the file last asked to be opened is still being read.
    bool IsOpening() const { return m_reads.IsReading(); }
    /// The read under way for the file last asked to be opened, if any, ends unseen; a
    /// document made for it and shown nowhere goes.
    void DropOpen();
    /// Makes the reads of files opened from now on turn text into a scene with `reader`
    /// (empty: the scene file reader), as a test's slow reader.
    void SetSceneReader(CSceneLoadJob::Reader reader) { m_reader = std::move(reader); }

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
    // Shows the document just opened or made, in the window of `frameOwner` when it is another
    // template's; null after telling the user when no view or window can be made.
    CDocument* ShowOpened(CSingleDocTemplate* frameOwner);
    void StartOpenRead(COffThreadDoc& document, const QString& path, CSingleDocTemplate* frameOwner,
                       OpenedCallback onOpened);
    // Where the newest read of an open ends: the document takes in what it gave, or the user
    // hears why not.
    void OnOpenRead(const QString& path, CSingleDocTemplate* frameOwner,
                    const OpenedCallback& onOpened, CSceneLoadJob::SResult result);
    void EndReading();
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
    // The document was made for an open that has not ended well yet: it goes if that fails.
    bool m_bDocUnopened = false;
    COpenReads m_reads;
    CSceneLoadJob::Reader m_reader;
    // The window whose status bar says a file is being read.
    QPointer<CFrameWnd> m_pReadingFrame;
};
