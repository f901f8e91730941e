// Boxes of triangles and meshes: a mesh's is its faces' boxes together, the same for every mesh
// object over one shared geometry, and meshes that share their faces build the same hierarchy
// and draw the same picture as meshes that each hold a copy of them.

#include "accel/CTriangleBounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "accel/CBvh.h"
#include "accel/CTriangleBvh.h"
#include "kernel/CColour.h"
#include "kernel/CVector.h"
#include "platform/CImageDC.h"
#include "platform/CRect.h"
#include "render/CScene.h"
#include "render/CTracer.h"
#include "scene/CLight.h"
#include "scene/CMesh.h"
#include "scene/CMeshScan.h"
#include "scene/CSphere.h"
#include "scene/CTransform.h"
#include "scene/CTriangle.h"

namespace {

struct SBox {
    double m_low[3];
    double m_high[3];
};

// The box Find gives, and whether it gave one.
bool FindBox(const CSceneObject& object, SBox* box) {
    return CTriangleBounds::Find(object, box->m_low, box->m_high);
}

void ExpectSameBox(const SBox& box, const SBox& expected) {
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(box.m_low[k], expected.m_low[k]) << "axis " << k;
        EXPECT_EQ(box.m_high[k], expected.m_high[k]) << "axis " << k;
    }
}

