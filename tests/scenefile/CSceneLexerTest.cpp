#include "scenefile/CSceneLexer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct SSeen {
    CSceneLexer::Kind m_kind;
    std::string m_text;
    std::size_t m_nLine;
    std::size_t m_nColumn;
    bool operator==(const SSeen&) const = default;
};

// Every token to the end (or to a bad byte, which the lexer does not pass), as NextShortDecimal
// and Next take them in turn, releasing the text now and then as the reader does, and looking
// ahead now and then: a token looked at is the one taken next.
std::vector<SSeen> Tokens(CSceneLexer& lexer) {
    std::vector<SSeen> seen;
    for (int i = 0;; ++i) {
        if (i % 3 == 1) {
            const CSceneLexer::SToken peeked = lexer.Peek();
            if (i % 5 == 1) {
                lexer.Release();
            }
            const CSceneLexer::SToken taken = lexer.Next();
            seen.push_back(
                {taken.m_kind, std::string(taken.m_text), taken.m_nLine, taken.m_nColumn});
            EXPECT_TRUE(seen.back() == (SSeen{peeked.m_kind, std::string(peeked.m_text),
                                              peeked.m_nLine, peeked.m_nColumn}));
            if (taken.m_kind == CSceneLexer::Kind::End ||
                taken.m_kind == CSceneLexer::Kind::BadByte ||
                taken.m_kind == CSceneLexer::Kind::BadString) {
                return seen;
            }
            continue;
        }
        if (i % 5 == 0) {
            lexer.Release();
        }
        CSceneLexer::SToken token;
        double value = 0;
        if (i % 2 == 0 && lexer.NextShortDecimal(&token, &value)) {
            seen.push_back(
                {token.m_kind, std::string(token.m_text) + "#", token.m_nLine, token.m_nColumn});
            continue;
        }
        token = lexer.Next();
        seen.push_back({token.m_kind, std::string(token.m_text), token.m_nLine, token.m_nColumn});
        if (token.m_kind == CSceneLexer::Kind::End || token.m_kind == CSceneLexer::Kind::BadByte ||
            token.m_kind == CSceneLexer::Kind::BadString) {
            return seen;
        }
    }
}

// A source giving `text` a few bytes at a time, in sizes that vary.
CSceneLexer::Source Trickle(const std::string& text, std::size_t* at, std::size_t most) {
    return [&text, at, most](char* buffer, std::size_t size) {
        const std::size_t n = std::min({size, text.size() - *at, 1 + *at % most});
        std::memcpy(buffer, text.data() + *at, n);
        *at += n;
        return n;
    };
}

}  // namespace

TEST(CSceneLexer, ASourceInPiecesGivesTheTokensOfTheWholeText) {
    std::ostringstream shipped;
    shipped << std::ifstream(VEMBLO_SCENES_DIR "/builtin.vsc").rdbuf();
    const std::vector<std::string> texts = {
        shipped.str(),
        "sphere { centre 1 2 3 radius 4.5 }\n",
        "// a comment { with braces } and  spaces\nlight{}//tail",
        "a//b c/d e/ //x\n\n  f",
        "word\r\n\tnext\f\vlast\n",
        "light { } // comment with a zero \0 inside\n",
        std::string("x\0y", 3),
        "sphere \x01 here",
        "-12.5 +3 .25 1e3 123456789012345678 7",
        "",
        "   \n\n   ",
        std::string(70000, 'w') + " after\n// " + std::string(70000, 'c') + "\n{ }",
        // Strings hold spaces, escapes and comment marks; a quote in a comment opens none.
        "mesh { file \"a b  c.ply\" smooth }",
        "file \"x \\\" y \\\\ z // w\" next",
        "// \"not a string\n{ \"one two\" }",
        "file \"cut short \n next",
        "file \"ends at the end",
        // A quote inside a word opens no string; the string after it holds spaces.
        "mesh { file)\" a b file \"c d  e\" }",
    };
    for (const std::string& text : texts) {
        CSceneLexer whole(text);
        const std::vector<SSeen> expected = Tokens(whole);
        for (const std::size_t most : {1u, 3u, 7u, 1000u, 100000u}) {
            std::size_t at = 0;
            CSceneLexer streamed(Trickle(text, &at, most));
            EXPECT_TRUE(Tokens(streamed) == expected) << text.substr(0, 60) << " by " << most;
        }
    }
}

TEST(CSceneLexer, ASourceIsReadOnlyAsFarAsTheTokensAskedFor) {
    // The first token is known long before the input ends: reading stops near it.
    std::size_t asked = 0;
    CSceneLexer lexer([&asked](char* buffer, std::size_t size) {
        std::memset(buffer, 'y', size);
        for (std::size_t i = 1; i < size; i += 2) {
            buffer[i] = '\n';
        }
        asked += size;
        return size;
    });
    EXPECT_EQ(std::string(lexer.Next().m_text), "y");
    EXPECT_LE(asked, std::size_t{1} << 20);
}

TEST(CSceneLexer, ALineAndColumnForEveryToken) {
    CSceneLexer lexer("a\n  bb // c\r\n\n\tddd }");
    const std::vector<SSeen> expected = {
        {CSceneLexer::Kind::Word, "a", 1, 1},   {CSceneLexer::Kind::Word, "bb", 2, 3},
        {CSceneLexer::Kind::Word, "ddd", 4, 2}, {CSceneLexer::Kind::CloseBrace, "}", 4, 6},
        {CSceneLexer::Kind::End, "", 4, 7},
    };
    std::vector<SSeen> seen;
    for (;;) {
        const CSceneLexer::SToken token = lexer.Next();
        std::size_t line = 0;
        std::size_t column = 0;
        lexer.Locate(token, &line, &column);
        seen.push_back({token.m_kind, std::string(token.m_text), line, column});
        if (token.m_kind == CSceneLexer::Kind::End) {
            break;
        }
    }
    EXPECT_TRUE(seen == expected);
}

TEST(CSceneLexer, AWordEndsAtTheFirstByteThatCannotBeInOne) {
    // Words are scanned several bytes at a time: every byte, at every place of a long word and
    // with the word at the end of the text or not, ends it exactly where it should.
    for (int byte = 1; byte < 256; ++byte) {
        const auto c = static_cast<char>(byte);
        // '/' ends a word only before a second one, which the 'b' after it is not.
        const bool inWord = byte >= '!' && byte <= '~' && c != '{' && c != '}';
        for (std::size_t before = 1; before <= 19; ++before) {
            for (const std::size_t after : {std::size_t{1}, std::size_t{20}}) {
                const std::string text = std::string(before, 'a') + c + std::string(after, 'b') +
                                         (after > 1 ? " z" : "");
                CSceneLexer lexer(text);
                const CSceneLexer::SToken token = lexer.Next();
                const std::size_t length = inWord ? before + 1 + after : before;
                EXPECT_EQ(token.m_kind, CSceneLexer::Kind::Word) << byte << " after " << before;
                EXPECT_EQ(token.m_text, std::string_view(text).substr(0, length))
                    << byte << " after " << before;
            }
        }
    }
}
