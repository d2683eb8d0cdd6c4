#!/usr/bin/env bash
# The X11 program's work counted in instructions, which do not move with the
# machine's load as CPU time does. The program and the X server (Xvfb) both
# run under callgrind, counting only while the motion runs: still, 20 and
# 100 moves a second round the eyes (bench/mover.c), `seconds` each (10
# unless told). Beside it the same for xeyes, for a poller that asks for the
# pointer every 50 ms (bench/poller.c), for the floor under a moving pointer
# (`poller put`: the question, and a put of what a tick sends into a window
# of the eyes' shape, drawing nothing) and for the server alone. Prints the
# counts, the ratios against the targets, and the peak resident memory of
# each program run without callgrind. One figure does move with the load:
# xeyes redraws for each motion event it reads, and slowed by callgrind on a
# busy machine it falls behind at 100 moves a second and merges what queued.
# Usage: bench/x11_instructions.sh path/to/voggle [seconds-per-phase]
# PHASES="still 20 100" (the default) picks the motions measured; XFT_DPI=192
# draws the eyes at that dpi (xeyes stays at its pixels).
set -euo pipefail
. "$(dirname "$0")/common.sh"
bench_start "$1" "${2:-10}"
# Counting starts switched off. Each process is told by its id, through
# pipes of this run's own, so that no other callgrind run hears it.
grind=(valgrind --tool=callgrind --instr-atstart=no --vgdb-prefix="$work/vgdb" --callgrind-out-file="$work/cg.%p"
  --log-file="$work/valgrind.%p")
control() { callgrind_control --vgdb-prefix="$work/vgdb" "$@" >/dev/null 2>&1; }
bench_display "$work" "${grind[@]}"

# Instructions process $1 ran since its counters were zeroed.
counted() {
  control --dump "$1"
  awk '/^totals:/ { print $2 }' "$(ls -v "$work/cg.$1".* | tail -n 1)"
}

declare -A prog serv peak
ids=()
counting() { control -i "$1" "${ids[@]}"; [ "$1" = off ] || control -z "${ids[@]}"; }
# The mover is set up before counting starts, and ends after it stops.
move_counted() {
  coproc mover { "$work/mover" "$1" "$phase" held; }
  local from=${mover[0]} to=${mover[1]} pid=$mover_PID line
  read -r -t 60 line <&"$from"
  counting on
  echo go >&"$to"
  read -r -t $((phase + 60)) line <&"$from"
  counting off
  eval "exec $to>&-"
  wait "$pid"
}
measure() {
  local who=$1 what=$2
  echo "measuring $who at $what" >&2
  # A first warp on a new server may be lost, and xdotool may then wait for it.
  timeout 5 xdotool mousemove 100 100 || true
  start_subject "$who" "${grind[@]}"
  sleep 3  # start-up and the first paints settle, slowly under callgrind
  ids=("$server" ${subject:+"$subject"})
  if [ "$what" = still ]; then
    counting on
    sleep "$phase"
    counting off
  else
    move_counted "$what"
  fi
  serv[$who,$what]=$(counted "$server")
  prog[$who,$what]=0
  if [ -n "$subject" ]; then
    prog[$who,$what]=$(counted "$subject")
    kill -TERM "$subject"; wait "$subject" 2>/dev/null || true; subject=
  fi
  if [ "$who" = voggle ]; then
    grep -q ' 0 X errors' "$work/stats" || cat "$work/stats"
    sed -n 's/^voggle: //p' "$work/stats" > "$work/stats-$what"
  fi
}

# Peak kB of a program's own run (callgrind's would count its own memory),
# through a few seconds of fast motion.
measure_peak() {
  start_subject "$1"
  sleep 1
  "$work/mover" 100 3
  peak[$1]=$(awk '/VmHWM/ { print $2 }' "/proc/$subject/status")
  kill -TERM "$subject"; wait "$subject" 2>/dev/null || true; subject=
}

phases=${PHASES:-still 20 100}
for what in $phases; do
  for who in none voggle xeyes poller; do measure "$who" "$what"; done
  [ "$what" = still ] || measure floor "$what"
done
for who in voggle xeyes poller; do measure_peak "$who"; done

millions() { echo "scale=2; $1 / 1000000" | bc; }
total() { echo "${prog[$1,$2]} + ${serv[$1,$2]}" | bc; }
# versus MOTION OTHER [WHO]: WHO's total (voggle's unless told) over OTHER's.
versus() { ratio "$(total "${3:-voggle}" "$1")" "$(total "$2" "$1")"; }
cell() { printf '%s + %s = %s' "$(millions "${prog[$1,$2]}")" "$(millions "${serv[$1,$2]}")" "$(millions "$(total "$1" "$2")")"; }
printf 'instructions in %s s, program + X server (millions)\n' "$phase"
printf '%-8s %-22s %-22s %-22s %s\n' motion voggle xeyes poller "server alone"
for what in $phases; do
  printf '%-8s %-22s %-22s %-22s %s\n' "$(label "$what")" "$(cell voggle "$what")" "$(cell xeyes "$what")" \
    "$(cell poller "$what")" "$(millions "${serv[none,$what]}")"
done
for what in $phases; do
  [ "$what" = still ] && continue
  printf 'floor at %s: %s (%s x xeyes)\n' "$(label "$what")" "$(cell floor "$what")" "$(versus "$what" xeyes floor)"
done
for what in $phases; do echo "voggle, $(label "$what"): $(cat "$work/stats-$what")"; done
# Both poll every 50 ms: a tick's share of the phase.
ticks=$((phase * 20))
for what in $phases; do
  [ "$what" = still ] && continue
  printf 'a %s tick, program + server (thousands): voggle %s, poller %s, floor %s\n' "$(label "$what")" \
    "$(echo "$(total voggle "$what") / $ticks / 1000" | bc)" "$(echo "$(total poller "$what") / $ticks / 1000" | bc)" \
    "$(echo "$(total floor "$what") / $ticks / 1000" | bc)"
done
printf 'peak RSS (kB): voggle %s, xeyes %s, poller %s\n' "${peak[voggle]}" "${peak[xeyes]}" "${peak[poller]}"
echo "ratios"
measured() { [[ " $phases " == *" $1 "* ]]; }
if measured still; then check "still: voggle / poller" "$(versus still poller)" 0.5; fi
if measured 20; then
  check "20 moves/s: voggle / xeyes" "$(versus 20 xeyes)" 0.30
  check "a moving tick: voggle / poller" "$(versus 20 poller)" 2.5
fi
if measured 100; then check "100 moves/s: voggle / xeyes" "$(versus 100 xeyes)" 0.10; fi
check "peak RSS: voggle / xeyes" "$(ratio "${peak[voggle]}" "${peak[xeyes]}")" 0.7