// A bumpy sheet of n × n squares, two faces each, turned and moved by `place`; each call makes
// a geometry of its own.
std::shared_ptr<const CMeshGeometry> Sheet(unsigned n, const CTransform& place, double lift = 0.0) {
    std::vector<double> positions;
    std::vector<std::uint32_t> faces;
    for (unsigned i = 0; i <= n; ++i) {
        for (unsigned j = 0; j <= n; ++j) {
            positions.insert(positions.end(), {static_cast<double>(i), static_cast<double>(j),
                                               lift + 0.7 * std::sin(0.9 * i) * std::cos(1.3 * j)});
        }
    }
    const auto at = [n](unsigned i, unsigned j) { return i * (n + 1) + j; };
    for (unsigned i = 0; i < n; ++i) {
        for (unsigned j = 0; j < n; ++j) {
            faces.insert(faces.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            faces.insert(faces.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    }
    std::string error;
    return CMeshGeometry::Make(positions, faces, {}, {}, &place, false, &error);
}

CTransform Place() {
    return CTransform::Scale(3.0, 2.5, 3.0)
        .Then(CTransform::Rotate(0, -60))
        .Then(CTransform::Rotate(1, 20))
        .Then(CTransform::Translate(-12, -6, 40));
}

CMesh* MeshOver(const std::shared_ptr<const CMeshGeometry>& geometry, bool hierarchy) {
    std::shared_ptr<const CMeshSearch> search;
    if (hierarchy) {
        search = std::make_shared<CTriangleBvh>(geometry, 2);
    } else {
        search = std::make_shared<CMeshScan>(geometry);
    }
    return new CMesh(geometry, std::move(search), "sheet.obj", nullptr, 0);
}

}  // namespace

TEST(CTriangleBounds, AMeshsBoxIsItsFacesBoxesTogetherForEveryObjectOverItsFaces) {
    const auto shared = Sheet(10, Place());
    ASSERT_NE(shared, nullptr);
    // Each face as a triangle object of its own: the mesh's box must hold exactly theirs.
    SBox faces{{HUGE_VAL, HUGE_VAL, HUGE_VAL}, {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL}};
    for (std::size_t face = 0; face < shared->GetFaceCount(); ++face) {
        CVector corners[3];
        for (int i = 0; i < 3; ++i) {
            const double* c = shared->GetCorner(face, i);
            corners[i] = CVector(c[0], c[1], c[2]);
        }
        const CTriangle triangle(corners[0], corners[1], corners[2], 0);
        SBox box{};
        ASSERT_TRUE(FindBox(triangle, &box));
        for (int k = 0; k < 3; ++k) {
            faces.m_low[k] = std::min(faces.m_low[k], box.m_low[k]);
            faces.m_high[k] = std::max(faces.m_high[k], box.m_high[k]);
        }
    }
    // Objects over the shared faces, asked in turn and again, and one over a copy of them.
    const std::unique_ptr<CMesh> first(MeshOver(shared, true));
    const std::unique_ptr<CMesh> second(MeshOver(shared, false));
    const std::unique_ptr<CMesh> copy(MeshOver(Sheet(10, Place()), true));
    for (const CMesh* mesh : {first.get(), second.get(), first.get(), copy.get()}) {
        SBox box{};
        ASSERT_TRUE(FindBox(*mesh, &box));
        ExpectSameBox(box, faces);
    }
}

TEST(CTriangleBounds, AMeshWithoutABoxHasNoneForAnyObjectOverItsFaces) {
    struct Case {
        const char* name;
        std::vector<double> positions;
        std::vector<std::uint32_t> faces;
    };
    const Case cases[] = {
        {"a corner beyond the proofs' range", {0, 0, 0, 1, 0, 0, 0, 2e30, 0}, {0, 1, 2}},
        {"no face with an area", {0, 0, 0, 1, 0, 0, 2, 0, 0}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto geometry =
            CMeshGeometry::Make(c.positions, c.faces, {}, {}, nullptr, false, &error);
        ASSERT_NE(geometry, nullptr) << error;
        const std::unique_ptr<CMesh> first(MeshOver(geometry, false));
        const std::unique_ptr<CMesh> second(MeshOver(geometry, false));
        SBox box{};
        EXPECT_FALSE(FindBox(*first, &box));
        EXPECT_FALSE(FindBox(*second, &box));
        EXPECT_FALSE(FindBox(*first, &box));
    }
}

namespace {

// Spheres enough for the hierarchy, and three meshes at three heights, each used twice (with
// other colours): over one geometry a height when `share`, else over copies of its own.
void BuildScene(CScene& scene, bool share) {
    scene.SetSize(96, 64);
    scene.SetCamera(CTracer::BuiltInCamera(96, 64));
    scene.SetBackground(CColour(0.1f, 0.2f, 0.3f));
    auto* light = new CLight(CVector(-60, 80, -40));
    light->SetColour(CColour(1.0f, 1.0f, 1.0f));
    scene.GetLights().push_back(light);
    scene.GetLights().push_back(light);
    for (int i = 0; i < 160; ++i) {
        auto* sphere =
            new CSphere(-40.0 + (i % 16) * 5.0, -20.0 + (i / 16) * 4.0, 60.0 + (i % 7), 1.2, 0);
        sphere->SetColour(CColour(0.8f, 0.3f, 0.2f));
        scene.GetObjects().AddHead(sphere);
    }
    for (const double lift : {0.0, 2.5, 5.0}) {
        const auto geometry = Sheet(8, Place(), lift);
        for (int use = 0; use < 2; ++use) {
            CMesh* mesh = MeshOver(share ? geometry : Sheet(8, Place(), lift), use == 0);
            mesh->SetColour(use == 0 ? CColour(0.2f, 0.9f, 0.3f) : CColour(0.9f, 0.9f, 0.1f));
            mesh->SetMaterial(0.3, 0.7, 1.0, 0.4, 8.0, 0.3);
            scene.GetObjects().AddHead(mesh);
        }
    }
}

std::vector<std::uint8_t> Picture(CScene& scene, const CBvh* bvh) {
    CImageDC image(static_cast<int>(scene.GetWidth()), static_cast<int>(scene.GetHeight()));
    CTracer tracer(scene);
    tracer.SetBvh(bvh);
    tracer.RenderRegion(
        1, 1, CRect{0, 0, static_cast<int>(scene.GetWidth()), static_cast<int>(scene.GetHeight())},
        &image);
    const auto rgb = image.GetRgb();
    return std::vector<std::uint8_t>(rgb.begin(), rgb.end());
}

}  // namespace

TEST(CTriangleBounds, SharedFacesBuildTheSameHierarchyAndPictureAsCopiesOfThem) {
    CScene shared;
    BuildScene(shared, true);
    CScene copies;
    BuildScene(copies, false);
    ASSERT_TRUE(CBvh::IsWorthwhile(shared.GetObjects()));
    for (const unsigned nThreads : {1u, 4u}) {
        SCOPED_TRACE(nThreads);
        const CBvh sharedBvh(shared.GetObjects(), nThreads);
        const CBvh copiesBvh(copies.GetObjects(), nThreads);
        EXPECT_EQ(sharedBvh.GetBoundedCount(), 166u);
        EXPECT_EQ(sharedBvh.GetDigest(), copiesBvh.GetDigest());
        const std::vector<std::uint8_t> plain = Picture(shared, nullptr);
        // Compared whole: a difference in the bytes is all that needs saying.
        EXPECT_TRUE(Picture(shared, &sharedBvh) == plain);
        EXPECT_TRUE(Picture(copies, &copiesBvh) == plain);
    }
}
