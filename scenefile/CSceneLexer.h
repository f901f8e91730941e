#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/** \brief Cuts scene file text into words and braces; says where in the text each one is.
 *
 * The document reader's lexical rules: "//" starts a comment that runs to the next line feed,
 * whitespace separates, "{" and "}" stand alone, and anything else up to whitespace, a brace or
 * a comment is one word, except that a word may not begin with '"': that opens a quoted string,
 * which runs on the same line to the next '"' not escaped, holds printable ASCII and UTF-8, and
 * knows two escapes, \" and \\. Outside comments and strings only printable ASCII and whitespace
 * may appear; a zero byte may not appear anywhere, since the document reader's text ends at one.
 */
class CSceneLexer {
public:
    enum class Kind {
        Word,        ///< a keyword, a number or anything else between separators
        OpenBrace,   ///< "{"
        CloseBrace,  ///< "}"
        End,         ///< the end of the text
        BadByte,     ///< a byte the text may not hold there; m_text is that byte
        String,      ///< a quoted string, its quotes included (see DecodeString)
        BadString    ///< a string cut short: m_text runs from its '"' to the byte at fault,
                     ///< which is the last one (empty past the end of the text)
    };

    /// One piece of the text: a view into it (empty at the end), so it says where it is too.
    struct SToken {
        Kind m_kind = Kind::End;
        std::string_view m_text;
    };

    /// Starts at the first byte of `text`, which must outlive the lexer.
    explicit CSceneLexer(std::string_view text) : m_text(text) {}

    /// The next token; End (again and again) once the text is used up.
    SToken Next();
    /// When the next token is a short decimal (an optional sign, at most 15 digits, an optional
    /// point, no exponent), takes it: sets `token` and its correctly rounded `value`, the one
    /// std::from_chars gives, and returns true. Otherwise takes nothing and returns false, and
    /// Next gives that token. Most numbers in scenes are short decimals, and this reads them
    /// in one pass.
    bool NextShortDecimal(SToken* token, double* value);

    /// The text a String token stands for: its quotes dropped, its escapes undone.
    static std::string DecodeString(std::string_view token);
    /// What is wrong where a BadString token ends.
    static std::string DescribeBadString(std::string_view token, bool atEnd);
    /// `text` as a quoted string that DecodeString reads back: '"' and '\\' escaped.
    static std::string QuoteString(std::string_view text);

    /// The whole text.
    std::string_view GetText() const { return m_text; }

    /// The line and column of a token this lexer gave, counting from 1, columns in bytes.
    /// Found by counting line feeds from the start: messages need it, the tokens in between
    /// do not.
    void Locate(const SToken& token, std::size_t* line, std::size_t* column) const;

private:
    // Passes over whitespace and comments; stops at a zero byte inside a comment.
    void SkipSeparators();
    SToken Make(Kind kind, std::size_t start, std::size_t length) const;
    // The string that opens at `start`, a '"'.
    SToken LexString(std::size_t start);

    std::string_view m_text;
    std::size_t m_position = 0;
};
