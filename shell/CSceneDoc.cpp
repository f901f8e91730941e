/*
 * Holds a scene together with the text it came from, and replaces both only after a read has
 * succeeded. Serialize reads or writes through an archive, while AdoptRead and AdoptOpen take what
 * a CSceneLoadJob has read on its own thread. Each new scene raises the revision, which the view
 * compares with the one it last rendered. Text that failed to parse is kept apart, so that the
 * error display can quote it while the old scene stays.
 */
#include "shell/CSceneDoc.h"

#include "platform/CFile.h"
#include "render/CScene.h"
#include "scene/CMesh.h"
#include "scenefile/CSceneReader.h"
#include "scenefile/CSceneWriter.h"

#include <array>
#include <utility>

VEMBLO_IMPLEMENT_DYNCREATE(CSceneDoc, CDocument)

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

}  // namespace

CSceneDoc::CSceneDoc() = default;

CSceneDoc::~CSceneDoc() = default;

void CSceneDoc::Serialize(CArchive& archive) {
    CFile* file = archive.GetFile();
    if (archive.IsStoring()) {
        if (m_pScene == nullptr) {
            return;
        }
        std::string text = CSceneWriter::Write(*m_pScene);
        if (!file->Write(text.data(), text.size())) {
            archive.Fail(file->GetError());
            return;
        }
        // The file now holds this text; reading it back would give the same scene.
        m_text = std::move(text);
        return;
    }

    std::string text;
    std::array<char, kReadChunk> chunk{};
    for (std::size_t n = file->Read(chunk.data(), chunk.size()); n > 0;
         n = file->Read(chunk.data(), chunk.size())) {
        text.append(chunk.data(), n);
    }
    // A read of 0 bytes ends the loop at the end of the file and on an error alike; only the error
    // text tells them apart, and half a file must not reach the parser.
    if (!file->GetError().empty()) {
        archive.Fail(file->GetError());
        return;
    }
    // Equal text keeps the scene and its revision, and drops the failed text of a bad edit since
    // undone.
    if (m_pScene != nullptr && text == m_text) {
        m_failedText.clear();
        return;
    }
    std::string error;
    std::unique_ptr<CScene> scene = CSceneReader::Read(text, file->GetFilePath(), &error);
    if (scene == nullptr) {
        archive.Fail(error.empty() ? file->GetFilePath() + ": not a scene" : error);
        m_failedText = std::move(text);
        return;
    }
    m_failedText.clear();
    m_pScene = std::move(scene);
    m_text = std::move(text);
    ++m_nRevision;
}

// As nothing is cleared here, a read that fails after this call still finds the last good scene.
void CSceneDoc::DeleteContents() {}

void CSceneDoc::SetPathName(const std::string& path) {
    CDocument::SetPathName(path);
    // Called after the base class has stored the path, since the view's observer asks the document
    // for it.
    if (m_onPathSet) {
        m_onPathSet();
    }
}

BOOL CSceneDoc::AdoptRead(CSceneLoadJob::SResult result, std::string* error) {
    // No error, no scene and no "unchanged" mark is what the job leaves when memory ran out even
    // for its message, so the reason is supplied here.
    if (!result.m_error.empty() || (result.m_pScene == nullptr && !result.m_bUnchanged)) {
        *error = result.m_error.empty() ? GetPathName() + ": not enough memory to read the scene"
                                        : std::move(result.m_error);
        // A file that could not be read has no text to show, so the earlier failed text is left
        // alone.
        if (result.m_bTextFailed) {
            m_failedText = std::move(result.m_text);
        }
        return FALSE;
    }
    m_failedText.clear();
    SetModifiedFlag(false);
    // An unchanged result carries no scene; moving it in would lose the current one.
    if (result.m_bUnchanged && m_pScene != nullptr) {
        return TRUE;
    }
    m_pScene = std::move(result.m_pScene);
    m_text = std::move(result.m_text);
    ++m_nRevision;
    return TRUE;
}

// As the read is forced, the job never reports the text as unchanged, and AdoptOpen can take a
// missing scene for a failure.
std::unique_ptr<CSceneLoadJob> CSceneDoc::MakeOpenRead(const std::string& path,
                                                       CSceneLoadJob::Reader reader) const {
    // Opened again, the file is read again whole: its models may have changed since.
    return std::make_unique<CSceneLoadJob>(path, std::string(), true, std::move(reader));
}

BOOL CSceneDoc::AdoptOpen(const std::string& path, CSceneLoadJob::SResult result,
                          std::string* error) {
    if (!result.m_error.empty() || result.m_pScene == nullptr) {
        *error = result.m_error.empty() ? path + ": not enough memory to read the scene"
                                        : std::move(result.m_error);
        return FALSE;
    }
    DeleteContents();
    m_failedText.clear();
    m_pScene = std::move(result.m_pScene);
    m_text = std::move(result.m_text);
    ++m_nRevision;
    // The path comes after the scene: the view's observer runs inside this call and collects the
    // new scene's model paths to watch.
    SetPathName(path);
    SetModifiedFlag(false);
    return TRUE;
}

std::vector<std::string> CSceneDoc::GetModelPaths() const {
    std::vector<std::string> paths;
    if (m_pScene != nullptr) {
        for (const CSceneObject* object : m_pScene->GetObjects()) {
            // Meshes without a file are skipped; a file used by two meshes is listed twice.
            if (const auto* mesh = dynamic_cast<const CMesh*>(object);
                mesh != nullptr && !mesh->GetPath().empty()) {
                paths.push_back(mesh->GetPath());
            }
        }
    }
    return paths;
}
