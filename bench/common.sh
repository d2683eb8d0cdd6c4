# Sourced by the X11 benches. bench_display WORKDIR: the poller and the mover
# built into WORKDIR, and a private virtual display (DISPLAY and `server` set).
# median VALUES...: the median of the numbers given.
bench_display() {
  local here
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  cc -O2 -o "$1/poller" "$here/poller.c" -lX11
  cc -O2 -o "$1/mover" "$here/mover.c" -lX11 -lXtst -lm
  . "$here/../scripts/xvfb.sh"
  start_xvfb "$1" 1280x1024x24
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
