#!/usr/bin/env bash
# Installs, on Debian 12, the packages that building and testing need; only what is missing.
# Usage: scripts/install-deps.sh [--core]   (--core: what the renderer needs, without Qt or tests)
set -euo pipefail

core_packages=(cmake ninja-build g++ pkg-config libpng-dev zlib1g-dev libcli11-dev libhwy-dev nettle-dev libmpfr-dev)
full_packages=(
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev
    qt6-base-dev libxcb1-dev
    xvfb xauth xdotool imagemagick
    scdoc appstream
    dpkg-dev lintian
    python3
    libopenmpi-dev openmpi-bin
    # The arm64 cross build, run through qemu: the compiler, and the arm64 libraries beside
    # this machine's own (multiarch).
    g++-aarch64-linux-gnu qemu-user
    libpng-dev:arm64 zlib1g-dev:arm64 libhwy-dev:arm64 libgtest-dev:arm64 libmpfr-dev:arm64
    nettle-dev:arm64
)

packages=("${core_packages[@]}")
if [[ "${1:-}" != "--core" ]]; then
    packages+=("${full_packages[@]}")
    # scripts/fetch-models.sh fetches the real models with npm, which some machines have from
    # elsewhere than the Debian package.
    if ! command -v npm >/dev/null 2>&1; then
        packages+=(npm)
    fi
fi

if ! command -v apt-get >/dev/null 2>&1 || ! command -v dpkg-query >/dev/null 2>&1; then
    echo "install-deps: apt-get and dpkg-query are needed (Debian 12); install these by hand: ${packages[*]}" >&2
    exit 1
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
    echo "install-deps: all packages present"
    exit 0
fi

sudo=()
if [[ $(id -u) -ne 0 ]]; then
    if ! command -v sudo >/dev/null 2>&1; then
        echo "install-deps: not root and no sudo; install these as root: ${missing[*]}" >&2
        exit 1
    fi
    sudo=(sudo)
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if [[ " ${missing[*]}" == *":arm64"* ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
    "${sudo[@]}" dpkg --add-architecture arm64
fi
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
