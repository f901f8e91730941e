#pragma once

#include <cstddef>
#include <vector>

class CSceneObject;

/** \brief An ordered list of scene object pointers: added at the head, walked head to tail.
 *
 * It owns nothing; the scene's owner deletes the objects.
 */
class CObjectList {
public:
    void AddHead(CSceneObject* object) { m_items.push_back(object); }
    /// Room for `count` more objects, so that adding that many allocates nothing. The room
    /// grows at least twofold, so that many such calls copy the list only a few times.
    void Reserve(std::size_t count) {
        const std::size_t needed = m_items.size() + count;
        if (needed > m_items.capacity()) {
            m_items.reserve(needed > 2 * m_items.capacity() ? needed : 2 * m_items.capacity());
        }
    }
    /// Adds the objects of `other` at the head, in the order it added them, as if each were
    /// added here in turn; `other` is left empty. Allocates nothing after Reserve(other's count).
    void AddHeadAll(CObjectList& other) {
        m_items.insert(m_items.end(), other.m_items.begin(), other.m_items.end());
        other.m_items.clear();
    }
    /// Removes and returns the head; the list must not be empty.
    CSceneObject* RemoveHead() {
        CSceneObject* head = m_items.back();
        m_items.pop_back();
        return head;
    }

    bool IsEmpty() const { return m_items.empty(); }
    std::size_t GetCount() const { return m_items.size(); }
    /// The object `index` places from the head (0 is the head); the index must be in range.
    CSceneObject* GetAt(std::size_t index) const { return m_items[m_items.size() - 1 - index]; }
    /// Puts `object` in the place `index` from the head; the index must be in range.
    void SetAt(std::size_t index, CSceneObject* object) {
        m_items[m_items.size() - 1 - index] = object;
    }

    // Head to tail. Kept tail first, so that adding at the head is a push at the back.
    auto begin() const { return m_items.rbegin(); }
    auto end() const { return m_items.rend(); }

private:
    std::vector<CSceneObject*> m_items;
};
