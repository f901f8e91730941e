// Scenes with meshes: model files found from the scene's folder, shared when named alike,
// model faults reported at the file property, and the round trip through the writer.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "scene/CMesh.h"
#include "scene/CTransform.h"
#include "scenefile/CSceneReader.h"
#include "scenefile/CSceneWriter.h"
#include "tests/scenefile/SceneExpect.h"
#include "tests/support/CScratchDirectory.h"

namespace {

// A tetrahedron: four corners, four faces.
const char kTetrahedron[] =
    "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";

// Gives each test its own scratch folder with a tetrahedron model inside. GoogleTest makes a new
// fixture object for each test, so files written by one are not seen by the next.
class MeshScene : public ::testing::Test {
protected:
    MeshScene() {
        // The models folder must exist before the file is written into it. The scene itself goes
        // one level up, so a name such as models/tetra.obj works only if it is looked up from the
        // scene's folder.
        std::filesystem::create_directories(m_folder.PathOf("models"));
        EXPECT_TRUE(
            CScratchDirectory::WriteFile(m_folder.PathOf("models/tetra.obj"), kTetrahedron));
    }
    // The scene `text` written as scene.vsc in the folder and read from there.
    std::unique_ptr<CScene> Read(const std::string& text, std::string* error) const {
        // Each call overwrites the same scene.vsc. A text printed by the writer is therefore read
        // from the same place as the original, and its relative model names still lead to the same
        // files. EXPECT is used because ASSERT cannot return from a function that gives a value.
        EXPECT_TRUE(CScratchDirectory::WriteFile(m_folder.PathOf("scene.vsc"), text));
        return CSceneReader::ReadFile(m_folder.PathOf("scene.vsc"), error);
    }
    // Collects the meshes and passes over other objects. The pointers still belong to the scene's
    // list and are good only as long as the scene is.
    static std::vector<CMesh*> Meshes(const CScene& scene) {
        std::vector<CMesh*> meshes;
        for (CSceneObject* object : scene.GetObjects()) {
            if (auto* mesh = dynamic_cast<CMesh*>(object)) {
                // The list holds the last object of the file first, so inserting at the front
                // turns the order round again: index 0 is the first mesh block.
                meshes.insert(meshes.begin(), mesh);  // file order
            }
        }
        return meshes;
    }
    CScratchDirectory m_folder;
};

}  // namespace

TEST_F(MeshScene, ModelsAreFoundFromTheScenesFolderAndTransformed) {
    std::string error;
    const auto scene =
        Read("light {}\nmesh { file \"models/tetra.obj\" scale 2 translate 1 0 0 }\n", &error);
    ASSERT_NE(scene, nullptr) << error;
    const std::vector<CMesh*> meshes = Meshes(*scene);
    ASSERT_EQ(meshes.size(), 1u);
    const CMeshGeometry& geometry = meshes[0]->GetGeometry();
    ASSERT_EQ(geometry.GetFaceCount(), 4u);
    // The second face's second corner is vertex 2, (1, 0, 0): scaled, then moved.
    const double* corner = geometry.GetCorner(1, 1);
    // Scaled first, 1 * 2 + 1 gives 3; moved first, (1 + 1) * 2 would give 4. The corners are thus
    // stored already transformed.
    EXPECT_EQ(std::vector<double>(corner, corner + 3), (std::vector<double>{3, 0, 0}));
    // The name is kept as the scene wrote it, without the folder in front, so the writer can put
    // it back unchanged.
    EXPECT_EQ(meshes[0]->GetFile(), "models/tetra.obj");
}

// Uses unequal scales and angles, so a swapped pair of steps would give another matrix.
TEST_F(MeshScene, TransformsComposeInTheOrderWritten) {
    std::string error;
    const auto scene = Read(
        "light {}\nmesh { file \"models/tetra.obj\" scale 2 0.5 3 rotate 10 20 30 "
        "translate 1 2 3 scale 7 }\n",
        &error);
    ASSERT_NE(scene, nullptr) << error;
    // The rotation's three turns are multiplied first, then composed like the others.
    const CTransform expected = CTransform::Scale(2, 0.5, 3)
                                    .Then(CTransform::Rotate(0, 10)
                                              .Then(CTransform::Rotate(1, 20))
                                              .Then(CTransform::Rotate(2, 30)))
                                    .Then(CTransform::Translate(1, 2, 3))
                                    .Then(CTransform::Scale(7, 7, 7));
    // The vector is a temporary, but the mesh it points to lives in the scene and outlasts this
    // line.
    const CMesh* mesh = Meshes(*scene)[0];
    ASSERT_TRUE(mesh->HasTransform());
    // All twelve numbers are compared exactly. Floating-point products depend on grouping, so the
    // expected value has to multiply in the same order as the reader, or the last digits could
    // differ. The single number in "scale 7" stands for all three axes.
    EXPECT_EQ(std::vector<double>(mesh->GetTransform().GetMatrix(),
                                  mesh->GetTransform().GetMatrix() + 12),
              std::vector<double>(expected.GetMatrix(), expected.GetMatrix() + 12));
}

