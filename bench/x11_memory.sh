#!/usr/bin/env bash
# Peak resident memory of the X11 program at a few eye sizes, through three
# seconds of 100 moves a second round the eyes (bench/mover.c) after start.
# Usage: bench/x11_memory.sh path/to/voggle
# SIZES="75x100 2048x4096" (the default): one eye's width x height each.
set -euo pipefail
. "$(dirname "$0")/common.sh"
bench_start "$1" 3
bench_display "$work"

printf '%-12s %12s  %s\n' "eye size" "peak kB" "what the program counted"
for size in ${SIZES:-75x100 2048x4096}; do
  width=${size%x*} height=${size#*x}
  VOGGLE_STATS=1 VOGGLE_REGISTRY="$work/system.reg" "$program" -x 0 -y 0 -width "$width" -height "$height" \
    2>"$work/stats" &
  subject=$!
  wait_for_window --classname '^voggle$' 30
  sleep 1  # the first paint of a large picture
  "$work/mover" 100 "$phase"
  peak=$(awk '/VmHWM/ { print $2 }' "/proc/$subject/status")
  kill -TERM "$subject"; wait "$subject" 2>/dev/null || true; subject=
  printf '%-12s %12s  %s\n' "$size" "$peak" "$(sed -n 's/^voggle: //p' "$work/stats")"
done
