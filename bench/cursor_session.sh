#!/usr/bin/env bash
# What sway's cursor sessions cost the eyes (bench/cursor_session_bench.cpp):
# run in Debian unstable's root, whose sway offers them.
# Usage: bench/cursor_session.sh [seconds]   (20 unless told)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
exec "$here/tests/desktops/run.sh" unstable bash -c \
  'cmake -S /work/src -B /work/build >/dev/null && cmake --build /work/build -j 2 --target voggle cursor_session_bench >/dev/null &&
   exec /work/build/tests/wayland/cursor_session_bench "$1"' bench "${1:-20}"
