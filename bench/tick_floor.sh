#!/usr/bin/env bash
# What a 50 ms tick costs the eyes, against what it cannot cost less than on
# this machine: the eyes, the poller (bench/poller.c: ask the server, sleep
# 50 ms) and a bare sleeper (`poller sleep`: only wake every 50 ms) run side
# by side on one virtual display under the same 20 moves a second
# (bench/mover.c), so that all three see the same machine at the same time.
# Sequential runs of one binary here differ by up to half; side by side, two
# copies of the eyes differ by a few percent.
# Prints the CPU of each per 50 ms, round by round, and the medians.
# Usage: bench/tick_floor.sh path/to/voggle [rounds] [seconds-per-round]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "$1")
rounds=${2:-3}
seconds=${3:-20}
"$here/../scripts/deps.sh" run bench
work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" ${server:-} 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT

. "$here/common.sh"
bench_display "$work"

cpu_us() { awk '{ printf "%d", $1 / 1000 }' "/proc/$1/schedstat"; }

ticks=$((seconds * 20))
eyes=() asks=() sleeps=()
echo "CPU per 50 ms (us), $seconds s at 20 moves/s: eyes, poller, sleeper"
for round in $(seq "$rounds"); do
  timeout 5 xdotool mousemove 100 100 || true
  VOGGLE_REGISTRY="$work/system.reg" "$program" -x 565 -y 462 &
  pids=($!)
  wait_for_eyes
  "$work/poller" &
  pids+=($!)
  "$work/poller" sleep &
  pids+=($!)
  sleep 1  # start-up and the first paints settle
  before=()
  for p in "${pids[@]}"; do before+=("$(cpu_us "$p")"); done
  "$work/mover" 20 "$seconds"
  per=()
  for i in 0 1 2; do per+=($(( ($(cpu_us "${pids[$i]}") - before[i]) / ticks ))); done
  kill -TERM "${pids[@]}"
  wait "${pids[@]}" 2>/dev/null || true
  pids=()
  eyes+=("${per[0]}") asks+=("${per[1]}") sleeps+=("${per[2]}")
  echo "round $round: ${per[*]}"
done
e=$(median "${eyes[@]}") a=$(median "${asks[@]}") s=$(median "${sleeps[@]}")
echo "medians: eyes $e, poller $a, sleeper $s"
echo "the eyes beyond the poller: $((e - a)) us a tick; the poller's question beyond waking: $((a - s)) us"
