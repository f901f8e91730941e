// scripts/convert-array-model.py: the OBJ and PLY files it writes read as the arrays say.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/CModelReader.h"
#include "tests/support/CCommandRunner.h"
#include "tests/support/CScratchDirectory.h"

namespace {

// Converts `source` into `folder`/model.obj and model.ply; the runner's own files go elsewhere.
CCommandRunner::SResult Convert(const CScratchDirectory& folder, const std::string& source) {
    // A second scratch directory keeps the runner's files out of `folder`, so that a test can list
    // `folder` and find only its own source and what the converter wrote.
    const CScratchDirectory output;
    const CCommandRunner runner(VEMBLO_PYTHON, folder.GetPath(), output.GetPath());
    // The output is named without an extension; the tests look for model.obj and model.ply beside
    // each other.
    return runner.Run({VEMBLO_CONVERTER, source, folder.PathOf("model")});
}

TEST(ConvertArrayModel, WritesObjAndPlyOfTheSameModel) {
    CScratchDirectory folder;
    const CCommandRunner::SResult result =
        Convert(folder, std::string(VEMBLO_MODEL_DATA_DIR) + "/square.js");
    ASSERT_EQ(result.m_exitCode, 0) << result.m_stderr;
    // Both files are held to the same arrays, corner order included, so the two formats cannot
    // drift apart unnoticed.
    for (const char* name : {"model.obj", "model.ply"}) {
        SMeshData mesh;
        std::string error;
        ASSERT_TRUE(CModelReader::Read(folder.PathOf(name), mesh, error)) << name << ": " << error;
        // The decimals as written, rounded once: 1.00000005960464478 is the float above 1.
        EXPECT_EQ(mesh.m_positions,
                  (std::vector<double>{0, 0, 0, 1, -5, 0, 1, 0x1.000002p+0, 0, 0, 1, 0}))
            << name;
        EXPECT_EQ(mesh.m_triangles, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 3, 2, 1}))
            << name;
    }
}

TEST(ConvertArrayModel, RefusesAnIndexOutOfRangeAndWritesNothing) {
    CScratchDirectory folder;
    const std::string source = folder.PathOf("bad.js");
    // Three positions allow the indices 0 to 2, so the 3 in this cell is the first one out of
    // range.
    ASSERT_TRUE(CScratchDirectory::WriteFile(
        source, "exports.positions=[[0,0,0],[1,0,0],[0,1,0]];\nexports.cells=[[0,1,3]];\n"));
    const CCommandRunner::SResult result = Convert(folder, source);
    EXPECT_NE(result.m_exitCode, 0);
    // The whole of stderr is compared, so any extra output, such as a Python traceback, fails the
    // test.
    EXPECT_EQ(result.m_stderr, "convert-array-model: " + source +
                                   ": a cell of fewer than three corners or out of range\n");
    // The source alone may be left: the refusal has to leave no partly written model behind.
    EXPECT_EQ(folder.ListNames(), (std::vector<std::string>{"bad.js"}));
}

}  // namespace
