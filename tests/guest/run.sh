#!/usr/bin/env bash
# The eyes on a DRM device, as a user's session runs: the guest's image
# (image.sh) and the project built for it (build.sh), then the guest's
# checks (guest_tests) in a boot of each session, one after another.
# Usage: tests/guest/run.sh [SESSION...]   (hyprland kwin gnome)
#   VOGGLE_GUEST_BOUND: the bound on each boot, in seconds (600);
#   VOGGLE_GUEST_SUITE: the guest's Debian (unstable; forky has Hyprland 0.56).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sessions=("$@")
[ ${#sessions[@]} -gt 0 ] || sessions=(hyprland kwin gnome)
suite=${VOGGLE_GUEST_SUITE:-unstable}
"$here/image.sh" "$suite" >/dev/null
"$here/build.sh" "$suite" >/dev/null
runs=${VOGGLE_GUEST:-/var/cache/voggle/guest}/runs
mkdir -p "$runs"
failed=()
for session in "${sessions[@]}"; do
  start=$(date +%s)
  results=$(mktemp -d "$runs/$session.XXXXXX")
  code=0
  "$here/boot.sh" -t "${VOGGLE_GUEST_BOUND:-600}" -r "$results" "$session" \
    /work/build/tests/guest/guest_tests --gtest_color=no || code=$?
  [ ! -f "$results/output" ] || cat "$results/output"
  # A check that says it did not run fails the whole, as in `make test`.
  ! grep -q '^\[  SKIPPED \]' "$results/output" 2>/dev/null || code=1
  echo "guest: $session: $([ $code = 0 ] && echo passed || echo "failed ($code)") in $(($(date +%s) - start)) s"
  [ $code = 0 ] || failed+=("$session")
done
[ ${#failed[@]} -eq 0 ] || { echo "guest: failed: ${failed[*]}"; exit 1; }
