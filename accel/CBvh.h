#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "kernel/CRay.h"
#include "scene/CObjectList.h"
#include "scene/CSceneObject.h"

class CTaskPool;
namespace vemblo_bvh {
struct SBinning;
struct SBox;
}  // namespace vemblo_bvh

/** \brief A bounding volume hierarchy over a scene's bounded objects that finds exactly what
 * testing every object in list order finds.
 *
 * Built once from a scene, it is read only afterwards, so any number of threads may search it
 * at once. It holds spheres, which it keeps itself (centres and radii, in the order of its
 * leaves) and tests several at a time, and triangles and meshes, by boxes that hold every
 * point their test can report (accel/CTriangleBounds.cpp), tested by their own Intersect; a
 * mesh's faces lie in its own search, reached when its box is. A leaf holds one kind. It
 * refers to every object by its place in the list (0 is the head), so the objects it answers
 * with come from the list a search is given: the scene it was built from, or any list in the
 * same order (a worker's scene). Every other object (planes, and anything else) is tested
 * in turn on every ray, as without the hierarchy.
 *
 * The nearest hit is the object with the least distance strictly between 0.001 and the bound
 * given, found with each object's own arithmetic; of equal distances the one nearer the head
 * wins, as in the plain scan, whatever the kinds.
 */
class CBvh {
public:
    /// Below this many bounded objects the plain scan over the list (with camera rays in SIMD
    /// packets, for spheres) is the faster search: vemblo_bench's BM_RenderField has the two
    /// cross near 150.
    static constexpr std::size_t kMinSpheres = 144;

    /// Builds the hierarchy over the bounded objects of a scene's list `objects`, on up to
    /// `nThreads` threads (the calling one among them) for large scenes. The tree is the same
    /// whatever the number.
    explicit CBvh(const CObjectList& objects, unsigned nThreads = 1);

    /// Whether `objects` holds bounded objects (spheres, triangles, meshes) enough for the
    /// hierarchy to pay.
    static bool IsWorthwhile(const CObjectList& objects);

    /// The object of `objects` nearest along `ray` with a distance strictly between 0.001 and
    /// `*distance`, which then becomes that object's distance; null (and `*distance` as it was)
    /// when there is none. `objects` must hold what the built scene held, in the same order: that
    /// scene's list or a worker's copy of it.
    CSceneObject* FindNearest(const CRay& ray, const CObjectList& objects, double* distance) const;
    /// Whether some object of `objects` lies along `ray` strictly between 0.001 and `distance`.
    bool IsBlocked(const CRay& ray, const CObjectList& objects, double distance) const;

    /// The number of objects of the list it was built from.
    std::size_t GetObjectCount() const { return m_nObjects; }
    /// The number of spheres the hierarchy holds.
    std::size_t GetSphereCount() const { return m_nSpheres; }
    /// The number of objects the hierarchy holds, spheres and others; the objects it does not
    /// hold are tested on every ray.
    std::size_t GetBoundedCount() const { return m_nSlots; }
    /// The number of inner nodes (each of up to eight children).
    std::size_t GetNodeCount() const { return m_nodes.size(); }
    /// The deepest leaf's depth (the root's is 0).
    unsigned GetDepth() const { return m_nDepth; }
    /// A digest of the searched tree: its nodes' boxes and children and the order of its
    /// spheres. Two builds of the same tree have the same digest.
    std::uint64_t GetDigest() const;

    /// The SIMD targets its search is compiled for that this processor runs, best first; the
    /// ids and names are the packet tracer's (CPacketTracer::GetTargetName).
    static std::vector<std::int64_t> GetTargets();
    /// Makes the hierarchies built from now on search with `target` (one of GetTargets), or,
    /// with 0, the best; false, and nothing changed, for a target this machine cannot run.
    static bool ForceTarget(std::int64_t target);
    /// The target this hierarchy searches with.
    std::int64_t GetTarget() const;

private:
    // A child of an inner node: another inner node (m_nCount 0, m_first its index) or a leaf
    // of m_nCount spheres from slot m_first (or, with kObjectLeaf set in it, other objects).
    // Without member initialisers, so that a search's stack of them is not cleared on every ray.
    struct SChild {
        std::uint32_t m_first;
        std::uint32_t m_nCount;
    };
    // A node of the binary tree the build makes: the boxes of its two children, in single
    // precision rounded outward; then the children.
    struct SBinaryNode {
        float m_bounds[6][2];  // low x, y, z, then high x, y, z; of the first, second child
        SChild m_children[2];
    };
    // An inner node of the searched tree: up to eight children, three levels of the binary tree
    // or more in one, so that a search waits on memory for fewer nodes. Their boxes side by
    // side, so that one test in single precision takes all eight; unused places have an empty
    // box that no ray enters, and a child (node 0) that is never followed. Four cache lines.
    static constexpr int kArity = 8;
    struct alignas(64) SNode {
        float m_bounds[6][kArity];  // low x, y, z, then high x, y, z; of each child
        SChild m_children[kArity];
    };
    // A sphere as its Intersect sees it.
    struct SSphere {
        double m_x;
        double m_y;
        double m_z;
        double m_radiusSquared;
    };
    struct SRaySetup;
    struct SBuildItem;

