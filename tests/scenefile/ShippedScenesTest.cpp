// Every scene in scenes/: it reads, survives the round trip value for value and picture for
// picture, and the document's own reader finds the same spheres and planes in it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "document/CTeskDoc.h"
#include "platform/CArchive.h"
#include "platform/CDiskFile.h"
#include "platform/CImageDC.h"
#include "platform/CRuntimeClass.h"
#include "render/CBuiltInScene.h"
#include "render/CTracer.h"
#include "scenefile/CSceneReader.h"
#include "scenefile/CSceneWriter.h"
#include "tests/scenefile/SceneExpect.h"
#include "tests/support/CachedModels.h"
#include "tests/support/ImagePixels.h"

namespace {

// The scenes that need nothing but the repository: not those that name the models fetched
// into the cache (see ModelScenesTest).
std::vector<std::string> ShippedScenes() {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(VEMBLO_SCENES_DIR)) {
        if (entry.path().extension() == ".vsc" && !NamesCachedModels(entry.path())) {
            paths.push_back(entry.path().string());
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Only the spheres and planes, in order: what the document's reader knows.
std::string SpheresAndPlanes(const std::string& kinds) {
    std::string kept;
    for (const char kind : kinds) {
        if (kind == 'S' || kind == 'P') {
            kept += kind;
        }
    }
    return kept;
}

std::unique_ptr<CScene> ReadScene(const std::string& path) {
    std::string error;
    auto scene = CSceneReader::ReadFile(path, &error);
    EXPECT_NE(scene, nullptr) << error;
    return scene;
}

// The scene's picture at its own size, on one thread, with the noise sequence started afresh.
std::vector<std::uint8_t> Picture(const CScene& scene) {
    CImageDC image(static_cast<int>(scene.GetWidth()), static_cast<int>(scene.GetHeight()));
    const std::unique_ptr<CScene> worker = scene.MakeWorkerScene();
    worker->SeedNoise(1);
    CTracer tracer(*worker);
    tracer.RenderRegion(1, 1, CRect{0, 0, image.GetWidth(), image.GetHeight()}, &image);
    return Pixels(image);
}

}  // namespace

TEST(ShippedScenes, AllAreThere) {
    std::vector<std::string> names;
    for (const std::string& path : ShippedScenes()) {
        names.push_back(std::filesystem::path(path).filename().string());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"builtin.vsc", "field.vsc", "mirrors.vsc",
                                               "noise.vsc", "triangles.vsc", "wood.vsc"}));
}

TEST(ShippedScenes, BuiltInFileIsTheBuiltInScene) {
    const auto scene = ReadScene(VEMBLO_SCENES_DIR "/builtin.vsc");
    ASSERT_NE(scene, nullptr);
    CScene builtIn;
    CBuiltInScene::Build(builtIn, 200, 320);
    ExpectSameScene(*scene, builtIn);
}

TEST(ShippedScenes, TrianglesIsACubeOfTwelveTriangles) {
    const auto scene = ReadScene(VEMBLO_SCENES_DIR "/triangles.vsc");
    ASSERT_NE(scene, nullptr);
    const std::string kinds = ObjectKinds(scene->GetObjects());
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 'T'), 12);
}

TEST(ShippedScenes, FieldHasAThousandSpheresOnAFloor) {
    const auto scene = ReadScene(VEMBLO_SCENES_DIR "/field.vsc");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(ObjectKinds(scene->GetObjects()), std::string(1000, 'S') + "P");
}

TEST(ShippedScenes, RoundTripKeepsEveryValueAndIsAFixedPoint) {
    for (const std::string& path : ShippedScenes()) {
        SCOPED_TRACE(path);
        const auto scene = ReadScene(path);
        ASSERT_NE(scene, nullptr);
        const std::string printed = CSceneWriter::Write(*scene);
        std::string error;
        const auto again = CSceneReader::Read(printed, "printed", &error);
        ASSERT_NE(again, nullptr) << error;
        ExpectSameScene(*again, *scene);
        EXPECT_EQ(CSceneWriter::Write(*again), printed);
    }
}

TEST(ShippedScenes, RoundTripKeepsThePicture) {
    for (const std::string& path : ShippedScenes()) {
        SCOPED_TRACE(path);
        const auto scene = ReadScene(path);
        ASSERT_NE(scene, nullptr);
        std::string error;
        const auto again = CSceneReader::Read(CSceneWriter::Write(*scene), "printed", &error);
        ASSERT_NE(again, nullptr) << error;
        // A quarter of the size each way keeps the sanitizers' run short: the same view, fewer
        // rays. The built-in file's full picture is compared by the renderer's own tests.
        for (CScene* s : {scene.get(), again.get()}) {
            s->SetSize(s->GetWidth() / 4, s->GetHeight() / 4);
        }
        EXPECT_EQ(Picture(*again), Picture(*scene));
    }
}

TEST(ShippedScenes, ReadInPiecesTheyGiveTheSameScenesAndPictures) {
    for (const std::string& path : ShippedScenes()) {
        SCOPED_TRACE(path);
        std::ifstream file(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
        std::string error;
        const auto whole = CSceneReader::Read(text, path, &error);
        ASSERT_NE(whole, nullptr) << error;
        // A few longer pieces, then a cut at every block that starts a line, whose picture is
        // drawn last (at a quarter of the size each way, as above).
        for (const std::size_t pieceSize : {std::size_t{700}, std::size_t{1}}) {
            const auto pieces = CSceneReader::ReadInPieces(text, path, 3, pieceSize, &error);
            ASSERT_NE(pieces, nullptr) << error;
            ExpectSameScene(*pieces, *whole);
            EXPECT_EQ(CSceneWriter::Write(*pieces), CSceneWriter::Write(*whole));
            if (pieceSize == 1) {
                for (CScene* s : {whole.get(), pieces.get()}) {
                    s->SetSize(s->GetWidth() / 4, s->GetHeight() / 4);
                }
                EXPECT_EQ(Picture(*pieces), Picture(*whole));
            }
        }
    }
}

TEST(ShippedScenes, DocumentReaderFindsTheSameSpheresAndPlanes) {
    const CRuntimeClass* record = CRuntimeClass::FromName("CTeskDoc");
    ASSERT_NE(record, nullptr);
    for (const std::string& path : ShippedScenes()) {
        SCOPED_TRACE(path);
        const auto scene = ReadScene(path);
        ASSERT_NE(scene, nullptr);

        std::unique_ptr<CObject> object(record->CreateObject());
        auto* document = dynamic_cast<CTeskDoc*>(object.get());
        ASSERT_NE(document, nullptr);
        // The document's own default scene stays behind what it loads.
        const std::string before = ObjectKinds(document->GetObjects());
        CDiskFile file;
        ASSERT_TRUE(file.Open(path, CDiskFile::Mode::Read)) << file.GetError();
        CArchive archive(&file, CArchive::Mode::Load);
        document->Serialize(archive);
        ASSERT_FALSE(archive.HasFailed()) << archive.GetFailure();

        EXPECT_EQ(ObjectKinds(document->GetObjects()),
                  SpheresAndPlanes(ObjectKinds(scene->GetObjects())) + before);
    }
}
