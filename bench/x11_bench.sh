#!/usr/bin/env bash
# The X11 program's cost on a virtual display beside two others that follow
# the pointer: the classic X eyes (xeyes, which redraws at every motion
# event) and a poller that only asks for the pointer every 50 ms
# (bench/poller.c). Each runs under the same scripted pointer motion: still,
# 20 moves a second and 100 a second round the eyes (bench/mover.c, through
# XTEST as a device moves it), `seconds` each (20 unless told).
# Cost is the CPU of the program plus the X server's, less the X server's
# own for the same motion with nothing running. Prints each figure, the
# ratios against the targets, and the peak resident memory.
# Usage: bench/x11_bench.sh path/to/voggle [seconds-per-phase]
# PHASES="still 20 100" (the default) picks the motions measured.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "$1")
phase=${2:-20}
"$here/../scripts/deps.sh" run bench
work=$(mktemp -d)
trap 'kill ${subject:-} ${server:-} 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT

cc -O2 -o "$work/poller" "$here/poller.c" -lX11
cc -O2 -o "$work/mover" "$here/mover.c" -lX11 -lXtst -lm
. "$here/../scripts/xvfb.sh"
start_xvfb "$work" 1280x1024x24

# CPU seconds to the nanosecond, and how often the process went to sleep.
cpu() { awk '{ printf "%.6f", $1 / 1e9 }' "/proc/$1/schedstat"; }
sleeps() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/status"; }

start_subject() {
  case "$1" in
    none) subject= ;;
    voggle)
      VOGGLE_STATS=1 VOGGLE_REGISTRY="$work/system.reg" "$program" -x 565 -y 462 2>"$work/stats" &
      subject=$!
      wait_for_eyes ;;
    xeyes)
      xeyes -geometry 150x100+565+462 &
      subject=$!
      for _ in $(seq 100); do xdotool search --class '^xeyes$' >/dev/null 2>&1 && break; sleep 0.1; done ;;
    poller)
      "$work/poller" &
      subject=$! ;;
  esac
}

# One phase for one subject, on a fresh process: net CPU seconds and peak kB.
declare -A net peak wakes
measure() {
  local who=$1 what=$2 p0=0 p1=0 s0 s1 w0=0 w1=0 v0 v1
  xdotool mousemove 100 100
  start_subject "$who"
  sleep 1  # start-up and the first paints settle
  [ -n "$subject" ] && p0=$(cpu "$subject") && w0=$(sleeps "$subject")
  s0=$(cpu "$server"); v0=$(sleeps "$server")
  if [ "$what" = still ]; then sleep "$phase"; else "$work/mover" "$what" "$phase"; fi
  [ -n "$subject" ] && p1=$(cpu "$subject") && w1=$(sleeps "$subject")
  s1=$(cpu "$server"); v1=$(sleeps "$server")
  net[$who,$what]=$(echo "$p1 - $p0 + $s1 - $s0" | bc)
  wakes[$who,$what]="$(( w1 - w0 ))/$(( v1 - v0 ))"
  if [ -n "$subject" ]; then
    peak[$who]=$(awk '/VmHWM/ { print $2 }' "/proc/$subject/status")
    kill -TERM "$subject"; wait "$subject" 2>/dev/null || true; subject=
  fi
  if [ "$who" = voggle ]; then
    grep -q ' 0 X errors' "$work/stats" || cat "$work/stats"
    sed -n 's/^voggle: //p' "$work/stats" > "$work/stats-$what"
  fi
}

phases=${PHASES:-still 20 100}
for what in $phases; do
  for who in none voggle xeyes poller; do measure "$who" "$what"; done
done

cost() { echo "scale=3; ${net[$1,$2]} - ${net[none,$2]}" | bc; }
ratio() { echo "scale=2; $1 / $2" | bc 2>/dev/null || echo "-"; }
printf 'CPU of program + X server over %s s, less the server alone (ms)\n' "$phase"
printf '%-10s %8s %8s %8s   %s\n' motion voggle xeyes poller "wake-ups program/server: voggle, xeyes, poller, none"
for what in $phases; do
  label=$([ "$what" = still ] && echo still || echo "$what/s")
  printf '%-10s %8.1f %8.1f %8.1f   %s\n' "$label" "$(echo "$(cost voggle $what) * 1000" | bc)" \
    "$(echo "$(cost xeyes $what) * 1000" | bc)" "$(echo "$(cost poller $what) * 1000" | bc)" \
    "${wakes[voggle,$what]}, ${wakes[xeyes,$what]}, ${wakes[poller,$what]}, ${wakes[none,$what]}"
done
for what in $phases; do echo "voggle, $what: $(cat "$work/stats-$what")"; done
printf 'peak RSS (kB): voggle %s, xeyes %s, poller %s\n' "${peak[voggle]}" "${peak[xeyes]}" "${peak[poller]}"
check() {
  local name=$1 value=$2 target=$3
  printf '%-34s %6s  (target <= %s) %s\n' "$name" "$value" "$target" \
    "$(echo "$value <= $target" | bc 2>/dev/null | sed 's/1/met/; s/0/NOT MET/')"
}
echo "ratios"
measured() { [[ " $phases " == *" $1 "* ]]; }
if measured still; then check "still: voggle / poller" "$(ratio "$(cost voggle still)" "$(cost poller still)")" 0.5; fi
if measured 20; then check "20 moves/s: voggle / xeyes" "$(ratio "$(cost voggle 20)" "$(cost xeyes 20)")" 0.7; fi
if measured 100; then check "100 moves/s: voggle / xeyes" "$(ratio "$(cost voggle 100)" "$(cost xeyes 100)")" 0.3; fi
check "peak RSS: voggle / xeyes" "$(ratio "${peak[voggle]}" "${peak[xeyes]}")" 0.7
