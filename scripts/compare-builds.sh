#!/usr/bin/env bash
# Draws every shipped scene with the Clang build (build-clang/) and with the arm64 build
# (build-arm64/, through qemu-aarch64) on each processor qemu can stand for, one for each SIMD
# target Highway compiles there, and compares every file byte for byte with the x86-64 GCC
# build's (build/). Small pictures: a few seconds each.
# The arm64 test preset runs the tests at one vector length; the two targets and lengths it does
# not reach run the packet tracer's and the hierarchy's picture tests here.
# Usage: scripts/compare-builds.sh [JOBS]
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
jobs=${1:-$(nproc)}

x86=build/vemblo-render
clang=build-clang/vemblo-render
arm=build-arm64/vemblo-render
for program in "$x86" "$clang" "$arm"; do
    if [[ ! -x "$program" ]]; then
        echo "compare-builds: ${program} is not built" >&2
        exit 1
    fi
done

# Each processor, with the target the renderer then chooses and the vector length in bytes.
processors=(
    "max,sve-default-vector-length=16|SVE2_128"
    "max,sve-default-vector-length=32|SVE_256"
    "max,sve-default-vector-length=64|SVE2"
    "max,sve-default-vector-length=256|SVE2"
    "a64fx|SVE"
    "max,sve=off|NEON"
)
# Every shipped scene, and one drawn larger with smoothed edges on a few threads.
renders=()
for scene in scenes/*.vsc; do
    renders+=("$(basename "$scene" .vsc)|${scene}")
done
renders+=("builtin-scaled|scenes/builtin.vsc --scale 2 --samples 2 -j 3")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The best target each processor runs, the first the hierarchy's tests list.
status=0
for entry in "${processors[@]}"; do
    cpu=${entry%|*}
    target=${entry#*|}
    best=$(QEMU_CPU=$cpu qemu-aarch64 build-arm64/tests/accel/accel_tests \
        --gtest_list_tests --gtest_filter='Targets/CBvhOnTarget.FieldPicturesAreTheScans/*' |
        sed -n 's|^  FieldPicturesAreTheScans/\([A-Z0-9_]*\).*|\1|p' | head -1)
    if [[ "$best" != "$target" ]]; then
        echo "compare-builds: qemu -cpu ${cpu} runs ${best:-no target} best, not ${target}" >&2
        status=1
    fi
done

# A scene whose models are not fetched (scripts/fetch-models.sh) is left out, as the tests do.
drawn=()
for render in "${renders[@]}"; do
    name=${render%%|*}
    read -r -a arguments <<<"${render#*|}"
    if ! "$x86" -q "${arguments[@]}" -o "$work/${name}.x86-64.png" 2>"$work/${name}.log"; then
        if grep -q 'cannot use model' "$work/${name}.log"; then
            echo "compare-builds: ${name} left out, its models are not fetched" >&2
            continue
        fi
        cat "$work/${name}.log" >&2
        status=1
    fi
    "$clang" -q "${arguments[@]}" -o "$work/${name}.clang.png" || status=1
    drawn+=("$render")
done
renders=("${drawn[@]}")

# One arm64 render a job: qemu runs one emulated processor a thread.
run_arm() {
    local cpu=$1 name=$2
    shift 2
    QEMU_CPU=$cpu qemu-aarch64 "$arm" -q "$@" -o "$work/${name}.${cpu}.png"
}
pids=()
labels=()
logs=()
for check in \
    "max,sve-default-vector-length=32|render_tests|CPacketTracerTest.EveryTargetDrawsTheScalarPicture" \
    "max,sve-default-vector-length=32|accel_tests|Targets/CBvhOnTarget.FieldPicturesAreTheScans/SVE_256" \
    "max,sve-default-vector-length=256|render_tests|CPacketTracerTest.EveryTargetDrawsTheScalarPicture" \
    "max,sve-default-vector-length=256|accel_tests|Targets/CBvhOnTarget.FieldPicturesAreTheScans/SVE2"; do
    IFS='|' read -r cpu suite filter <<<"$check"
    program=$(find build-arm64/tests -name "$suite" -type f | head -1)
    QEMU_CPU=$cpu qemu-aarch64 "$program" --gtest_brief=1 --gtest_filter="$filter" \
        >"$work/${suite}.${cpu}.log" 2>&1 &
    pids+=($!)
    labels+=("${filter} on ${cpu}")
    logs+=("$work/${suite}.${cpu}.log")
done
for entry in "${processors[@]}"; do
    cpu=${entry%|*}
    for render in "${renders[@]}"; do
        name=${render%%|*}
        read -r -a arguments <<<"${render#*|}"
        while [[ $(jobs -rp | wc -l) -ge $jobs ]]; do
            wait -n
        done
        run_arm "$cpu" "$name" "${arguments[@]}" &
        pids+=($!)
        labels+=("rendering ${name} on ${cpu}")
        logs+=("")
    done
done
for i in "${!pids[@]}"; do
    wait "${pids[$i]}"
    result=$?
    # A filter that names no test passes, so a test must have run.
    if [[ -n "${logs[$i]}" ]] && ! grep -Eq '^\[  PASSED  \] [1-9]' "${logs[$i]}"; then
        result=1
    fi
    if [[ $result -ne 0 ]]; then
        echo "compare-builds: ${labels[$i]}: failed" >&2
        [[ -z "${logs[$i]}" ]] || cat "${logs[$i]}" >&2
        status=1
    fi
done

compared=0
for render in "${renders[@]}"; do
    name=${render%%|*}
    if cmp -s "$work/${name}.x86-64.png" "$work/${name}.clang.png"; then
        compared=$((compared + 1))
    else
        echo "compare-builds: ${name} from the Clang build differs from the GCC build's" >&2
        status=1
    fi
done
for entry in "${processors[@]}"; do
    cpu=${entry%|*}
    target=${entry#*|}
    for render in "${renders[@]}"; do
        name=${render%%|*}
        if [[ -f "$work/${name}.${cpu}.png" ]] &&
            cmp -s "$work/${name}.x86-64.png" "$work/${name}.${cpu}.png"; then
            compared=$((compared + 1))
        else
            echo "compare-builds: ${name} on ${cpu} (${target}) differs from x86-64's" >&2
            status=1
        fi
    done
done
echo "compare-builds: ${compared} of $(((${#processors[@]} + 1) * ${#renders[@]}))" \
    "Clang and arm64 pictures byte-identical to x86-64 GCC's"
exit "$status"
