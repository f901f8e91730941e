#!/usr/bin/env bash
# scripts/make-orbit.py writes a scene file a frame that vemblo-render draws in one run; the
# first frame is the scene's own view, and the others differ from it.
# Usage: orbit-test.sh VEMBLO_RENDER SOURCE_DIR
set -euo pipefail
render=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

VEMBLO_RENDER=$render python3 "$source_dir/scripts/make-orbit.py" --frames 4 \
    "$source_dir/scenes/mirrors.vsc" "$work/orbit"
"$render" -q -o "$work/orbit/frame-%04d.png" "$work"/orbit/frame-*.vsc
"$render" -q -o "$work/still.png" "$source_dir/scenes/mirrors.vsc"
[[ $(ls "$work/orbit" | grep -c '\.png$') -eq 4 ]] || { echo "FAIL: not four frames" >&2; exit 1; }
cmp "$work/still.png" "$work/orbit/frame-0000.png"
if cmp -s "$work/orbit/frame-0000.png" "$work/orbit/frame-0001.png"; then
    echo "FAIL: the camera did not move" >&2
    exit 1
fi
