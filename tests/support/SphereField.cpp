#include "tests/support/SphereField.h"

#include <algorithm>
#include <random>
#include <vector>

#include "render/CBuiltInScene.h"
#include "scene/CLight.h"
#include "scene/CPlane.h"
#include "scene/CSphere.h"

namespace sphere_field {

namespace {

struct SBall {
    double x;
    double y;
    double z;
    float radius;
};

}  // namespace

// The floor is y = 50, seen from above (smaller y), as in the built-in scene.
void Build(CScene& scene, unsigned count, unsigned seed, unsigned width, unsigned height) {
    std::mt19937 random(seed);
    auto uniform = [&random](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    auto byte = [&random] {
        return static_cast<int>(std::uniform_int_distribution<int>(0, 255)(random));
    };

    std::vector<SBall> balls;
    for (unsigned i = 0; i < count; ++i) {
        balls.push_back({uniform(-70.0, 70.0), uniform(-48.0, 45.0), uniform(-30.0, 120.0),
                         static_cast<float>(uniform(0.5, 9.0))});
    }
    // Ties: a duplicate of every seventh ball, a ball touching every eleventh along x (the
    // centres exactly the sum of the radii apart), and one inside every thirteenth.
    const std::size_t nRandom = balls.size();
    for (std::size_t i = 0; i < nRandom; ++i) {
        const SBall b = balls[i];
        if (i % 7 == 3) {
            balls.push_back(b);
        }
        if (i % 11 == 5) {
            balls.push_back({b.x + static_cast<double>(b.radius) + 2.0, b.y, b.z, 2.0f});
        }
        if (i % 13 == 8) {
            balls.push_back(
                {b.x + 0.25 * static_cast<double>(b.radius), b.y, b.z, 0.5f * b.radius});
        }
    }
    // Shuffled, so that the copies land before and after their originals.
    std::shuffle(balls.begin(), balls.end(), random);

    CObjectList& objects = scene.GetObjects();
    for (std::size_t i = 0; i < balls.size(); ++i) {
        const SBall& b = balls[i];
        // Every few a wood sphere, which each worker copies.
        const int pattern = i % 17 == 2 ? CSceneObject::PATTERN_WOOD : 0;
        auto* sphere = new CSphere(b.x, b.y, b.z, static_cast<double>(b.radius), pattern);
        sphere->SetColour(CColour(byte(), byte(), byte()));
        sphere->SetMaterial(0.2, 0.7, 1.0, 0.6, 40.0, i % 3 == 0 ? 0.0 : 0.4);
        objects.AddHead(sphere);
        if (i == balls.size() / 2) {
            auto* floor = new CPlane(0.0f, 1.0f, 0.0f, -50.0f, CSceneObject::PATTERN_TILES);
            floor->SetColour(CColour(150, 175, 150));
            floor->SetMaterial(0.3, 0.7, 20.0, 0.9, 100.0, 0.5);
            objects.AddHead(floor);
        }
    }

    auto* light = new CLight(CVector(-65.0, -80.0, -60.0));
    light->SetColour(CColour(1.0f, 1.0f, 1.0f));
    scene.GetLights() = {light, light};
    scene.SetBackground(CColour(175, 200, 255));
    scene.SetSize(width, height);
    scene.SetCamera(CBuiltInScene::Camera(width, height));
}

}  // namespace sphere_field
