/*
 * Splits text into words and lines and turns words into numbers. A position and a line number move
 * forward together through the text; words are handed out as views into it, so the text must
 * outlive them. NextWord stays on its line, and a line feed is crossed only by NextLine or by a
 * backslash continuation when those are switched on. The parsers keep no state and accept a word
 * only as a whole.
 */
#include "model/CTextScanner.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>

namespace {

// What each byte is to the scanner, looked up once per byte.
enum EClass : unsigned char { kWord, kBlank, kLineFeed };

constexpr std::array<unsigned char, 256> MakeClasses() {
    // Zero-filled, and kWord is the zero enumerator, so any byte not named below belongs to a
    // word, UTF-8 included. Carriage return is a blank, which lets lines end in CR LF.
    std::array<unsigned char, 256> classes{};
    for (const char c : {' ', '\t', '\r', '\v', '\f'}) {
        classes[static_cast<unsigned char>(c)] = kBlank;
    }
    classes['\n'] = kLineFeed;
    return classes;
}

constexpr std::array<unsigned char, 256> kClasses = MakeClasses();

unsigned char ClassOf(char c) {
    // Without the cast, a byte from 0x80 up could be a negative index where char is signed.
    return kClasses[static_cast<unsigned char>(c)];
}

// from_chars takes no leading plus, which files do write.
std::string_view WithoutPlus(std::string_view word) {
    // "+5" becomes "5", while "+-5" and a lone "+" stay whole and are then refused by from_chars.
    if (word.size() > 1 && word[0] == '+' && word[1] != '-' && word[1] != '+') {
        word.remove_prefix(1);
    }
    return word;
}

template <typename T>
CTextScanner::ENumber Parse(std::string_view word, T& value, T (*fallback)(const char*, char**)) {
    word = WithoutPlus(word);
    const char* const end = word.data() + word.size();
    const std::from_chars_result result = std::from_chars(word.data(), end, value);
    // The number must reach the end of the word: "1.5x" is malformed, though `value` has been set
    // to 1.5 by then. Callers should use `value` only on kNumber.
    if (result.ptr != end || word.empty()) {
        return CTextScanner::ENumber::kMalformed;
    }
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars reports overflow and underflow alike and leaves the value alone; strto*
        // (also correctly rounded) gives the infinity or the tiny or zero result. Rare enough
        // for the copy.
        const std::string copy(word);
        value = fallback(copy.c_str(), nullptr);
    } else if (result.ec != std::errc()) {
        return CTextScanner::ENumber::kMalformed;
    }
    // "1e999" arrives here as infinity and is kNotFinite, as are the words "inf" and "nan";
    // "1e-999" has become zero and is a number.
    return std::isfinite(value) ? CTextScanner::ENumber::kNumber
                                : CTextScanner::ENumber::kNotFinite;
}

}  // namespace

void CTextScanner::SkipBlanks() {
    const char* const text = m_text.data();
    const std::size_t size = m_text.size();
    std::size_t at = m_position;
    for (;;) {
        while (at < size && ClassOf(text[at]) == kBlank) {
            ++at;
        }
        if (!m_continuations || at >= size || text[at] != '\\') {
            break;
        }
        // A backslash, then at most blanks (a carriage return among them), then a line feed.
        std::size_t next = at + 1;
        while (next < size && ClassOf(text[next]) == kBlank) {
            ++next;
        }
        // Not a continuation: `at` still points to the backslash, which NextWord will then read as
        // part of a word.
        if (next >= size || text[next] != '\n') {
            break;
        }
        at = next + 1;
        // A continued line still counts, so line numbers match those of the file.
        ++m_line;
    }
    m_position = at;
}

// Gives an empty view at a line feed or the end of the text, without moving past the line feed.
std::string_view CTextScanner::NextWord() {
    SkipBlanks();
    const char* const text = m_text.data();
    const std::size_t size = m_text.size();
    const std::size_t start = m_position;
    std::size_t at = start;
    while (at < size && ClassOf(text[at]) == kWord) {
        ++at;
    }
    m_position = at;
    return m_text.substr(start, at - start);
}

std::string_view CTextScanner::NextWordAnywhere() {
    for (;;) {
        const std::string_view word = NextWord();
        // An empty word means the line is used up; the result is empty only when no line follows.
        if (!word.empty() || !NextLine()) {
            return word;
        }
    }
}

bool CTextScanner::AtLineEnd() {
    SkipBlanks();
    return m_position >= m_text.size() || m_text[m_position] == '\n';
}

bool CTextScanner::NextLine() {
    const std::size_t newline = m_text.find('\n', m_position);
    // On a last line without a line feed, moves to the end and leaves the line number alone.
    if (newline == std::string_view::npos) {
        m_position = m_text.size();
        return false;
    }
    m_position = newline + 1;
    ++m_line;
    return true;
}

CTextScanner::ENumber CTextScanner::ParseFloat(std::string_view word, float& value) {
    return Parse<float>(word, value,
                        [](const char* text, char** end) { return std::strtof(text, end); });
}

CTextScanner::ENumber CTextScanner::ParseDouble(std::string_view word, double& value) {
    return Parse<double>(word, value,
                         [](const char* text, char** end) { return std::strtod(text, end); });
}

bool CTextScanner::ParseInteger(std::string_view word, std::int64_t& value) {
    word = WithoutPlus(word);
    const char* const end = word.data() + word.size();
    const std::from_chars_result result = std::from_chars(word.data(), end, value);
    // Refuses "3.0", where parsing stops at the point, and values beyond 64 bits.
    return !word.empty() && result.ec == std::errc() && result.ptr == end;
}
