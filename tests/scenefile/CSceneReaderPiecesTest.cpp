// Reading in pieces: where a piece may start, and that the pieces give the scene, or the first
// error, that one reader of the whole text gives, wherever the cuts fall.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "scenefile/CSceneReader.h"
#include "scenefile/CSceneWriter.h"
#include "tests/scenefile/SceneExpect.h"
#include "tests/support/CScratchDirectory.h"

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// Piece sizes from one byte (a cut at every place that allows one) to more than the text.
const std::size_t kPieceSizes[] = {1, 7, 64, 1000, 1 << 20};

// `count` spheres, a line each, with numbers that vary.
std::string Spheres(unsigned count, unsigned first = 0) {
    std::string text;
    char line[160];
    for (unsigned i = first; i < first + count; ++i) {
        std::snprintf(line, sizeof line,
                      "sphere { centre %u -%u.%u 0.0%u  radius %u.25  colour %u 0 %u  reflectance "
                      "0.%u }\n",
                      i, i % 7, i % 10, i % 3, 1 + i % 5, i % 256, (i * 7) % 256, i % 10);
        text += line;
    }
    return text;
}

// Expects the pieces to give what one reader gives: the same scene, value for value and in
// the writer's text, or the same message.
void ExpectAsOneReader(const std::string& text, std::size_t pieceSize, unsigned threads) {
    SCOPED_TRACE("pieces of " + std::to_string(pieceSize) + " on " + std::to_string(threads) +
                 " threads");
    std::string wholeError = "unset";
    std::string piecesError = "unset";
    const auto whole = CSceneReader::Read(text, "test.vsc", &wholeError);
    const auto pieces =
        CSceneReader::ReadInPieces(text, "test.vsc", threads, pieceSize, &piecesError);
    ASSERT_EQ(pieces == nullptr, whole == nullptr) << wholeError << "\n" << piecesError;
    if (whole == nullptr) {
        EXPECT_EQ(piecesError, wholeError);
        return;
    }
    ExpectSameScene(*pieces, *whole);
    EXPECT_EQ(CSceneWriter::Write(*pieces), CSceneWriter::Write(*whole));
}

void ExpectAsOneReaderAtEverySize(const std::string& text) {
    for (const std::size_t size : kPieceSizes) {
        for (const unsigned threads : {1u, 4u}) {
            ExpectAsOneReader(text, size, threads);
        }
    }
}

}  // namespace

TEST(CSceneReaderPieces, PiecesStartOnlyAtABlockThatStartsALine) {
    struct SCase {
        std::string_view m_window;
        std::size_t m_from;
        std::size_t m_expected;
    };
    const SCase cases[] = {
        {"light {}\nsphere {}", 1, 9},
        {"light {}\nsphere {}", 10, kNone},
        {"x\n \tSPHERE{", 1, 2},
        {"x\nplane\r\n{", 1, 2},
        {"x\nmesh\n{", 1, 2},
        {"x\ncamera { eye 0 0 0 }\n", 1, 2},
        // Not a block's keyword, or not alone: a property, a longer word, a number, a string, a
        // comment, a keyword glued to a comment.
        {"x\nradius 1\n", 1, kNone},
        {"x\nspheres {}\n", 1, kNone},
        {"x\nsphere2 {}\n", 1, kNone},
        {"x\n\"sphere\" {}\n", 1, kNone},
        {"x\n// sphere {\n", 1, kNone},
        {"x\nsphere// {\n", 1, kNone},
        // A keyword inside a line, or after a carriage return alone, starts no line.
        {"light {} sphere {}", 1, kNone},
        {"light {}\rsphere {}", 1, kNone},
        // Cut by the window's end: undecided, so not taken.
        {"x\nsphere", 1, kNone},
        {"x\n  ", 1, kNone},
        // The first of several.
        {"a\n  radius 2\n}\nlight {}\nplane {}", 1, 15},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.m_window));
        EXPECT_EQ(CSceneReader::FindBlockStart(c.m_window, c.m_from), c.m_expected);
    }
}

