// A mesh's faces and normals: what is kept, and the normals of smooth shading.

#include "scene/CMeshGeometry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "scene/CMesh.h"
#include "scene/CMeshScan.h"
#include "scene/CTransform.h"

namespace {

using Indices = std::vector<std::uint32_t>;

CVector Unit(double x, double y, double z) {
    CVector v(x, y, z);
    v.Normalise();
    return v;
}

void ExpectVector(const CVector& v, const CVector& expected) {
    EXPECT_EQ(v.GetX(), expected.GetX());
    EXPECT_EQ(v.GetY(), expected.GetY());
    EXPECT_EQ(v.GetZ(), expected.GetZ());
}

// A roof: two faces meeting along the ridge from (0, 1, 0) to (0, 1, 1), each corner its own
// vertex, as a file without shared vertices (STL) gives them.
const std::vector<double> kRoof = {-1, 0, 0, 0, 1, 0, 0, 1, 1,   // the left face
                                   0,  1, 0, 1, 0, 0, 0, 1, 1};  // the right face
const std::vector<std::uint32_t> kRoofFaces = {0, 2, 1, 3, 5, 4};

}  // namespace

TEST(CMeshGeometry, SmoothNormalsSumTheCrossProductsAtEachExactPosition) {
    std::string error;
    const auto roof = CMeshGeometry::Make(kRoof, kRoofFaces, {}, {}, nullptr, true, &error);
    ASSERT_NE(roof, nullptr) << error;
    ASSERT_EQ(roof->GetFaceCount(), 2u);
    // Left face: (B − A) × (C − A) = (1, 1, 1) × (1, 1, 0) = (−1, 1, 0); right face (1, 1, 0).
    ExpectVector(roof->FlatNormal(0), Unit(-1, 1, 0));
    ExpectVector(roof->FlatNormal(1), Unit(1, 1, 0));
    // On the ridge the two sum to (0, 2, 0), though the faces name different vertices there;
    // at the eaves each face's own normal stays.
    ExpectVector(roof->SmoothNormal(0, 0.0, 1.0, 0.0), CVector(0, 1, 0));
    ExpectVector(roof->SmoothNormal(0, 1.0, 0.0, 0.0), Unit(-1, 1, 0));
    // Between: (U·nA + V·nB) + W·nC through Normalise.
    CVector between(-0.5 * 1, 0.5 * 1 + 0.5 * 2, 0);
    between.Normalise();
    ExpectVector(roof->SmoothNormal(0, 0.5, 0.5, 0.0), between);
    // Weights of the other sign (a ray from the other side) give the opposite normal.
    ExpectVector(roof->SmoothNormal(0, 0.0, -2.0, 0.0), CVector(-0.0, -1, -0.0));
}

TEST(CMeshGeometry, FileNormalsAreMappedByTheCofactors) {
    const std::vector<double> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const std::vector<std::uint32_t> faces = {0, 1, 2};
    const std::vector<double> normals = {1, 1, 1};
    const std::vector<std::uint32_t> normalFaces = {0, 0, 0};
    const CTransform scale = CTransform::Scale(2, 3, 4);
    std::string error;
    const auto mesh =
        CMeshGeometry::Make(positions, faces, normals, normalFaces, &scale, true, &error);
    ASSERT_NE(mesh, nullptr) << error;
    ExpectVector(mesh->SmoothNormal(0, 0.2, 0.3, 0.5), Unit(12, 8, 6));
    // Without smooth the file's normals are not used.
    const auto flat =
        CMeshGeometry::Make(positions, faces, normals, normalFaces, &scale, false, &error);
    ExpectVector(flat->SmoothNormal(0, 0.2, 0.3, 0.5), CVector(0, 0, 1));
}

TEST(CMeshGeometry, FacesWithoutAreaAreLeftOutAndBadDataIsRefused) {
    const std::vector<double> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 0, 0};
    std::string error;
    // The second face is a line; the others keep their order.
    const auto mesh = CMeshGeometry::Make(positions, Indices{0, 1, 2, 0, 1, 3, 2, 1, 0}, {}, {},
                                          nullptr, false, &error);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetFaceCount(), 2u);
    EXPECT_EQ(mesh->GetCorner(1, 0), mesh->GetCorner(0, 2));

    EXPECT_EQ(CMeshGeometry::Make(positions, Indices{0, 1, 4}, {}, {}, nullptr, false, &error),
              nullptr);
    EXPECT_EQ(error, "face 1 names vertex 5 of 4");
    const CTransform huge = CTransform::Scale(1e308, 1e308, 1e308);
    EXPECT_EQ(CMeshGeometry::Make(positions, Indices{0, 1, 3}, {}, {}, &huge, false, &error),
              nullptr);
    EXPECT_EQ(error, "vertex 4 is not finite after the transform");
}

namespace {

std::atomic<int> g_nBoxesFound = 0;

// A box from the first corner alone, counted, and slow enough for the other threads to ask
// while it is being worked out.
bool CountedBox(const CMeshGeometry& geometry, double* low, double* high) {
    ++g_nBoxesFound;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double* corner = geometry.GetCorner(0, 0);
    for (int k = 0; k < 3; ++k) {
        low[k] = corner[k] - 1.0;
        high[k] = corner[k] + 1.0;
    }
    return geometry.GetFaceCount() > 1;
}

}  // namespace

TEST(CMeshGeometry, BoxIsWorkedOutOnceWhicheverThreadsAsk) {
    const std::vector<double> positions = {1, 2, 3, 4, 0, 0, 0, 5, 0, 0, 0, 6};
    // A box found, and none: either answer is kept.
    for (const Indices& faces : {Indices{0, 1, 2, 0, 1, 3}, Indices{0, 1, 2}}) {
        std::string error;
        const auto geometry = CMeshGeometry::Make(positions, faces, {}, {}, nullptr, false, &error);
        ASSERT_NE(geometry, nullptr) << error;
        g_nBoxesFound = 0;
        std::vector<std::thread> threads;
        std::vector<int> found(8, -1);
        std::vector<std::vector<double>> boxes(8, std::vector<double>(6, 0.0));
        for (std::size_t i = 0; i < found.size(); ++i) {
            threads.emplace_back([&, i] {
                found[i] = geometry->GetBox(&CountedBox, &boxes[i][0], &boxes[i][3]) ? 1 : 0;
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(g_nBoxesFound.load(), 1);
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i], faces.size() > 3 ? 1 : 0);
            EXPECT_EQ(boxes[i], (std::vector<double>{0, 1, 2, 2, 3, 4}));
        }
    }
}

TEST(CMesh, LaterFaceWinsATieAndNormalsFollowTheFaceFound) {
    // The same square twice, wound both ways: the second pair, later in the file, wins.
    const std::vector<double> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::string error;
    auto geometry =
        CMeshGeometry::Make(positions, Indices{0, 1, 2, 0, 2, 1}, {}, {}, nullptr, false, &error);
    ASSERT_NE(geometry, nullptr);
    CMesh mesh(geometry, std::make_shared<CMeshScan>(geometry), "twice.obj", nullptr, 0);
    EXPECT_EQ(mesh.Intersect(CRay(CVector(0.2, 0.2, -1), CVector(0, 0, 1))), 1.0);
    ExpectVector(mesh.NormalAt(CVector(0.2, 0.2, 0)), CVector(0, 0, -1));
    EXPECT_EQ(mesh.Intersect(CRay(CVector(2, 2, -1), CVector(0, 0, 1))), 0.0);
    EXPECT_TRUE(mesh.KeepsTraceState());
}
