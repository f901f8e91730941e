#include "render/CScene.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <typeinfo>
#include <vector>

#include "render/CBuiltInScene.h"
#include "scene/CPlane.h"
#include "scene/CSphere.h"

namespace {

// Counts its deletions, to show who deletes what.
class CCountedSphere : public CSphere {
public:
    // The counter belongs to the test and must outlive each sphere, copies included, because the
    // destructor writes to it.
    CCountedSphere(int pattern, int* deletions)
        : CSphere(0.0, 0.0, 0.0, 1.0, pattern), m_deletions(deletions) {}
    ~CCountedSphere() override { ++*m_deletions; }
    // The copy shares the counter, so a worker's deletions are counted together with the
    // originals'.
    CCountedSphere* Clone() const override { return new CCountedSphere(*this); }

private:
    CCountedSphere(const CCountedSphere&) = default;
    int* m_deletions;
};

// Counts its deletions too.
class CCountedLight : public CLight {
public:
    explicit CCountedLight(int* deletions) : m_deletions(deletions) {}
    ~CCountedLight() override { ++*m_deletions; }

private:
    int* m_deletions;
};

std::vector<CSceneObject*> Objects(const CScene& scene) {
    return {scene.GetObjects().begin(), scene.GetObjects().end()};
}

}  // namespace

TEST(CScene, DeletesEachObjectAndEachDistinctLightOnce) {
    int objectDeletions = 0;
    {
        CScene scene;
        scene.GetObjects().AddHead(new CCountedSphere(0, &objectDeletions));
        scene.GetObjects().AddHead(
            new CCountedSphere(CSceneObject::PATTERN_WOOD, &objectDeletions));
        CLight* first = new CLight();
        CLight* second = new CLight();
        // A null entry and repeats: deleting once per entry would free both lights twice.
        scene.GetLights() = {first, nullptr, second, first, second};
    }
    EXPECT_EQ(objectDeletions, 2);  // LeakSanitizer and the sanitizers check the lights.
}

TEST(CScene, AMillionLightsGoOnceEachAndQuickly) {
    // Each light twice, as the readers store the first one, and a null among them: a scan of
    // the table for each light would take minutes here.
    constexpr int kLights = 1000000;
    int deletions = 0;
    const auto start = std::chrono::steady_clock::now();
    {
        CScene scene;
        std::vector<CLight*>& lights = scene.GetLights();
        for (int i = 0; i < kLights; ++i) {
            lights.push_back(new CCountedLight(&deletions));
        }
        lights.push_back(nullptr);
        for (int i = 0; i < kLights; ++i) {
            lights.push_back(lights[static_cast<std::size_t>(i)]);
        }
    }
    EXPECT_EQ(deletions, kLights);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(CScene, ArenaObjectsAreDestroyedOnceBesideHeapOnesInTheList) {
    // Enough for several of the arena's blocks, a worker's copies of some, an object the list
    // never held, and heap objects between them: each goes exactly once (the sanitizers check
    // that none is freed the wrong way).
    constexpr int kMade = 20000;
    int deletions = 0;
    {
        CScene scene;
        CObjectArena& arena = scene.GetArena();
        std::vector<CSceneObject*> made;
        for (int i = 0; i < kMade; ++i) {
            const int pattern = i % 1000 == 0 ? CSceneObject::PATTERN_WOOD : 0;
            made.push_back(arena.Make<CCountedSphere>(pattern, &deletions));
            scene.GetObjects().AddHead(made.back());
            if (i % 5000 == 0) {
                scene.GetObjects().AddHead(new CCountedSphere(0, &deletions));
            }
        }
        arena.Make<CCountedSphere>(0, &deletions);
        EXPECT_EQ(arena.GetCount(), static_cast<std::size_t>(kMade) + 1);
        for (CSceneObject* object : made) {
            ASSERT_TRUE(arena.Owns(object));
            // Each spans no more cache lines than its size needs.
            constexpr std::size_t kSize = sizeof(CCountedSphere);
            EXPECT_LE(reinterpret_cast<std::uintptr_t>(object) % 64 + kSize,
                      (kSize + 63) / 64 * 64);
        }
        CCountedSphere heap(0, &deletions);
        EXPECT_FALSE(arena.Owns(&heap));
        {
            const auto worker = scene.MakeWorkerScene();
            const std::vector<CSceneObject*> copied = Objects(*worker);
            ASSERT_EQ(copied.size(), scene.GetObjects().GetCount());
            for (std::size_t i = 0; i < copied.size(); ++i) {
                const CSceneObject* original = scene.GetObjects().GetAt(i);
                EXPECT_EQ(copied[i] == original,
                          (original->GetPattern() & CSceneObject::PATTERN_WOOD) == 0);
            }
        }
        EXPECT_EQ(deletions, kMade / 1000);
    }
    EXPECT_EQ(deletions, kMade / 1000 + kMade + 1 + kMade / 5000 + 1);
}

TEST(CScene, AdoptingAPieceAppendsItsObjectsAndLightsInOrderAndOwnsThemOnce) {
    // As a scene read in pieces is joined: the objects and lights of each piece after those
    // before it, its arena's objects owned by the joined arena (several blocks of them), heap
    // objects still deleted once, and the piece left empty.
    constexpr int kPerPiece = 12000;
    int deletions = 0;
    int lightDeletions = 0;
    {
        CScene joined;
        std::vector<CSceneObject*> expected;
        std::vector<CLight*> lights;
        for (int piece = 0; piece < 3; ++piece) {
            CScene part;
            for (int i = 0; i < kPerPiece; ++i) {
                CSceneObject* object = i % 4000 == 0
                                           ? new CCountedSphere(0, &deletions)
                                           : part.GetArena().Make<CCountedSphere>(0, &deletions);
                part.GetObjects().AddHead(object);
                expected.insert(expected.begin(), object);
            }
            part.GetLights().push_back(new CCountedLight(&lightDeletions));
            lights.push_back(part.GetLights().back());
            joined.Adopt(part);
            EXPECT_TRUE(part.GetObjects().IsEmpty());
            EXPECT_TRUE(part.GetLights().empty());
            EXPECT_EQ(part.GetArena().GetCount(), 0u);
        }
        EXPECT_EQ(Objects(joined), expected);
        EXPECT_EQ(joined.GetLights(), lights);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(joined.GetArena().Owns(expected[i]), i % 4000 != 3999) << i;
        }
        EXPECT_EQ(deletions, 0);
    }
    EXPECT_EQ(deletions, 3 * kPerPiece);
    EXPECT_EQ(lightDeletions, 3);
}

