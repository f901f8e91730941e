// The model reader: files, gzip, telling the formats apart, and the real models when fetched.

#include "model/CModelReader.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/model/ModelBytes.h"
#include "tests/support/CScratchDirectory.h"

namespace {

const std::string kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

TEST(CModelReader, ReadsAFile) {
    CScratchDirectory folder;
    const std::string path = folder.PathOf("model.whatever");
    ASSERT_TRUE(CScratchDirectory::WriteFile(path, kTriangle));
    SMeshData mesh;
    std::string error;
    ASSERT_TRUE(CModelReader::Read(path, mesh, error)) << error;
    EXPECT_EQ(mesh.m_triangles, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(mesh.m_positions.size(), 9U);
}

TEST(CModelReader, FilesThatCannotBeRead) {
    CScratchDirectory folder;
    SMeshData mesh;
    mesh.m_triangles = {7, 7, 7};
    std::string error;
    EXPECT_FALSE(CModelReader::Read(folder.PathOf("missing.obj"), mesh, error));
    EXPECT_EQ(error, "cannot open: No such file or directory");
    EXPECT_TRUE(mesh.m_triangles.empty());
    EXPECT_FALSE(CModelReader::Read(folder.GetPath(), mesh, error));
    EXPECT_EQ(error, "cannot read: Is a directory");
}

TEST(CModelReader, InflatesGzipWhateverTheName) {
    CScratchDirectory folder;
    const std::string path = folder.PathOf("model.obj");
    ASSERT_TRUE(CScratchDirectory::WriteFile(path, ModelBytes::Gzip(kTriangle)));
    SMeshData mesh;
    std::string error;
    ASSERT_TRUE(CModelReader::Read(path, mesh, error)) << error;
    EXPECT_EQ(mesh.m_triangles, (std::vector<std::uint32_t>{0, 1, 2}));

    // Members one after another, as concatenated files are, read as one text.
    const std::string twoMembers =
        ModelBytes::Gzip("v 0 0 0\nv 1 0 0\n") + ModelBytes::Gzip("v 0 1 0\nf 1 2 3\n");
    ASSERT_TRUE(CModelReader::ReadBytes(twoMembers, mesh, error)) << error;
    EXPECT_EQ(mesh.m_positions, (std::vector<double>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
}

TEST(CModelReader, FaultsOfGzipAndOfUnknownBytes) {
    const std::string gzip = ModelBytes::Gzip(kTriangle);
    std::string corrupt = gzip;
    corrupt[12] = static_cast<char>(corrupt[12] ^ 0x55);
    std::string badSum = gzip;
    badSum[badSum.size() - 6] = static_cast<char>(badSum[badSum.size() - 6] ^ 1);
    struct SCase {
        const char* m_name;
        std::string m_bytes;
        const char* m_error;
    };
    const SCase cases[] = {
        {"truncated gzip", gzip.substr(0, gzip.size() - 5), "truncated gzip data"},
        {"the magic bytes alone", "\x1f\x8b", "truncated gzip data"},
        {"corrupt gzip", corrupt, nullptr},
        {"a wrong check sum", badSum, "malformed gzip data: incorrect data check"},
        {"trailing bytes", gzip + "xyz", "malformed gzip data: bytes after the compressed stream"},
        {"empty", "", "not a model in OBJ, PLY or STL form"},
        {"a picture", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
         "not a model in OBJ, PLY or STL form"},
        {"prose", "Dear reader,\nthis is not a model.\n", "not a model in OBJ, PLY or STL form"},
        {"gzip in gzip", ModelBytes::Gzip(gzip), "not a model in OBJ, PLY or STL form"},
    };
    for (const SCase& c : cases) {
        SMeshData mesh;
        std::string error;
        EXPECT_FALSE(CModelReader::ReadBytes(c.m_bytes, mesh, error)) << c.m_name;
        if (c.m_error != nullptr) {
            EXPECT_EQ(error, c.m_error) << c.m_name;
        } else {
            EXPECT_EQ(error.rfind("malformed gzip data: ", 0), 0U) << c.m_name << ": " << error;
        }
        EXPECT_TRUE(mesh.m_positions.empty() && mesh.m_triangles.empty()) << c.m_name;
    }
}

}  // namespace
