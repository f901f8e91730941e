#include "cli/CSceneLoader.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "cli/CRenderOptions.h"
#include "render/CBuiltInScene.h"
#include "scenefile/CSceneReader.h"

namespace {

// The built-in picture's size.
constexpr unsigned kBuiltInWidth = 200;
constexpr unsigned kBuiltInHeight = 320;

}  // namespace

std::unique_ptr<CScene> CSceneLoader::Load(const std::string& path, std::FILE* input,
                                           std::string* error) {
    if (path.empty()) {
        auto scene = std::make_unique<CScene>();
        CBuiltInScene::Build(*scene, kBuiltInWidth, kBuiltInHeight);
        return scene;
    }
    if (path != CRenderOptions::kStandardInput) {
        return CSceneReader::ReadFile(path, error);
    }
    std::string text;
    char buffer[65536];
    std::size_t n = 0;
    int readError = 0;
    errno = 0;
    try {
        while ((n = std::fread(buffer, 1, sizeof buffer, input)) > 0) {
            text.append(buffer, n);
        }
        readError = std::ferror(input) != 0 ? (errno != 0 ? errno : EIO) : 0;
    } catch (const std::bad_alloc&) {
        readError = ENOMEM;
    }
    if (readError != 0) {
        *error = std::string(CSceneReader::kStandardInputName) + ": " + std::strerror(readError);
        return nullptr;
    }
    return CSceneReader::Read(text, path, error);
}
