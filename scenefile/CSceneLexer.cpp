#include "scenefile/CSceneLexer.h"

#include <array>
#include <cstring>

namespace {

// What each byte is to the lexer, looked up once per byte.
enum EClass : unsigned char { kOther, kSpace, kNewline, kSlash, kBrace, kWord };

constexpr std::array<unsigned char, 256> MakeClasses() {
    std::array<unsigned char, 256> classes{};
    for (int c = '!'; c < 127; ++c) {
        classes[static_cast<std::size_t>(c)] = kWord;
    }
    for (const char c : {' ', '\t', '\v', '\f', '\r'}) {
        classes[static_cast<unsigned char>(c)] = kSpace;
    }
    classes['\n'] = kNewline;
    classes['/'] = kSlash;
    classes['{'] = kBrace;
    classes['}'] = kBrace;
    return classes;
}

constexpr std::array<unsigned char, 256> kClasses = MakeClasses();

unsigned char ClassOf(char c) {
    return kClasses[static_cast<unsigned char>(c)];
}

}  // namespace

void CSceneLexer::SkipSeparators() {
    const std::size_t size = m_text.size();
    while (m_position < size) {
        const unsigned char kind = ClassOf(m_text[m_position]);
        if (kind == kNewline) {
            ++m_position;
            ++m_nLine;
            m_lineStart = m_position;
        } else if (kind == kSpace) {
            ++m_position;
        } else if (kind == kSlash && m_position + 1 < size && m_text[m_position + 1] == '/') {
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
    const unsigned char kind = ClassOf(c);
    if (kind == kBrace) {
        ++m_position;
        return Make(c == '{' ? Kind::OpenBrace : Kind::CloseBrace, start, 1);
    }
    if (kind != kWord && kind != kSlash) {
        // Not consumed: the text is not read past a bad byte.
        return Make(Kind::BadByte, start, 1);
    }
    // A word runs to a separator, a brace, a comment or a byte that may not be in it.
    std::size_t end = start + 1;
    for (; end < size; ++end) {
        const unsigned char next = ClassOf(m_text[end]);
        if (next != kWord && (next != kSlash || (end + 1 < size && m_text[end + 1] == '/'))) {
            break;
        }
    }
    m_position = end;
    return Make(Kind::Word, start, end - start);
}
