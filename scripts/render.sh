#!/usr/bin/env bash
# Renders the built-in scene to picture.png: installs what is missing, builds the renderer, runs it.
# Extra arguments go to vemblo-render (try --help).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --core
cmake --preset core >/dev/null
cmake --build --preset core --target vemblo-render -j "$(nproc)"
build-core/vemblo-render "$@"
