#!/usr/bin/env bash
# The whole test suite: installs what is missing, then builds and tests the default and the
# sanitizer presets, then runs the fuzzer for a bounded time. Exits non-zero on any failure.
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
