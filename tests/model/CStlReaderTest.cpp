// The STL reader: binary (whatever its header says) and ASCII, and the message each fault
// gives.

#include "model/CStlReader.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tests/model/ModelBytes.h"

namespace {

using ModelBytes::Float;
using ModelBytes::Integer;

// A binary file: the header padded to 80 bytes, the count, and the records.
std::string Binary(const std::string& header, std::uint64_t count,
                   const std::vector<std::vector<float>>& triangles) {
    std::string bytes = header;
    // The count has to start at byte 80 whatever the header's length, so a short header is filled
    // with zero bytes. Header and count together take 84 bytes.
    bytes.resize(80, '\0');
    // The count is written as given and is not checked against the triangles passed in. That lets
    // a test claim more or fewer than follow: a count of 3 with two triangles gives 184 bytes
    // where 84 + 3 * 50 = 234 are called for.
    bytes += Integer(count, 4);
    for (const std::vector<float>& corners : triangles) {
        bytes += Float(0) + Float(0) + Float(1);  // the facet normal, ignored
        for (const float value : corners) {
            bytes += Float(value);
        }
        // Two closing bytes bring each record to 12 + 36 + 2 = 50. They are not zero, yet nothing
        // of them appears in the meshes expected below.
        bytes += Integer(0x1234, 2);
    }
    return bytes;
}

// Nine floats for a triangle, x, y and z of each corner in turn. The two triangles have the
// corners (1, 0, 0) and (0, 1, 0) in common, so a reader that merged equal corners would return
// four positions instead of six. 0.1F has no exact binary form, so its widened value differs from
// the double 0.1.
const std::vector<std::vector<float>> kTwo = {{0, 0, 0, 1, 0, 0, 0, 1, 0},
                                              {0.1F, 0, 0, 1, 0, 0, 0, 1, 0}};

TEST(CStlReader, ReadsBinaryFilesWhateverTheHeaderSays) {
    for (const char* header : {"solid binary, though it says solid", "", "facet normal"}) {
        const std::string bytes = Binary(header, 2, kTwo);
        ASSERT_TRUE(CStlReader::RecognisesBinary(bytes));
        // The size matches the count exactly, so the file must not pass for a truncated one as
        // well.
        EXPECT_FALSE(CStlReader::RecognisesTruncatedBinary(bytes));
        SMeshData mesh;
        std::string error;
        ASSERT_TRUE(CStlReader::ReadBinary(bytes, mesh, error)) << error;
        // Each triangle has corners of its own: the shared ones are not merged.
        EXPECT_EQ(mesh.m_positions,
                  (std::vector<double>{0, 0, 0, 1, 0, 0, 0, 1, 0, static_cast<double>(0.1F), 0, 0,
                                       1, 0, 0, 0, 1, 0}));
        EXPECT_EQ(mesh.m_triangles, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
        // The records do carry a normal, (0, 0, 1), but the reader leaves both normal arrays
        // empty.
        EXPECT_TRUE(mesh.m_normals.empty());
        EXPECT_TRUE(mesh.m_normalIndices.empty());
    }
}

TEST(CStlReader, ReadsAsciiFiles) {
    struct SCase {
        const char* m_name;
        std::string m_text;
        std::vector<double> m_positions;
        std::vector<std::uint32_t> m_triangles;
    };
    // Positions are singles widened to double, so the expected values are too. In the first case
    // the normal is made of nan words and the file still reads: only vertex coordinates have to be
    // finite. In the second, the loop with corners 0 1 2 3 is fanned from its first corner into 0
    // 1 2 and 0 2 3. In the third, line breaks fall in other places and the corner numbers run on
    // from one solid into the next.
    const SCase cases[] = {
        {"two facets, correctly rounded to single precision",
         "solid two\n facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n"
         "   vertex 1 0 0\n   vertex 0 1.00000005960464478 0\n  endloop\n endfacet\n"
         " facet normal nan nan nan\n  outer loop\n   vertex 0.1 0 0\n   vertex 1 0 0\n"
         "   vertex 0 1 0\n  endloop\n endfacet\nendsolid two\n",
         {0, 0, 0, 1, 0, 0, 0, static_cast<double>(0x1.000002p+0F), 0, static_cast<double>(0.1F), 0,
          0, 1, 0, 0, 0, 1, 0},
         {0, 1, 2, 3, 4, 5}},
        {"capitals, CRLF, a nameless solid, no last endsolid, a loop of four fanned",
         "SOLID\r\nFACET NORMAL 0 0 1\r\nOUTER LOOP\r\nVERTEX 0 0 0\r\nVERTEX 1 0 0\r\n"
         "VERTEX 1 1 0\r\nVERTEX 0 1 0\r\nENDLOOP\r\nENDFACET\r\n",
         {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0},
         {0, 1, 2, 0, 2, 3}},
        {"solids one after another, facets without a normal",
         "solid a\nfacet outer loop vertex 0 0 0 vertex 1 0 0 vertex 0 1 0 endloop endfacet\n"
         "endsolid a\nsolid b with a long name\nfacet normal 0 0 1 outer loop vertex 0 0 1 "
         "vertex 1 0 1 vertex 0 1 1 endloop endfacet\nendsolid\n",
         {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1},
         {0, 1, 2, 3, 4, 5}},
    };
    for (const SCase& c : cases) {
        EXPECT_TRUE(CStlReader::RecognisesAscii(c.m_text)) << c.m_name;
        SMeshData mesh;
        std::string error;
        // Stops the test at the first failure, since the mesh of a failed read is not worth
        // comparing.
        ASSERT_TRUE(CStlReader::ReadAscii(c.m_text, mesh, error)) << c.m_name << ": " << error;
        EXPECT_EQ(mesh.m_positions, c.m_positions) << c.m_name;
        EXPECT_EQ(mesh.m_triangles, c.m_triangles) << c.m_name;
    }
}

TEST(CStlReader, NamesTheFaults) {
    const std::string facet = "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n";
    std::vector<std::vector<float>> infinite = kTwo;
    // The second triangle's second corner, its y: index 4 is 3 * 1 + 1. Messages count triangles
    // from one, hence "triangle 2".
    infinite[1][4] = std::numeric_limits<float>::infinity();
    // A null m_error marks a file that must read without a fault. Cases that leave m_binary out go
    // to the ASCII reader.
    struct SCase {
        std::string m_bytes;
        const char* m_error;
        bool m_binary = false;
    };
    // Only whole records count in the truncation message: with "abc" added, 187 - 84 = 103 bytes
    // still hold two records of 50. The 83 zero bytes end one short of a complete count. For text,
    // 1e39 is a well-formed decimal but exceeds the largest float, about 3.4e38, so it is reported
    // as not finite rather than as no number. A file that ends too soon is reported on the line of
    // its last word, not on the empty one after it.
    const SCase cases[] = {
        {Binary("solid", 0, {}), "no triangles", true},
        {Binary("solid", 2, kTwo), nullptr, true},
        {Binary("", 3, kTwo), "truncated: 2 of 3 triangles", true},
        {Binary("solid x", 3, kTwo) + "abc", "truncated: 2 of 3 triangles", true},
        {Binary("", 2, infinite), "triangle 2: a coordinate that is not finite", true},
        {std::string(83, '\0'), "truncated: no triangle count", true},
        // Text, even with a stray zero byte, is never read as binary once it looks like text.
        {"solid x\n" + facet + "vertex 0 1 0\nendloop\nendfacet\nendsolid x\n" +
             std::string(60, ' ') + '\0',
         "line 10: neither another solid nor the end after endsolid"},
        {"solid x\n" + facet + "vertex 0 nan 0\nendloop\nendfacet\n",
         "line 6: a coordinate that is not finite"},
        {"solid x\n" + facet + "vertex 0 1e39 0\nendloop\nendfacet\n",
         "line 6: a coordinate that is not finite"},
        {"solid x\n" + facet + "vertex 0 one 0\nendloop\nendfacet\n",
         "line 6: a coordinate that is not a number"},
        {"solid x\n" + facet + "endloop\nendfacet\n", "line 6: a face of fewer than three corners"},
        {"solid x\n" + facet + "vertex 0 1 0\n", "line 6: truncated inside a facet"},
        {"solid x\n" + facet + "vertex 0 1\n", "line 6: truncated inside a facet"},
        {"solid x\n" + facet + "vertex 0 1 0\nendloop\n", "line 7: truncated after endloop"},
        {"solid x\n" + facet + "vertex 0 1 0\nendloop\nendsolid\n",
         "line 8: no endfacet after endloop"},
        {"solid x\n" + facet + "vertex 0 1 0\nnormal 0 0 1\n",
         "line 7: neither vertex nor endloop inside a facet"},
        {"solid x\nfacet normal 0 0 1\nvertex 0 0 0\n", "line 3: a facet without outer loop"},
        {"solid x\nfacet normal 0 0 1\nouter space\n", "line 3: no loop after outer"},
        {"solid x\nendsolid x\n", "no triangles"},
        {"solid x\nendsolid x\nsolid y\nfacet vertex\n", "line 4: a facet without outer loop"},
        {"solid x\nendsolid x\nfacet\n",
         "line 3: neither another solid nor the end after endsolid"},
        {"solid x\nendsolid x\nsolid y\nvertex 0 0 0\n",
         "line 4: neither facet nor endsolid in a solid"},
    };
    for (const SCase& c : cases) {
        SMeshData mesh;
        std::string error;
        // The case picks the reader, not the Recognises functions, so each reader meets faulty
        // input directly.
        const bool read = c.m_binary ? CStlReader::ReadBinary(c.m_bytes, mesh, error)
                                     : CStlReader::ReadAscii(c.m_bytes, mesh, error);
        if (c.m_error == nullptr) {
            EXPECT_TRUE(read) << error;
            // Leaves before the comparison below, which must not be given a null pointer to
            // compare with a string.
            continue;
        }
        EXPECT_FALSE(read) << c.m_error;
        EXPECT_EQ(error, c.m_error);
    }
}

TEST(CStlReader, TellsBinaryFromAscii) {
    EXPECT_TRUE(CStlReader::RecognisesAscii("solid\nendsolid\n"));
    EXPECT_TRUE(CStlReader::RecognisesAscii("solid x\n  facet normal 0 0 1"));
    // The first word has to be "solid" as a whole; a longer word that merely begins with it does
    // not count.
    EXPECT_FALSE(CStlReader::RecognisesAscii("solidity\nfacet\n"));
    // A first line of "solid" is not enough: what follows it has to look like STL too, and a line
    // starting with "v" does not.
    EXPECT_FALSE(CStlReader::RecognisesAscii("solid x\nv 0 0 0\n"));
    // A binary file cut short, whose header begins with "solid", is no ASCII file.
    const std::string cut = Binary("solid cut", 3, kTwo);
    // The header passes for a solid line, but binary data follows. With 184 bytes against the 234
    // that three triangles need, only the truncated check may accept it.
    EXPECT_FALSE(CStlReader::RecognisesAscii(cut));
    EXPECT_FALSE(CStlReader::RecognisesBinary(cut));
    EXPECT_TRUE(CStlReader::RecognisesTruncatedBinary(cut));
    // Text long enough for a header is not a binary file cut short.
    EXPECT_FALSE(CStlReader::RecognisesTruncatedBinary(std::string(200, 'x')));
    // Nor is one longer than its count asks, which is no STL file at all.
    EXPECT_FALSE(CStlReader::RecognisesTruncatedBinary(Binary("", 1, kTwo)));
    // One triangle needs 134 bytes and the file has 184, so surplus bytes rule out a binary file
    // just as missing ones do.
    EXPECT_FALSE(CStlReader::RecognisesBinary(Binary("", 1, kTwo)));
}

}  // namespace
