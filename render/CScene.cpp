#include "render/CScene.h"

#include <cstddef>

CScene::~CScene() {
    if (m_bBorrowed) {
        return;
    }
    for (CSceneObject* object : m_objects) {
        if (!m_arena.Owns(object)) {
            delete object;
        }
    }
    // The table holds its light more than once; each distinct light goes once.
    for (std::size_t i = 0; i < m_lights.size(); ++i) {
        CLight* light = m_lights[i];
        bool seen = false;
        for (std::size_t j = 0; j < i && !seen; ++j) {
            seen = m_lights[j] == light;
        }
        if (!seen) {
            delete light;
        }
    }
}

std::unique_ptr<CScene> CScene::MakeWorkerScene() const {
    constexpr int kChanging = CSceneObject::PATTERN_WOOD | CSceneObject::PATTERN_NOISE;
    auto worker = std::make_unique<CScene>();
    worker->m_bBorrowed = true;
    worker->m_lights = m_lights;
    worker->m_camera = m_camera;
    worker->m_background = m_background;
    worker->m_nWidth = m_nWidth;
    worker->m_nHeight = m_nHeight;

    // Walked tail to head, so that adding each at the head keeps the order.
    std::vector<CSceneObject*> objects(m_objects.begin(), m_objects.end());
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        CSceneObject* object = *it;
        if (object != nullptr && (object->GetPattern() & kChanging) != 0) {
            worker->m_copies.emplace_back(object->Clone());
            object = worker->m_copies.back().get();
            object->SetRandom(&worker->m_random);
        }
        worker->m_objects.AddHead(object);
    }
    return worker;
}
