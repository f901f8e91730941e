#!/usr/bin/env bash
# The layering check over made-up trees: a clean one passes, an upward include and two units
# that include each other fail with one line each.
set -euo pipefail
script="$1/scripts/check-layering.py"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

check() {
    if [[ "$1" != "$2" ]]; then
        printf 'expected:\n%s\ngot:\n%s\n' "$2" "$1" >&2
        exit 1
    fi
}

mkdir -p "$scratch/clean/kernel" "$scratch/clean/render"
echo '#include "kernel/CVector.h"' >"$scratch/clean/render/CTracer.cpp"
echo '#pragma once' >"$scratch/clean/kernel/CVector.h"
check "$(python3 "$script" "$scratch/clean"; echo "exit $?")" "exit 0"

mkdir -p "$scratch/faulty/kernel" "$scratch/faulty/render"
# Upward: kernel/ sits below render/.
echo '#include "render/CTracer.h"' >"$scratch/faulty/kernel/CVector.cpp"
# A circle inside one room, through a header and the other unit's source.
echo '#include "render/CPacketTracer.h"' >"$scratch/faulty/render/CTracer.cpp"
echo '#include "render/CTracer.h"' >"$scratch/faulty/render/CPacketTracer.cpp"
check "$(python3 "$script" "$scratch/faulty" || echo "exit $?")" \
    "kernel/CVector.cpp: includes render/CTracer.h: kernel/ may not depend on render/
render/CPacketTracer and render/CTracer include each other's headers
exit 1"
