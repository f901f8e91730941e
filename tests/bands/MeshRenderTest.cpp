// Pictures of meshes and triangles: the same bytes on any number of threads, with the mesh's
// hierarchy or its plain scan, with or without the spheres' hierarchy; ties with the other
// objects of the list go by the list's order.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "accel/CBvh.h"
#include "accel/CTriangleBvh.h"
#include "bands/CBandRenderer.h"
#include "platform/CImageDC.h"
#include "render/CBuiltInScene.h"
#include "render/CScene.h"
#include "render/CTracer.h"
#include "scene/CLight.h"
#include "scene/CMesh.h"
#include "scene/CMeshScan.h"
#include "scene/CPlane.h"
#include "scene/CSphere.h"
#include "scene/CTransform.h"
#include "scene/CTriangle.h"
#include "tests/support/BandedBall.h"
#include "tests/support/ImagePixels.h"

namespace {

// The ball of bands, turned so that its corners round.
std::shared_ptr<const CMeshGeometry> Ball(unsigned bands, bool smooth) {
    const CTransform place = CTransform::Scale(30, 24, 30)
                                 .Then(CTransform::Rotate(0, 25))
                                 .Then(CTransform::Translate(-20, 20, 40));
    return banded_ball::Make(bands, smooth, place, false);
}

enum class ESearch { kScan, kHierarchy };

// Spheres on a tiled floor, two triangles, and two smooth and flat balls of triangles, one of
// them a mirror, whose faces are searched as `search` says.
std::unique_ptr<CScene> MixedScene(ESearch search) {
    auto scene = std::make_unique<CScene>();
    CBuiltInScene::Build(*scene, 80, 128);
    for (const bool smooth : {true, false}) {
        const auto geometry = Ball(smooth ? 24 : 10, smooth);
        std::shared_ptr<const CMeshSearch> finder;
        if (search == ESearch::kScan) {
            finder = std::make_shared<CMeshScan>(geometry);
        } else {
            finder = std::make_shared<CTriangleBvh>(geometry, 3);
        }
        auto* mesh = new CMesh(geometry, finder, "ball.obj", nullptr, 0);
        mesh->SetColour(smooth ? CColour(220, 120, 60) : CColour(60, 60, 70));
        mesh->SetMaterial(0.3, 0.7, 2, 0.9, 50, smooth ? 0.1 : 0.7);
        scene->GetObjects().AddHead(mesh);
    }
    auto* triangle =
        new CTriangle(CVector(-60, 50, 80), CVector(60, 50, 80), CVector(0, -40, 90), 0);
    triangle->SetColour(CColour(100, 200, 100));
    triangle->SetMaterial(0.3, 0.7, 2, 0.9, 50, 0.4);
    scene->GetObjects().AddHead(triangle);
    return scene;
}

std::vector<std::uint8_t> Render(const CScene& scene, unsigned threads,
                                 CBandRenderer::EAcceleration acceleration) {
    CImageDC image(static_cast<int>(scene.GetWidth()), static_cast<int>(scene.GetHeight()));
    CBandRenderer renderer(threads, 1, 1, &scene);
    renderer.SetAcceleration(acceleration);
    renderer.Render(image);
    return Pixels(image);
}

}  // namespace

TEST(MeshRender, PicturesAreTheSameOnEveryPathAndAnyNumberOfThreads) {
    using EAcceleration = CBandRenderer::EAcceleration;
    const auto reference = MixedScene(ESearch::kScan);
    const std::vector<std::uint8_t> expected = Render(*reference, 1, EAcceleration::kNever);
    const auto scene = MixedScene(ESearch::kHierarchy);
    for (const unsigned threads : {1u, 7u}) {
        for (const EAcceleration acceleration : {EAcceleration::kNever, EAcceleration::kAlways}) {
            SCOPED_TRACE(threads);
            EXPECT_EQ(Render(*scene, threads, acceleration), expected);
        }
    }
    EXPECT_EQ(Render(*reference, 7, EAcceleration::kAlways), expected);
}

