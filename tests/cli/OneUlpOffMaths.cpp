// A maths library for LD_PRELOAD that answers one unit in the last place above the C library in
// every pow, sin and atan2, and counts the calls: the count goes to the file that
// VEMBLO_OFF_MATHS_LOG names when the program ends.

#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Binary = double (*)(double, double);
using Unary = double (*)(double);

Binary s_pow = nullptr;
Unary s_sin = nullptr;
Binary s_atan2 = nullptr;
std::atomic<long> s_calls{0};

// The next double up, for finite numbers; others are left as they are.
double OneUp(double a) {
    if (!(a - a == 0.0)) {
        return a;
    }
    std::uint64_t bits = 0;
    std::memcpy(&bits, &a, sizeof bits);
    if (a == 0.0) {
        bits = 1;
    } else if (a > 0.0) {
        ++bits;
    } else {
        --bits;
    }
    std::memcpy(&a, &bits, sizeof a);
    return a;
}

[[gnu::constructor]] void Load() {
    s_pow = reinterpret_cast<Binary>(dlsym(RTLD_NEXT, "pow"));
    s_sin = reinterpret_cast<Unary>(dlsym(RTLD_NEXT, "sin"));
    s_atan2 = reinterpret_cast<Binary>(dlsym(RTLD_NEXT, "atan2"));
}

[[gnu::destructor]] void Unload() {
    if (const char* path = std::getenv("VEMBLO_OFF_MATHS_LOG")) {
        if (std::FILE* file = std::fopen(path, "a")) {
            std::fprintf(file, "%ld\n", s_calls.load());
            std::fclose(file);
        }
    }
}

}  // namespace

extern "C" {

double pow(double x, double y) {
    ++s_calls;
    return OneUp(s_pow(x, y));
}

double sin(double x) {
    ++s_calls;
    return OneUp(s_sin(x));
}

double atan2(double y, double x) {
    ++s_calls;
    return OneUp(s_atan2(y, x));
}

}  // extern "C"
