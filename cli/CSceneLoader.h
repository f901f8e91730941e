#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "render/CScene.h"

/** \brief Where vemblo-render gets its scene: a scene file, standard input, or the built-in. */
class CSceneLoader {
public:
    /// The scene file at `path`; "-" reads the scene from `input`; an empty path gives the
    /// built-in scene. Null on failure, with `error` naming the file and the reason, and
    /// `*outOfMemory` (when given) set when the reason is that memory ran out. A large scene
    /// file is read on up to `threads` threads.
    static std::unique_ptr<CScene> Load(const std::string& path, std::FILE* input,
                                        std::string* error, bool* outOfMemory = nullptr,
                                        unsigned threads = 1);
};
