/*
 * Turns a word of the scene text into its keyword value, whatever its letter case. Find uses the
 * word's length and first letter to narrow the choice to a few candidates at most, and Matches
 * then compares the whole word, so the narrowing alone never accepts a word. Nothing is stored
 * between calls, and a word that matches no candidate gives Unknown.
 */
#include "scenefile/CSceneKeywords.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

using EWord = CSceneKeywords::EWord;

// Whether the sizeof(T) bytes at `a` and `b` are alike with bit 0x20 set in every byte.
template <class T>
bool Alike(const char* a, const char* b) {
    // The cast cuts the pattern down to the width of T, leaving one 0x20 for each byte compared.
    constexpr auto kFold = static_cast<T>(0x2020202020202020u);
    T x;
    T y;
    // memcpy allows a load from any address, which the overlapping chunks need since they may
    // start at odd places. Only equality is asked for, so the machine's byte order does not
    // matter.
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return ((x | kFold) ^ (y | kFold)) == 0;
}

// `keyword` when `word` matches it, or else Unknown.
EWord If(std::string_view word, std::string_view keyword, EWord value) {
    return CSceneKeywords::Matches(word, keyword) ? value : EWord::Unknown;
}

}  // namespace

bool CSceneKeywords::Matches(std::string_view word, std::string_view keyword) {
    // Keywords are lower case letters and '_'. Setting bit 0x20 lowers a capital letter and
    // keeps a small one, and a keyword's '_' becomes 0x7F, which only '_' matches in a word
    // (0x7F is never in one): so one comparison a byte, with no branch on the letter case,
    // made on up to eight bytes at once. The last chunk may overlap the one before it.
    const std::size_t size = word.size();
    // Equal lengths are what let the code below read both texts with one set of offsets; a mere
    // prefix of a keyword fails here.
    if (size != keyword.size()) {
        return false;
    }
    const char* const a = word.data();
    const char* const b = keyword.data();
    if (size >= 8) {
        // The strict comparison leaves the last chunk to the return below. For 11 bytes the loop
        // checks 0 to 7 and the return 3 to 10; for 16 it checks 0 to 7, then 8 to 15; for exactly
        // 8 the loop does not run.
        for (std::size_t at = 0; at + 8 < size; at += 8) {
            if (!Alike<std::uint64_t>(a + at, b + at)) {
                return false;
            }
        }
        return Alike<std::uint64_t>(a + size - 8, b + size - 8);
    }
    if (size >= 4) {
        // Two loads cover 4 to 7 bytes without reading past the end: for 6 bytes they are 0 to 3
        // and 2 to 5.
        return Alike<std::uint32_t>(a, b) && Alike<std::uint32_t>(a + size - 4, b + size - 4);
    }
    if (size >= 2) {
        // The same for 2 and 3 bytes: a word of 3 is checked as bytes 0 to 1 and 1 to 2.
        return Alike<std::uint16_t>(a, b) && Alike<std::uint16_t>(a + size - 2, b + size - 2);
    }
    // Two empty texts match without any byte being read.
    return size == 0 || Alike<std::uint8_t>(a, b);
}

CSceneKeywords::EWord CSceneKeywords::Find(std::string_view word) {
    // Must come before the first letter is read, as an empty word has none.
    if (word.empty()) {
        return EWord::Unknown;
    }
    // The first letter as Matches reads it.
    const unsigned first = static_cast<unsigned char>(word[0]) | 0x20u;
    // A new keyword has to go under its exact length and its small first letter, or it is never
    // found. Lengths with a single keyword skip the letter and compare at once.
    switch (word.size()) {
        case 3:
            return If(word, "eye", EWord::Eye);
        case 4:
            switch (first) {
                case 'm':
                    return If(word, "mesh", EWord::Mesh);
                case 'f':
                    return If(word, "file", EWord::File);
                case 'w':
                    return If(word, "wood", EWord::Wood);
                default:
                    return EWord::Unknown;
            }
        case 5:
            switch (first) {
                case 'l':
                    return If(word, "light", EWord::Light);
                case 'p':
                    return If(word, "plane", EWord::Plane);
                case 'w':
                    return If(word, "width", EWord::Width);
                case 's':
                    return If(word, "scale", EWord::Scale);
                case 't':
                    return If(word, "tiles", EWord::Tiles);
                case 'n':
                    return If(word, "noise", EWord::Noise);
                default:
                    return EWord::Unknown;
            }
        case 6:
            switch (first) {
                case 'c':
                    // Three keywords share this length and letter, so they are tried in turn; the
                    // last one's If supplies Unknown when none fits.
                    if (Matches(word, "colour")) {
                        return EWord::Colour;
                    }
                    if (Matches(word, "centre")) {
                        return EWord::Centre;
                    }
                    return If(word, "camera", EWord::Camera);
                case 'r':
                    return Matches(word, "radius") ? EWord::Radius
                                                   : If(word, "rotate", EWord::Rotate);
                case 's':
                    return Matches(word, "sphere") ? EWord::Sphere
                                                   : If(word, "smooth", EWord::Smooth);
                case 'h':
                    return If(word, "height", EWord::Height);
                case 'm':
                    return If(word, "matrix", EWord::Matrix);
                default:
                    return EWord::Unknown;
            }
        case 7:
            switch (first) {
                case 'a':
                    return If(word, "ambient", EWord::Ambient);
                case 'd':
                    return If(word, "diffuse", EWord::Diffuse);
                case 'p':
                    return If(word, "picture", EWord::Picture);
                default:
                    return EWord::Unknown;
            }
        case 8:
            switch (first) {
                case 's':
                    return If(word, "specular", EWord::Specular);
                case 'p':
                    return If(word, "position", EWord::Position);
                case 't':
                    return If(word, "triangle", EWord::Triangle);
                case 'e':
                    return If(word, "equation", EWord::Equation);
                case 'v':
                    // Both words start with "verti", so only the full comparison tells them apart.
                    return Matches(word, "vertices") ? EWord::Vertices
                                                     : If(word, "vertical", EWord::Vertical);
                default:
                    return EWord::Unknown;
            }
        case 9:
            switch (first) {
                case 'd':
                    return If(word, "direction", EWord::Direction);
                case 't':
                    return If(word, "translate", EWord::Translate);
                default:
                    return EWord::Unknown;
            }
        case 10:
            switch (first) {
                case 'b':
                    return If(word, "background", EWord::Background);
                case 'h':
                    return If(word, "horizontal", EWord::Horizontal);
                default:
                    return EWord::Unknown;
            }
        case 11:
            return If(word, "reflectance", EWord::Reflectance);
        // The '_' counts towards the length: 7 + 1 + 8 = 16 here, and 8 + 1 + 8 = 17 for the
        // specular one. A '-' in its place does not match.
        case 16:
            return If(word, "diffuse_exponent", EWord::DiffuseExponent);
        case 17:
            return If(word, "specular_exponent", EWord::SpecularExponent);
        default:
            return EWord::Unknown;
    }
}
