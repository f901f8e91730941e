#pragma once

#include <filesystem>

/// Whether the scene file at `scene` names a model of the cache that scripts/fetch-models.sh
/// fills (a mesh whose file is under "models/"): such scenes need the fetch first.
bool NamesCachedModels(const std::filesystem::path& scene);
/// Whether the cache's models are where the shipped scenes look for them.
bool HasCachedModels(const std::filesystem::path& scenesFolder);
