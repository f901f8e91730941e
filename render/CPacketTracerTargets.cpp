// The SIMD kernels are compiled once for every target Highway can dispatch to: this file includes
// itself through foreach_target.h, and with it the kernels' parts; only the part under HWY_ONCE
// is compiled once.
#undef HWY_TARGET_INCLUDE
// Chooses at run time which compiled build of the packet kernels is used. A table ties each
// target's id to its kernel functions, and the first entry this processor runs is picked once and
// remembered. ForceTarget can put another entry in front of that pick, through one atomic pointer
// shared by the whole process. UseChosenKernels then copies the chosen functions into the tracer's
// members; ForceTarget does not touch those copies.
#define HWY_TARGET_INCLUDE "render/CPacketTracerTargets.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include "hwy/highway.h"
#include "render/CPacketTracer.h"
#include "render/PacketMath-inl.h"
#include "render/PacketSearch-inl.h"
#include "render/PacketShading-inl.h"

#if HWY_ONCE

#include <atomic>
#include <iterator>

#include "simd/CSimdTargets.h"

namespace vemblo_packet {
namespace {

// The targets compiled above, best first; CSimdTargets tells which of them this processor runs.
using KernelFunction = void (*)(const CPacketTracer::SKernelScene&, CPacketTracer::SKernelBatch*);

// The kernels of one target, kept together so that they are picked as a set. The function fields
// share one type and the table fills them by position, so two swapped fields would still compile.
struct STarget {
    std::int64_t m_id;
    KernelFunction m_findHits;
    KernelFunction m_shadeHits;
    KernelFunction m_toColours;
    KernelFunction m_findReflectionHits;
};

// An entry stands only where HWY_TARGETS has its bit, as its namespace is not compiled otherwise
// and the name would not resolve. The order is the preference: BestTarget takes the first entry
// that runs, so where HWY_AVX2 and HWY_SSE4 both run and HWY_AVX3 does not, HWY_AVX2 wins.
const STarget kTargets[] = {
#if HWY_TARGETS & HWY_AVX3
    {HWY_AVX3, &N_AVX3::FindHits, &N_AVX3::ShadeHits, &N_AVX3::ToColours,
     &N_AVX3::FindReflectionHits},
#endif
#if HWY_TARGETS & HWY_AVX2
    {HWY_AVX2, &N_AVX2::FindHits, &N_AVX2::ShadeHits, &N_AVX2::ToColours,
     &N_AVX2::FindReflectionHits},
#endif
#if HWY_TARGETS & HWY_SSE4
    {HWY_SSE4, &N_SSE4::FindHits, &N_SSE4::ShadeHits, &N_SSE4::ToColours,
     &N_SSE4::FindReflectionHits},
#endif
#if HWY_TARGETS & HWY_SSSE3
    {HWY_SSSE3, &N_SSSE3::FindHits, &N_SSSE3::ShadeHits, &N_SSSE3::ToColours,
     &N_SSSE3::FindReflectionHits},
#endif
#if HWY_TARGETS & HWY_SVE2_128
    {HWY_SVE2_128, &N_SVE2_128::FindHits, &N_SVE2_128::ShadeHits, &N_SVE2_128::ToColours,
     &N_SVE2_128::FindReflectionHits},
#endif
#if HWY_TARGETS & HWY_SVE_256
    {HWY_SVE_256, &N_SVE_256::FindHits, &N_SVE_256::ShadeHits, &N_SVE_256::ToColours,
     &N_SVE_256::FindReflectionHits},
#endif
#if HWY_TARGETS & HWY_SVE2
    {HWY_SVE2, &N_SVE2::FindHits, &N_SVE2::ShadeHits, &N_SVE2::ToColours,
     &N_SVE2::FindReflectionHits},
#endif
#if HWY_TARGETS & HWY_SVE
    {HWY_SVE, &N_SVE::FindHits, &N_SVE::ShadeHits, &N_SVE::ToColours,
     &N_SVE::FindReflectionHits},
#endif
#if HWY_TARGETS & HWY_NEON
    {HWY_NEON, &N_NEON::FindHits, &N_NEON::ShadeHits, &N_NEON::ToColours,
     &N_NEON::FindReflectionHits},
#endif
#if HWY_TARGETS & HWY_EMU128
    {HWY_EMU128, &N_EMU128::FindHits, &N_EMU128::ShadeHits, &N_EMU128::ToColours,
     &N_EMU128::FindReflectionHits},
#endif
#if HWY_TARGETS & HWY_SCALAR
    {HWY_SCALAR, &N_SCALAR::FindHits, &N_SCALAR::ShadeHits, &N_SCALAR::ToColours,
     &N_SCALAR::FindReflectionHits},
#endif
};

bool IsSupported(const STarget& target) {
    return CSimdTargets::Runs(target.m_id);
}

const STarget* BestTarget() {
    // The scan runs on the first call only; threads that arrive during it wait for its result, as
    // the language promises for a local static.
    static const STarget* const best = [] {
        for (const STarget& target : kTargets) {
            if (IsSupported(target)) {
                return &target;
            }
        }
        // The last target is plain C++ and runs anywhere.
        return &kTargets[std::size(kTargets) - 1];
    }();
    return best;
}

// Set by ForceTarget, for tests and benchmarks; null: the best target.
std::atomic<const STarget*> g_forcedTarget = nullptr;

const STarget* ChosenTarget() {
    // Relaxed order is enough: the pointer leads only to constant table entries, so no other data
    // has to become visible with it.
    const STarget* forced = g_forcedTarget.load(std::memory_order_relaxed);
    return forced != nullptr ? forced : BestTarget();
}

}  // namespace
}  // namespace vemblo_packet

void CPacketTracer::UseChosenKernels() {
    // One lookup serves all the pointers, so a ForceTarget on another thread cannot leave the
    // tracer with kernels of two targets.
    const vemblo_packet::STarget* target = vemblo_packet::ChosenTarget();
    m_findHits = target->m_findHits;
    m_shadeHits = target->m_shadeHits;
    m_toColours = target->m_toColours;
    m_findReflectionHits = target->m_findReflectionHits;
}

std::vector<std::int64_t> CPacketTracer::GetTargets() {
    std::vector<std::int64_t> targets;
    for (const vemblo_packet::STarget& target : vemblo_packet::kTargets) {
        if (vemblo_packet::IsSupported(target)) {
            targets.push_back(target.m_id);
        }
    }
    return targets;
}

// Returns false, and leaves the earlier choice standing, for a target that is not in the table or
// does not run here.
bool CPacketTracer::ForceTarget(std::int64_t target) {
    // Highway's target ids are single bits, so 0 matches none and is free to mean the best target
    // again.
    if (target == 0) {
        vemblo_packet::g_forcedTarget.store(nullptr);
        return true;
    }
    for (const vemblo_packet::STarget& candidate : vemblo_packet::kTargets) {
        if (candidate.m_id == target && vemblo_packet::IsSupported(candidate)) {
            vemblo_packet::g_forcedTarget.store(&candidate);
            return true;
        }
    }
    return false;
}

// Tells what the next UseChosenKernels would take; a tracer set up before a ForceTarget may hold
// other kernels.
std::int64_t CPacketTracer::GetChosenTarget() {
    return vemblo_packet::ChosenTarget()->m_id;
}

const char* CPacketTracer::GetTargetName(std::int64_t target) {
    return CSimdTargets::GetName(target);
}

#endif  // HWY_ONCE
