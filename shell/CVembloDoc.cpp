/*
 * Supplies a document that holds no scene: storing builds the fixed picture afresh and writes it
 * as text, while loading changes nothing.
 */
#include "shell/CVembloDoc.h"

#include "platform/CFile.h"
#include "render/CBuiltInScene.h"
#include "render/CScene.h"
#include "scenefile/CSceneWriter.h"

#include <string>
#include <string_view>

VEMBLO_IMPLEMENT_DYNCREATE(CVembloDoc, CDocument)

namespace {

// The built-in picture's size, and the ending of scene file names.
constexpr unsigned kPictureWidth = 200;
constexpr unsigned kPictureHeight = 320;
constexpr std::string_view kSceneExtension = ".vsc";

bool IsSceneFileName(const std::string& path) {
    // Without this, a name like "a" would make 1 - 4 wrap round and substr throw.
    if (path.size() < kSceneExtension.size()) {
        return false;
    }
    const std::string ending = path.substr(path.size() - kSceneExtension.size());
    for (std::size_t i = 0; i < ending.size(); ++i) {
        const char c = ending[i];
        // Folds ASCII capitals only, whatever the locale: in "x.VSC", 'V' becomes 'v' and matches.
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kSceneExtension[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

CVembloDoc::CVembloDoc() = default;

CVembloDoc::~CVembloDoc() = default;

void CVembloDoc::Serialize(CArchive& archive) {
    CFile* file = archive.GetFile();
    // CSingleDocTemplate stores into a memory file that carries the target path, so the name can
    // decide here.
    if (!archive.IsStoring() || file == nullptr || !IsSceneFileName(file->GetFilePath())) {
        return;
    }
    CScene scene;
    CBuiltInScene::Build(scene, kPictureWidth, kPictureHeight);
    const std::string text = CSceneWriter::Write(scene);
    if (!file->Write(text.data(), text.size())) {
        // OnSaveDocument checks for this failure before it opens the target on disk.
        archive.Fail(file->GetError());
    }
}

BOOL CVembloDoc::OnNewDocument() {
    if (!CDocument::OnNewDocument()) {
        return FALSE;
    }
    return TRUE;
}
