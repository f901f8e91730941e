#include "scenefile/CSceneLexer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// What each byte is to the lexer, looked up once per byte. A brace and a word byte come last:
// each starts a token. Line feeds are whitespace like any other here.
enum EClass : unsigned char { kOther, kSpace, kSlash, kBrace, kWord };

constexpr std::array<unsigned char, 256> MakeClasses() {
    std::array<unsigned char, 256> classes{};
    for (int c = '!'; c < 127; ++c) {
        classes[static_cast<std::size_t>(c)] = kWord;
    }
    for (const char c : {' ', '\t', '\n', '\v', '\f', '\r'}) {
        classes[static_cast<unsigned char>(c)] = kSpace;
    }
    classes['/'] = kSlash;
    classes['{'] = kBrace;
    classes['}'] = kBrace;
    return classes;
}

constexpr std::array<unsigned char, 256> kClasses = MakeClasses();

unsigned char ClassOf(char c) {
    return kClasses[static_cast<unsigned char>(c)];
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// How many of the eight bytes at `text` are word bytes (kWord) before the first that is not.
// Each test below marks the bytes it finds with their top bit; a borrow from a byte found may
// mark a byte after it falsely, never one before it, so the first marked byte is the first
// one found.
std::size_t LeadingWordBytes(const char* text) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kTops = 0x8080808080808080u;
    std::uint64_t bytes;
    std::memcpy(&bytes, text, sizeof bytes);
    const auto equal = [bytes](unsigned char c) {
        const std::uint64_t x = bytes ^ (kOnes * c);
        return (x - kOnes) & ~x & kTops;
    };
    // Below '!' (whitespace and control bytes), from 0x80 up, and the bytes that end a word.
    const std::uint64_t found = ((bytes - kOnes * 0x21) & ~bytes & kTops) | (bytes & kTops) |
                                equal('/') | equal('{') | equal('}') | equal(0x7F);
    if (found == 0) {
        return 8;
    }
    // The first byte is the lowest on a little-endian machine, the highest on another.
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<std::size_t>(std::countr_zero(found)) / 8;
    } else {
        return static_cast<std::size_t>(std::countl_zero(found)) / 8;
    }
}

// The length of the well-formed UTF-8 sequence of two to four bytes at text[at] (no overlong
// forms, no surrogates, nothing above U+10FFFF), or 0.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) {
        return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u;
    };
    const unsigned lead = byte(0);
    const auto continuation = [&](std::size_t i, unsigned low, unsigned high) {
        const unsigned b = byte(i);
        return b >= low && b <= high;
    };
    if (lead >= 0xC2 && lead <= 0xDF) {
        return continuation(1, 0x80, 0xBF) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned high = lead == 0xED ? 0x9F : 0xBF;
        return continuation(1, low, high) && continuation(2, 0x80, 0xBF) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
        return continuation(1, low, high) && continuation(2, 0x80, 0xBF) &&
                       continuation(3, 0x80, 0xBF)
                   ? 4
                   : 0;
    }
    return 0;
}

}  // namespace

CSceneLexer::CSceneLexer(Source source) : m_source(std::move(source)) {}

void CSceneLexer::Release() {
    m_held.clear();
    m_bPieceHeld = m_peeked.has_value();
}

CSceneLexer::SToken CSceneLexer::Peek() {
    if (!m_peeked) {
        m_peeked = Next();
    }
    return *m_peeked;
}

CSceneLexer::SToken CSceneLexer::LexString(std::size_t start) {
    const std::size_t size = m_text.size();
    std::size_t at = start + 1;
    while (at < size) {
        const auto c = static_cast<unsigned char>(m_text[at]);
        if (c == '"') {
            m_position = at + 1;
            return Make(Kind::String, start, at + 1 - start);
        }
        if (c == '\\') {
            if (at + 1 < size && (m_text[at + 1] == '"' || m_text[at + 1] == '\\')) {
                at += 2;
                continue;
            }
            // The escape and the byte after it, which is at fault.
            at = at + 1 < size ? at + 1 : at;
            break;
        }
        if (c >= 0x20 && c < 0x7F) {
            ++at;
            continue;
        }
        const std::size_t length = c >= 0x80 ? Utf8Length(m_text, at) : 0;
        if (length == 0) {
            break;
        }
        at += length;
    }
    // Not consumed past the fault: the reader stops here.
    m_position = at;
    return Make(Kind::BadString, start, at < size ? at + 1 - start : at - start);
}

