#!/usr/bin/env bash
# Makes the Debian package from the default build (build/), checks it with lintian, installs it
# with apt-get, renders a shipped scene with the installed program and compares the picture with
# the build tree's, then removes the package again (unless a vemblo package was installed before,
# which it leaves in place, upgraded). Needs root or sudo. One check at a time on a machine:
# others wait for the lock.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo=()
if [[ $(id -u) -ne 0 ]]; then
    sudo=(sudo)
fi

rm -f build/vemblo_*.deb
cpack --preset deb
debs=(build/vemblo_*.deb)
if [[ ${#debs[@]} -ne 1 || ! -f "${debs[0]}" ]]; then
    echo "check-package: expected one build/vemblo_*.deb, found: ${debs[*]}" >&2
    exit 1
fi
deb=${debs[0]}
echo "check-package: ${deb}"

# lintian's errors fail the check; its warnings are shown.
work=$(mktemp -d)
installed=0
was_installed=0
cleanup() {
    if [[ $installed -eq 1 && $was_installed -eq 0 ]]; then
        "${sudo[@]}" apt-get purge -y -q -o DPkg::Lock::Timeout=300 vemblo >/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
lint_status=0
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || lint_status=$?
grep -v 'running with root privileges' "$work/lintian.log" || true
if [[ $lint_status -ne 0 ]]; then
    echo "check-package: lintian found errors" >&2
    exit 1
fi
# The MPI module is a private plug-in: nothing in the package needs the loader's cache renewed.
if dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E '(^|/)(postinst|postrm)$'; then
    echo "check-package: the package has maintainer scripts (ldconfig for a private module?)" >&2
    exit 1
fi

exec 9>/var/lock/vemblo-package-check.lock
flock 9
if dpkg-query -W -f='${Status}' vemblo 2>/dev/null | grep -q 'install ok installed'; then
    was_installed=1
fi
export DEBIAN_FRONTEND=noninteractive
installed=1
"${sudo[@]}" apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=300 "./${deb}"

/usr/bin/vemblo-render --version
/usr/bin/vemblo-render -q /usr/share/vemblo/scenes/wood.vsc -o "$work/installed.png"
build/vemblo-render -q scenes/wood.vsc -o "$work/built.png"
if ! cmp "$work/installed.png" "$work/built.png"; then
    echo "check-package: the installed program's wood.vsc differs from the build tree's" >&2
    exit 1
fi
# Under mpirun the installed program finds its MPI module in its private folder.
if dpkg-deb -c "$deb" | grep 'vemblo-render-mpi\.so$'; then
    if command -v mpirun >/dev/null 2>&1; then
        mpirun --oversubscribe --allow-run-as-root --bind-to none --mca plm isolated \
            --mca btl self,vader --mca pml ob1 --mca mtl ^ofi --mca osc ^ucx -n 2 \
            /usr/bin/vemblo-render -q /usr/share/vemblo/scenes/wood.vsc -o "$work/mpi.png"
        if ! cmp "$work/mpi.png" "$work/built.png"; then
            echo "check-package: the installed program's wood.vsc on 2 MPI ranks differs" >&2
            exit 1
        fi
        echo "check-package: the installed program rendered it on 2 MPI ranks too"
    fi
fi
echo "check-package: installed ${deb}, rendered /usr/share/vemblo/scenes/wood.vsc with it:" \
    "the same bytes as the build tree's"
