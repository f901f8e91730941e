// The PLY reader: ASCII and binary in both byte orders, what valid files give, and the message
// each fault gives.

#include "model/CPlyReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/model/ModelBytes.h"

namespace {

using ModelBytes::Double;
using ModelBytes::Float;
using ModelBytes::Integer;

std::string Header(const char* format, const std::string& declarations) {
    return std::string("ply\nformat ") + format + " 1.0\ncomment made by hand\n" + declarations +
           "end_header\n";
}

const std::string kTriangleDeclarations =
    "element vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
    "element face 1\nproperty list uchar int vertex_indices\n";

// The expected mesh lists positions, normals, triangles and normal indices in that order.
struct SValidCase {
    const char* m_name;
    std::string m_bytes;
    SMeshData m_expected;
};

void ExpectMesh(const std::string& bytes, const SMeshData& expected, const char* name) {
    SMeshData mesh;
    std::string error;
    // A failed assertion leaves only this helper, so the caller's loop still goes on to the next
    // case.
    ASSERT_TRUE(CPlyReader::Read(bytes, mesh, error)) << name << ": " << error;
    EXPECT_EQ(mesh.m_positions, expected.m_positions) << name;
    EXPECT_EQ(mesh.m_normals, expected.m_normals) << name;
    EXPECT_EQ(mesh.m_triangles, expected.m_triangles) << name;
    EXPECT_EQ(mesh.m_normalIndices, expected.m_normalIndices) << name;
}

TEST(CPlyReader, ReadsAsciiFiles) {
    const SValidCase cases[] = {
        {"one triangle",
         Header("ascii", kTriangleDeclarations) + "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
         {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, {0, 1, 2}, {}}},
        {"polygons fanned in file order, other elements and properties passed over",
         Header("ascii",
                "element vertex 4\nproperty uchar red\nproperty float x\nproperty float y\n"
                "property list uchar float stuff\nproperty float z\n"
                "element edge 2\nproperty int vertex1\nproperty int vertex2\n"
                "element face 2\nproperty uchar flags\nproperty list uchar float texcoord\n"
                "property list ushort uint vertex_index\nproperty double quality\n"
                "element nothing 1000000000000\n") +
             "255 0 0 2 1.5 2.5 0\n0 1 0 0 0\n7 1 1 1 9 0\n"
             "0 0 1 0 0\n0 1\n2 3\n"
             "1 2 0.5 0.5 4 3 2 1 0 0.25\n"
             "0 0 3 0 1 2 1e300\n",
         {{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {}, {3, 2, 1, 3, 1, 0, 0, 1, 2}, {}}},
        {"float properties rounded to single precision, double ones to double",
         Header("ascii",
                "element vertex 3\nproperty float x\nproperty double y\nproperty int z\n"
                "element face 1\nproperty list uchar int vertex_indices\n") +
             "0.1 0.1 -7\n1.00000005960464478 1.00000005960464478 0\n1e-50 +2 2147483647\n"
             "3 0 1 2",
         {{static_cast<double>(0.1F), 0.1, -7, static_cast<double>(0x1.000002p+0F),
           1.00000005960464478, 0, 0, 2, 2147483647},
          {},
          {0, 1, 2},
          {}}},
        {"normals when all three are given, indexed as the positions",
         Header("ascii",
                "element vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                "property float nx\nproperty float ny\nproperty float nz\n"
                "element face 1\nproperty list uchar int vertex_indices\n") +
             "0 0 0 0 0 1\n1 0 0 0 0 1\n0 1 0 0 0.5 1\n3 2 1 0\n",
         {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 1, 0, 0.5, 1}, {2, 1, 0}, {2, 1, 0}}},
        {"no normals when one is missing",
         Header("ascii",
                "element vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                "property float nx\nproperty float ny\n"
                "element face 1\nproperty list uchar int vertex_indices\n") +
             "0 0 0 0 0\n1 0 0 0 0\n0 1 0 0 0\n3 0 1 2\n",
         {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, {0, 1, 2}, {}}},
        {"faces before vertices, CRLF lines, values across lines",
         "ply\r\nformat ascii 1.0\r\nelement face 1\r\nproperty list uchar int vertex_indices\r\n"
         "element vertex 3\r\nproperty float x\r\nproperty float y\r\nproperty float z\r\n"
         "end_header\r\n3 0 1\r\n2\r\n0 0 0 1 0 0\r\n0 1 0\r\n\r\n",
         {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, {0, 1, 2}, {}}},
    };
    // The third case gives one number to a float and to a double property: 1.00000005960464478
    // rounds up to 0x1.000002p+0 as a float but stays as it is as a double. Normals need nx, ny
    // and nz; with nz missing, the other two are passed over and the mesh has none.
    for (const SValidCase& c : cases) {
        ExpectMesh(c.m_bytes, c.m_expected, c.m_name);
    }
}

// The same model in each byte order, with every kind of value.
std::string BinaryModel(bool big, const std::string& trailer = {}) {
    // The declarations mix 1, 2, 4 and 8-byte values without padding: each vertex takes 4 + 8 + 2
    // + 1 + 4 = 19 bytes, so one value read at the wrong width shifts everything after it.
    std::string bytes = Header(big ? "binary_big_endian" : "binary_little_endian",
                               "element vertex 4\nproperty float x\nproperty double y\n"
                               "property short z\nproperty list uchar int skipped\n"
                               "element face 2\nproperty list uchar uint vertex_indices\n"
                               "property ushort flags\n");
    const float x[] = {0.1F, 1.0F, 1.0F, -0.0F};
    const double y[] = {0.1, 0.0, 1e300, 1.0};
    // Both ends of the range of a short are here. The cast below turns -2 into the bits 0xfffe,
    // which the reader has to take as signed again.
    const int z[] = {-2, 0, 32767, -32768};
    for (int i = 0; i < 4; ++i) {
        bytes += Float(x[i], big) + Double(y[i], big) +
                 Integer(static_cast<std::uint16_t>(z[i]), 2, big);
        // A list of one entry that the mesh does not use. Its length byte must still be read, or
        // the next vertex would start in the wrong place.
        bytes += Integer(1, 1, big) + Integer(0xffffffff, 4, big);
    }
    bytes += Integer(4, 1, big);
    for (const std::uint64_t corner : {3, 2, 1, 0}) {
        bytes += Integer(corner, 4, big);
    }
    // The flags follow the list, so they begin at a different offset in each face: 17 bytes in for
    // the quadrilateral, 13 for the triangle.
    bytes += Integer(0xabcd, 2, big);
    bytes += Integer(3, 1, big);
    for (const std::uint64_t corner : {0, 1, 2}) {
        bytes += Integer(corner, 4, big);
    }
    bytes += Integer(0, 2, big);
    return bytes + trailer;
}

TEST(CPlyReader, ReadsBinaryFilesInBothByteOrders) {
    // The first vertex has 0.1 twice, once widened from a float and once as a double, and the two
    // differ. The quadrilateral 3 2 1 0 is fanned into the triangles 3 2 1 and 3 1 0.
    const SMeshData expected = {
        {static_cast<double>(0.1F), 0.1, -2, 1, 0, 0, 1, 1e300, 32767, -0.0, 1, -32768},
        {},
        {3, 2, 1, 3, 1, 0, 0, 1, 2},
        {}};
    ExpectMesh(BinaryModel(false), expected, "little-endian");
    ExpectMesh(BinaryModel(true), expected, "big-endian");
    // Spare bytes after the last element are accepted in a binary file, whereas an ASCII file with
    // more data than declared is a fault.
    ExpectMesh(BinaryModel(true, "padding"), expected, "bytes after the last element");
    SMeshData mesh;
    std::string error;
    ASSERT_TRUE(CPlyReader::Read(BinaryModel(true), mesh, error));
    // Since -0.0 equals 0.0, comparing the arrays cannot show a lost sign. Entry 9 is x of the
    // fourth vertex, which was written as -0.0.
    EXPECT_TRUE(std::signbit(mesh.m_positions[9]));
}

struct SFaultCase {
    std::string m_bytes;
    const char* m_error;
};

// Each message is compared whole and also names the case in the output, so no separate name is
// needed.
void ExpectFaults(const std::vector<SFaultCase>& cases) {
    for (const SFaultCase& c : cases) {
        SMeshData mesh;
        std::string error;
        EXPECT_FALSE(CPlyReader::Read(c.m_bytes, mesh, error)) << c.m_error;
        EXPECT_EQ(error, c.m_error);
    }
}

TEST(CPlyReader, NamesTheLineOfEachHeaderFault) {
    const std::string vertex = "element vertex 3\nproperty float x\n";
    // Faults of a single header line carry its number, while those of an element as a whole, such
    // as a missing z, carry none. Several cases declare elements but supply no data and still
    // expect the header's fault, so the header is checked before the data is found to be short.
    // The count 4294967296 is 2^32, one more than the largest count accepted. Zero faces are legal
    // in themselves but leave no triangles, which is a fault.
    ExpectFaults({
        {"ply\nformat ascii 2.0\nend_header\n", "line 2: a format version other than 1.0"},
        {"ply\nformat binary 1.0\nend_header\n",
         "line 2: a format other than ascii, binary_little_endian or binary_big_endian "
         "'binary'"},
        {"ply\nelement vertex 3\nend_header\n", "line 2: no format line after the first"},
        {"ply\nformat ascii 1.0\nformat ascii 1.0\n",
         "line 3: a second format line, or one after an element"},
        {Header("ascii", "property float x\n"), "line 4: a property before any element"},
        {Header("ascii", vertex + "property real y\n"), "line 6: an unknown property type 'real'"},
        {Header("ascii", vertex + "property list float int y\n"),
         "line 6: a list length of a type that is not an integer's"},
        {Header("ascii", vertex + "property float\n"),
         "line 6: a property line that is not a type and a name"},
        {Header("ascii", vertex + "property float x\n"), "line 6: a second property 'x'"},
        {Header("ascii", "element vertex -1\n"),
         "line 4: an element line that is not a name and a count"},
        {Header("ascii", "element vertex\n"),
         "line 4: an element line that is not a name and a count"},
        {Header("ascii", vertex + "element vertex 1\n"), "line 6: a second element 'vertex'"},
        {Header("ascii", "elephant 3\n"), "line 4: an unknown header line 'elephant'"},
        {"ply\nformat ascii 1.0\nelement vertex 3\n",
         "truncated: the header has no end_header line"},
        {"ply\nformat ascii 1.0\nend_header junk\n", "line 3: more after end_header on its line"},
        {Header("ascii", vertex + "property float y\n"), "the vertex element has no x, y and z"},
        {Header("ascii",
                "element vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                "element face 0\nproperty list uchar int vertex_indices\n") +
             "0 0 0\n1 0 0\n0 1 0\n",
         "no triangles"},
        {Header("ascii", "element face 1\nproperty list uchar int corners\n"),
         "the face element has no vertex_indices list"},
        {Header("ascii", "element face 1\nproperty list uchar float vertex_indices\n"),
         "the face element's vertex_indices is not a list of integers"},
        {Header("ascii", "element face 1\nproperty int vertex_index\n"),
         "the face element's vertex_index is not a list of integers"},
        {Header("ascii",
                "element vertex 4294967296\nproperty float x\nproperty float y\nproperty float "
                "z\n"),
         "more vertices than 32-bit indices reach"},
    });
}

TEST(CPlyReader, NamesTheLineOrElementOfEachDataFault) {
    const std::string ascii = Header("ascii", kTriangleDeclarations);  // the data from line 11
    // Binary data has no lines, so its faults name the element instead, counted from 1.
    const std::string binary = Header("binary_little_endian", kTriangleDeclarations);
    // Nine floats make 36 bytes, 12 for each vertex; the cases below cut and patch this string by
    // those offsets.
    const std::string corners = Float(0) + Float(0) + Float(0) + Float(1) + Float(0) + Float(0) +
                                Float(0) + Float(1) + Float(0);
    ExpectFaults({
        {ascii + "0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n",
         "line 14: face index 3 is out of range (3 vertices)"},
        {ascii + "0 0 0\n1 0 0\n0 1 0\n3 0 -1 2\n",
         "line 14: face index -1 is out of range (3 vertices)"},
        {ascii + "0 0 0\n1 0 0\n0 1 0\n2 0 1\n", "line 14: a face of fewer than three corners"},
        {ascii + "0 0 0\n1 nan 0\n0 1 0\n3 0 1 2\n", "line 12: a coordinate that is not finite"},
        {ascii + "0 0 0\n1 1e39 0\n0 1 0\n3 0 1 2\n", "line 12: a coordinate that is not finite"},
        {ascii + "0 0 0\n1 x 0\n0 1 0\n3 0 1 2\n", "line 12: a value that is not of type float"},
        {ascii + "0 0 0\n1 0 0\n0 1 0\n256 0 1 2\n", "line 14: a value that is not of type uchar"},
        {ascii + "0 0 0\n1 0 0\n0 1 0\n3 0 1.0 2\n", "line 14: a value that is not of type int"},
        {ascii + "0 0 0\n1 0 0\n0 1 0\n3 0 1\n", "line 14: truncated: 0 of 1 faces"},
        {ascii + "0 0 0\n1 0 0\n", "line 12: truncated: 2 of 3 vertices"},
        {ascii + "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n3 0 1 2\n",
         "line 15: more data than the header declares"},
        {binary + corners.substr(0, 30), "truncated: 2 of 3 vertices"},
        {binary + corners + Integer(3, 1), "truncated: 0 of 1 faces"},
        {binary + corners + Integer(3, 1) + Integer(0, 4) + Integer(1, 4) + Integer(3, 4),
         "face 1: face index 3 is out of range (3 vertices)"},
        {binary + corners + Integer(3, 1) + Integer(0, 4) + Integer(1, 4) + Integer(0xffffffff, 4),
         "face 1: face index -1 is out of range (3 vertices)"},
        {binary + corners + Integer(0, 1), "face 1: a face of fewer than three corners"},
        {binary + corners.substr(0, 16) + Float(std::numeric_limits<float>::infinity()) +
             corners.substr(20) + Integer(3, 1) + Integer(0, 4) + Integer(1, 4) + Integer(2, 4),
         "vertex 2: a coordinate that is not finite"},
        {Header("binary_big_endian",
                "element vertex 3\nproperty float x\nproperty float y\n"
                "property float z\nproperty float nx\nproperty float ny\n"
                "property float nz\n"),
         "truncated: 0 of 3 vertices"},
        {Header("ascii",
                "element vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                "property float nx\nproperty float ny\nproperty float nz\n") +
             "0 0 0 nan 0 0\n",
         "line 12: a normal that is not finite"},
    });
}

// Counts far beyond what the file could hold: a fault, and no room made for them.
TEST(CPlyReader, HeaderCountsLargerThanTheFile) {
    // The count is 2^32 - 1, the largest that passes the header check, so the fault has to come
    // from the data running out.
    const std::string declarations =
        "element vertex 4294967295\nproperty float x\nproperty float y\nproperty float z\n"
        "element face 4294967295\nproperty list uint int vertex_indices\n";
    // The 8 bytes of the first case do not fill a 12-byte vertex, so 0 are counted, while the
    // ASCII line holds one whole vertex. The other two cases put the excess into a list length:
    // 0x7fffffff corners are announced and a single one follows, and 4000000000 fits a uint but
    // not a signed 32-bit integer.
    ExpectFaults({
        {Header("binary_little_endian", declarations) + Float(1) + Float(2),
         "truncated: 0 of 4294967295 vertices"},
        {Header("ascii", declarations) + "1 2 3\n", "line 11: truncated: 1 of 4294967295 vertices"},
        {Header("binary_big_endian",
                "element vertex 0\nproperty float x\nproperty float y\nproperty float z\n"
                "element face 1\nproperty list uint int vertex_indices\n") +
             Integer(0x7fffffff, 4, true) + Integer(0, 4, true),
         "truncated: 0 of 1 faces"},
        {Header("ascii",
                "element vertex 0\nproperty float x\nproperty float y\nproperty float z\n"
                "element face 1\nproperty list uint int vertex_indices\n") +
             "4000000000 1 2 3\n",
         "line 11: truncated: 0 of 1 faces"},
    });
}

}  // namespace
