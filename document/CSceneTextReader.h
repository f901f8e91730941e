#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

/** \brief Scans a scene description for the blocks that make objects.
 *
 * The text is lower-cased (ASCII letters only) in place, then scanned byte by byte: "//"
 * comments run to the end of their line, braces count the depth, and the keywords "sphere",
 * "plane" and "colour" match as prefixes anywhere. A "}" that brings the depth to exactly 0
 * makes the object whose keyword is pending ("sphere" wins over "plane"). No values are taken
 * from the text. The reader never looks past the text's first zero byte.
 */
class CSceneTextReader {
public:
    /// What a closed block asks for.
    enum class Kind { None, Sphere, Plane };

    /// Lower-cases `text`, which must be zero-terminated, and starts at its first byte.
    explicit CSceneTextReader(char* text);

    /// Scans on to the next "}" that brings the depth to 0 while a keyword is pending and
    /// returns what to make; None once the text is exhausted.
    Kind NextBlock();
    /// Tells the reader that the last block's object was made: both keywords stop pending.
    /// Without this call they stay pending, and the next block at depth 0 asks again.
    void ObjectMade();

    /// The brace depth so far.
    std::int64_t GetDepth() const { return m_nDepth; }

private:
    bool At(std::string_view word) const;

    const char* m_text;
    std::size_t m_nLength;
    std::size_t m_position = 0;
    // Wider than the text can be long, so no run of braces can overflow it.
    std::int64_t m_nDepth = 0;
    bool m_spherePending = false;
    bool m_planePending = false;
};
