#!/usr/bin/env bash
# The project built for the guest with its suite's compiler, inside the
# guest's root (tests/desktops/run.sh), into the folder the guest sees as
# /work: the tree in src/, the build in build/, what `cmake --install`
# puts in install/. Prints that folder.
# Usage: tests/guest/build.sh [SUITE]   (VOGGLE_GUEST as for image.sh)
set -euo pipefail
suite=${1:-unstable}
here=$(cd "$(dirname "$0")" && pwd)
guest=${VOGGLE_GUEST:-/var/cache/voggle/guest}
work=$guest/$suite.work
mkdir -p "$work"
root=$(VOGGLE_ROOTS=$guest VOGGLE_PACKAGES=$here/packages.txt "$here/../desktops/root.sh" "$suite")
mkdir -p "$root/work"
# The root's /work is this folder only for the build's own mounts: the
# image made from the root stays without it.
VOGGLE_ROOTS=$guest VOGGLE_PACKAGES=$here/packages.txt unshare --mount --propagation private -- bash -c '
  mount --bind "$1" "$2/work" && shift 2 && exec "$@"' bind "$work" "$root" \
  "$here/../desktops/run.sh" "$suite" bash -c '
    set -e
    for step in "cmake -S /work/src -B /work/build -DCMAKE_BUILD_TYPE=RelWithDebInfo" \
                "cmake --build /work/build -j 4" "cmake --install /work/build --prefix /work/install"; do
      $step >/work/build.log 2>&1 || { tail -40 /work/build.log; echo "guest: failed: $step"; exit 1; }
    done' >&2
echo "$work"