TEST(CScene, WorkerCopiesOnlyWhatItsPatternsChangeAndKeepsTheOrder) {
    int deletions = 0;
    CScene scene;
    CBuiltInScene::Build(scene, 200, 320);
    scene.GetObjects().AddHead(new CCountedSphere(CSceneObject::PATTERN_NOISE, &deletions));
    scene.GetObjects().AddHead(new CCountedSphere(CSceneObject::PATTERN_TILES, &deletions));
    const std::vector<CSceneObject*> original = Objects(scene);
    {
        const auto worker = scene.MakeWorkerScene();
        const std::vector<CSceneObject*> copied = Objects(*worker);
        ASSERT_EQ(copied.size(), original.size());
        for (std::size_t i = 0; i < copied.size(); ++i) {
            const int changing = original[i]->GetPattern() &
                                 (CSceneObject::PATTERN_WOOD | CSceneObject::PATTERN_NOISE);
            EXPECT_EQ(copied[i] == original[i], changing == 0) << "object " << i;
            EXPECT_EQ(copied[i]->GetPattern(), original[i]->GetPattern());
            // Named first: typeid of a call's result would evaluate the call.
            const CSceneObject& copy = *copied[i];
            const CSceneObject& source = *original[i];
            EXPECT_EQ(typeid(copy), typeid(source));
        }
        EXPECT_EQ(worker->GetLights(), scene.GetLights());
        EXPECT_EQ(worker->GetWidth(), 200u);
        EXPECT_EQ(worker->GetHeight(), 320u);
        EXPECT_EQ(worker->GetBackground().GetColorRef(), scene.GetBackground().GetColorRef());
    }
    // The worker deleted its copy of the noise sphere, and nothing it borrowed.
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(Objects(scene), original);
}

TEST(CScene, WorkersShareTheListOfASceneTheyCopyNothingOf) {
    // Only a copy of an object gives a worker a list of its own: a million plain spheres are
    // one list, not one a thread.
    int deletions = 0;
    CScene scene;
    for (const int pattern : {0, CSceneObject::PATTERN_TILES, 0}) {
        scene.GetObjects().AddHead(new CCountedSphere(pattern, &deletions));
    }
    const auto first = scene.MakeWorkerScene();
    const auto second = scene.MakeWorkerScene();
    EXPECT_EQ(&*first->GetObjects().begin(), &*scene.GetObjects().begin());
    EXPECT_EQ(&*second->GetObjects().begin(), &*scene.GetObjects().begin());
    EXPECT_EQ(Objects(*first), Objects(scene));

    scene.GetObjects().AddHead(new CCountedSphere(CSceneObject::PATTERN_WOOD, &deletions));
    const auto third = scene.MakeWorkerScene();
    EXPECT_NE(&*third->GetObjects().begin(), &*scene.GetObjects().begin());
    EXPECT_NE(third->GetObjects().GetAt(0), scene.GetObjects().GetAt(0));
    // The earlier workers keep the list they started with.
    EXPECT_EQ(first->GetObjects().GetCount(), 3u);
}
