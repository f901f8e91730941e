#pragma once

#include <string>

#include "render/CScene.h"

/** \brief Writes a scene as scene file text, in one canonical form.
 *
 * Blocks come in a fixed order (picture, camera, the lights, then the objects in the order the
 * file gives them, the reverse of the list's), each with every property on a line of its own,
 * numbers in the shortest form that reads back to the same value. Reading the text gives the
 * same scene, value for value, and writing that again gives the same text.
 */
class CSceneWriter {
public:
    /// The scene in the canonical text form (reads back to the same scene, value for value).
    static std::string Write(const CScene& scene);

    /// The shortest decimal that reads back, correctly rounded, to `value`.
    static std::string FormatDouble(double value);
    /// The shortest decimal that reads back to `value` when read as a double and then narrowed
    /// to single precision, as the reader keeps single-precision properties.
    static std::string FormatSingle(float value);
};
