#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "scene/CSceneObject.h"

/** \brief Storage for many scene objects side by side, in the order they are made.
 *
 * A scene read from a file may hold a hundred thousand spheres; each made on its own is
 * scattered over the heap, and a ray bouncing between them then waits on a page walk for
 * nearly every one. Made here, they fill a few large blocks that ask for large pages. The
 * arena owns what it makes and destroys it with itself, last made first.
 */
class CObjectArena {
public:
    CObjectArena() = default;
    CObjectArena(const CObjectArena&) = delete;
    CObjectArena& operator=(const CObjectArena&) = delete;
    ~CObjectArena();

    /// A new T made from `args`, owned by the arena; never null (a failed allocation throws).
    template <class T, class... Args>
    T* Make(Args&&... args) {
        void* place = Allocate(sizeof(T), alignof(T));
        // Its entry first, so that a made object is always held; one that failed to be made
        // leaves a null entry.
        m_objects.push_back(nullptr);
        T* object = new (place) T(std::forward<Args>(args)...);
        m_objects.back() = object;
        return object;
    }

    /// Takes over what `other` made, as if made here after what this arena made; `other` is
    /// left empty. Nothing is taken when memory runs out (std::bad_alloc).
    void Adopt(CObjectArena& other);

    /// Whether `object` is one this arena made.
    bool Owns(const CSceneObject* object) const;
    /// The number of objects made.
    std::size_t GetCount() const { return m_objects.size(); }

private:
    // Room for `size` bytes aligned to `alignment` and to a cache line, so that no object
    // straddles more lines than its size needs.
    void* Allocate(std::size_t size, std::size_t alignment);

    struct SBlockFree {
        void operator()(std::byte* block) const;
    };
    using Block = std::unique_ptr<std::byte, SBlockFree>;
    std::vector<Block> m_blocks;
    // Where the blocks start, in increasing order.
    std::vector<std::uintptr_t> m_starts;
    std::size_t m_nUsed = 0;
    std::vector<CSceneObject*> m_objects;
};
