#!/usr/bin/env bash
# Runs both Windows programs under Wine on a private virtual display, with a
# Wine prefix of its own, and lets the probe check each from outside.
# Usage: tests/win32/run_wine_tests.sh BUILD64 BUILD32
#   BUILD64 holds voggle-x86_64.exe, voggle_faults.exe and voggle_probe.exe;
#   BUILD32 holds voggle-i686.exe.
set -euo pipefail
build64=$(realpath "$1")
build32=$(realpath "$2")
work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  [ -n "${server:-}" ] && kill "$server" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}

# Debian's `wine` starts the 32-bit loader whenever wine32 is installed, even
# for a 64-bit program; the 64-bit loader is called by its own name.
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
trap cleanup EXIT

. "$(dirname "$0")/../../scripts/xvfb.sh"
start_xvfb "$work" 1024x768x24

timeout 300 "$wine64" wineboot -i >/dev/null 2>&1
win() { "$wine64" winepath -w "$1" 2>/dev/null; }
exe64=$(win "$build64/voggle-x86_64.exe")
exe32=$(win "$build32/voggle-i686.exe")
faults=$(win "$build64/voggle_faults.exe")
probe="$build64/voggle_probe.exe"

# 32-bit Windows programs need the 32-bit Wine loader, and a kernel that runs 32-bit code.
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  timeout 600 "$wine64" "$probe" "$exe64" --faults "$faults" --other "$exe32"
  timeout 600 "$wine64" "$probe" "$exe32" --other "$exe64"
else
  timeout 600 "$wine64" "$probe" "$exe64" --faults "$faults"
  if [ -x /usr/lib/wine/wine ]; then why="its kernel does not run 32-bit programs"; else why="it has no 32-bit Wine"; fi
  echo "not run: the i686 program's Wine checks, because $why"
fi
# Wine shows one monitor on a virtual display (Xvfb's --setmonitor monitors
# and its Xinerama heads alike); Debian 12's Xorg dummy driver keeps every
# output but the first disconnected, so it gives Wine no second one either.
echo "not run: the Wine checks on two monitors, because no X server here shows Wine a second monitor"