    struct SBuildBounds;
    struct SSubtree;
    struct SBuildShared;
    // A child of the binary tree with the nodes its index counts in: those of the part of the
    // tree it was built in.
    struct SBinaryRef {
        SChild m_child;
        const SBinaryNode* m_nodes;
    };
    // Builds the binary tree of the `count` items, whose `bounds` are given, into `binary` and
    // the subtrees of `shared`, on the threads of its pool, and sets m_nDepth; returns its root.
    SChild BuildTree(std::vector<SBinaryNode>& binary, SBuildItem* items, std::size_t count,
                     SBuildShared& shared, const SBuildBounds& bounds);
    // Builds the tree of items[first, first + count), which it reorders and whose `bounds` are
    // given, appending its inner nodes to `nodes` and raising `*deepest` to its deepest leaf;
    // with `shared`, large parts go to the threads of its pool, as subtrees of their own.
    // Returns the tree.
    static SChild Build(std::vector<SBinaryNode>& nodes, unsigned* deepest, SBuildItem* items,
                        std::uint32_t first, std::uint32_t count, unsigned depth,
                        SBuildShared* shared, const SBuildBounds& bounds);
    // Counts the items of a large node [begin, begin + count) into the bins of `binning`,
    // their boxes into `boxes`, in chunks; with `shared`, on the threads of its pool.
    static void BinInChunks(const SBuildItem* begin, std::uint32_t count,
                            const vemblo_bvh::SBinning& binning, SBuildShared* shared,
                            vemblo_bvh::SBox* boxes, std::uint32_t* counts);
    // Moves the items of a large node whose bins lie below `split` to its front, in chunks, and
    // sets the boxes of the two sides' centres; returns how many moved to the front.
    static std::uint32_t PartitionInChunks(SBuildItem* begin, std::uint32_t count,
                                           const vemblo_bvh::SBinning& binning, unsigned split,
                                           SBuildShared* shared, SBuildBounds* first,
                                           SBuildBounds* second);
    // Writes the build item of each bounded object among the objects [begin, end) of the list,
    // in list order, from `items` on, and appends the list places of the others (but null
    // ones) to `others`; returns the number of items.
    static std::size_t MakeItems(const CObjectList& objects, std::size_t begin, std::size_t end,
                                 SBuildItem* items, std::vector<std::uint32_t>* others);
    // Writes the item of a triangle or mesh at list place `index`, boxed by what its test can
    // report; false for an object the hierarchy cannot hold.
    static bool MakeObjectItem(const CSceneObject& object, std::size_t index, SBuildItem* item);
    // A leaf of the items [first, first + count), at `depth`: of one kind, or an inner node
    // over the spheres among them and the other objects, appended to `nodes`.
    static SChild MakeLeaf(std::vector<SBinaryNode>& nodes, unsigned* deepest, SBuildItem* items,
                           std::uint32_t first, std::uint32_t count, unsigned depth);
    // Copies the spheres of the slots [begin, end) into their places, from the list places of
    // m_sphereIndices, which still mark the other objects' (SBuildItem::kOther) and are left
    // plain; returns the number of spheres among them.
    std::size_t PlaceSpheres(const CObjectList& objects, std::size_t begin, std::size_t end);
    // Closes up the items that chunks of a pass over the objects wrote, count[k] of them from
    // first[k] on, in order and on the threads of `pool`; returns their number.
    static std::size_t CloseUp(CTaskPool& pool, SBuildItem* items,
                               const std::vector<std::size_t>& first,
                               const std::vector<std::size_t>& count);
    // A node of unused places only: empty boxes, with children that are never followed.
    static SNode MakeEmptyNode();
    // `child`, of the part whose nodes are `nodes`, or the root of the subtree it links to.
    static SBinaryRef Resolve(SChild child, const SBinaryNode* nodes, const SBuildShared& shared);
    // An inner node of the binary tree whose searched nodes are made apart: its children and
    // their boxes.
    struct SDeferredNode {
        SBinaryRef m_children[2];
        float m_bounds[2][6];
    };
    // Makes m_top and m_nodes of the binary tree under `root`, whose box is `rootBounds`: its top
    // levels here, the parts below them on the threads of `shared`'s pool.
    void CollapseTree(const SBinaryRef& root, const float (*rootBounds)[6], SBuildShared& shared);
    // Makes the searched node, of depth `depth`, over `children` of the binary tree (one or two,
    // with their boxes: low x, y, z, high x, y, z), opening the inner nodes among them, widest
    // box first, while there is room; appends the nodes below it to `nodes` and returns it.
    // With `deferred`, the inner nodes a level below `depth` kCollapseTopDepth − 1 are added to
    // it instead, and linked to by their number there.
    static SNode Collapse(std::vector<SNode>& nodes, const SBinaryRef* children,
                          const float (*bounds)[6], int count, unsigned depth,
                          const SBuildShared& shared, std::vector<SDeferredNode>* deferred);
    // What a search reads of the hierarchy, for the kernels of accel/CBvhSearch.cpp, which are
    // not members.
    struct SView {
        using SChild = CBvh::SChild;
        using SNode = CBvh::SNode;
        const SNode* m_top;
        const SNode* m_nodes;
        const SSphere* m_spheres;
        const std::uint32_t* m_sphereIndices;
        // The list searched, whose nearest object so far is fetched ahead of its shading, and
        // whose objects the leaves of other objects test.
        const CObjectList* m_objects;
    };
    // A search of the tree from `view`'s root: for the nearest hit, or for any hit below
    // *nearest; compiled for each SIMD target, for rays whose cone opens to both sides on some
    // axis and for the others.
    using SearchFunction = bool (*)(const SView& view, const CRay& ray, const SRaySetup& setup,
                                    double* nearest, std::uint32_t* nearestIndex);
    // Fills `setup` for `ray`; false when the ray lies outside what the bounds of the search
    // were worked out for, with `extent` the hierarchy's greatest face magnitude on each axis.
    using PrepareFunction = bool (*)(const CRay& ray, const float* extent, SRaySetup* setup);
    // A target the search is compiled for, its ray setup and its searches.
    struct STarget {
        std::int64_t m_id;
        PrepareFunction m_prepare;
        SearchFunction m_search[2][2][2];  // [other objects][any hit][open]
    };
    // The targets the search is compiled for, best first, whether this processor runs them or
    // not; the last is plain C++.
    static std::span<const STarget> CompiledTargets();
    // The target `id` if this processor runs it, else null; 0: the forced or best target.
    static const STarget* FindTarget(std::int64_t id);
    // What a search of `objects` reads.
    SView GetView(const CObjectList* objects) const;
    // Whether some slots hold other objects than spheres: 1 or 0, to choose the search.
    int HasObjectLeaves() const { return m_nSlots != m_nSpheres ? 1 : 0; }

    // Above the root: the root's children (or the root alone, when it is a leaf).
    SNode m_top{};
    std::vector<SNode> m_nodes;
    // The spheres in the order of the leaves' slots (an unused one in an other object's slot),
    // and padding after them; filled in chunks on several threads.
    std::unique_ptr<SSphere[]> m_spheres;
    // The list place of the object in each slot.
    std::unique_ptr<std::uint32_t[]> m_sphereIndices;
    std::size_t m_nSpheres = 0;
    // The slots of every object it holds, spheres and others.
    std::size_t m_nSlots = 0;
    // The greatest magnitude of a box face on each axis, which bounds the box tests' rounding.
    float m_extent[3] = {0.0f, 0.0f, 0.0f};
    // The list places of everything else, head first.
    std::vector<std::uint32_t> m_otherIndices;
    std::size_t m_nObjects = 0;
    unsigned m_nDepth = 0;
    // The SIMD target its searches run on, chosen when it is built.
    const STarget* m_target;
};