// Compares addresses, not contents: sharing means that two meshes refer to one and the same
// geometry object.
TEST_F(MeshScene, MeshesNamingTheSameModelAlikeShareTheirFaces) {
    std::string error;
    const auto scene = Read(
        "light {}\n"
        "mesh { file \"models/tetra.obj\" scale 2 colour 255 0 0 }\n"
        "mesh { file \"models/../models/tetra.obj\" scale 2 colour 0 255 0 }\n"
        "mesh { file \"models/tetra.obj\" scale 3 }\n"
        "mesh { file \"models/tetra.obj\" scale 2 smooth }\n",
        &error);
    ASSERT_NE(scene, nullptr) << error;
    const std::vector<CMesh*> meshes = Meshes(*scene);
    ASSERT_EQ(meshes.size(), 4u);
    // The second name takes a detour through "..", yet leads to the same file, and colour has no
    // part in the geometry. Neither keeps the two from sharing.
    EXPECT_EQ(&meshes[0]->GetGeometry(), &meshes[1]->GetGeometry());
    // A different scale gives different corners, as these are stored transformed, so this mesh
    // needs its own geometry.
    EXPECT_NE(&meshes[0]->GetGeometry(), &meshes[2]->GetGeometry());
    // The same file and scale, but smooth also sets a geometry apart.
    EXPECT_NE(&meshes[0]->GetGeometry(), &meshes[3]->GetGeometry());
}

TEST_F(MeshScene, ModelFaultsAreReportedAtTheFileProperty) {
    // Three vertices and a face that asks for the ninth.
    EXPECT_TRUE(CScratchDirectory::WriteFile(m_folder.PathOf("models/bad.obj"),
                                             "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n"));
    // Well formed, but a vertex alone makes no faces.
    EXPECT_TRUE(CScratchDirectory::WriteFile(m_folder.PathOf("models/empty.obj"), "v 0 0 0\n"));
    struct Case {
        const char* m_file;
        const char* m_problem;
    };
    const Case cases[] = {
        {"models/none.obj", "cannot open: No such file or directory"},
        {"models", "cannot open: Is a directory"},
        {"models/bad.obj", "index"},
        {"models/empty.obj", "no triangles"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_file);
        std::string error;
        const auto scene = Read(
            std::string("light {}\nmesh {\n  smooth\n  file \"") + c.m_file + "\"\n}\n", &error);
        EXPECT_EQ(scene, nullptr);
        const std::string where =
            m_folder.PathOf("scene.vsc") + ":4:8: cannot use model \"" + c.m_file + "\": ";
        EXPECT_EQ(error.substr(0, where.size()), where);
        // The search starts after the prefix, so the path or file name cannot supply the expected
        // words by accident.
        EXPECT_NE(error.find(c.m_problem, where.size()), std::string::npos) << error;
    }
}

// Five transform steps must be written as one matrix whose digits read back to the same bits; the
// triangle adds very large, very small and negative zero coordinates.
TEST_F(MeshScene, TheWriterComposesTheTransformsAndTheRoundTripIsExact) {
    std::string error;
    const auto scene = Read(
        "light {}\n"
        "mesh { file \"models/tetra.obj\" scale 0.1 3 7 rotate 10 20 30 translate 1.5 -2 0.25 "
        "rotate 0 90 0 matrix 1 0.5 0 0 0 1 0 0 0 0 1 0.125 smooth tiles }\n"
        "triangle { vertices 0.1 0.2 0.3 1e-300 -0 7 -4 5.5 1e300 colour 1 2 3 }\n",
        &error);
    ASSERT_NE(scene, nullptr) << error;
    const std::string printed = CSceneWriter::Write(*scene);
    EXPECT_NE(printed.find("    file \"models/tetra.obj\"\n    matrix "), std::string::npos);
    // The separate steps are gone once composed: the scene keeps their product, not the list the
    // file gave.
    EXPECT_EQ(printed.find("rotate"), std::string::npos);
    const auto again = Read(printed, &error);
    ASSERT_NE(again, nullptr) << error;
    ExpectSameScene(*again, *scene);
    EXPECT_EQ(CSceneWriter::Write(*again), printed);
}

