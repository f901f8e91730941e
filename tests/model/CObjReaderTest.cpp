// The OBJ reader: what valid files give, and the message each fault gives.

#include "model/CObjReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The expected mesh is written in the order positions, normals, triangles, normal indices; empty
// braces demand an empty array.
struct SValidCase {
    const char* m_name;
    std::string m_text;
    SMeshData m_expected;
};

TEST(CObjReader, ReadsValidFiles) {
    // A unit square for the cases of four corners, whose face 1 2 3 4 becomes the triangles 0 1 2
    // and 0 2 3.
    const std::vector<double> square = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    // The polygon 2 3 4 5 1 becomes 1 2 3, 1 3 4 and 1 4 0, and the keyword fo reads as f. With
    // four vertices read, -3 means index 4 - 3 = 1; after a fifth, -4 means 1 as well. Dropping
    // normals empties their indices but keeps the vectors read. The coordinate 1.00000005960464478
    // lies just above the midpoint of two floats and rounds up, whereas going through double first
    // would land on the midpoint and round down to 1.
    const SValidCase cases[] = {
        {"one triangle",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
         {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, {0, 1, 2}, {}}},
        {"a polygon is fanned from its first corner, in file order",
         "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0.5 2 0\nf 2 3 4 5 1\nfo 1 2 3",
         {{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0.5, 2, 0},
          {},
          {1, 2, 3, 1, 3, 4, 1, 4, 0, 0, 1, 2},
          {}}},
        {"negative indices count back from the latest vertex",
         "v 9 9 9\nv 0 0 0\nv 1 0 0\nv 1 1 0\nf -3 -2 -1\nv 0 1 0\nf -4 -2 -1\n",
         {{9, 9, 9, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {}, {1, 2, 3, 1, 3, 4}, {}}},
        {"every corner form, normals kept when every corner has one",
         "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\nvn 0 0 -1\n"
         "f 1//1 2/1/2 3//-1 4/-1/1\n",
         {square, {0, 0, 1, 0, 0, -1}, {0, 1, 2, 0, 2, 3}, {0, 1, 1, 0, 1, 0}}},
        {"a face without normals drops them all",
         "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\nf 1/1 3 4\n",
         {square, {0, 0, 1}, {0, 1, 2, 0, 2, 3}, {}}},
        {"a corner without a normal drops them all",
         "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2 3//1\nf 1//1 3//1 4//1\n",
         {square, {0, 0, 1}, {0, 1, 2, 0, 2, 3}, {}}},
        {"other statements, comments, weights, colours, continuations and CRLF",
         "# a model\r\nmtllib a.mtl\r\no thing\r\ng part\r\ns 1\r\nusemtl red\r\n"
         "v 0 0 0 1\r\nv 1 0 0 0.5 0.5 0.5\r\nv 0 \\\r\n 1 0\r\nvp 0.5\r\nl 1 2\r\n"
         "f 1 2 \\\n 3 # the only face\r\n\r\n  \t\n",
         {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, {0, 1, 2}, {}}},
        {"coordinates are single precision, correctly rounded, then widened",
         "v 0.1 1.00000005960464478 -2.5e-3\nv 1e-50 0 0\nv 0 0 1\nf 1 2 3",
         {{static_cast<double>(0.1F), static_cast<double>(0x1.000002p+0F),
           static_cast<double>(-2.5e-3F), 0, 0, 0, 0, 0, 1},
          {},
          {0, 1, 2},
          {}}},
    };
    for (const SValidCase& c : cases) {
        SMeshData mesh;
        std::string error;
        // The assertion names the case and stops, since comparing an unread mesh would only add
        // noise.
        ASSERT_TRUE(CObjReader::Read(c.m_text, mesh, error)) << c.m_name << ": " << error;
        EXPECT_EQ(mesh.m_positions, c.m_expected.m_positions) << c.m_name;
        EXPECT_EQ(mesh.m_normals, c.m_expected.m_normals) << c.m_name;
        EXPECT_EQ(mesh.m_triangles, c.m_expected.m_triangles) << c.m_name;
        EXPECT_EQ(mesh.m_normalIndices, c.m_expected.m_normalIndices) << c.m_name;
    }
}

TEST(CObjReader, NamesTheLineOfEachFault) {
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    struct SCase {
        std::string m_text;
        const char* m_error;
    };
    const SCase cases[] = {
        {triangle + "f 1 2 4\n", "line 4: face index 4 is out of range (3 vertices)"},
        {triangle + "f 1 2 0\n", "line 4: face index 0 is out of range (3 vertices)"},
        {triangle + "f -4 -2 -1\n", "line 4: face index -4 is out of range (3 vertices)"},
        // Only the vertices so far count: an index may not reach forwards.
        {"v 0 0 0\nv 1 0 0\nf 1 2 3\nv 0 1 0\n",
         "line 3: face index 3 is out of range (2 vertices)"},
        {triangle + "vn 0 0 1\nf 1//1 2//2 3//1\n",
         "line 5: normal index 2 is out of range (1 normals)"},
        {triangle + "f 1 2\n", "line 4: a face of fewer than three corners"},
        {triangle + "f\n", "line 4: a face of fewer than three corners"},
        {triangle + "f 1 2 x\n", "line 4: a face index that is not an integer"},
        {triangle + "f 1 2 3/x\n", "line 4: a texture index that is not an integer"},
        {triangle + "f 1 2 3//\n", "line 4: a normal index that is not an integer"},
        {triangle + "f 1 2 99999999999999999999\n", "line 4: a face index that is not an integer"},
        {"v 0 0\n", "line 1: a vertex of fewer than three coordinates"},
        {"v 0 0 # two\n", "line 1: a vertex of fewer than three coordinates"},
        {"\n\nv 0 nan 0\n", "line 3: a coordinate that is not finite"},
        {"v 0 1e39 0\n", "line 1: a coordinate that is not finite"},
        {"v 0 -inf 0\n", "line 1: a coordinate that is not finite"},
        {"v 0 1,5 0\n", "line 1: a coordinate that is not a number"},
        {"vn 0 0\n", "line 1: a normal of fewer than three coordinates"},
        {"v 0 \\\n0 \\\nnan\n", "line 3: a coordinate that is not finite"},
        {triangle, "no triangles"},
        {"# nothing\n", "no triangles"},
    };
    for (const SCase& c : cases) {
        SMeshData mesh;
        std::string error;
        EXPECT_FALSE(CObjReader::Read(c.m_text, mesh, error)) << c.m_text;
        // The whole message is compared, so its wording and line number are part of what the
        // reader must keep.
        EXPECT_EQ(error, c.m_error) << c.m_text;
    }
}

TEST(CObjReader, RecognisesByTheFirstStatement) {
    // Comments, blank lines and indentation before the first statement are passed over, and a bare
    // keyword such as o is enough.
    for (const char* text :
         {"v 0 0 0", "# comment\n\n  g x\n", "mtllib a.mtl\n", "o\n", "\r\nusemtl m\r\n"}) {
        EXPECT_TRUE(CObjReader::Recognises(text)) << text;
    }
    // The keyword must match whole and in lower case: neither vertex nor V counts as v. Text
    // without a statement is not recognised either.
    for (const char* text : {"", "# only a comment\n", "vertex 1 2 3\n", "ply\n", "solid x\n",
                             "\x89PNG\r\n", "V 1 2 3\n"}) {
        EXPECT_FALSE(CObjReader::Recognises(text)) << text;
    }
}

}  // namespace