std::string CSceneLexer::DecodeString(std::string_view token) {
    std::string text;
    text.reserve(token.size());
    for (std::size_t i = 1; i + 1 < token.size(); ++i) {
        if (token[i] == '\\') {
            ++i;
        }
        text += token[i];
    }
    return text;
}

std::string CSceneLexer::DescribeBadString(std::string_view token, bool atEnd) {
    if (atEnd) {
        return "unterminated string: the end of the file comes before its closing '\"'";
    }
    const auto last = static_cast<unsigned char>(token.back());
    if (last == '\n' || last == '\r') {
        return "unterminated string: a string ends with '\"' on the line it begins";
    }
    if (token.size() >= 2 && token[token.size() - 2] == '\\') {
        if (last >= 0x20 && last < 0x7F) {
            return std::string("unknown escape '\\") + static_cast<char>(last) +
                   "' in a string: only \\\" and \\\\ are escapes";
        }
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", last);
    return std::string("byte ") + hex +
           " is not allowed in a string: strings hold printable ASCII and well-formed UTF-8";
}

std::string CSceneLexer::QuoteString(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

inline void CSceneLexer::SkipSeparators() {
    // Most separators are one blank before a word or a brace: passed without the loops.
    const std::size_t at = m_position;
    if (at + 1 < m_text.size() && m_text[at] == ' ' && ClassOf(m_text[at + 1]) >= kBrace) {
        m_position = at + 1;
        return;
    }
    SkipLongSeparators();
}

void CSceneLexer::SkipLongSeparators() {
    SkipSeparatorsHere();
    while (m_source && m_position >= m_text.size() && NextPiece()) {
        if (m_bInComment) {
            // The comment goes on to the line feed, or to a zero byte, which Next reports.
            const std::size_t end = m_text.find_first_of(std::string_view("\n\0", 2));
            if (end == std::string_view::npos) {
                m_position = m_text.size();
                continue;
            }
            m_bInComment = false;
            m_position = end;
            if (m_text[end] == '\0') {
                return;
            }
        }
        SkipSeparatorsHere();
    }
}

void CSceneLexer::SkipSeparatorsHere() {
    // Locals rather than members in the loops: the compiler need not keep them in memory.
    // Lines are counted here, on the way: no token holds a line feed, so every one the
    // reading passes is a separator's or ends a comment, and none is looked at twice.
    const char* const text = m_text.data();
    const std::size_t size = m_text.size();
    std::size_t at = m_position;
    std::size_t line = m_nLine;
    std::size_t lineStart = m_lineStart;
    for (;;) {
        while (at < size && ClassOf(text[at]) == kSpace) {
            if (text[at] == '\n') {
                ++line;
                lineStart = m_pieceStart + at + 1;
            }
            ++at;
        }
        if (!(at + 1 < size && text[at] == '/' && text[at + 1] == '/')) {
            break;
        }
        // To the line feed, which the next round passes. A zero byte ends the comment early
        // so that Next reports it.
        const char* start = text + at + 2;
        const void* newline = std::memchr(start, '\n', size - at - 2);
        const std::size_t end =
            newline != nullptr ? static_cast<std::size_t>(static_cast<const char*>(newline) - text)
                               : size;
        const void* zero = std::memchr(start, '\0', end - at - 2);
        if (zero != nullptr) {
            at = static_cast<std::size_t>(static_cast<const char*>(zero) - text);
            break;
        }
        // A comment that runs to the end of a source's piece goes on in the next.
        m_bInComment = newline == nullptr && m_source;
        at = end;
    }
    m_position = at;
    m_nLine = line;
    m_lineStart = lineStart;
}

CSceneLexer::SToken CSceneLexer::Make(Kind kind, std::size_t start, std::size_t length) {
    // Every token starts where the separators were passed, and the lines with them.
    SToken token;
    token.m_kind = kind;
    token.m_text = m_text.substr(start, length);
    token.m_nLine = m_nLine;
    token.m_nColumn = m_pieceStart + start - m_lineStart + 1;
    m_bPieceHeld = true;
    return token;
}

bool CSceneLexer::NextPiece() {
    constexpr std::size_t kReadSize = 64 * 1024;
    m_pieceStart += m_text.size();
    if (m_bPieceHeld) {
        m_held.push_back(std::move(m_piece));
    }
    m_piece.clear();
    m_bPieceHeld = false;

    // What was read past the last piece's end comes first; then more, until some whitespace
    // ends a piece, or the input or the longest word does.
    // A piece ends at a line feed, which no token holds (a string may hold spaces, but no line
    // feed); a line longer than the longest word read is cut at its last whitespace instead.
    std::vector<char> data = std::move(m_pending);
    m_pending.clear();
    std::size_t searched = 0;
    std::size_t cut = 0;
    for (;;) {
        for (std::size_t at = data.size(); at > searched; --at) {
            if (data[at - 1] == '\n') {
                cut = at;
                break;
            }
        }
        if (cut > 0 || m_bSourceEnded) {
            break;
        }
        if (data.size() >= kMaxStreamedWord) {
            for (std::size_t at = data.size(); at > 0; --at) {
                if (ClassOf(data[at - 1]) == kSpace) {
                    cut = at;
                    break;
                }
            }
            break;
        }
        searched = data.size();
        data.resize(searched + kReadSize);
        const std::size_t n = m_source(data.data() + searched, kReadSize);
        data.resize(searched + n);
        m_bSourceEnded = n == 0;
    }
    if (cut == 0) {
        cut = data.size();
    }
    m_pending.assign(data.begin() + static_cast<std::ptrdiff_t>(cut), data.end());
    data.resize(cut);
    m_piece = std::move(data);
    m_text = std::string_view(m_piece.data(), m_piece.size());
    m_position = 0;
    return !m_text.empty();
}

void CSceneLexer::Locate(const SToken& token, std::size_t* line, std::size_t* column) const {
    *line = token.m_nLine;
    *column = token.m_nColumn;
}

CSceneLexer::SToken CSceneLexer::Next() {
    if (m_peeked) {
        const SToken token = *m_peeked;
        m_peeked.reset();
        return token;
    }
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
    if (c == '"') {
        return LexString(start);
    }
    if (kind != kWord && kind != kSlash) {
        // Not consumed: the text is not read past a bad byte.
        return Make(Kind::BadByte, start, 1);
    }
    // A word runs to a separator, a brace, a comment or a byte that may not be in it.
    const char* const text = m_text.data();
    std::size_t end = start + 1;
    for (;;) {
        // Eight bytes at a time while eight are left, then one at a time.
        for (std::size_t run = 8; run == 8 && end + 8 <= size; end += run) {
            run = LeadingWordBytes(text + end);
        }
        while (end < size && ClassOf(text[end]) == kWord) {
            ++end;
        }
        // A '/' belongs to the word unless a second one starts a comment.
        if (!(end < size && text[end] == '/' && !(end + 1 < size && text[end + 1] == '/'))) {
            break;
        }
        ++end;
    }
    m_position = end;
    return Make(Kind::Word, start, end - start);
}

bool CSceneLexer::NextShortDecimal(SToken* token, double* value) {
    // With at most 15 digits the digits form a whole number m below 2^53, which a double holds
    // exactly, and so does 10^k for the k <= 15 digits after the point. The one division m / 10^k
    // is then correctly rounded, as from_chars is. Anything else is left to Next and from_chars.
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    constexpr int kMaxDigits = 15;
    if (m_peeked) {
        return false;
    }
    SkipSeparators();
    const char* const text = m_text.data();
    const std::size_t size = m_text.size();
    std::size_t at = m_position;
    bool negative = false;
    if (at < size && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    std::uint64_t whole = 0;
    int digits = 0;
    for (; at < size && IsDigit(text[at]); ++at) {
        whole = whole * 10 + static_cast<unsigned>(text[at] - '0');
        ++digits;
    }
    int fraction = 0;
    if (at < size && text[at] == '.') {
        ++at;
        for (; at < size && IsDigit(text[at]); ++at) {
            whole = whole * 10 + static_cast<unsigned>(text[at] - '0');
            ++digits;
            ++fraction;
        }
    }
    if (digits == 0 || digits > kMaxDigits) {
        return false;
    }
    // The word must end here, as Next would end it.
    if (at < size) {
        const unsigned char next = ClassOf(text[at]);
        if (next == kWord || (next == kSlash && !(at + 1 < size && text[at + 1] == '/'))) {
            return false;
        }
    }
    // Whole numbers, the most common, need no division (slow even where it is exact).
    const double magnitude = fraction == 0 ? static_cast<double>(whole)
                                           : static_cast<double>(whole) / kPowersOfTen[fraction];
    *value = negative ? -magnitude : magnitude;
    *token = Make(Kind::Word, m_position, at - m_position);
    m_position = at;
    return true;
}
