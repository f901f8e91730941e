#pragma once

#include <cstddef>
#include <memory>
#include <vector>

class CSceneObject;

/** \brief An ordered list of scene object pointers: added at the head, walked head to tail.
 *
 * It owns nothing; the scene's owner deletes the objects. A copy shares the pointers with the
 * list it was copied from until one of the two changes: each render worker starts from a copy
 * of a scene's list, and a million objects would otherwise be copied once a thread.
 */
class CObjectList {
public:
    void AddHead(CSceneObject* object) { Own().push_back(object); }
    /// Room for `count` more objects, so that adding that many allocates nothing. The room
    /// grows at least twofold, so that many such calls copy the list only a few times.
    void Reserve(std::size_t count) {
        std::vector<CSceneObject*>& items = Own();
        const std::size_t needed = items.size() + count;
        if (needed > items.capacity()) {
            items.reserve(needed > 2 * items.capacity() ? needed : 2 * items.capacity());
        }
    }
    /// Adds the objects of `other` at the head, in the order it added them, as if each were
    /// added here in turn; `other` is left empty. Allocates nothing after Reserve(other's count).
    void AddHeadAll(CObjectList& other) {
        const std::vector<CSceneObject*>& theirs = other.Items();
        std::vector<CSceneObject*>& items = Own();
        items.insert(items.end(), theirs.begin(), theirs.end());
        other.m_items.reset();
    }
    /// Removes and returns the head; the list must not be empty.
    CSceneObject* RemoveHead() {
        std::vector<CSceneObject*>& items = Own();
        CSceneObject* head = items.back();
        items.pop_back();
        return head;
    }

    bool IsEmpty() const { return Items().empty(); }
    std::size_t GetCount() const { return Items().size(); }
    /// The object `index` places from the head (0 is the head); the index must be in range.
    CSceneObject* GetAt(std::size_t index) const {
        const std::vector<CSceneObject*>& items = Items();
        return items[items.size() - 1 - index];
    }
    /// Puts `object` in the place `index` from the head; the index must be in range.
    void SetAt(std::size_t index, CSceneObject* object) {
        std::vector<CSceneObject*>& items = Own();
        items[items.size() - 1 - index] = object;
    }

    // Head to tail. Kept tail first, so that adding at the head is a push at the back.
    auto begin() const { return Items().rbegin(); }
    auto end() const { return Items().rend(); }

private:
    const std::vector<CSceneObject*>& Items() const { return m_items ? *m_items : Empty(); }
    // The pointers to change: made on the first change, copied when another list shares them.
    std::vector<CSceneObject*>& Own();
    static const std::vector<CSceneObject*>& Empty();

    std::shared_ptr<std::vector<CSceneObject*>> m_items;
};
