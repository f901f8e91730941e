#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <numeric>
#include <utility>
#include <vector>

#include "scene/CSceneObject.h"

/** \brief Storage for many scene objects side by side, in the order they are made.
 *
 * A scene read from a file may hold a hundred thousand spheres; each made on its own is
 * scattered over the heap, and a ray bouncing between them then waits on a page walk for
 * nearly every one. Made here, they fill a few large blocks that ask for large pages. The
 * arena owns what it makes and destroys it with itself, last made first. It keeps no pointer
 * per object: objects of one kind made one after another lie at even steps, and a run of them
 * is held as its first place, its step and its length.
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
        constexpr std::size_t step = Step(sizeof(T), alignof(T));
        void* place = Allocate(sizeof(T), Placement(step, alignof(T)));
        // Room for a new run first, so that a made object is always held: nothing after its
        // construction can fail. One that failed to be made leaves only its place unused.
        ReserveRun();
        T* object = new (place) T(std::forward<Args>(args)...);
        Hold(place, step, &DestroyAs<T>);
        return object;
    }

    /// Takes over what `other` made, as if made here after what this arena made; `other` is
    /// left empty. Nothing is taken when memory runs out (std::bad_alloc).
    void Adopt(CObjectArena& other);

    /// Gives the system back the pages of the last block that no object has reached yet;
    /// objects made later take them again. On large pages the first object in a block backs
    /// all of it, so an arena that is done (a piece of a scene read in many) calls this.
    void Trim();

    /// Whether `object` is one this arena made.
    bool Owns(const CSceneObject* object) const;
    /// The number of objects made.
    std::size_t GetCount() const { return m_nObjects; }

private:
    using DestroyFunction = void (*)(std::byte*);
    template <class T>
    static void DestroyAs(std::byte* place) {
        std::launder(reinterpret_cast<T*>(place))->~T();
    }
    // Objects made one after another with the same destructor, each `m_nStep` bytes past the
    // one before.
    struct SRun {
        std::byte* m_first;
        std::size_t m_nStep;
        std::size_t m_nCount;
        DestroyFunction m_destroy;
    };

    static constexpr std::size_t kLine = 64;
    // How far apart two objects of `size` bytes aligned to `alignment` lie in a block: the
    // least step at which, placed as Placement says, none straddles more cache lines than its
    // size needs. Objects placed at multiples of g = gcd(step, line) start at most line − g
    // into a line, which leaves room for `size` in as few lines as it takes. A sphere of 72
    // bytes so takes 72, where a whole number of lines would take 128.
    static constexpr std::size_t Step(std::size_t size, std::size_t alignment) {
        const std::size_t lines = (size + kLine - 1) / kLine;
        std::size_t step = (size + alignment - 1) / alignment * alignment;
        while (kLine - std::gcd(step, kLine) + size > lines * kLine) {
            step += alignment;
        }
        return step;
    }
    // Where objects that lie `step` apart start: at multiples of gcd(step, line), or of their
    // own alignment when it is wider than a line. The step is a multiple of both.
    static constexpr std::size_t Placement(std::size_t step, std::size_t alignment) {
        return alignment > kLine ? alignment : std::gcd(step, kLine);
    }
    // Room for `size` bytes at a multiple of `placement`.
    void* Allocate(std::size_t size, std::size_t placement);
    // Room for one more run, growing by doubling.
    void ReserveRun();
    // Adds the object just made at `place` to the last run or, with the room reserved, a new one.
    void Hold(void* place, std::size_t step, DestroyFunction destroy);

    struct SBlockFree {
        void operator()(std::byte* block) const;
    };
    using Block = std::unique_ptr<std::byte, SBlockFree>;
    std::vector<Block> m_blocks;
    // Where the blocks start, in increasing order.
    std::vector<std::uintptr_t> m_starts;
    std::size_t m_nUsed = 0;
    std::vector<SRun> m_runs;
    std::size_t m_nObjects = 0;
};
