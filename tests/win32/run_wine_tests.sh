#!/usr/bin/env bash
# Runs the Windows program under Wine on a private virtual display, with a
# Wine prefix of its own, and lets the probe check it from outside.
# Usage: tests/win32/run_wine_tests.sh path/to/voggle.exe path/to/voggle_probe.exe
set -euo pipefail
exe=$(realpath "$1")
probe=$(realpath "$2")
work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
cleanup() {
  wineserver -k 2>/dev/null || true
  [ -n "${server:-}" ] && kill "$server" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "$0")/../../scripts/xvfb.sh"
start_xvfb "$work" 1024x768x24

timeout 300 wine wineboot -i >/dev/null 2>&1
timeout 300 wine "$probe" "$(winepath -w "$exe")"
