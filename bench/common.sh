# Sourced by the X11 benches. bench_start PROGRAM SECONDS: the program
# measured (`program`), the seconds of each motion (`phase`), the packages
# the benches need, and a folder (`work`) removed at exit, when the subject
# and the server still running are ended.
# bench_display WORKDIR [PREFIX...]: the poller
# and the mover built into WORKDIR, and a private virtual display (DISPLAY and
# `server` set), its server run under PREFIX where one is given.
# start_subject WHO [PREFIX...]: one of the programs compared (none, voggle,
# xeyes, poller, floor: `poller put`) started on it, under PREFIX where
# given, with `subject` set to its id; reads `program` and `work`, and
# VOGGLE_ARGS: more options for the eyes (-width 2048 -height 4096, say).
# median VALUES...: the median of the numbers given; label MOTION: a
# motion's name as printed.
# ratio A B: A / B rounded to three places (cut to two, 0.109 would pass
# a target of 0.10); check NAME VALUE TARGET: one line of a bench's verdict.
bench_start() {
  program=$(realpath "$1")
  phase=$2
  "$(dirname "${BASH_SOURCE[0]}")/../scripts/deps.sh" run bench
  work=$(mktemp -d)
  trap 'kill ${subject:-} ${server:-} 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
}

bench_display() {
  local here
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  cc -O2 -o "$1/poller" "$here/poller.c" -lX11 -lXext -lXi -lm
  cc -O2 -o "$1/mover" "$here/mover.c" -lX11 -lXtst -lm
  . "$here/../scripts/xvfb.sh"
  start_xvfb "$1" 1280x1024x24 "${@:2}"
  # XFT_DPI=192: the scale a desktop asks X programs for, as Plasma sets it.
  if [ -n "${XFT_DPI:-}" ]; then
    xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:"$'\t'"$XFT_DPI"$'\n'
  fi
}

start_subject() {
  local who=$1 seconds=10
  shift
  [ $# -gt 0 ] && seconds=60  # slower to come up under a profiler
  case "$who" in
    none) subject= ;;
    voggle)
      # shellcheck disable=SC2086 # VOGGLE_ARGS: more options, split as words
      VOGGLE_STATS=1 VOGGLE_REGISTRY="$work/system.reg" "$@" "$program" -x 565 -y 462 ${VOGGLE_ARGS:-} 2>"$work/stats" &
      subject=$!
      wait_for_window --classname '^voggle$' "$seconds" ;;
    xeyes)
      "$@" xeyes -geometry 150x100+565+462 &
      subject=$!
      wait_for_window --class '^xeyes$' "$seconds" ;;
    poller)
      "$@" "$work/poller" &
      subject=$! ;;
    floor)
      "$@" "$work/poller" put &
      subject=$! ;;
  esac
}

# wait_for_window OPTION PATTERN SECONDS: until xdotool finds the subject's
# window; fails once the subject has ended or the time is up.
wait_for_window() {
  local until=$((SECONDS + $3))
  while [ "$SECONDS" -lt "$until" ]; do
    xdotool search "$1" "$2" >/dev/null 2>&1 && return 0
    kill -0 "$subject" 2>/dev/null || { echo "$subject ended before its window showed" >&2; return 1; }
    sleep 0.1
  done
  echo "no window of $subject after $3 s" >&2
  return 1
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

label() { [ "$1" = still ] && echo still || echo "$1/s"; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b + 0 == 0) print "-"; else printf "%.3f\n", a / b }'; }

check() {
  local name=$1 value=$2 target=$3
  printf '%-34s %6s  (target <= %s) %s\n' "$name" "$value" "$target" \
    "$(echo "$value <= $target" | bc 2>/dev/null | sed 's/1/met/; s/0/NOT MET/')"
}
