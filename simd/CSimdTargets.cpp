#include "simd/CSimdTargets.h"

#include "hwy/highway.h"

#if HWY_ARCH_X86
#include <cpuid.h>
#endif
#if HWY_ARCH_ARM_A64
#include <asm/hwcap.h>
#include <sys/auxv.h>
#include <sys/prctl.h>
#endif

namespace {

// Highway's own dispatcher lives in its shared library, whose load-time timer calibration alone
// costs several milliseconds of processor time in every process, more than a whole picture; so
// the choice is made here, with the compiler's processor-feature test, among the targets
// Highway's headers generate. Each target lists the instruction sets Highway compiles its code
// for.
struct STargetInfo {
    std::int64_t m_id;
    const char* m_name;
    bool (*m_runs)();
};

#if HWY_ARCH_X86
// The feature test may run before the run-time library has looked at the processor (from a
// static initialiser): it looks first, which is harmless when done already.
bool HasSse4() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1") &&
           __builtin_cpu_supports("sse4.2") && __builtin_cpu_supports("pclmul") &&
           __builtin_cpu_supports("aes");
}

// Not every compiler's feature test knows F16C: ask the processor itself.
bool HasF16c() {
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_F16C) != 0;
}

bool HasAvx2() {
    return HasSse4() && __builtin_cpu_supports("avx") && __builtin_cpu_supports("avx2") &&
           __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("fma") && HasF16c();
}

[[maybe_unused]] bool HasAvx3() {
    return HasAvx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
}

[[maybe_unused]] bool HasSsse3() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
}
#endif

#if HWY_ARCH_ARM_A64
// The kernel says which extensions it lets this process use. Highway compiles its NEON code with
// the cryptography extension and its SVE2 code with SVE2's AES, so they ask for those too.
[[maybe_unused]] bool HasNeon() {
    const unsigned long hwcap = getauxval(AT_HWCAP);
    return (hwcap & HWCAP_ASIMD) != 0 && (hwcap & HWCAP_AES) != 0 && (hwcap & HWCAP_PMULL) != 0;
}

[[maybe_unused]] bool HasSve() {
    return HasNeon() && (getauxval(AT_HWCAP) & HWCAP_SVE) != 0;
}

[[maybe_unused]] bool HasSve2() {
    const unsigned long hwcap2 = getauxval(AT_HWCAP2);
    return HasSve() && (hwcap2 & HWCAP2_SVE2) != 0 && (hwcap2 & HWCAP2_SVEAES) != 0;
}

// The vector length in bytes this thread's SVE code runs at; 0 without SVE. Threads inherit it,
// and nothing here changes it.
[[maybe_unused]] unsigned SveBytes() {
    const int length = prctl(PR_SVE_GET_VL);
    return length < 0 ? 0u : static_cast<unsigned>(length & PR_SVE_VL_LEN_MASK);
}

// The two fixed-length targets are compiled for one vector length only.
[[maybe_unused]] bool HasSve256() {
    return HasSve() && SveBytes() == 32;
}

[[maybe_unused]] bool HasSve2With128() {
    return HasSve2() && SveBytes() == 16;
}
#endif

[[maybe_unused]] bool Always() {
    return true;
}

// Best first, as Highway orders its ids.
const STargetInfo kTargets[] = {
#if HWY_TARGETS & HWY_AVX3
    {HWY_AVX3, "AVX3", &HasAvx3},
#endif
#if HWY_TARGETS & HWY_AVX2
    {HWY_AVX2, "AVX2", &HasAvx2},
#endif
#if HWY_TARGETS & HWY_SSE4
    {HWY_SSE4, "SSE4", &HasSse4},
#endif
#if HWY_TARGETS & HWY_SSSE3
    {HWY_SSSE3, "SSSE3", &HasSsse3},
#endif
#if HWY_TARGETS & HWY_SVE2_128
    {HWY_SVE2_128, "SVE2_128", &HasSve2With128},
#endif
#if HWY_TARGETS & HWY_SVE_256
    {HWY_SVE_256, "SVE_256", &HasSve256},
#endif
#if HWY_TARGETS & HWY_SVE2
    {HWY_SVE2, "SVE2", &HasSve2},
#endif
#if HWY_TARGETS & HWY_SVE
    {HWY_SVE, "SVE", &HasSve},
#endif
#if HWY_TARGETS & HWY_NEON
    {HWY_NEON, "NEON", &HasNeon},
#endif
#if HWY_TARGETS & HWY_EMU128
    {HWY_EMU128, "EMU128", &Always},
#endif
#if HWY_TARGETS & HWY_SCALAR
    {HWY_SCALAR, "SCALAR", &Always},
#endif
};

}  // namespace

bool CSimdTargets::Runs(std::int64_t target) {
    for (const STargetInfo& info : kTargets) {
        if (info.m_id == target) {
            return info.m_runs();
        }
    }
    return false;
}

std::vector<std::int64_t> CSimdTargets::GetRunnable() {
    std::vector<std::int64_t> targets;
    for (const STargetInfo& info : kTargets) {
        if (info.m_runs()) {
            targets.push_back(info.m_id);
        }
    }
    return targets;
}

const char* CSimdTargets::GetName(std::int64_t target) {
    for (const STargetInfo& info : kTargets) {
        if (info.m_id == target) {
            return info.m_name;
        }
    }
    return "unknown";
}
