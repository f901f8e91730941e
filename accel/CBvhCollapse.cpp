#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

#include "accel/CBvh.h"
#include "accel/CBvhBuildParts.h"
#include "parallel/CTaskPool.h"

// The searched tree: the binary tree gathered into nodes of up to eight children. Its top levels
// are gathered first, and the parts below them each on a thread of the build into nodes of
// their own, which are then laid out after the top's in the order the top met them: the same
// nodes in the same places whatever the threads.

using vemblo_bvh::HalfArea;
using vemblo_bvh::kSubtreeLink;
using vemblo_bvh::SBox;

namespace {

// The depth of the searched tree from which its parts are gathered apart: up to 8² of them, so
// that the build's threads have parts enough to share out, beneath a top of 1 + 8 nodes.
constexpr unsigned kCollapseTopDepth = 2;

}  // namespace

CBvh::SBinaryRef CBvh::Resolve(SChild child, const SBinaryNode* nodes, const SBuildShared& shared) {
    if (child.m_nCount == kSubtreeLink) {
        const SSubtree& subtree = shared.m_subtrees[child.m_first];
        return SBinaryRef{subtree.m_root, subtree.m_nodes.data()};
    }
    return SBinaryRef{child, nodes};
}

CBvh::SNode CBvh::MakeEmptyNode() {
    SNode node{};
    for (int k = 0; k < kArity; ++k) {
        for (int f = 0; f < 3; ++f) {
            node.m_bounds[f][k] = std::numeric_limits<float>::infinity();
            node.m_bounds[f + 3][k] = -std::numeric_limits<float>::infinity();
        }
        node.m_children[k] = SChild{0, 0};
    }
    return node;
}

CBvh::SNode CBvh::Collapse(std::vector<SNode>& nodes, const SBinaryRef* children,
                           const float (*bounds)[6], int count, unsigned depth,
                           const SBuildShared& shared, std::vector<SDeferredNode>* deferred) {
    SBinaryRef gathered[kArity];
    float boxes[kArity][6];
    int n = 0;
    for (; n < count; ++n) {
        gathered[n] = children[n];
        std::copy(bounds[n], bounds[n] + 6, boxes[n]);
    }
    // Opening the widest inner child first takes the boxes rays meet most often down a level.
    while (n < kArity) {
        int widest = -1;
        double widestArea = -1.0;
        for (int k = 0; k < n; ++k) {
            if (gathered[k].m_child.m_nCount != 0) {
                continue;
            }
            SBox box;
            std::copy(boxes[k], boxes[k] + 3, box.m_low);
            std::copy(boxes[k] + 3, boxes[k] + 6, box.m_high);
            const double area = HalfArea(box);
            if (area > widestArea) {
                widestArea = area;
                widest = k;
            }
        }
        if (widest < 0) {
            break;
        }
        // Its two children take its place, in their order.
        const SBinaryRef opening = gathered[widest];
        const SBinaryNode& opened = opening.m_nodes[opening.m_child.m_first];
        for (int k = n; k > widest + 1; --k) {
            gathered[k] = gathered[k - 1];
            std::copy(boxes[k - 1], boxes[k - 1] + 6, boxes[k]);
        }
        for (int j = 0; j < 2; ++j) {
            gathered[widest + j] = Resolve(opened.m_children[j], opening.m_nodes, shared);
            for (int f = 0; f < 6; ++f) {
                boxes[widest + j][f] = opened.m_bounds[f][j];
            }
        }
        ++n;
    }
    SNode node = MakeEmptyNode();
    for (int k = 0; k < n; ++k) {
        for (int f = 0; f < 6; ++f) {
            node.m_bounds[f][k] = boxes[k][f];
        }
        if (gathered[k].m_child.m_nCount != 0) {
            node.m_children[k] = gathered[k].m_child;
            continue;
        }
        // The node before those below it, as the binary build lays them.
        const SBinaryNode& inner = gathered[k].m_nodes[gathered[k].m_child.m_first];
        const SBinaryRef innerChildren[2] = {
            Resolve(inner.m_children[0], gathered[k].m_nodes, shared),
            Resolve(inner.m_children[1], gathered[k].m_nodes, shared)};
        float innerBoxes[2][6];
        for (int j = 0; j < 2; ++j) {
            for (int f = 0; f < 6; ++f) {
                innerBoxes[j][f] = inner.m_bounds[f][j];
            }
        }
        if (deferred != nullptr && depth + 1 == kCollapseTopDepth) {
            SDeferredNode& later = deferred->emplace_back();
            std::copy(innerChildren, innerChildren + 2, later.m_children);
            std::copy(&innerBoxes[0][0], &innerBoxes[0][0] + 12, &later.m_bounds[0][0]);
            node.m_children[k] =
                SChild{static_cast<std::uint32_t>(deferred->size() - 1), kSubtreeLink};
            continue;
        }
        const auto index = static_cast<std::uint32_t>(nodes.size());
        nodes.emplace_back();
        const SNode below =
            Collapse(nodes, innerChildren, innerBoxes, 2, depth + 1, shared, deferred);
        nodes[index] = below;
        node.m_children[k] = SChild{index, 0};
    }
    return node;
}

void CBvh::CollapseTree(const SBinaryRef& root, const float (*rootBounds)[6],
                        SBuildShared& shared) {
    std::vector<SDeferredNode> deferred;
    m_top = Collapse(m_nodes, &root, rootBounds, 1, 0, shared, &deferred);
    std::vector<std::vector<SNode>> parts(deferred.size());
    shared.m_pool.ForEach(deferred.size(), [&](std::size_t i) {
        std::vector<SNode>& part = parts[i];
        part.emplace_back();
        const SNode below =
            Collapse(part, deferred[i].m_children, deferred[i].m_bounds, 2, 1, shared, nullptr);
        part[0] = below;
    });
    // Each part after the top and those before it; its links to its own nodes move with it.
    std::vector<std::size_t> offsets(parts.size());
    std::size_t nNodes = m_nodes.size();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        offsets[i] = nNodes;
        nNodes += parts[i].size();
    }
    auto link = [&](SNode& node) {
        for (SChild& child : node.m_children) {
            if (child.m_nCount == kSubtreeLink) {
                child = SChild{static_cast<std::uint32_t>(offsets[child.m_first]), 0};
            }
        }
    };
    link(m_top);
    for (SNode& node : m_nodes) {
        link(node);
    }
    m_nodes.resize(nNodes);
    shared.m_pool.ForEach(parts.size(), [&](std::size_t i) {
        const auto offset = static_cast<std::uint32_t>(offsets[i]);
        SNode* to = m_nodes.data() + offsets[i];
        for (const SNode& node : parts[i]) {
            *to = node;
            for (SChild& child : to->m_children) {
                // Place 0 of a part is its root, which none of its nodes links to: a child
                // there is an unused place.
                if (child.m_nCount == 0 && child.m_first != 0) {
                    child.m_first += offset;
                }
            }
            ++to;
        }
        std::vector<SNode>().swap(parts[i]);
    });
}
