#include "render/CScene.h"

#include <cstddef>
#include <unordered_set>

CScene::~CScene() {
    if (m_bBorrowed) {
        return;
    }
    for (CSceneObject* object : m_objects) {
        if (!m_arena.Owns(object)) {
            delete object;
        }
    }
    // The table holds its light more than once; each distinct light goes once. A set of those
    // already deleted keeps this linear in the table's length, however many lights a file has.
    std::unordered_set<const CLight*> deleted;
    deleted.reserve(m_lights.size());
    for (CLight* light : m_lights) {
        if (deleted.insert(light).second) {
            delete light;
        }
    }
}

std::unique_ptr<CScene> CScene::MakeWorkerScene() const {
    auto worker = std::make_unique<CScene>();
    worker->m_bBorrowed = true;
    worker->m_lights = m_lights;
    worker->m_camera = m_camera;
    worker->m_background = m_background;
    worker->m_nWidth = m_nWidth;
    worker->m_nHeight = m_nHeight;

    // The same places first, shared with this scene's list until the first copy replaces one:
    // a scene with none keeps a single list of its objects, however many workers it has.
    worker->m_objects = m_objects;
    for (std::size_t index = 0; index < m_objects.GetCount(); ++index) {
        const CSceneObject* object = m_objects.GetAt(index);
        if (object != nullptr && object->KeepsTraceState()) {
            worker->m_copies.emplace_back(object->Clone());
            CSceneObject* copy = worker->m_copies.back().get();
            copy->SetRandom(&worker->m_random);
            worker->m_objects.SetAt(index, copy);
        }
    }
    return worker;
}
