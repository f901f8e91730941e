#!/usr/bin/env bash
# Times vemblo-render on one thread beside POV-Ray on builtin.pov, an approximation of the
# built-in scene, both at 200 by 320, and prints each one's processor time (user + system) per
# run and their ratio. POV-Ray is for this comparison only: install it by hand
# (apt-get install povray); nothing builds or tests with it.
# Usage: bench/povray/compare.sh [path/to/vemblo-render] [runs]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
renderer=${1:-"$here/../../build/vemblo-render"}
runs=${2:-20}
if ! command -v povray >/dev/null 2>&1; then
    echo "compare: povray is not installed" >&2
    exit 1
fi
if [[ ! -x "$renderer" ]]; then
    echo "compare: $renderer: no such program; build first or name it" >&2
    exit 1
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Processor milliseconds (user + system) of `runs` runs of a command, from the shell's timing.
cpu_ms() {
    local TIMEFORMAT='%3U %3S'
    local timing
    timing=$({ time (for ((i = 0; i < runs; ++i)); do "$@" >/dev/null 2>&1; done); } 2>&1)
    awk '{printf "%.0f", 1000 * ($1 + $2)}' <<<"$timing"
}

vemblo=$(cpu_ms "$renderer" -j1 -q -o "$scratch/vemblo.png")
pov=$(cpu_ms povray +W200 +H320 -D +WT1 "+I$here/builtin.pov" "+O$scratch/pov.png")
awk -v v="$vemblo" -v p="$pov" -v n="$runs" 'BEGIN {
    printf "vemblo-render -j1: %.1f ms a run\n", v / n
    printf "povray +WT1:       %.1f ms a run\n", p / n
    printf "ratio:             %.3f\n", v / p
}'
