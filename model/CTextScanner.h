#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

/** \brief Walks model text word by word, counting lines, and reads its numbers.
 *
 * Words are separated by spaces, tabs, carriage returns, vertical tabs and form feeds; a line
 * feed ends a line. Numbers are read with std::from_chars, which the standard library gives
 * correctly rounded for float and double alike: reading a single-precision coordinate by way of
 * double would round twice and miss the nearest float now and then.
 */
class CTextScanner {
public:
    /// What reading a number found.
    enum class ENumber {
        kNumber,     ///< a finite number, the whole word
        kMalformed,  ///< not a number, or more than one
        kNotFinite   ///< an infinity or not-a-number, written or by overflow
    };

    /// Starts at the first byte of `text`, which must outlive the scanner, calling its line
    /// `firstLine`. With `continuations`, a backslash before a line feed joins the two lines.
    explicit CTextScanner(std::string_view text, bool continuations = false,
                          std::size_t firstLine = 1)
        : m_text(text), m_line(firstLine), m_continuations(continuations) {}

    /// The next word on the current line; empty at the line's end.
    std::string_view NextWord();
    /// The next word, on this line or a later one; empty at the text's end.
    std::string_view NextWordAnywhere();
    /// Whether only separators remain on the current line.
    bool AtLineEnd();
    /// Moves past the end of the current line. False when the text has ended.
    bool NextLine();
    /// Whether the whole text has been passed.
    bool AtEnd() const { return m_position >= m_text.size(); }
    /// The line the scanner is on, from 1.
    std::size_t GetLine() const { return m_line; }
    /// The offset of the next byte to read.
    std::size_t GetPosition() const { return m_position; }

    /// Reads `word` as a single-precision number, correctly rounded.
    static ENumber ParseFloat(std::string_view word, float& value);
    /// Reads `word` as a double-precision number, correctly rounded.
    static ENumber ParseDouble(std::string_view word, double& value);
    /// Reads `word` as a decimal integer with an optional sign; false when it is not one or
    /// does not fit.
    static bool ParseInteger(std::string_view word, std::int64_t& value);

private:
    // Passes separators (and continuations) on the current line.
    void SkipBlanks();

    std::string_view m_text;
    std::size_t m_position = 0;
    std::size_t m_line = 1;
    bool m_continuations = false;
};
