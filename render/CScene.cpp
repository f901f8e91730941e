#include "render/CScene.h"

#include <algorithm>
#include <cstddef>
#include <functional>

CScene::~CScene() {
    if (m_bBorrowed) {
        return;
    }
    for (CSceneObject* object : m_objects) {
        if (!m_arena.Owns(object)) {
            delete object;
        }
    }
    // The table holds its light more than once; each distinct light goes once. Sorted, the
    // repeats lie side by side: n log n in the table's length, however many lights a file has,
    // and nothing allocated, as nothing may be here (a failure could not be reported).
    std::sort(m_lights.begin(), m_lights.end(), std::less<CLight*>());
    const CLight* previous = nullptr;
    for (CLight* light : m_lights) {
        if (light != previous) {
            delete light;
        }
        previous = light;
    }
}

void CScene::Adopt(CScene& piece) {
    // Room first: after it nothing below allocates, so nothing is owned twice or lost.
    // The table grows at least twofold, so that adopting many pieces copies it only a few
    // times.
    const std::size_t lights = m_lights.size() + piece.m_lights.size();
    if (lights > m_lights.capacity()) {
        m_lights.reserve(std::max(lights, 2 * m_lights.capacity()));
    }
    m_objects.Reserve(piece.m_objects.GetCount());
    m_arena.Adopt(piece.m_arena);
    m_objects.AddHeadAll(piece.m_objects);
    m_lights.insert(m_lights.end(), piece.m_lights.begin(), piece.m_lights.end());
    piece.m_lights.clear();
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
