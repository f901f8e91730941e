#include "scene/CObjectList.h"

std::vector<CSceneObject*>& CObjectList::Own() {
    // A count of one cannot rise meanwhile: only this list holds the pointers then. Lists that
    // share them are only read (workers read their scene's list while one of them copies).
    if (!m_items) {
        m_items = std::make_shared<std::vector<CSceneObject*>>();
    } else if (m_items.use_count() != 1) {
        m_items = std::make_shared<std::vector<CSceneObject*>>(*m_items);
    }
    return *m_items;
}

const std::vector<CSceneObject*>& CObjectList::Empty() {
    static const std::vector<CSceneObject*> empty;
    return empty;
}
