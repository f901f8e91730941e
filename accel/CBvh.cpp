#include "accel/CBvh.h"

#include <algorithm>
#include <atomic>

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

bool CBvh::ForceTarget(std::int64_t target) {
    if (target != 0 && FindTarget(target) == nullptr) {
        return false;
    }
    g_forcedTarget.store(target, std::memory_order_relaxed);
    return true;
}
