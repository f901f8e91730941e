#include "accel/CBvh.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

#include "simd/CSimdTargets.h"

// Which of the targets the search is compiled for (accel/CBvhSearch.cpp) a hierarchy searches
// with. Which ones this processor runs is the packet tracer's test, the same instruction sets
// for the same targets.

namespace {

// Set by ForceTarget, for tests and benchmarks; 0: the best target.
std::atomic<std::int64_t> g_forcedTarget = 0;

}  // namespace

const CBvh::STarget* CBvh::FindTarget(std::int64_t id) {
    const std::span<const STarget> targets = CompiledTargets();
    // 0: the best this processor runs, or one forced for tests.
    if (id == 0) {
        id = g_forcedTarget.load(std::memory_order_relaxed);
    }
    const std::vector<std::int64_t> supported = CSimdTargets::GetRunnable();
    for (const STarget& target : targets) {
        const bool runs =
            std::find(supported.begin(), supported.end(), target.m_id) != supported.end();
        if (runs && (id == 0 || target.m_id == id)) {
            return &target;
        }
    }
    // The last target is plain C++ and runs anywhere.
    return id == 0 ? &targets.back() : nullptr;
}

std::int64_t CBvh::GetTarget() const {
    return m_target->m_id;
}

std::vector<std::int64_t> CBvh::GetTargets() {
    std::vector<std::int64_t> targets;
    for (const std::int64_t id : CSimdTargets::GetRunnable()) {
        if (FindTarget(id) != nullptr) {
            targets.push_back(id);
        }
    }
    return targets;
}

std::uint64_t CBvh::GetDigest() const {
    // FNV-1a over the bytes of what a search reads; a node has no padding.
    std::uint64_t digest = 0xcbf29ce484222325ULL;
    auto add = [&digest](const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            digest = (digest ^ bytes[i]) * 0x100000001b3ULL;
        }
    };
    add(&m_top, sizeof(m_top));
    add(m_nodes.data(), m_nodes.size() * sizeof(SNode));
    add(m_sphereIndices.get(), m_nSlots * sizeof(std::uint32_t));
    add(m_otherIndices.data(), m_otherIndices.size() * sizeof(std::uint32_t));
    return digest;
}

bool CBvh::ForceTarget(std::int64_t target) {
    if (target != 0 && FindTarget(target) == nullptr) {
        return false;
    }
    g_forcedTarget.store(target, std::memory_order_relaxed);
    return true;
}