TEST(CSceneReaderPieces, ValidTextsGiveTheWholeTextsScene) {
    const std::string texts[] = {
        // Every kind of block, the picture and camera late, several lights.
        "light { position 1 2 3 colour 1 2 3 }\n" + Spheres(40) +
            "plane { equation 0 1 0 -5 tiles }\ntriangle { vertices 0 0 0 1 0 0 0 1 0 }\n"
            "picture { width 30 height 20 background 1 2 3 }\n" +
            Spheres(30, 40) + "camera { eye 0 0 -9 }\nlight { position 4 5 6 }\n" + Spheres(25, 70),
        // What looks like a block's start, but lies in a comment or a string, or inside a block
        // whose lines go on: braces and keywords in comments, braces in a model's name.
        "// a comment {\n// sphere {\nlight {\n  position 1 2 3 // }\n  colour 4 5 6\n}\n"
        "sphere {\n  centre 1 2 3\n  // sphere { radius 9 }\n  radius 2\n}\n" +
            Spheres(20) + "sphere { centre 0 0 0 } // plane {\n   Plane { equation 0 1 0 2 }\n",
        // Blocks that end on the line the next begins; no line feed at the end.
        "light {} sphere { radius 1 }\nsphere { radius 2 } sphere { radius 3 }\nplane {}",
        // Only a light, and empty lines between blocks, with carriage returns.
        "\r\n\r\nlight {}\r\n\r\n\r\nsphere {}\r\n",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 60));
        ExpectAsOneReaderAtEverySize(text);
    }
}

TEST(CSceneReaderPieces, TheFirstErrorIsTheWholeTextsWhereverItLies) {
    const std::string before =
        "picture { width 40 height 30 }\nlight { position 0 0 0 }\n" + Spheres(30);
    const std::string after = Spheres(30, 30);
    // Faults of every kind that a piece can meet alone, or only with the pieces before it.
    const std::string faults[] = {
        "sphere { radius x }\n",
        "sphere { centre 1 2\n}\n",
        "sphere { radius 1\n",  // unclosed: the next piece's block shows it
        "sphere\n",             // the '{' would be in the next piece
        "}\n",
        "lamp {}\n",
        "picture { width 5 }\n",  // a second picture: the first is pieces before
        "camera {}\ncamera {}\n",
        "sphere { colour 1 2 300 }\n",
        "mesh { file \"a {b}\" radius 1 }\n",
        "mesh { file \"no end }\n",
        std::string("sphere { // a zero \0 byte\n}\n", 29),
        "sphere { radius 1 } \x01\n",
    };
    for (const std::string& fault : faults) {
        SCOPED_TRACE(fault);
        // In the first piece, in the middle, at the end; and a second fault after the first.
        ExpectAsOneReaderAtEverySize(fault + before + after);
        ExpectAsOneReaderAtEverySize(before + fault + after);
        ExpectAsOneReaderAtEverySize(before + after + fault);
        ExpectAsOneReaderAtEverySize(before + fault + after + "lamp {}\n" + after);
        ExpectAsOneReaderAtEverySize(before + "sphere { radius -1 }\n" + after + fault);
    }
}

TEST(CSceneReaderPieces, MessagesCountLinesAcrossEveryPiece) {
    struct SCase {
        std::string m_text;
        std::string m_message;  // after "test.vsc:"
    };
    const std::string lights = "light {}\n// a comment\n\n";
    const SCase cases[] = {
        {lights + Spheres(1000) + "sphere { radius x }\n",
         "1004:17: expected a number for 'radius', found 'x'"},
        {"picture {}\n" + lights + Spheres(500) + "  picture {}\n",
         "505:3: second picture block: the first is at 1:1"},
        {Spheres(700),
         "701:1: no light: a scene needs at least one light block, or every object "
         "shows as background"},
        {lights + Spheres(300) + "sphere { radius 1\n" + Spheres(300),
         "304:8: unclosed sphere block: expected '}' before 'sphere' at 305:1"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_message);
        for (const std::size_t size : {std::size_t{1}, std::size_t{300}, std::size_t{4096}}) {
            std::string error;
            EXPECT_EQ(CSceneReader::ReadInPieces(c.m_text, "test.vsc", 3, size, &error), nullptr);
            EXPECT_EQ(error, "test.vsc:" + c.m_message);
        }
    }
}

TEST(CSceneReaderPieces, LargeFilesAreReadInPiecesAsAWholeFileIs) {
    // Large enough to be read in pieces; a fault near the end, and one in the first line.
    CScratchDirectory scratch;
    const std::string path = scratch.PathOf("large.vsc");
    const std::string field = "light { position 1 2 3 }\n" + Spheres(40000);
    ASSERT_TRUE(CSceneReader::IsLargeText(field.size()));
    const std::string texts[] = {field, field + "sphere { radius 1 2 }\n" + Spheres(10),
                                 "lamp {}\n" + field};
    for (const std::string& text : texts) {
        ASSERT_TRUE(CScratchDirectory::WriteFile(path, text));
        std::string wholeError;
        const auto whole = CSceneReader::Read(text, path, &wholeError);
        for (const unsigned threads : {1u, 6u}) {
            SCOPED_TRACE(threads);
            std::string error;
            const auto read = CSceneReader::ReadFile(path, &error, nullptr, threads);
            ASSERT_EQ(read == nullptr, whole == nullptr) << error;
            if (whole == nullptr) {
                EXPECT_EQ(error, wholeError);
            } else {
                ExpectSameScene(*read, *whole);
            }
        }
    }
}
