#!/usr/bin/env bash
# A Debian root of another suite, with the Wayland desktops it ships and what
# the project builds with, made by debootstrap and kept between runs.
# Usage: tests/desktops/root.sh SUITE   (prints the root's folder)
# VOGGLE_ROOTS: where roots are kept (/var/cache/voggle/roots);
# VOGGLE_MIRROR: the Debian archive (the one apt uses here, else deb.debian.org);
# VOGGLE_PACKAGES: further package lists, for a root of another use (tests/guest).
set -euo pipefail
suite=$1
here=$(cd "$(dirname "$0")" && pwd)
roots=${VOGGLE_ROOTS:-/var/cache/voggle/roots}
root=$roots/$suite
# packages.txt for every suite, packages-SUITE.txt for what only SUITE ships.
lists=$here/packages.txt
[ ! -f "$here/packages-$suite.txt" ] || lists="$lists $here/packages-$suite.txt"
lists="$lists ${VOGGLE_PACKAGES:-}"
# shellcheck disable=SC2086
packages=$(cat $lists | grep -v '^#' | tr '\n' ' ' | tr -s ' ')

mirror=${VOGGLE_MIRROR:-}
if [ -z "$mirror" ]; then
  mirror=$(grep -rhoE 'https?://[^ ]+/debian/?( |$)' /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null |
           head -1 | tr -d ' ' || true)
  mirror=${mirror:-http://deb.debian.org/debian}
fi

# A root is ready when it holds this list of packages; unstable moves daily,
# so its root is brought up to date at each use.
stamp="$suite $(printf '%s' "$packages" | sha256sum | cut -c1-16)"
if [ -f "$root/.voggle-ready" ] && [ "$(cat "$root/.voggle-ready")" = "$stamp" ]; then
  if [ "$suite" = unstable ] || [ "$suite" = sid ]; then
    "$here/enter.sh" "$root" apt-get update -q >&2 &&
      "$here/enter.sh" "$root" apt-get -y -q --no-install-recommends dist-upgrade >&2
  fi
  echo "$root"
  exit 0
fi

"$here/../../scripts/deps.sh" roots >&2

# Made beside, then put in place: a root cut short by a kill is never taken
# for a ready one. Nothing is ever mounted in these folders outside a mount
# namespace of enter.sh's, so removing them cannot reach the host's /dev.
mkdir -p "$roots"
new=$root.new
rm -rf --one-file-system "$new"
echo "desktops: making a Debian $suite root in $root (from $mirror)" >&2
# Debian 12's debootstrap knows no suite named after it (forky): unstable's
# script makes those.
script=()
[ -e "/usr/share/debootstrap/scripts/$suite" ] || script=(/usr/share/debootstrap/scripts/sid)
debootstrap --variant=minbase "$suite" "$new" "$mirror" "${script[@]}" >"$roots/$suite.debootstrap.log" 2>&1 || {
  tail -20 "$roots/$suite.debootstrap.log" >&2
  echo "desktops: debootstrap $suite failed; its log: $roots/$suite.debootstrap.log" >&2
  exit 1
}
# The archive's Release files may be past their Valid-Until on a machine
# whose clock is ahead of the mirror it reaches.
echo 'Acquire::Check-Valid-Until "false";' >"$new/etc/apt/apt.conf.d/99voggle"
echo 'APT::Install-Recommends "false";' >>"$new/etc/apt/apt.conf.d/99voggle"
# No service starts inside the root.
printf '#!/bin/sh\nexit 101\n' >"$new/usr/sbin/policy-rc.d"
chmod 755 "$new/usr/sbin/policy-rc.d"
"$here/enter.sh" "$new" apt-get update -q >&2
# shellcheck disable=SC2086
"$here/enter.sh" "$new" apt-get install -y -q $packages >"$roots/$suite.install.log" 2>&1 || {
  tail -30 "$roots/$suite.install.log" >&2
  echo "desktops: installing into the $suite root failed; its log: $roots/$suite.install.log" >&2
  exit 1
}
"$here/enter.sh" "$new" apt-get clean >&2
echo "$stamp" >"$new/.voggle-ready"
rm -rf --one-file-system "$root"
mv "$new" "$root"
echo "$root"
