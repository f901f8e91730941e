#include <algorithm>
#include <limits>

#include "accel/CBvh.h"
#include "accel/CBvhBuildParts.h"

// The searched tree: the binary tree gathered into nodes of up to eight children.

using vemblo_bvh::HalfArea;
using vemblo_bvh::kSubtreeLink;
using vemblo_bvh::SBox;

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

CBvh::SNode CBvh::Collapse(const SBinaryRef* children, const float (*bounds)[6], int count,
                           const SBuildShared& shared) {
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
        const auto index = static_cast<std::uint32_t>(m_nodes.size());
        m_nodes.emplace_back();
        const SNode below = Collapse(innerChildren, innerBoxes, 2, shared);
        m_nodes[index] = below;
        node.m_children[k] = SChild{index, 0};
    }
    return node;
}
