#!/usr/bin/env bash
# The whole test suite: installs what is missing, then builds and tests the default and the
# sanitizer presets, runs the threaded renders under ThreadSanitizer, then runs the fuzzers for
# a bounded time. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
for preset in default asan; do
    echo "== ${preset}: configure, build, test"
    cmake --preset "$preset"
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset"
done

echo "== tsan: configure, build, the threaded renders of every scene under ThreadSanitizer"
cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan

echo "== fuzz: configure, build, fuzz the scene loader for 60 seconds"
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
# A fresh, writable copy: the fuzzer adds what it finds to the corpus it is given.
fuzz_dir=build-fuzz/fuzz-run
rm -rf "$fuzz_dir"
mkdir -p "$fuzz_dir/corpus" "$fuzz_dir/artifacts"
cp fuzz/corpus/* "$fuzz_dir/corpus/"
# Any crash, leak or sanitizer report ends the run with a non-zero status.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    build-fuzz/fuzz/vemblo_fuzz_scene_load -max_total_time=60 -print_final_stats=1 \
    -dict=fuzz/scene.dict -artifact_prefix="$fuzz_dir/artifacts/" "$fuzz_dir/corpus"

echo "== fuzz: the scene file reader's round trip for 30 seconds"
scene_fuzz_dir=build-fuzz/fuzz-scene-file
rm -rf "$scene_fuzz_dir"
mkdir -p "$scene_fuzz_dir/corpus" "$scene_fuzz_dir/artifacts"
cp scenes/*.vsc fuzz/scenefile-corpus/* "$scene_fuzz_dir/corpus/"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    build-fuzz/fuzz/vemblo_fuzz_scene_file -max_total_time=30 -max_len=8192 -print_final_stats=1 \
    -dict=fuzz/scenefile.dict -artifact_prefix="$scene_fuzz_dir/artifacts/" "$scene_fuzz_dir/corpus"
