/*
 * Checks by plain text search whether a scene needs the model cache, and by one file's presence
 * whether the cache is there.
 */
#include "tests/support/CachedModels.h"

#include <fstream>
#include <iterator>
#include <string>

bool NamesCachedModels(const std::filesystem::path& scene) {
    std::ifstream file(scene, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // An unreadable scene gives empty text and so false.
    return text.find("\"models/") != std::string::npos;
}

bool HasCachedModels(const std::filesystem::path& scenesFolder) {
    std::error_code error;
    return std::filesystem::exists(
        scenesFolder / "models" / "stanford-dragon" / "models" / "dragon_vrip.ply.gz", error);
}
