# Policy targets: every target links vemblo_options PRIVATE (or gets it through vemblo_core),
# so warnings, floating-point rules and sanitizers are set in one place.

# The developer presets and CI make every warning an error; a plain build, and a packager's,
# does not, so that another compiler or a newer version with new warnings still builds.
option(VEMBLO_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)

add_library(vemblo_options INTERFACE)
target_compile_features(vemblo_options INTERFACE cxx_std_20)
target_compile_options(vemblo_options INTERFACE
    -Wall -Wextra -Wpedantic
    $<$<BOOL:${VEMBLO_WARNINGS_AS_ERRORS}>:-Werror>
    -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    # The picture is defined to the last rounding: never fuse a multiply and an add.
    -ffp-contract=off)
# Highway compiles its plain C++ target even where the compiler's flags already allow a SIMD
# one (NEON on arm64), so that a processor that runs none of the SIMD targets still has one.
target_compile_definitions(vemblo_options INTERFACE HWY_COMPILE_ALL_ATTAINABLE)

if(VEMBLO_SANITIZE)
    # g++ leaves float-cast-overflow out of "undefined": a double too large for its int is
    # asked for by name.
    target_compile_options(vemblo_options INTERFACE
        -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all
        -fno-omit-frame-pointer)
    target_link_options(vemblo_options INTERFACE -fsanitize=address,undefined,float-cast-overflow)
endif()

if(VEMBLO_SANITIZE_THREAD)
    if(VEMBLO_SANITIZE)
        message(FATAL_ERROR "ThreadSanitizer and AddressSanitizer cannot be combined")
    endif()
    target_compile_options(vemblo_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(vemblo_options INTERFACE -fsanitize=thread)
endif()

# The fuzz build instruments everything for coverage and checks it with both sanitizers; only
# the fuzz target itself links libFuzzer.
if(VEMBLO_BUILD_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "VEMBLO_BUILD_FUZZ needs clang for libFuzzer: use the fuzz preset")
    endif()
    target_compile_options(vemblo_options INTERFACE
        -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
        -fno-omit-frame-pointer)
    target_link_options(vemblo_options INTERFACE -fsanitize=address,undefined)
endif()

# The core also narrows to single precision only where it says so.
add_library(vemblo_strict INTERFACE)
target_compile_options(vemblo_strict INTERFACE -Wconversion
    # Clang's -Wconversion also takes in sign conversions, which g++'s leaves out in C++: keep
    # one warning set, whichever compiler builds.
    $<$<CXX_COMPILER_ID:Clang>:-Wno-sign-conversion>)
