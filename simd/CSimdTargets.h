#pragma once

#include <cstdint>
#include <vector>

/** \brief The SIMD targets this build's vector code is compiled for, and which of them this
 * processor runs.
 *
 * Targets are Highway's ids (HWY_AVX2, ...). The packet tracer and the hierarchy search both
 * choose among them here, so that the two always agree on what a machine can run.
 */
class CSimdTargets {
public:
    /// Whether this processor runs `target`'s instructions; false for a target it cannot run or
    /// that this build does not compile.
    static bool Runs(std::int64_t target);
    /// The targets compiled in that this processor runs, best first; plain C++ is always last.
    static std::vector<std::int64_t> GetRunnable();
    /// A target's short name, such as "AVX2"; "unknown" for an id that is none of them.
    static const char* GetName(std::int64_t target);
};
