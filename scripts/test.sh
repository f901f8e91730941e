#!/usr/bin/env bash
# The whole test suite: installs what is missing, then builds and tests the default preset
# (g++), the clang preset, the arm64 cross build (through qemu, its pictures compared with the
# x86-64 build's) and the AddressSanitizer preset, makes, checks and installs the Debian
# package, runs the threaded renders under ThreadSanitizer, then runs the fuzzers for a bounded
# time. Every step runs even when one before it failed; the last lines sum them up,
# and the exit status is non-zero on any failure.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

scripts/install-deps.sh || exit 1

# shellcheck source=scripts/test-summary.sh
source scripts/test-summary.sh

status=0
jobs=$(nproc)
reports=()
package_line="package: not made, the default build failed"
compare_line="compare: not run, a build failed"
for preset in default clang arm64 asan; do
    echo "== ${preset}: configure, build, test"
    build_dir=build
    [[ "$preset" == default ]] || build_dir="build-${preset}"
    report="$PWD/${build_dir}/junit.xml"
    rm -f "$report"
    reports+=("$report")
    if ! cmake --preset "$preset" || ! cmake --build --preset "$preset" -j "$jobs"; then
        echo "== ${preset}: the build failed, so its tests did not run"
        status=1
        continue
    fi
    ctest --preset "$preset" --output-junit "$report" || status=1
    if [[ "$preset" == default ]]; then
        echo "== package: make the Debian package, check it, install it and render with it"
        if scripts/check-package.sh; then
            package_line="package: made, lintian-clean, installed with apt-get and rendered with"
        else
            package_line="package: failed"
            status=1
        fi
    fi
    if [[ "$preset" == arm64 ]]; then
        echo "== compare: the shipped scenes from the Clang build and on every arm64 target"
        if compared=$(scripts/compare-builds.sh "$jobs"); then
            compare_line=$(tail -1 <<<"$compared")
        else
            compare_line="compare failed: $(tail -1 <<<"$compared")"
            status=1
        fi
        echo "$compared"
    fi
done

echo "== tsan: configure, build, the threaded renders of every scene under ThreadSanitizer"
report="$PWD/build-tsan/junit.xml"
rm -f "$report"
reports+=("$report")
if cmake --preset tsan && cmake --build --preset tsan -j "$jobs"; then
    ctest --preset tsan --output-junit "$report" || status=1
else
    echo "== tsan: the build failed, so its tests did not run"
    status=1
fi

echo "== fuzz: configure, build, fuzz the scene loader for 60 seconds"
fuzz_dir=build-fuzz/fuzz-run
fuzz_lines=()
if cmake --preset fuzz && cmake --build --preset fuzz -j "$jobs"; then
    # A fresh, writable copy: the fuzzer adds what it finds to the corpus it is given.
    rm -rf "$fuzz_dir"
    mkdir -p "$fuzz_dir/corpus" "$fuzz_dir/artifacts"
    cp fuzz/corpus/* "$fuzz_dir/corpus/"
    # Any crash, leak or sanitizer report ends the run with a non-zero status.
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        build-fuzz/fuzz/vemblo_fuzz_scene_load -max_total_time=60 -print_final_stats=1 \
        -dict=fuzz/scene.dict -artifact_prefix="$fuzz_dir/artifacts/" "$fuzz_dir/corpus" \
        2>&1 | tee "$fuzz_dir/scene-load.log"
    fuzz_status=${PIPESTATUS[0]}
    line=$(fuzz_figures "scene load" "$fuzz_dir/scene-load.log")
    if [[ $fuzz_status -ne 0 ]]; then
        line+=", failed with status ${fuzz_status}"
        status=1
    fi
    fuzz_lines+=("$line")

    echo "== fuzz: the scene file reader's round trip for 30 seconds"
    scene_fuzz_dir=build-fuzz/fuzz-scene-file
    rm -rf "$scene_fuzz_dir"
    mkdir -p "$scene_fuzz_dir/corpus" "$scene_fuzz_dir/artifacts"
    # Seeded with the shipped scenes. Inputs are kept to 8 KB, which the field scene would
    # otherwise raise to its own length, slowing every run.
    cp scenes/*.vsc fuzz/scenefile-corpus/* "$scene_fuzz_dir/corpus/"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        build-fuzz/fuzz/vemblo_fuzz_scene_file -max_total_time=30 -max_len=8192 \
        -print_final_stats=1 -dict=fuzz/scenefile.dict \
        -artifact_prefix="$scene_fuzz_dir/artifacts/" "$scene_fuzz_dir/corpus" \
        2>&1 | tee "$scene_fuzz_dir/scene-file.log"
    fuzz_status=${PIPESTATUS[0]}
    line=$(fuzz_figures "scene file" "$scene_fuzz_dir/scene-file.log")
    if [[ $fuzz_status -ne 0 ]]; then
        line+=", failed with status ${fuzz_status}"
        status=1
    fi
    fuzz_lines+=("$line")

    echo "== fuzz: the model readers for 20 seconds"
    model_fuzz_dir=build-fuzz/fuzz-model
    rm -rf "$model_fuzz_dir"
    mkdir -p "$model_fuzz_dir/corpus" "$model_fuzz_dir/artifacts"
    # Small inputs: a model's faults show in a few lines, and a large input only slows a run.
    cp fuzz/model-corpus/* "$model_fuzz_dir/corpus/"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        build-fuzz/fuzz/vemblo_fuzz_model -max_total_time=20 -max_len=4096 \
        -print_final_stats=1 -dict=fuzz/model.dict \
        -artifact_prefix="$model_fuzz_dir/artifacts/" "$model_fuzz_dir/corpus" \
        2>&1 | tee "$model_fuzz_dir/model.log"
    fuzz_status=${PIPESTATUS[0]}
    line=$(fuzz_figures "model" "$model_fuzz_dir/model.log")
    if [[ $fuzz_status -ne 0 ]]; then
        line+=", failed with status ${fuzz_status}"
        status=1
    fi
    fuzz_lines+=("$line")
else
    echo "== fuzz: the build failed"
    fuzz_lines+=("fuzz: the build failed")
    status=1
fi

echo "== summary"
echo "$package_line"
echo "$compare_line"
for line in "${fuzz_lines[@]}"; do
    echo "$line"
done
tally_junit "${reports[@]}"
exit "$status"