TEST(MeshRender, TiesWithOtherObjectsGoToTheLaterInTheFile) {
    // A triangle lying exactly on a mesh face: the object nearer the list's head (the later in
    // the file) wins, whichever kind it is.
    const std::vector<double> positions = {0, 0, 0, 10, 0, 0, 0, 10, 0};
    std::string error;
    const auto geometry = CMeshGeometry::Make(positions, std::vector<std::uint32_t>{0, 1, 2}, {},
                                              {}, nullptr, false, &error);
    for (const bool meshLater : {false, true}) {
        CScene scene;
        CBuiltInScene::Build(scene, 8, 8);
        auto* mesh =
            new CMesh(geometry, std::make_shared<CMeshScan>(geometry), "t.obj", nullptr, 0);
        auto* triangle = new CTriangle(CVector(0, 0, 0), CVector(10, 0, 0), CVector(0, 10, 0), 0);
        scene.GetObjects().AddHead(meshLater ? static_cast<CSceneObject*>(triangle) : mesh);
        scene.GetObjects().AddHead(meshLater ? static_cast<CSceneObject*>(mesh) : triangle);
        CTracer tracer(scene);
        double distance = 0.0;
        CSceneObject* hit =
            tracer.FindNearest(CRay(CVector(1, 1, -5), CVector(0, 0, 1)), &distance);
        EXPECT_EQ(distance, 5.0);
        EXPECT_EQ(hit, meshLater ? static_cast<CSceneObject*>(mesh) : triangle);
    }
}

TEST(MeshRender, ManyTrianglesAndAMeshUsedTwiceDrawTheSameThroughTheSceneHierarchy) {
    // Enough bounded objects for the scene's hierarchy to be built on its own: loose triangles
    // in rows, with a copy of every fifth so that ties sit in its leaves, and one ball of faces
    // used by two meshes that lie on each other, so that every face ties, over the built-in
    // spheres and floor.
    using EAcceleration = CBandRenderer::EAcceleration;
    CScene scene;
    CBuiltInScene::Build(scene, 96, 120);
    const auto ball = Ball(12, true);
    for (const double lift : {0.0, 1.0}) {
        const auto search = std::make_shared<CTriangleBvh>(ball, 2);
        auto* mesh = new CMesh(ball, search, "ball.obj", nullptr, 0);
        mesh->SetColour(CColour(200, static_cast<int>(90 + 100 * lift), 160));
        mesh->SetMaterial(0.3, 0.7, 2, 0.9, 50, 0.3 * lift);
        scene.GetObjects().AddHead(mesh);
    }
    for (int i = 0; i < 400; ++i) {
        const double x = -70.0 + 7.0 * (i % 20);
        const double y = -40.0 + 5.0 * (i / 20);
        const CVector a(x, y, 60.0 + (i % 7));
        const CVector b(x + 6.0, y + 1.0, 62.0);
        const CVector c(x + 2.0, y + 5.0, 58.0 + (i % 3));
        for (int copy = 0; copy < (i % 5 == 0 ? 2 : 1); ++copy) {
            auto* triangle = new CTriangle(a, b, c, i % 9 == 0 ? CSceneObject::PATTERN_TILES : 0);
            triangle->SetColour(CColour(40 + i % 200, 160, copy * 200));
            triangle->SetMaterial(0.3, 0.7, 2, 0.9, 50, i % 4 == 0 ? 0.5 : 0.0);
            scene.GetObjects().AddHead(triangle);
        }
    }
    ASSERT_TRUE(CBvh::IsWorthwhile(scene.GetObjects()));
    const std::vector<std::uint8_t> expected = Render(scene, 1, EAcceleration::kNever);
    for (const unsigned threads : {1u, 2u, 5u, 8u}) {
        SCOPED_TRACE(threads);
        EXPECT_EQ(Render(scene, threads, EAcceleration::kAuto), expected);
    }
}
