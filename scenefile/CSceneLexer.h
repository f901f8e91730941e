#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/** \brief Cuts scene file text into words and braces; says where in the text each one is.
 *
 * The document reader's lexical rules: "//" starts a comment that runs to the next line feed,
 * whitespace separates, "{" and "}" stand alone, and anything else up to whitespace, a brace or
 * a comment is one word, except that a word may not begin with '"': that opens a quoted string,
 * which runs on the same line to the next '"' not escaped, holds printable ASCII and UTF-8, and
 * knows two escapes, \" and \\. Outside comments and strings only printable ASCII and whitespace
 * may appear; a zero byte may not appear anywhere, since the document reader's text ends at one.
 *
 * The text may be given whole, or read from a source as the tokens are asked for: then it is
 * held in pieces that end at line feeds, so that no token is cut, and a piece
 * goes as soon as the lexer has left it, unless it holds a token given since the last Release.
 * What is held is then the text of the tokens still in use, not the whole input. Each token
 * knows its own line and column.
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

    /// One piece of the text: a view into it (empty at the end), and where it starts.
    struct SToken {
        Kind m_kind = Kind::End;
        std::string_view m_text;
        std::size_t m_nLine = 1;
        std::size_t m_nColumn = 1;
    };

    /// Reads up to `size` bytes into `buffer`; 0 at the end of the input (or on an error, which
    /// the source keeps for its owner).
    using Source = std::function<std::size_t(char* buffer, std::size_t size)>;

    /// The longest line read from a source in one piece: a longer one is cut at its last
    /// whitespace before this, and a word longer than this is cut here; no scene has either.
    static constexpr std::size_t kMaxStreamedWord = std::size_t{1} << 20;

    /// Starts at the first byte of `text`, which must outlive the lexer, and which starts line
    /// `firstLine` of the input (a piece of a larger text starts at the start of a line).
    explicit CSceneLexer(std::string_view text, std::size_t firstLine = 1)
        : m_text(text), m_nLine(firstLine) {}
    /// Reads the text from `source`, piece by piece, as the tokens are asked for.
    explicit CSceneLexer(Source source);

    /// The text of the tokens given so far will not be read again (their lines and columns
    /// stay known): a source's pieces that hold them may go.
    void Release();

    /// The next token; End (again and again) once the text is used up.
    SToken Next();

    /// The token Next will give, without taking it. A source's input is read once: looking
    /// ahead by copying the lexer would lose what the copy read from it.
    SToken Peek();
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
    void Locate(const SToken& token, std::size_t* line, std::size_t* column) const;

private:
    // Passes over whitespace and comments; stops at a zero byte inside a comment. Moves on to
    // the source's next piece at the end of one.
    void SkipSeparators();
    // SkipSeparators where the separators are more than one blank.
    void SkipLongSeparators();
    // SkipSeparators within the piece at hand.
    void SkipSeparatorsHere();
    // The token at `start`, where the separators before it were passed.
    SToken Make(Kind kind, std::size_t start, std::size_t length);
    // The source's next piece in place of the one at hand; false at the end of the input.
    bool NextPiece();
    // The string that opens at `start`, a '"'.
    SToken LexString(std::size_t start);

    std::string_view m_text;
    std::size_t m_position = 0;
    // The line at m_position's last pass over separators, and where it starts, from the start
    // of the input.
    std::size_t m_nLine = 1;
    std::size_t m_lineStart = 0;

    // With a source: the piece at hand (m_text views it) and where it starts in the input,
    // whether a token given since the last Release is in it, the pieces left that hold such
    // tokens, what was read past the piece's last whitespace, and whether the piece ends
    // inside a comment.
    Source m_source;
    std::vector<char> m_piece;
    std::size_t m_pieceStart = 0;
    bool m_bPieceHeld = false;
    std::vector<std::vector<char>> m_held;
    std::vector<char> m_pending;
    bool m_bSourceEnded = false;
    bool m_bInComment = false;
    // The token Peek found, which Next gives next; it is in the piece at hand.
    std::optional<SToken> m_peeked;
};
