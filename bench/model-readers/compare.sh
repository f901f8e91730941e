#!/usr/bin/env bash
# Times the model readers against Assimp and tinyobjloader on the Stanford dragon, and checks
# their face order and rounding (see CompareReaders.cpp). Needs the model cache
# (scripts/fetch-models.sh), a default build (build/), and the two libraries, installed for this
# comparison only: apt-get install libassimp-dev libtinyobjloader-dev
# Usage: bench/model-readers/compare.sh [ROUNDS]   (7 unless given)
set -euo pipefail
cd "$(dirname "$0")/../.."

rounds=${1:-7}
cache="${XDG_CACHE_HOME:-$HOME/.cache}/vemblo/models"
dragon="$cache/stanford-dragon/models/dragon_vrip.ply.gz"
if [[ ! -f "$dragon" ]]; then
    echo "compare: no $dragon: run scripts/fetch-models.sh" >&2
    exit 1
fi
if [[ ! -f build/model/libvemblo_model.a ]]; then
    echo "compare: no build/model/libvemblo_model.a: build the default preset first" >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The plain PLY for Assimp, which does not read gzip, and an OBJ of the same decimals.
gzip -dc "$dragon" >"$work/dragon.ply"
awk 'NR == 1 { next } /^element vertex/ { vertices = $3 } /^end_header/ { body = NR; next }
     body && NR <= body + vertices { print "v " $1 " " $2 " " $3; next }
     body { line = "f"; for (i = 2; i <= $1 + 1; ++i) line = line " " $i + 1; print line }' \
    "$work/dragon.ply" >"$work/dragon.obj"

printf 'v 1.00000005960464478 7.038531e-26 3.4028235677973366e38\nv 0 0 0\nv 0 1 0\nf 1 2 3\n' \
    >"$work/hard.obj"

g++ -std=c++20 -O2 -I. bench/model-readers/CompareReaders.cpp build/model/libvemblo_model.a \
    -lassimp -ltinyobjloader -lz -o "$work/compare"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$work/compare" "$work/dragon.ply" "$dragon" "$work/dragon.obj" "$rounds" "$work/hard.obj"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
