#!/usr/bin/env bash
# The X11 program under scripted pointer motion for a long while (10 minutes
# unless told): its resident memory at the start and at the end, which must
# not grow, and the X errors it met.
# Usage: bench/x11_soak.sh path/to/voggle [minutes]
set -euo pipefail
program=$(realpath "$1")
minutes=${2:-10}
work=$(mktemp -d)
trap 'kill ${eyes:-} ${server:-} 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
. "$(dirname "$0")/../scripts/xvfb.sh"
start_xvfb "$work" 1280x1024x24

# A minute of motion: round the eyes at 50 moves a second, with a press and
# drag of the eyes every lap.
awk 'BEGIN {
  for (i = 0; i < 3000; i++) {
    a = i * 6.2831853 / 250
    printf "mousemove %d %d sleep 0.02\n", 640 + 350 * cos(a), 512 + 300 * sin(a)
    if (i % 250 == 249) printf "mousemove 640 512 mousedown 1 mousemove 660 530 mousemove 640 512 mouseup 1\n"
  }
}' > "$work/minute"

VOGGLE_STATS=1 VOGGLE_REGISTRY="$work/system.reg" "$program" -x 565 -y 462 2>"$work/stats" &
eyes=$!
wait_for_eyes
rss() { awk '/VmRSS/ { print $2 }' "/proc/$eyes/status"; }
xdotool "$work/minute" >/dev/null 2>&1 || true
start=$(rss)
for m in $(seq 2 "$minutes"); do xdotool "$work/minute" >/dev/null 2>&1 || true; done
end=$(rss)
peak=$(awk '/VmHWM/ { print $2 }' "/proc/$eyes/status")
kill -TERM "$eyes"; wait "$eyes" || true; eyes=
echo "soak: $minutes minutes of motion"
echo "resident memory after the first minute: $start kB; at the end: $end kB; peak: $peak kB"
cat "$work/stats"
