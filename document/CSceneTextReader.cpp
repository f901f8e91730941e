/*
 * Turns a scene text into a series of requests for spheres and planes, one per NextBlock call. The
 * constructor folds the caller's buffer once, so the scan can compare lower-case keywords byte for
 * byte. Position, depth and the two pending marks last between calls: a scan resumes just past the
 * brace that ended the previous one, and ObjectMade has to come between them for a keyword to
 * count once.
 */
#include "document/CSceneTextReader.h"

#include <cstring>
#include <limits>

namespace {

// The depth moves by one per byte, so it stays within ± the text's length.
static_assert(static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()) <=
                  static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()),
              "the depth counter must be able to count every byte of a text in memory");

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

CSceneTextReader::CSceneTextReader(char* text) : m_text(text), m_nLength(std::strlen(text)) {
    // Only ASCII capitals fold: bytes above 127 are left alone whatever the locale.
    for (std::size_t i = 0; i < m_nLength; ++i) {
        if (text[i] >= 'A' && text[i] <= 'Z') {
            text[i] = static_cast<char>(text[i] - 'A' + 'a');
        }
    }
}

CSceneTextReader::Kind CSceneTextReader::NextBlock() {
    while (m_position < m_nLength) {
        // Tested first, so braces and keywords inside a comment count for nothing.
        if (At("//")) {
            // To the newline, which the whitespace rule then passes over.
            const void* newline =
                std::memchr(m_text + m_position + 2, '\n', m_nLength - m_position - 2);
            m_position = newline != nullptr
                             ? static_cast<std::size_t>(static_cast<const char*>(newline) - m_text)
                             : m_nLength;
        } else if (IsSpace(m_text[m_position])) {
            ++m_position;
        } else if (m_text[m_position] == '{') {
            ++m_nDepth;
            ++m_position;
        } else if (m_text[m_position] == '}') {
            --m_nDepth;
            ++m_position;
            // Only a closing brace tests the depth: "sphere { { } }" runs 1, 2, 1, 0 and asks
            // once, at the last brace.
            if (m_nDepth == 0) {
                if (m_spherePending) {
                    return Kind::Sphere;
                }
                if (m_planePending) {
                    return Kind::Plane;
                }
            }
        } else if (At("sphere")) {
            m_spherePending = true;
            m_position += 6;
        } else if (At("plane")) {
            m_planePending = true;
            m_position += 5;
        } else if (At("colour")) {
            // Recognised, and has no effect.
            m_position += 6;
        } else {
            ++m_position;
        }
    }
    return Kind::None;
}

void CSceneTextReader::ObjectMade() {
    m_spherePending = false;
    m_planePending = false;
}

bool CSceneTextReader::At(std::string_view word) const {
    // The position never passes the length, so the unsigned difference cannot wrap, and the test
    // keeps memcmp inside the text.
    return m_nLength - m_position >= word.size() &&
           std::memcmp(m_text + m_position, word.data(), word.size()) == 0;
}
