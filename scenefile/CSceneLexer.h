#pragma once

#include <cstddef>
#include <string_view>

/** \brief Cuts scene file text into words and braces, with their line and column.
 *
 * The document reader's lexical rules: "//" starts a comment that runs to the next line feed,
 * whitespace separates, "{" and "}" stand alone, and anything else up to whitespace, a brace or
 * a comment is one word. Outside comments only printable ASCII and whitespace may appear; a zero
 * byte may not appear anywhere, since the document reader's text ends at one.
 */
class CSceneLexer {
public:
    enum class Kind {
        Word,        ///< a keyword, a number or anything else between separators
        OpenBrace,   ///< "{"
        CloseBrace,  ///< "}"
        End,         ///< the end of the text
        BadByte      ///< a byte the text may not hold there; m_text is that byte
    };

    /// One piece of the text; lines and columns count from 1, columns in bytes.
    struct SToken {
        Kind m_kind = Kind::End;
        std::string_view m_text;
        std::size_t m_nLine = 1;
        std::size_t m_nColumn = 1;
    };

    /// Starts at the first byte of `text`, which must outlive the lexer.
    explicit CSceneLexer(std::string_view text) : m_text(text) {}

    /// The next token; End (again and again) once the text is used up.
    SToken Next();

private:
    // Passes over whitespace and comments; stops at a zero byte inside a comment.
    void SkipSeparators();
    SToken Make(Kind kind, std::size_t start, std::size_t length) const;

    std::string_view m_text;
    std::size_t m_position = 0;
    std::size_t m_nLine = 1;
    std::size_t m_lineStart = 0;
};
