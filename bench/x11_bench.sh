#!/usr/bin/env bash
# The X11 program's cost on a virtual display: the pointer going round the
# eyes at 20 and at 100 moves a second, then still, 20 seconds each. Prints
# the CPU time of the program and of the X server in each phase, the screen
# copies per second, and the program's peak resident memory.
# Usage: bench/x11_bench.sh path/to/voggle [seconds-per-phase]
set -euo pipefail
program=$(realpath "$1")
phase=${2:-20}
work=$(mktemp -d)
trap 'kill ${eyes:-} ${server:-} 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT

. "$(dirname "$0")/../scripts/xvfb.sh"
start_xvfb "$work" 1280x1024x24

ticks=$(getconf CLK_TCK)
cpu() { awk -v t="$ticks" '{ printf "%.3f", ($14 + $15) / t }' "/proc/$1/stat"; }

# The xdotool script for moves round a circle of radius 300 about the eyes,
# `rate` a second, made before the phase starts.
circle_script() {
  awk -v r="$1" -v n=$(( $1 * phase )) 'BEGIN {
    for (i = 0; i < n; i++) {
      a = i * 6.2831853 / r / 2
      printf "mousemove %d %d sleep %.4f\n", 640 + 300 * cos(a), 512 + 300 * sin(a), 1 / r
    }
  }' > "$work/moves"
}

# One phase on a fresh program, so that its counts are the phase's own.
# Rates are over the program's whole run: the phase and a second of settling.
run_phase() {
  local name=$1
  case "$name" in
    "circle 20/s") circle_script 20 ;;
    "circle 100/s") circle_script 100 ;;
  esac
  xdotool mousemove 100 100
  local start end p0 s0 p1 s1 peak copies queries
  start=$(date +%s.%N)
  VOGGLE_STATS=1 VOGGLE_REGISTRY="$work/system.reg" "$program" -x 565 -y 462 2>"$work/stats" &
  eyes=$!
  wait_for_eyes
  sleep 1  # the first ticks and paints settle
  p0=$(cpu "$eyes"); s0=$(cpu "$server")
  if [ "$name" = still ]; then sleep "$phase"; else xdotool "$work/moves"; fi
  p1=$(cpu "$eyes"); s1=$(cpu "$server")
  peak=$(awk '/VmHWM/ { print $2 }' "/proc/$eyes/status")
  kill -TERM "$eyes"; wait "$eyes" || true; eyes=
  end=$(date +%s.%N)
  copies=$(grep -o '[0-9]* copies' "$work/stats" | cut -d' ' -f1)
  queries=$(grep -o '[0-9]* pointer queries' "$work/stats" | cut -d' ' -f1)
  printf '%-14s %10.3f %10.3f %12.1f %12.1f %10s\n' "$name" "$(echo "$p1 - $p0" | bc)" "$(echo "$s1 - $s0" | bc)" \
    "$(echo "scale=1; $copies / ($end - $start)" | bc)" "$(echo "scale=1; $queries / ($end - $start)" | bc)" "$peak"
  grep -q ' 0 X errors' "$work/stats" || cat "$work/stats"
}

printf '%-14s %10s %10s %12s %12s %10s\n' "phase (${phase}s)" "voggle s" "Xvfb s" "copies/s" "queries/s" "peak kB"
for name in "circle 20/s" "circle 100/s" "still"; do run_phase "$name"; done
