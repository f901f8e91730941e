// The shipped scenes that draw the cached models (scripts/fetch-models.sh): skipped without
// the cache, else read, whole, and through the writer and back.

#include <gtest/gtest.h>

#include <string>

#include "scene/CMesh.h"
#include "scenefile/CSceneReader.h"
#include "scenefile/CSceneWriter.h"
#include "tests/scenefile/SceneExpect.h"
#include "tests/support/CachedModels.h"

TEST(ModelScenes, DragonAndBunnyReadFromTheCacheAndSurviveTheRoundTrip) {
    if (!HasCachedModels(VEMBLO_SCENES_DIR)) {
        GTEST_SKIP() << "no models cache: run scripts/fetch-models.sh";
    }
    struct Case {
        const char* m_name;
        std::size_t m_nFaces;
    };
    // The dragon has 871,414 faces in its file, of which 108 have no area and
    // are left out.
    for (const Case& c : {Case{"dragon.vsc", 871306}, Case{"bunny.vsc", 3674}}) {
        SCOPED_TRACE(c.m_name);
        const std::string path = std::string(VEMBLO_SCENES_DIR) + "/" + c.m_name;
        EXPECT_TRUE(NamesCachedModels(path));
        std::string error;
        const auto scene = CSceneReader::ReadFile(path, &error);
        ASSERT_NE(scene, nullptr) << error;
        const CMesh* mesh = nullptr;
        for (CSceneObject* object : scene->GetObjects()) {
            if (auto* found = dynamic_cast<CMesh*>(object)) {
                mesh = found;
            }
        }
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetGeometry().GetFaceCount(), c.m_nFaces);
        EXPECT_TRUE(mesh->GetGeometry().IsSmooth());
        // Printed next to the scene, so that the model is found from the same folder.
        const auto again = CSceneReader::Read(CSceneWriter::Write(*scene), path, &error);
        ASSERT_NE(again, nullptr) << error;
        ExpectSameScene(*again, *scene);
    }
}
