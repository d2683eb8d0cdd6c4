#!/usr/bin/env bash
# The compositor's pointer under headless KWin: the delay from a move to the
# pupils (median and 95th percentile over 40 moves from rest), and the CPU of
# KWin, its session bus and the program over `seconds` (20 unless told) of
# motion at 20 moves a second, with the source and without it.
# Usage: bench/wayland_pointer.sh [build folder] [seconds]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
"$here/scripts/deps.sh" --optional kde-wayland
cmake -S "$here" -B "$build" >/dev/null
cmake --build "$build" -j 2 --target voggle wayland_pointer_bench >/dev/null
exec "$build/tests/wayland/wayland_pointer_bench" "${2:-20}"
