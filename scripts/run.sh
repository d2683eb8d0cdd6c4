#!/usr/bin/env bash
# Starts the eyes on the current display. With no display, starts a virtual
# one, moves the pointer around the eyes for a few seconds and writes a
# screenshot, so that the program can be seen working on a server too.
# Usage: scripts/run.sh path/to/voggle [options...]
set -euo pipefail
program=$(realpath "$1")
shift

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$program" "$@"
fi

"$(dirname "$0")/deps.sh" run
work=$(mktemp -d)
cleanup() {
  [ -n "${eyes:-}" ] && kill "$eyes" 2>/dev/null || true
  [ -n "${server:-}" ] && kill "$server" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "$0")/xvfb.sh"
start_xvfb "$work" 640x480x24
# A desktop colour, so that the rings show against it.
convert -size 640x480 xc:'#4a6d8c' "$work/desktop.png"
display -window root "$work/desktop.png" || true
echo "run: no display; showing the eyes on the virtual display $DISPLAY"

VOGGLE_REGISTRY="$work/system.reg" "$program" -x 245 -y 190 "$@" &
eyes=$!
wait_for_eyes

# Round the eyes twice, then come to rest up and to the left of them.
for step in $(seq 0 71); do
  read -r x y < <(awk -v s="$step" 'BEGIN { a = s * 3.14159265 / 18; printf "%d %d\n", 320 + 200 * cos(a), 240 + 160 * sin(a) }')
  xdotool mousemove "$x" "$y"
  sleep 0.05
done
xdotool mousemove 120 90
sleep 0.3

mkdir -p out
shot=out/voggle-screenshot.png
import -window root "$shot"
kill -TERM "$eyes"
wait "$eyes" || true
eyes=
echo "run: screenshot written to $(realpath "$shot")"
