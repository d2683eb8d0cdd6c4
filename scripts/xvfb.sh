# Sourced by scripts that need a private virtual display.
# start_xvfb WORKDIR GEOMETRY: starts Xvfb on a free display, exports DISPLAY
# and sets `server` to its process id; fails if it does not come up.
start_xvfb() {
  local work=$1 geometry=$2
  # Xvfb names its display on the descriptor it is given, once it is ready.
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp >/dev/null 2>&1 &
  server=$!
  exec 3>&-
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "no virtual display came up" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$work/display")"
}

# wait_for_eyes: until the eyes window is there, at most ten seconds.
wait_for_eyes() {
  for _ in $(seq 100); do xdotool search --classname '^voggle$' >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}
