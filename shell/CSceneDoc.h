#pragma once

#include "platform/CDocument.h"
#include "shell/COffThreadDoc.h"
#include "shell/CSceneLoadJob.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CScene;

/** \brief The document of a scene file: the scene its file describes.
 *
 * Created only through its class record. A read replaces the scene only when the whole file
 * reads without error, so a bad edit leaves the last good scene in place; opening reads the file
 * off the window's thread, and a file that does not read leaves the document as it was. The scene
 * is shared with the renders of it, which may end after the document has moved on to a newer one.
 */
class CSceneDoc : public CDocument, public COffThreadDoc {
    VEMBLO_DECLARE_RUNTIME_CLASS()

public:
    ~CSceneDoc() override;

    /// Loading: reads the whole file and the scene it describes; on an error the archive fails
    /// with the reader's "FILE:LINE:COLUMN: message" and the scene stays. Storing: the scene in
    /// the canonical text form.
    void Serialize(CArchive& archive) override;
    /// Keeps the scene: it goes only when a read replaces it.
    void DeleteContents() override;
    /// Sets the path and the title, then tells the path observer.
    void SetPathName(const std::string& path) override;

    /// A read of the whole file at `path` into a scene, even when its text is the current one.
    std::unique_ptr<CSceneLoadJob> MakeOpenRead(const std::string& path,
                                                CSceneLoadJob::Reader reader) const override;
    /// Takes the scene of the file at `path` from an open's read, which becomes the document's
    /// file; on failure nothing changes, not even the text a message would point into.
    BOOL AdoptOpen(const std::string& path, CSceneLoadJob::SResult result,
                   std::string* error) override;
    /// Takes the result of a read of the document's file made elsewhere (CSceneLoadJob), as
    /// opening it would have read it: false with `error` set on failure, when the scene stays.
    BOOL AdoptRead(CSceneLoadJob::SResult result, std::string* error);
    /// The text the current scene was read from, empty while none has been read: a read of
    /// the same text gives no new scene.
    const std::string& GetText() const { return m_text; }
    /// The model files the scene's meshes were read from.
    std::vector<std::string> GetModelPaths() const;

    /// The scene, or null while none has been read.
    std::shared_ptr<const CScene> GetScene() const { return m_pScene; }
    /// Counts the reads that gave a new scene; a read of unchanged text gives none.
    unsigned GetRevision() const { return m_nRevision; }
    /// The text of the last read that failed on what the file said, to show the line a
    /// message points at; empty after a good read.
    const std::string& GetFailedText() const { return m_failedText; }
    /// Called whenever the path is set (opened, read again, saved under a name); empty for none.
    void SetPathObserver(std::function<void()> observer) { m_onPathSet = std::move(observer); }

protected:
    CSceneDoc();

private:
    std::shared_ptr<const CScene> m_pScene;
    // The text the scene was read from (or written as), so that an unchanged file is not read
    // into a new scene.
    std::string m_text;
    unsigned m_nRevision = 0;
    std::string m_failedText;
    std::function<void()> m_onPathSet;
};
