/*
 * Chooses where the scene comes from by the path alone: empty builds the built-in scene, the
 * standard input mark reads the given stream, and anything else is read as a file by CSceneReader.
 */
#include "cli/CSceneLoader.h"

#include "cli/CRenderOptions.h"
#include "render/CBuiltInScene.h"
#include "scenefile/CSceneReader.h"

namespace {

// The built-in picture's size.
constexpr unsigned kBuiltInWidth = 200;
constexpr unsigned kBuiltInHeight = 320;

}  // namespace

std::unique_ptr<CScene> CSceneLoader::Load(const std::string& path, std::FILE* input,
                                           std::string* error, bool* outOfMemory,
                                           unsigned threads) {
    // Cleared before the branches because the built-in one never touches it, and a value from an
    // earlier call would otherwise remain.
    if (outOfMemory != nullptr) {
        *outOfMemory = false;
    }
    if (path.empty()) {
        auto scene = std::make_unique<CScene>();
        CBuiltInScene::Build(*scene, kBuiltInWidth, kBuiltInHeight);
        return scene;
    }
    if (path != CRenderOptions::kStandardInput) {
        return CSceneReader::ReadFile(path, error, outOfMemory, threads);
    }
    return CSceneReader::ReadStream(input, path, error, outOfMemory, threads);
}