TEST_F(MeshScene, QuotedNamesKeepTheirEscapesThroughTheWriter) {
    // The name as it is on disk, after the C++ escapes. In a scene file each quote and backslash
    // needs a backslash in front, while the two UTF-8 bytes of the accented letter stand as they
    // are.
    const std::string name = "models/caf\xc3\xa9 \"quoted\" back\\slash.obj";
    EXPECT_TRUE(CScratchDirectory::WriteFile(m_folder.PathOf(name), kTetrahedron));
    std::string error;
    const auto scene =
        Read("light {}\nmesh { file \"models/caf\xc3\xa9 \\\"quoted\\\" back\\\\slash.obj\" }\n",
             &error);
    ASSERT_NE(scene, nullptr) << error;
    ASSERT_EQ(Meshes(*scene).size(), 1u);
    // The escapes must be undone on reading, or the model would not be found and the name would
    // grow with each save.
    EXPECT_EQ(Meshes(*scene)[0]->GetFile(), name);
    const std::string printed = CSceneWriter::Write(*scene);
    EXPECT_NE(printed.find("file \"models/caf\xc3\xa9 \\\"quoted\\\" back\\\\slash.obj\""),
              std::string::npos);
    const auto again = Read(printed, &error);
    ASSERT_NE(again, nullptr) << error;
    ExpectSameScene(*again, *scene);
}

TEST_F(MeshScene, AScaleReadFromAPipeLooksAheadAcrossItsPieces) {
    // A pipe is read in pieces of 64 KB that end at a line feed; a `scale`'s look-ahead past
    // its first number may need the next piece. Every place of the line feed near the first
    // piece's end must give the scene the whole text gives.
    const std::string model = m_folder.PathOf("models/tetra.obj");
    // In the first tail the scale goes on after the line feed with 3 and 4. In the second a new
    // property follows, so the scale is 2 for all axes. The reader can tell them apart only by
    // looking past the line feed.
    for (const std::string tail : {"scale 2\n3 4 }\n", "scale 2\ntranslate 1 0 0 }\n"}) {
        for (std::size_t shift = 0; shift < 48; ++shift) {
            const std::string head = "light {}\nmesh { file \"" + model + "\" ";
            const std::size_t lineFeed = head.size() + 7;  // after "scale 2"
            // Counting the comment's 3 opening characters and its line feed, the line feed after
            // "scale 2" lands at offset 65516 + shift. The 48 shifts move it from 20 bytes before
            // the 65536 boundary to 27 bytes after it.
            const std::size_t pad = 65536 - 24 + shift - lineFeed;
            const std::string text = "// " + std::string(pad, 'p') + "\n" + head + tail;
            SCOPED_TRACE(std::to_string(shift) + ": " + tail);
            std::string error;
            // The reference: the same text read from memory, where no piece can end.
            const auto whole = CSceneReader::Read(text, m_folder.PathOf("whole.vsc"), &error);
            ASSERT_NE(whole, nullptr) << error;

            int ends[2];
            ASSERT_EQ(pipe(ends), 0);
            // The text is larger than the 64 KB a pipe commonly holds, so writing it all before
            // reading could block for good. The thread uses text by reference, so it must be
            // joined before text goes out of scope.
            std::thread writer([&text, out = ends[1]] {
                std::size_t at = 0;
                while (at < text.size()) {
                    // write may take only a part, so the loop goes on from where it stopped.
                    const ssize_t n = write(out, text.data() + at, text.size() - at);
                    if (n <= 0) {
                        break;
                    }
                    at += static_cast<std::size_t>(n);
                }
                // Closing the writing end is what gives the reader its end of file; otherwise it
                // would wait for more.
                close(out);
            });
            // The stream takes over the descriptor, so the fclose below closes the reading end as
            // well.
            std::FILE* input = fdopen(ends[0], "r");
            ASSERT_NE(input, nullptr);
            const auto piped = CSceneReader::ReadStream(input, "-", &error);
            std::fclose(input);
            writer.join();
            ASSERT_NE(piped, nullptr) << error;
            // Both scenes are compared through their written form, which shows a wrongly read
            // scale in the mesh's matrix.
            EXPECT_EQ(CSceneWriter::Write(*piped), CSceneWriter::Write(*whole));
        }
    }
}
