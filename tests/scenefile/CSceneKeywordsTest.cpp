/*
 * Checks keyword lookup from three sides: spellings that must be found, near misses that must not,
 * and the byte comparison by itself. One table of spellings and expected words drives the first
 * two tests, so a row added there is tried in every letter case and in every damaged form. The
 * third test builds its own words and calls Matches directly, reaching lengths and positions that
 * the table's words do not.
 */
#include "scenefile/CSceneKeywords.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace {

using EWord = CSceneKeywords::EWord;

struct SKeyword {
    // Kept in small letters: the tests derive the capital and mixed spellings from it.
    std::string_view m_text;
    EWord m_word;
};

// Unknown has no row, being the answer for text that is no keyword. A word added to EWord is
// tested only once it has a row here.
constexpr SKeyword kKeywords[] = {
    {"picture", EWord::Picture},
    {"camera", EWord::Camera},
    {"light", EWord::Light},
    {"sphere", EWord::Sphere},
    {"plane", EWord::Plane},
    {"triangle", EWord::Triangle},
    {"mesh", EWord::Mesh},
    {"width", EWord::Width},
    {"height", EWord::Height},
    {"background", EWord::Background},
    {"direction", EWord::Direction},
    {"eye", EWord::Eye},
    {"horizontal", EWord::Horizontal},
    {"vertical", EWord::Vertical},
    {"position", EWord::Position},
    {"colour", EWord::Colour},
    {"centre", EWord::Centre},
    {"radius", EWord::Radius},
    {"equation", EWord::Equation},
    {"vertices", EWord::Vertices},
    {"file", EWord::File},
    {"smooth", EWord::Smooth},
    {"scale", EWord::Scale},
    {"rotate", EWord::Rotate},
    {"translate", EWord::Translate},
    {"matrix", EWord::Matrix},
    {"ambient", EWord::Ambient},
    {"diffuse", EWord::Diffuse},
    {"diffuse_exponent", EWord::DiffuseExponent},
    {"specular", EWord::Specular},
    {"specular_exponent", EWord::SpecularExponent},
    {"reflectance", EWord::Reflectance},
    {"tiles", EWord::Tiles},
    {"wood", EWord::Wood},
    {"noise", EWord::Noise},
};

}  // namespace

TEST(CSceneKeywords, EveryKeywordInAnyLetterCase) {
    for (const SKeyword& keyword : kKeywords) {
        std::string upper(keyword.m_text);
        std::string mixed(keyword.m_text);
        for (std::size_t i = 0; i < upper.size(); ++i) {
            upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[i])));
            // Capitals at even places only, so "light" is also tried as "LiGhT".
            if (i % 2 == 0) {
                mixed[i] = upper[i];
            }
        }
        for (const std::string& text : {std::string(keyword.m_text), upper, mixed}) {
            EXPECT_EQ(CSceneKeywords::Find(text), keyword.m_word) << text;
        }
        // The expected answer comes from the order of EWord: words up to Mesh open a block, later
        // ones do not. Moving an enumerator across Mesh changes what this expects.
        const bool block = keyword.m_word <= EWord::Mesh;
        EXPECT_EQ(CSceneKeywords::IsBlock(keyword.m_word), block) << keyword.m_text;
    }
}

TEST(CSceneKeywords, NearMissesAreUnknown) {
    // Each keyword with one byte changed, cut short, made longer or with its '_' replaced by
    // another mark (0x7F, which folds to '_', is never in a word).
    for (const SKeyword& keyword : kKeywords) {
        const std::string text(keyword.m_text);
        for (std::size_t i = 0; i < text.size(); ++i) {
            std::string changed = text;
            // An 'x', as in "matrix", becomes 'y', since writing 'x' over it would leave the
            // keyword intact.
            changed[i] = changed[i] == 'x' ? 'y' : 'x';
            EXPECT_EQ(CSceneKeywords::Find(changed), EWord::Unknown) << changed;
            if (text[i] == '_') {
                for (const char other : {'-', '?', '\x1F'}) {
                    changed[i] = other;
                    EXPECT_EQ(CSceneKeywords::Find(changed), EWord::Unknown) << changed;
                }
            } else {
                // A letter's neighbours in the folding: bit 0x20 off and on with the letter's
                // other bits changed.
                changed[i] = static_cast<char>(text[i] ^ 0x40);
                EXPECT_EQ(CSceneKeywords::Find(changed), EWord::Unknown) << changed;
            }
        }
        EXPECT_EQ(CSceneKeywords::Find(text.substr(0, text.size() - 1)), EWord::Unknown) << text;
        // This holds while no keyword is another one plus an 's'; adding "lights" beside "light"
        // would break it.
        EXPECT_EQ(CSceneKeywords::Find(text + "s"), EWord::Unknown) << text;
    }
    for (const std::string_view word : {"", "x", "1.5", "{", "colours", "eyes", "ey"}) {
        EXPECT_EQ(CSceneKeywords::Find(word), EWord::Unknown) << word;
    }
}

TEST(CSceneKeywords, MatchesSeesEveryByteOfAnyLength) {
    // Words are compared several bytes at a time: a difference at any place, in any length,
    // is seen, and a capital letter matches its small one.
    for (std::size_t size = 0; size <= 25; ++size) {
        std::string keyword;
        for (std::size_t i = 0; i < size; ++i) {
            // Seven bytes give "abcd_fg", so underscores fall at varying places among the letters.
            keyword += i % 5 == 4 ? '_' : static_cast<char>('a' + i % 26);
        }
        std::string upper = keyword;
        for (char& c : upper) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        EXPECT_TRUE(CSceneKeywords::Matches(keyword, keyword)) << keyword;
        EXPECT_TRUE(CSceneKeywords::Matches(upper, keyword)) << upper;
        // One extra byte after a full match must still fail, even when the keyword is empty.
        EXPECT_FALSE(CSceneKeywords::Matches(keyword + "a", keyword)) << keyword;
        for (std::size_t i = 0; i < size; ++i) {
            std::string changed = upper;
            // The other letters stay capital, so the one wrong byte must be seen among folded
            // ones: "AcCD_FG" against "abcd_fg".
            changed[i] = keyword[i] == '_' ? '-' : static_cast<char>(keyword[i] + 1);
            EXPECT_FALSE(CSceneKeywords::Matches(changed, keyword)) << changed;
        }
    }
}
