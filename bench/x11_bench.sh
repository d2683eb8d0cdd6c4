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
# ROUNDS=n (1 unless told) measures each motion n times, each round with its
# own run of the server alone and the programs in a turned order, and
# reports the median of each figure: the server's own cost varies from one
# run to the next, and every net figure carries that variation.
set -euo pipefail
. "$(dirname "$0")/common.sh"
bench_start "$1" "${2:-20}"
bench_display "$work"

# CPU seconds to the nanosecond, and how often the process went to sleep.
cpu() { awk '{ printf "%.6f", $1 / 1e9 }' "/proc/$1/schedstat"; }
sleeps() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/status"; }

# One phase for one subject, on a fresh process: CPU seconds of the program
# and of the server, wake-ups, and peak kB.
declare -A own serv peak wakes
measure() {
  local who=$1 what=$2 round=$3 p0=0 p1=0 s0 s1 w0=0 w1=0 v0 v1
  # A first warp on a new server may be lost, and xdotool may then wait for it.
  timeout 5 xdotool mousemove 100 100 || true
  start_subject "$who"
  sleep 1  # start-up and the first paints settle
  [ -n "$subject" ] && p0=$(cpu "$subject") && w0=$(sleeps "$subject")
  s0=$(cpu "$server"); v0=$(sleeps "$server")
  if [ "$what" = still ]; then sleep "$phase"; else "$work/mover" "$what" "$phase"; fi
  [ -n "$subject" ] && p1=$(cpu "$subject") && w1=$(sleeps "$subject")
  s1=$(cpu "$server"); v1=$(sleeps "$server")
  own[$who,$what,$round]=$(echo "$p1 - $p0" | bc)
  serv[$who,$what,$round]=$(echo "$s1 - $s0" | bc)
  wakes[$who,$what,$round]="$(( w1 - w0 ))/$(( v1 - v0 ))"
  if [ -n "$subject" ]; then
    local kb
    kb=$(awk '/VmHWM/ { print $2 }' "/proc/$subject/status")
    [ "$kb" -gt "${peak[$who]:-0}" ] && peak[$who]=$kb
    kill -TERM "$subject"; wait "$subject" 2>/dev/null || true; subject=
  fi
  if [ "$who" = voggle ]; then
    grep -q ' 0 X errors' "$work/stats" || cat "$work/stats"
    sed -n 's/^voggle: //p' "$work/stats" > "$work/stats-$what-$round"
  fi
}

phases=${PHASES:-still 20 100}
rounds=${ROUNDS:-1}
programs=(voggle xeyes poller)
for what in $phases; do
  for round in $(seq "$rounds"); do
    # The server alone first, then the programs, each round starting one further on.
    measure none "$what" "$round"
    for i in 0 1 2; do measure "${programs[$(( (i + round - 1) % 3 ))]}" "$what" "$round"; done
  done
done

# In ms, for one round: the program's own CPU, the server's beyond its cost
# alone, and their sum.
prog_ms() { echo "${own[$1,$2,$3]} * 1000" | bc; }
serv_ms() { echo "(${serv[$1,$2,$3]} - ${serv[none,$2,$3]}) * 1000" | bc; }
cost_ms() { echo "$(prog_ms "$@") + $(serv_ms "$@")" | bc; }
over_rounds() {  # figure who what: the median over the rounds
  local f=$1 who=$2 what=$3 values=() r
  for r in $(seq "$rounds"); do values+=("$($f "$who" "$what" "$r")"); done
  median "${values[@]}"
}
[ "$rounds" -gt 1 ] && echo "medians of $rounds rounds"
printf 'CPU of program + X server over %s s, less the server alone (ms)\n' "$phase"
printf '%-10s %8s %8s %8s   %s\n' motion voggle xeyes poller "of it the program's own: voggle, xeyes, poller"
for what in $phases; do
  printf '%-10s %8.1f %8.1f %8.1f   %.1f, %.1f, %.1f\n' "$(label "$what")" \
    "$(over_rounds cost_ms voggle "$what")" "$(over_rounds cost_ms xeyes "$what")" "$(over_rounds cost_ms poller "$what")" \
    "$(over_rounds prog_ms voggle "$what")" "$(over_rounds prog_ms xeyes "$what")" "$(over_rounds prog_ms poller "$what")"
done
echo "wake-ups program/server, last round: voggle, xeyes, poller, the server alone"
for what in $phases; do
  printf '%-10s %s, %s, %s, %s\n' "$(label "$what")" "${wakes[voggle,$what,$rounds]}" "${wakes[xeyes,$what,$rounds]}" \
    "${wakes[poller,$what,$rounds]}" "${wakes[none,$what,$rounds]}"
done
for what in $phases; do echo "voggle, $what, last round: $(cat "$work/stats-$what-$rounds")"; done
# The program's own CPU per tick, over the rounds (the CPU is the phase's,
# the ticks the whole run's: the tick or two of start-up make this err a
# little low).
per_tick() {
  local ticks
  ticks=$(sed -n 's/^\([0-9]*\) ticks.*/\1/p' "$work/stats-$2-$3")
  [ "${ticks:-0}" -gt 0 ] && echo "$(prog_ms voggle "$2" "$3") * 1000 / $ticks" | bc || echo 0
}
for what in $phases; do
  [ "$what" = still ] && continue
  printf 'voggle own CPU per tick, %s: %s us (median of the rounds)\n' "$(label "$what")" "$(over_rounds per_tick voggle "$what")"
done
printf 'peak RSS (kB): voggle %s, xeyes %s, poller %s\n' "${peak[voggle]}" "${peak[xeyes]}" "${peak[poller]}"
# A ratio per round, and the median of them.
ratios() {
  local what=$1 of=$2 values=() r
  for r in $(seq "$rounds"); do values+=("$(ratio "$(cost_ms voggle "$what" "$r")" "$(cost_ms "$of" "$what" "$r")")"); done
  [ "$rounds" -gt 1 ] && echo "  $(label "$what") voggle / $of, round by round: ${values[*]}" >&2
  median "${values[@]}"
}
echo "ratios"
measured() { [[ " $phases " == *" $1 "* ]]; }
if measured still; then check "still: voggle / poller" "$(ratios still poller)" 0.5; fi
if measured 20; then check "20 moves/s: voggle / xeyes" "$(ratios 20 xeyes)" 0.7; fi
if measured 100; then check "100 moves/s: voggle / xeyes" "$(ratios 100 xeyes)" 0.3; fi
check "peak RSS: voggle / xeyes" "$(ratio "${peak[voggle]}" "${peak[xeyes]}")" 0.7
