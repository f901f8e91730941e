/*
 * Fills an empty scene with fixed objects, one light and a camera. Build sets the size and
 * background, creates everything on the heap, then hands the pointers to the scene's lists. Only
 * the camera's proportions depend on the picture size, so Build passes Camera the same width and
 * height as SetSize.
 */
#include "render/CBuiltInScene.h"

#include <cassert>

#include "scene/CPlane.h"
#include "scene/CSphere.h"

void CBuiltInScene::Build(CScene& scene, unsigned width, unsigned height) {
    // A second build would overwrite the light the scene owns.
    assert(scene.GetLights().empty() && scene.GetObjects().IsEmpty());
    scene.SetSize(width, height);
    scene.SetBackground(CColour(175, 200, 255));

    CSphere* sphere1 = new CSphere(30.0f, 0.0f, 0.0f, 25.0f);
    sphere1->SetColour(CColour(220, 100, 100));
    sphere1->SetMaterial(0.3, 0.7, 2.0, 0.9, 50.0, 0.065);

    CSphere* sphere2 = new CSphere(-37.5f, -15.0f, -15.5f, 15.0f);
    sphere2->SetColour(CColour(120, 200, 220));
    sphere2->SetMaterial(0.3, 0.7, 20.0, 0.9, 100.0, 0.75);

    CSphere* sphere3 = new CSphere(5.5f, -42.5f, 5.0f, 17.5f);
    sphere3->SetColour(CColour(229, 220, 0));
    // The highlight exponent really is 0.85: a broad, dull sheen.
    sphere3->SetMaterial(0.9, 0.8, 20.0, 0.9, 0.85, 0.0);

    CSphere* sphere4 = new CSphere(100.5, -4.0, 50.5, 25.0, CSceneObject::PATTERN_WOOD);
    sphere4->SetColour(CColour(229, 220, 0));
    sphere4->SetMaterial(0.3, 0.7, 2.0, 0.9, 50.0, 0.065);

    CPlane* floor = new CPlane(0.0f, 1.0f, 0.0f, -50.0f, CSceneObject::PATTERN_TILES);
    floor->SetColour(CColour(150, 175, 150));
    floor->SetMaterial(0.3, 0.7, 20.0, 0.9, 100.0, 0.65);

    CLight* light = new CLight(CVector(-65.0, 50.0, 100.0));
    light->SetColour(CColour(1.0f, 1.0f, 1.0f));

    // Each at the head: the list runs floor, sphere 4, 3, 2, 1.
    CObjectList& objects = scene.GetObjects();
    // The order decides ties: CBvh::FindNearest replaces a hit at equal distance only by an object
    // nearer the head, so the floor wins over a sphere.
    objects.AddHead(sphere1);
    objects.AddHead(sphere2);
    objects.AddHead(sphere3);
    objects.AddHead(sphere4);
    objects.AddHead(floor);

    // The one light twice: shading visits all entries but the last.
    std::vector<CLight*>& lights = scene.GetLights();
    // Both entries end up holding the same pointer, so code that frees the lights must not delete
    // once per entry.
    lights.resize(1);
    lights[0] = light;
    lights.push_back(light);

    scene.SetCamera(Camera(width, height));
}

CCamera CBuiltInScene::Camera(unsigned width, unsigned height) {
    // The casts keep the fraction: 240 × 320 gives 0.75, where unsigned division would give 0. A
    // zero height would make the result infinite or NaN.
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    // Widening -0.05f keeps its single-precision value, which differs slightly from the double
    // -0.05.
    return CCamera(CVector(0.0, static_cast<double>(-0.05f), 1.0), CVector(0.0, -5.0, -110.0),
                   CVector(1.0, 0.0, 0.0), CVector(0.0, static_cast<double>(aspect), 0.0));
}
