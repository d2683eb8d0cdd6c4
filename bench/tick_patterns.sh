#!/usr/bin/env bash
# Where a moving tick's CPU goes, for the two ways of timing its question to
# the X server (bench/tick_patterns.c): asked at the tick, as the eyes do, or
# timed by the server itself. Each round runs both, in turn, on one private
# virtual display; prints each round and the medians, in microseconds a tick:
# the process's own CPU, the server's, and their sum.
# Usage: bench/tick_patterns.sh [rounds (5)] [ticks a run (200)]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
rounds=${1:-5}
ticks=${2:-200}
"$here/../scripts/deps.sh" run bench
work=$(mktemp -d)
trap 'kill ${server:-} 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
cc -O2 -Wall -Wextra -o "$work/patterns" "$here/tick_patterns.c" -lX11 -lXext -lxcb
. "$here/../scripts/xvfb.sh"
. "$here/common.sh"
start_xvfb "$work" 1280x1024x24

declare -A own srv
for round in $(seq "$rounds"); do
  order=(at-tick timed)
  [ $((round % 2)) -eq 0 ] && order=(timed at-tick)
  for way in "${order[@]}"; do
    read -r o s < <("$work/patterns" "$way" "$server" "$ticks")
    own[$way]+="$o "; srv[$way]+="$s "
    printf 'round %d %-8s own %7.1f  server %7.1f  sum %7.1f\n' "$round" "$way" "$o" "$s" "$(echo "$o + $s" | bc)"
  done
done
sums() { paste -d+ <(printf '%s\n' ${own[$1]}) <(printf '%s\n' ${srv[$1]}) | bc; }
echo "medians of $rounds rounds, us a tick: own, server, sum"
for way in at-tick timed; do
  printf '%-8s %7.1f %7.1f %7.1f\n' "$way" "$(median ${own[$way]})" "$(median ${srv[$way]})" "$(median $(sums "$way"))"
done
