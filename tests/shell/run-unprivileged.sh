#!/usr/bin/env bash
# Runs a test program as the unprivileged user "nobody", for the checks that root passes
# straight through (file permissions). Skips with 77 when not root, since the ordinary run
# covers them then, or when nobody cannot run the program or write temporary files.
# Usage: run-unprivileged.sh PROGRAM [ARGUMENTS...]
set -u
program=$1
shift
skip=77

if [[ $(id -u) -ne 0 ]]; then
    echo "SKIP: not root, so the ordinary run already checks permissions"
    exit "$skip"
fi
if ! command -v setpriv >/dev/null 2>&1; then
    echo "SKIP: setpriv is not installed"
    exit "$skip"
fi
as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
if ! "${as_nobody[@]}" test -x "$program"; then
    echo "SKIP: nobody cannot run $program"
    exit "$skip"
fi
temporary=${TMPDIR:-/tmp}
if ! "${as_nobody[@]}" test -w "$temporary"; then
    echo "SKIP: nobody cannot write to $temporary"
    exit "$skip"
fi
exec "${as_nobody[@]}" env HOME="$temporary" "$program" "$@"
