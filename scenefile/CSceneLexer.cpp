#include "scenefile/CSceneLexer.h"

#include <cstring>

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A byte that may be part of a word: printable ASCII other than the braces.
bool IsWordByte(char c) {
    return c > ' ' && c < 127 && c != '{' && c != '}';
}

}  // namespace

void CSceneLexer::SkipSeparators() {
    const std::size_t size = m_text.size();
    while (m_position < size) {
        const char c = m_text[m_position];
        if (c == '\n') {
            ++m_position;
            ++m_nLine;
            m_lineStart = m_position;
        } else if (IsSpace(c)) {
            ++m_position;
        } else if (c == '/' && m_position + 1 < size && m_text[m_position + 1] == '/') {
            // To the line feed, which the next round counts. A zero byte ends the comment early
            // so that Next reports it.
            const char* start = m_text.data() + m_position + 2;
            const std::size_t rest = size - m_position - 2;
            const void* newline = std::memchr(start, '\n', rest);
            const std::size_t end =
                newline != nullptr
                    ? static_cast<std::size_t>(static_cast<const char*>(newline) - m_text.data())
                    : size;
            const void* zero = std::memchr(start, '\0', end - m_position - 2);
            if (zero != nullptr) {
                m_position =
                    static_cast<std::size_t>(static_cast<const char*>(zero) - m_text.data());
                return;
            }
            m_position = end;
        } else {
            return;
        }
    }
}

CSceneLexer::SToken CSceneLexer::Make(Kind kind, std::size_t start, std::size_t length) const {
    SToken token;
    token.m_kind = kind;
    token.m_text = m_text.substr(start, length);
    token.m_nLine = m_nLine;
    token.m_nColumn = start - m_lineStart + 1;
    return token;
}

CSceneLexer::SToken CSceneLexer::Next() {
    SkipSeparators();
    const std::size_t size = m_text.size();
    if (m_position >= size) {
        return Make(Kind::End, size, 0);
    }
    const std::size_t start = m_position;
    const char c = m_text[start];
    if (c == '{' || c == '}') {
        ++m_position;
        return Make(c == '{' ? Kind::OpenBrace : Kind::CloseBrace, start, 1);
    }
    if (!IsWordByte(c)) {
        // Not consumed: the text is not read past a bad byte.
        return Make(Kind::BadByte, start, 1);
    }
    // A word runs to a separator, a brace, a comment or a byte that may not be in it.
    std::size_t end = start + 1;
    while (end < size && IsWordByte(m_text[end]) &&
           !(m_text[end] == '/' && end + 1 < size && m_text[end + 1] == '/')) {
        ++end;
    }
    m_position = end;
    return Make(Kind::Word, start, end - start);
}
